// The program's entry steps and its endless frame loop.
#include "platform/ps2/entry.h"

#include <cstdio>
#include <cstdlib>

#include "core/args.h"
#include "host/host.h"
#include "host/host_commands.h"
#include "net/net.h"
#include "net/vcr.h"
#include "platform/ps2/sys.h"
#include "platform/sim/frames.h"

static host_parameters sys_parameters;

// The stand-in's frame limit ends the run as the engine's quit does. A network
// replay ends there instead: the quit's shutdown would be compared with records of
// frames the recorded run went on to play, and report a difference that is none.
static void Sys_StopAtFrameLimit() {
  if (NET_IsPlayingBack()) VCR_StopBeforeNextFrame("THE FRAME LIMIT");
  Host_Quit();
}

void Sys_StartFrameClock(sys_frame_clock* clock) {
  clock->last_ticks = Sys_TickCount() - SYS_FIRST_FRAME_TICKS;
}

void Sys_FramePass(sys_frame_clock* clock) {
  const unsigned now = Sys_TickCount();
  const unsigned elapsed = now - clock->last_ticks;  // modulo 2^32: right across the wrap
  clock->last_ticks = now;
  Host_ProfiledFrame(static_cast<float>(elapsed) / 1000.0f);
}

void Sys_RunProgram(int argc, char** argv) {
  // Every line the program prints reaches standard output as it ends, a file or a
  // pipe too (where the C library would gather blocks): a run that hangs or is
  // stopped leaves all it said. Set before anything is printed.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  Sys_ResetIOProcessor();
  Sys_LoadIOProcessorModules();
  Sys_ResetFileHandles();

  sys_parameters.memory_size = SYS_MEMORY_SIZE;
  sys_parameters.memory_base = std::malloc(SYS_MEMORY_SIZE);
  sys_parameters.base_directory = ".";
  sys_parameters.cache_directory = nullptr;

  COM_SetupArguments(argc, argv);
  sys_parameters.argument_count = com_argc;
  sys_parameters.arguments = com_argv;

  // A limit the stand-in reaches while the engine waits on its input ends the
  // run as the loop below does.
  Sim_SetFrameLimitAction(Sys_StopAtFrameLimit);

  Sys_PrintFormatted("Host_Init\n");
  Host_Init(&sys_parameters);
  Sys_StartTimer();

  sys_frame_clock clock;
  Sys_StartFrameClock(&clock);
  for (;;) {
    const double last_frame = host_globals.old_real_time;
    const int shown = Sim_FramesShown();
    Sys_FramePass(&clock);
    // The stand-in's run limit counts frames, which its display model counts as it
    // shows them. A frame that the host's timing let run (most calls of this loop
    // run none) but that showed nothing, as while no display driver draws, is
    // counted here instead, so the limit still ends the run, as a confirmed quit
    // does (a demo being recorded gets its end). A run on the console ends only
    // through quit.
    if (host_globals.old_real_time != last_frame && Sim_FramesShown() == shown) Sim_CountFrame();
    if (Sim_ShouldStop()) Sys_StopAtFrameLimit();
  }
}
