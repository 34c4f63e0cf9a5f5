// Fuzz target: a network recording ("kelvo.vcr") played back: its header read as
// the host's start-up reads it, then the server's side of a session run against
// it (accepting connections, reading, sending), as the recording tests run it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/args.h"
#include "core/sizebuf.h"
#include "host/host.h"
#include "host/host_parameters.h"
#include "net/net.h"
#include "net/vcr.h"
#include "platform/ps2/sys.h"
#include "platform/sim/registers.h"
#include "server/server.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_vm.h"

namespace {

constexpr int SESSION_FRAMES = 16;
constexpr int MAX_CONNECTIONS = 8;

void Body(const std::uint8_t* data, std::size_t size) {
  static bool timer_started;
  if (!timer_started) {
    Sys_StartTimer();
    timer_started = true;
  }
  std::FILE* file = std::fopen(VCR_FILE_NAME, "wb");
  if (!file) std::abort();
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  // The program started with "-playback" alone, as main hands it over: the
  // start-up looks for the switch in the common argument list.
  static const char* const arguments[] = {"kelvo", "-playback"};
  COM_SetupArguments(2, arguments);
  static host_parameters parameters;
  parameters.argument_count = com_argc;
  parameters.arguments = com_argv;
  Host_SetupVcr(&parameters);
  svs.max_clients = 1;
  svs.client_limit = 4;
  host_globals.host_time = 1.0;
  NET_Init();

  static byte bytes[64];
  sizebuf message{};
  message.data = bytes;
  message.capacity = sizeof bytes;
  message.length = 12;
  ksocket* connections[MAX_CONNECTIONS];
  int count = 0;
  for (int frame = 0; frame < SESSION_FRAMES; frame++) {
    Sim_StepTimer(20);
    host_globals.host_time += 0.02;
    while (ksocket* connection = NET_AcceptConnection()) {
      if (count < MAX_CONNECTIONS) connections[count++] = connection;
    }
    for (int i = 0; i < count; i++) {
      while (NET_GetMessage(connections[i]) > 0) {
      }
      if (NET_CanSend(connections[i])) NET_SendMessage(connections[i], &message);
      NET_SendUnreliable(connections[i], &message);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(Fuzz_StartVM, Body, data, size);
}
