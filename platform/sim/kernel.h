// The main processor's kernel calls the platform layer makes: cache flushes,
// interrupt handlers, and the exit to the console's menu.
#pragma once

constexpr int INTC_TIMER0 = 9;  // interrupt cause of timer 0
constexpr int MAX_INTC_CAUSES = 16;

constexpr int FLUSH_DATA_CACHE = 0;
constexpr int FLUSH_INSTRUCTION_CACHE = 2;

using intc_handler = int (*)(int cause);

void FlushCache(int which);
// Installs a handler for an interrupt cause; gives the handler's number (0 and up)
// or -1. `next` is accepted for the kernel's handler-chain position and ignored.
int AddIntcHandler(int cause, intc_handler handler, int next);
int RemoveIntcHandler(int cause, int number);
int EnableIntc(int cause);
int DisableIntc(int cause);
// Leaves the program with the status. The stand-in runs the exit hook first.
[[noreturn]] void Exit(int status);

// Stand-in only.
// Runs the installed handlers of an enabled cause; called by the hardware models.
void Sim_RaiseInterrupt(int cause);
bool Sim_InterruptEnabled(int cause);
// No handlers and every cause disabled, as at the program's start (tests that run
// the program again in one process).
void Sim_ResetInterrupts();
// Called by Exit with the status just before the program ends (tests print their
// observations from it).
void Sim_SetExitHook(void (*hook)(int status));
