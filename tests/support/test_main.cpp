// The main of every test program: before each case the engine's global state,
// the stand-in's settings, its hardware models and input devices and the working
// directory are put back as a fresh process has them, so the cases of a program
// pass run whole, shuffled or repeated, as they do one a process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/ps2/display.h"
#include "platform/sim/calllog.h"
#include "platform/sim/dma.h"
#include "platform/sim/fileio.h"
#include "platform/sim/frames.h"
#include "platform/sim/gif.h"
#include "platform/sim/gs.h"
#include "platform/sim/input_script.h"
#include "platform/sim/iop.h"
#include "platform/sim/kernel.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/mouse.h"
#include "platform/sim/pad.h"
#include "platform/sim/registers.h"
#include "platform/sim/settings.h"
#include "tests/support/reset_support.h"

namespace {

char start_directory[PATH_MAX];
// The program's display build, which a case may choose for itself.
const display_build* const fresh_vid_build = vid_build;

class FreshStandIn : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    // A case that moved into its own folder (since removed) leaves the next one
    // where the program started.
    if (::chdir(start_directory) != 0) std::abort();
    // The engine first: it closes what it held before the stand-in forgets it.
    TestEngine_Reset();
    vid_build = fresh_vid_build;
    Sim_SetTimerMode(sim_timer_mode::real_time);
    Sim_SetFrameLimit(0);
    Sim_ResetFrames();
    Sim_SetSnapshotFrames({});
    Sim_SetSnapshotDirectory(".");
    Sim_SetInputScriptPath("");
    Sim_SetExitHook(nullptr);
    Sim_ClearCallLog();
    Sim_LogRegisterWrites(false);
    Sim_ResetTimer();
    Sim_ResetInterrupts();
    Sim_ResetDma();
    Sim_ResetGif();
    Sim_ResetGs();
    Sim_ResetIop();
    Sim_ResetFileService();
    Sim_ResetInputScript();
    Sim_ResetPads();
    Sim_ResetKeyboard();
    Sim_ResetMouse();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!::getcwd(start_directory, sizeof start_directory)) return 1;
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new FreshStandIn);
  return RUN_ALL_TESTS();
}
