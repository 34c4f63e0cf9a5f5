// The stand-in's call log: one line per console call, in the order made.
#include "platform/sim/calllog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// Never destroyed: the timer thread may still log while the program exits.
struct call_log {
  std::mutex lock;
  std::vector<std::string> lines;
};

call_log& Log() {
  static call_log* log = new call_log;
  return *log;
}

std::atomic<bool> log_register_writes{false};

}  // namespace

void Sim_LogCall(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  call_log& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  log.lines.emplace_back(line);
}

std::vector<std::string> Sim_CallLog() {
  call_log& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  return log.lines;
}

void Sim_ClearCallLog() {
  call_log& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  log.lines.clear();
}

void Sim_LogRegisterWrites(bool on) { log_register_writes = on; }

bool Sim_LoggingRegisterWrites() { return log_register_writes; }
