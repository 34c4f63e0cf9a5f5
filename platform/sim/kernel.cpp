// The main processor's kernel calls in the stand-in: interrupt handlers by cause,
// cache flushes (a data-cache write-back lets the next DMA transfer start) and
// the program's exit.
#include "platform/sim/kernel.h"

#include <cstdio>
#include <cstdlib>

#include "platform/sim/calllog.h"
#include "platform/sim/dma.h"
#include "platform/sim/hwdefs.h"
#include "platform/sim/lock.h"
#include "platform/sim/registers.h"

namespace {

constexpr int MAX_HANDLERS_PER_CAUSE = 4;

struct interrupt_controller {
  // A null slot is free. A handler's number encodes both indices as cause * 4 + slot.
  intc_handler handlers[MAX_INTC_CAUSES][MAX_HANDLERS_PER_CAUSE];
  bool enabled[MAX_INTC_CAUSES];
};

interrupt_controller intc;
// Null unless a test sets one, and then Exit only flushes and ends.
void (*exit_hook)(int status);

bool ValidCause(int cause) { return cause >= 0 && cause < MAX_INTC_CAUSES; }

}  // namespace

std::recursive_mutex& Sim_HardwareLock() {
  // Never deleted, so no destructor runs during static teardown after std::exit.
  static std::recursive_mutex* lock = new std::recursive_mutex;  // outlives exit
  return *lock;
}

void FlushCache(int which) {
  Sim_LogCall("FlushCache %d", which);
  // Only these two operations are modelled; any other value ends the run as a hardware fault.
  if (which == HW_FLUSH_WRITEBACK_DATA) {
    Sim_DmaNoteCacheFlush();
  } else if (which != HW_FLUSH_INVALIDATE_INSTRUCTIONS) {
    Sim_HardwareFault("FlushCache: operation %d is not modelled", which);
  }
}

int AddIntcHandler(int cause, intc_handler handler, int next) {
  (void)next;
  Sim_LogCall("AddIntcHandler %d", cause);
  if (!ValidCause(cause) || !handler) return -1;
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  for (int i = 0; i < MAX_HANDLERS_PER_CAUSE; i++) {
    if (!intc.handlers[cause][i]) {
      intc.handlers[cause][i] = handler;
      // Cause 9 gets 36 for slot 0 and 37 for slot 1. A fifth handler for one cause gets -1.
      return cause * MAX_HANDLERS_PER_CAUSE + i;
    }
  }
  return -1;
}

int RemoveIntcHandler(int cause, int number) {
  Sim_LogCall("RemoveIntcHandler %d %d", cause, number);
  // The number must belong to this cause: 37 / 4 = 9 matches cause 9. Clearing an already empty
  // slot still gives 0.
  if (!ValidCause(cause) || number / MAX_HANDLERS_PER_CAUSE != cause) return -1;
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  intc.handlers[cause][number % MAX_HANDLERS_PER_CAUSE] = nullptr;
  return 0;
}

int EnableIntc(int cause) {
  Sim_LogCall("EnableIntc %d", cause);
  if (!ValidCause(cause)) return -1;
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  // Gives the previous state as 0 or 1.
  int was = intc.enabled[cause];
  intc.enabled[cause] = true;
  return was;
}

int DisableIntc(int cause) {
  Sim_LogCall("DisableIntc %d", cause);
  if (!ValidCause(cause)) return -1;
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  int was = intc.enabled[cause];
  intc.enabled[cause] = false;
  return was;
}

void Exit(int status) {
  Sim_LogCall("Exit %d", status);
  // The hook runs before the flush, so what it prints reaches stdout.
  if (exit_hook) exit_hook(status);
  std::fflush(stdout);
  std::exit(status);
}

void Sim_RaiseInterrupt(int cause) {
  if (!ValidCause(cause)) return;
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  if (!intc.enabled[cause]) return;
  // Handlers run in slot order while the recursive lock is held, so a handler may take it again to
  // touch registers. Their return values are ignored.
  for (intc_handler handler : intc.handlers[cause]) {
    if (handler) handler(cause);
  }
}

bool Sim_InterruptEnabled(int cause) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  return ValidCause(cause) && intc.enabled[cause];
}

void Sim_ResetInterrupts() {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  intc = interrupt_controller{};
}

void Sim_SetExitHook(void (*hook)(int status)) { exit_hook = hook; }
