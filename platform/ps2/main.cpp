// The program's entry: prepares the I/O processor, hands the engine its memory
// and arguments, starts it and runs the host frame for ever.
#include <cstdlib>

#include "core/args.h"
#include "host/host.h"
#include "host/host_parameters.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sys.h"
#include "platform/sim/settings.h"

constexpr int MEMORY_SIZE = 0x1800000;  // 24 MiB

static host_parameters parameters;

int main(int argc, char** argv) {
  Sys_ResetIOProcessor();
  Sys_LoadIOProcessorModules();
  Sys_ResetFileHandles();

  parameters.memory_size = MEMORY_SIZE;
  parameters.memory_base = std::malloc(MEMORY_SIZE);
  parameters.base_directory = ".";
  parameters.cache_directory = nullptr;

  // The display mode of this program: the three programs differ only here.
#if defined(KELVO_DISPLAY_VGA)
  vid_build = &vid_build_vga;
#elif defined(KELVO_DISPLAY_NTSC)
  vid_build = &vid_build_ntsc;
#else
  vid_build = &vid_build_pal;
#endif

  COM_SetupArguments(argc, argv);
  parameters.argument_count = com_argc;
  parameters.arguments = com_argv;

  Sys_PrintFormatted("Host_Init\n");
  Host_Init(&parameters);
  Sys_StartTimer();

  // The first frame is told that 0.1 s have passed.
  float old_time = Sys_ReadClock() - 0.1f;
  for (;;) {
    float now = Sys_ReadClock();
    const double last_frame = host_globals.old_real_time;
    const int shown = Sim_FramesShown();
    Host_ProfiledFrame(now - old_time);
    old_time = now;
    // The stand-in's run limit counts frames, which its display model counts as it
    // shows them. A frame that the host's timing let run (most calls of this loop
    // run none) but that showed nothing, as while no display driver draws, is
    // counted here instead, so the limit still ends the run. A run on the console
    // ends only through quit.
    if (host_globals.old_real_time != last_frame && Sim_FramesShown() == shown) Sim_CountFrame();
    if (Sim_ShouldStop()) Sys_ResetAndExit();
  }
}
