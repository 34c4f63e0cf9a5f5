// The program's entry steps and its endless frame loop. main itself only picks
// the display mode of its program; the rest lives here, where tests can run it.
#pragma once

#include "host/host_parameters.h"

constexpr int SYS_MEMORY_SIZE = 0x1800000;       // 24 MiB from the standard library's heap
constexpr unsigned SYS_FIRST_FRAME_TICKS = 100;  // the first frame is told 0.1 s

// The frame loop's clock: the tick count at its previous pass. Time is taken in
// whole ticks, whose unsigned difference stays right when the 32-bit count wraps
// (after 49.7 days), and turned into seconds only for each frame's short span.
struct sys_frame_clock {
  unsigned last_ticks;
};

// Starts the clock so that its first pass sees SYS_FIRST_FRAME_TICKS.
void Sys_StartFrameClock(sys_frame_clock* clock);
// One pass of the loop: the host frame for the ticks since the previous pass.
void Sys_FramePass(sys_frame_clock* clock);

// main's steps: standard output by lines, the I/O processor, the file handles,
// the engine's memory and arguments, Host_Init, the timer, then frames for ever.
[[noreturn]] void Sys_RunProgram(int argc, char** argv);
