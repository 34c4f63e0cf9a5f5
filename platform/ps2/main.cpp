// The program's entry: picks the display mode of this program (the three programs
// differ only here) and runs the entry steps and the frame loop.
#include "platform/ps2/display.h"
#include "platform/ps2/entry.h"

int main(int argc, char** argv) {
#if defined(KELVO_DISPLAY_VGA)
  vid_build = &vid_build_vga;
#elif defined(KELVO_DISPLAY_NTSC)
  vid_build = &vid_build_ntsc;
#else
  vid_build = &vid_build_pal;
#endif
  Sys_RunProgram(argc, argv);
}
