// The console's hardware registers as the platform layer reaches them: one
// accessor pair per width, by address. On the console each is a volatile access;
// in the stand-in a write has the effect that matters to the engine: timer 0
// here, the DMA controller (dma.h) and the GS (gs.h) through their hooks.
#pragma once

#include <cstdint>

#include "core/defs.h"

// Timer 0 of the main processor.
constexpr std::uint32_t T0_COUNT = 0x10000000;
constexpr std::uint32_t T0_MODE = 0x10000010;
constexpr std::uint32_t T0_COMP = 0x10000020;
constexpr std::uint32_t T0_HOLD = 0x10000030;

// T0_MODE bits.
constexpr std::uint32_t T_MODE_CLKS_MASK = 0x003;  // 0: bus clock, 1: /16, 2: /256, 3: line
constexpr std::uint32_t T_MODE_ZRET = 0x040;       // clear the counter on compare
constexpr std::uint32_t T_MODE_CUE = 0x080;        // count
constexpr std::uint32_t T_MODE_CMPE = 0x100;       // interrupt on compare
constexpr std::uint32_t T_MODE_OVFE = 0x200;       // interrupt on overflow
constexpr std::uint32_t T_MODE_EQUF = 0x400;       // equal flag; writing 1 clears it
constexpr std::uint32_t T_MODE_OVFF = 0x800;       // overflow flag; writing 1 clears it

constexpr std::uint32_t BUS_CLOCK_HZ = 147456000;

std::uint32_t Hw_Read32(std::uint32_t address);
void Hw_Write32(std::uint32_t address, std::uint32_t value);
std::uint64_t Hw_Read64(std::uint32_t address);
void Hw_Write64(std::uint32_t address, std::uint64_t value);

// Stand-in only.
// The register's name for logs ("T0_MODE"), or null for an unnamed address.
const char* Sim_RegisterName(std::uint32_t address);
// Advances timer 0 by this many milliseconds of bus time, raising its interrupts
// on the way (each with the handler run to completion before the next).
void Sim_StepTimer(int milliseconds);
// Timer interrupts raised since the program started.
unsigned Sim_TimerInterrupts();
// Timer 0 and its interrupt count back as at the program's start (tests that run
// the program again in one process). A real-time thread, once started, stays and
// idles until the timer counts again.
void Sim_ResetTimer();
// A use of the hardware that the stand-in does not model, or that the console
// would not survive, and a run setting the stand-in cannot follow: prints
// "Sim: <message>" on standard error and ends the run with status 3.
[[noreturn]] void Sim_HardwareFault(const char* format, ...) KELVO_PRINTF(1, 2);
