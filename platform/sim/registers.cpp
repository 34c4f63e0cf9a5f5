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
//
// An address that no model knows stops the run: on the console it would reach
// some other device, or nothing.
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
#include "platform/sim/hwdefs.h"
#include "platform/sim/kernel.h"
#include "platform/sim/lock.h"
#include "platform/sim/settings.h"

namespace {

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

timer_model timer0;
unsigned timer_interrupts;

struct register_name {
  std::uint32_t address;
  const char* name;
};

constexpr register_name register_names[] = {
    {HW_T_COUNT, "T0_COUNT"},   {HW_T_MODE, "T0_MODE"},       {HW_T_COMP, "T0_COMP"},
    {HW_T_HOLD, "T0_HOLD"},     {HW_DN_CHCR, "D2_CHCR"},      {HW_DN_MADR, "D2_MADR"},
    {HW_DN_QWC, "D2_QWC"},      {HW_DN_TADR, "D2_TADR"},      {HW_DN_ASR0, "D2_ASR0"},
    {HW_DN_ASR1, "D2_ASR1"},    {HW_DN_SADR, "D2_SADR"},      {HW_D_CTRL, "D_CTRL"},
    {HW_D_STAT, "D_STAT"},      {HW_D_PCR, "D_PCR"},          {HW_D_SQWC, "D_SQWC"},
    {HW_D_RBSR, "D_RBSR"},      {HW_D_RBOR, "D_RBOR"},        {HW_GS_PMODE, "PMODE"},
    {HW_GS_DISPFB2, "DISPFB2"}, {HW_GS_DISPLAY2, "DISPLAY2"}, {HW_GS_BGCOLOR, "BGCOLOR"},
    {HW_GS_CSR, "CSR"},
};

constexpr std::uint32_t Bit(hw_field f) { return std::uint32_t{1} << f.first; }

std::uint64_t TimerClockHz(std::uint32_t mode) {
  switch (Hw_Get(mode, HW_TMODE_CLKS)) {
    case 0: return HW_BUS_HZ;
    case 1: return HW_BUS_HZ / 16;
    case 2: return HW_BUS_HZ / 256;
    default: return HW_LINE_HZ;
  }
}

void RaiseTimerInterrupt() {
  timer_interrupts++;
  Sim_RaiseInterrupt(INTC_TIMER0);
}

// Moves timer 0 on by this many counts, raising its events in order.
void TimerAdvance(std::uint64_t counts) {
  while (counts > 0 && Hw_Get(timer0.mode, HW_TMODE_CUE)) {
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
      timer0.mode |= Bit(HW_TMODE_OVFF);
      raise = raise || Hw_Get(timer0.mode, HW_TMODE_OVFE);
    }
    if (step == to_compare) {
      timer0.mode |= Bit(HW_TMODE_EQUF);
      if (Hw_Get(timer0.mode, HW_TMODE_ZRET)) timer0.count = 0;
      raise = raise || Hw_Get(timer0.mode, HW_TMODE_CMPE);
    }
    if (raise) RaiseTimerInterrupt();
  }
}

// Real-time mode: gives the timer the counts of the host time passed so far.
void TimerCatchUp() {
  if (Sim_TimerMode() != sim_timer_mode::real_time || !Hw_Get(timer0.mode, HW_TMODE_CUE)) return;
  auto elapsed = std::chrono::steady_clock::now() - timer0.start;
  std::uint64_t ns =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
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
  // Gated counting follows the video signal, which the model does not have.
  if (Hw_Get(value, HW_TMODE_GATE))
    Sim_HardwareFault("timer 0: T_MODE 0x%x asks for gated counting, which is not modelled", value);
  TimerCatchUp();
  bool was_counting = Hw_Get(timer0.mode, HW_TMODE_CUE);
  std::uint32_t flags = Bit(HW_TMODE_EQUF) | Bit(HW_TMODE_OVFF);
  timer0.mode = (value & ~flags & 0xFFF) | (timer0.mode & flags & ~value);
  bool counting = Hw_Get(timer0.mode, HW_TMODE_CUE);
  if (counting && !was_counting) {
    timer0.start = std::chrono::steady_clock::now();
    timer0.counts_given = 0;
    if (Sim_TimerMode() == sim_timer_mode::real_time && !timer0.thread_started) {
      timer0.thread_started = true;
      std::thread(TimerThread).detach();
    }
  }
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
    case HW_T_COUNT: return timer0.count;
    case HW_T_MODE: return timer0.mode;
    case HW_T_COMP: return timer0.comp;
    case HW_T_HOLD: return timer0.hold;
    default:
      if (Sim_DmaOwns(address)) return Sim_DmaRead(address);
      if (Sim_GsOwns(address)) return Sim_GsRead(address);
      Sim_HardwareFault("read of unknown register address 0x%08x", address);
  }
}

void WriteRegister(int width, std::uint32_t address, std::uint64_t value) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  LogWrite(width, address, value);
  switch (address) {
    case HW_T_COUNT:
      TimerCatchUp();
      timer0.count = static_cast<std::uint32_t>(value) & 0xFFFF;
      break;
    case HW_T_MODE: WriteTimerMode(static_cast<std::uint32_t>(value)); break;
    case HW_T_COMP:
      TimerCatchUp();
      timer0.comp = static_cast<std::uint32_t>(value) & 0xFFFF;
      break;
    case HW_T_HOLD: timer0.hold = static_cast<std::uint32_t>(value) & 0xFFFF; break;
    default: {
      if (Sim_DmaOwns(address)) {
        Sim_DmaWrite(address, value);
      } else if (Sim_GsOwns(address)) {
        Sim_GsWrite(address, value);
      } else {
        Sim_HardwareFault("write to unknown register address 0x%08x", address);
      }
      break;
    }
  }
}

}  // namespace

std::uint32_t Hw_Read32(std::uint32_t address) { return static_cast<std::uint32_t>(ReadRegister(address)); }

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

void Sim_ResetTimer() {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  const bool thread_started = timer0.thread_started;
  timer0 = timer_model{};
  timer0.thread_started = thread_started;
  timer_interrupts = 0;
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
