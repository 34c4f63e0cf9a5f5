// The register accessor of the stand-in and the timer-0 model.
//
// Timer 0 counts bus-clock ticks through its divider while T_MODE_CUE is set.
// When the count reaches T0_COMP the equal flag is set, the counter is cleared
// (with T_MODE_ZRET) and, with T_MODE_CMPE, the timer-0 interrupt is raised; an
// overflow past 0xFFFF does the same with its own flag and enable bit.
//
// How the counts come: in manual mode only Sim_StepTimer moves the timer. In
// real-time mode a thread of the stand-in advances the timer by the real time
// that has passed, about every millisecond, and runs the interrupt handler on
// that thread, as the hardware interrupts the program between two instructions.
// The model's lock makes every register access whole, and the engine's side of
// the handler's data is one 32-bit word it only reads.
#include "platform/sim/registers.h"

#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/sim/calllog.h"
#include "platform/sim/dma.h"
#include "platform/sim/gs.h"
#include "platform/sim/kernel.h"
#include "platform/sim/lock.h"
#include "platform/sim/settings.h"

namespace {

constexpr int MAX_PLAIN_REGISTERS = 256;

struct timer_model {
  std::uint32_t mode;
  std::uint32_t count;
  std::uint32_t comp;
  std::uint32_t hold;
  // Real-time mode: host time at which counting started and counts given since.
  std::chrono::steady_clock::time_point start;
  std::uint64_t counts_given;
  bool thread_started;
};

// Registers with no model keep what was written.
struct plain_register {
  std::uint32_t address;
  std::uint64_t value;
};

timer_model timer0;
plain_register plain_registers[MAX_PLAIN_REGISTERS];
int num_plain_registers;
unsigned timer_interrupts;

struct register_name {
  std::uint32_t address;
  const char* name;
};

constexpr register_name register_names[] = {
    {T0_COUNT, "T0_COUNT"},
    {T0_MODE, "T0_MODE"},
    {T0_COMP, "T0_COMP"},
    {T0_HOLD, "T0_HOLD"},
    {D2_CHCR, "D2_CHCR"},
    {D2_MADR, "D2_MADR"},
    {D2_QWC, "D2_QWC"},
    {D2_TADR, "D2_TADR"},
    {D2_ASR0, "D2_ASR0"},
    {D2_ASR1, "D2_ASR1"},
    {D2_SADR, "D2_SADR"},
    {D_CTRL, "D_CTRL"},
    {D_STAT, "D_STAT"},
    {D_PCR, "D_PCR"},
    {D_SQWC, "D_SQWC"},
    {D_RBSR, "D_RBSR"},
    {D_RBOR, "D_RBOR"},
    {GS_PMODE, "PMODE"},
    {GS_DISPFB2, "DISPFB2"},
    {GS_DISPLAY2, "DISPLAY2"},
    {GS_BGCOLOR, "BGCOLOR"},
    {GS_CSR, "CSR"},
};

std::uint64_t TimerClockHz(std::uint32_t mode) {
  switch (mode & T_MODE_CLKS_MASK) {
    case 0: return BUS_CLOCK_HZ;
    case 1: return BUS_CLOCK_HZ / 16;
    case 2: return BUS_CLOCK_HZ / 256;
    default: return 15734;  // line clock
  }
}

void RaiseTimerInterrupt() {
  timer_interrupts++;
  Sim_RaiseInterrupt(INTC_TIMER0);
}

// Moves timer 0 on by this many counts, raising its events in order.
void TimerAdvance(std::uint64_t counts) {
  while (counts > 0 && (timer0.mode & T_MODE_CUE)) {
    std::uint32_t count = timer0.count & 0xFFFF;
    std::uint32_t comp = timer0.comp & 0xFFFF;
    std::uint64_t to_compare = comp > count ? comp - count : 0x10000 - count + comp;
    std::uint64_t to_overflow = 0x10000 - count;
    std::uint64_t step = to_compare < to_overflow ? to_compare : to_overflow;
    if (counts < step) {
      timer0.count = count + static_cast<std::uint32_t>(counts);
      return;
    }
    counts -= step;
    timer0.count = (count + static_cast<std::uint32_t>(step)) & 0xFFFF;
    bool raise = false;
    if (step == to_overflow) {
      timer0.mode |= T_MODE_OVFF;
      raise = raise || (timer0.mode & T_MODE_OVFE);
    }
    if (step == to_compare) {
      timer0.mode |= T_MODE_EQUF;
      if (timer0.mode & T_MODE_ZRET) timer0.count = 0;
      raise = raise || (timer0.mode & T_MODE_CMPE);
    }
    if (raise) RaiseTimerInterrupt();
  }
}

// Real-time mode: gives the timer the counts of the host time passed so far.
void TimerCatchUp() {
  if (Sim_TimerMode() != sim_timer_mode::real_time || !(timer0.mode & T_MODE_CUE)) return;
  auto elapsed = std::chrono::steady_clock::now() - timer0.start;
  std::uint64_t ns = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
  std::uint64_t hz = TimerClockHz(timer0.mode);
  std::uint64_t due = ns / 1000000000u * hz + ns % 1000000000u * hz / 1000000000u;
  if (due > timer0.counts_given) {
    std::uint64_t counts = due - timer0.counts_given;
    timer0.counts_given = due;
    TimerAdvance(counts);
  }
}

void TimerThread() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
    TimerCatchUp();
  }
}

void WriteTimerMode(std::uint32_t value) {
  TimerCatchUp();
  bool was_counting = timer0.mode & T_MODE_CUE;
  std::uint32_t flags = T_MODE_EQUF | T_MODE_OVFF;
  timer0.mode = (value & ~flags & 0xFFF) | (timer0.mode & flags & ~value);
  bool counting = timer0.mode & T_MODE_CUE;
  if (counting && !was_counting) {
    timer0.start = std::chrono::steady_clock::now();
    timer0.counts_given = 0;
    if (Sim_TimerMode() == sim_timer_mode::real_time && !timer0.thread_started) {
      timer0.thread_started = true;
      std::thread(TimerThread).detach();
    }
  }
}

plain_register* FindPlainRegister(std::uint32_t address, bool add) {
  for (int i = 0; i < num_plain_registers; i++) {
    if (plain_registers[i].address == address) return &plain_registers[i];
  }
  if (!add || num_plain_registers == MAX_PLAIN_REGISTERS) return nullptr;
  plain_register* r = &plain_registers[num_plain_registers++];
  r->address = address;
  r->value = 0;
  return r;
}

void LogWrite(int width, std::uint32_t address, std::uint64_t value) {
  if (!Sim_LoggingRegisterWrites()) return;
  const char* name = Sim_RegisterName(address);
  if (name) {
    Sim_LogCall("write%d %s 0x%" PRIx64, width, name, value);
  } else {
    Sim_LogCall("write%d 0x%08" PRIx32 " 0x%" PRIx64, width, address, value);
  }
}

std::uint64_t ReadRegister(std::uint32_t address) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  TimerCatchUp();
  switch (address) {
    case T0_COUNT: return timer0.count;
    case T0_MODE: return timer0.mode;
    case T0_COMP: return timer0.comp;
    case T0_HOLD: return timer0.hold;
    default: {
      if (Sim_DmaOwns(address)) return Sim_DmaRead(address);
      if (Sim_GsOwns(address)) return Sim_GsRead(address);
      plain_register* r = FindPlainRegister(address, false);
      return r ? r->value : 0;
    }
  }
}

void WriteRegister(int width, std::uint32_t address, std::uint64_t value) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  LogWrite(width, address, value);
  switch (address) {
    case T0_COUNT:
      TimerCatchUp();
      timer0.count = static_cast<std::uint32_t>(value) & 0xFFFF;
      break;
    case T0_MODE: WriteTimerMode(static_cast<std::uint32_t>(value)); break;
    case T0_COMP:
      TimerCatchUp();
      timer0.comp = static_cast<std::uint32_t>(value) & 0xFFFF;
      break;
    case T0_HOLD: timer0.hold = static_cast<std::uint32_t>(value) & 0xFFFF; break;
    default: {
      if (Sim_DmaOwns(address)) {
        Sim_DmaWrite(address, value);
      } else if (Sim_GsOwns(address)) {
        Sim_GsWrite(address, value);
      } else {
        plain_register* r = FindPlainRegister(address, true);
        if (r) r->value = value;
      }
      break;
    }
  }
}

}  // namespace

std::uint32_t Hw_Read32(std::uint32_t address) {
  return static_cast<std::uint32_t>(ReadRegister(address));
}

void Hw_Write32(std::uint32_t address, std::uint32_t value) { WriteRegister(32, address, value); }

std::uint64_t Hw_Read64(std::uint32_t address) { return ReadRegister(address); }

void Hw_Write64(std::uint32_t address, std::uint64_t value) { WriteRegister(64, address, value); }

const char* Sim_RegisterName(std::uint32_t address) {
  for (const register_name& r : register_names) {
    if (r.address == address) return r.name;
  }
  return nullptr;
}

void Sim_StepTimer(int milliseconds) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  for (int i = 0; i < milliseconds; i++) {
    TimerAdvance(TimerClockHz(timer0.mode) / 1000);
  }
}

unsigned Sim_TimerInterrupts() {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  return timer_interrupts;
}

void Sim_HardwareFault(const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::fflush(stdout);
  std::fprintf(stderr, "Sim: %s\n", message);
  std::exit(3);
}
