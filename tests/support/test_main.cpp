// The main of every test program: before each case the stand-in's settings and
// input devices are put back as a fresh process has them, so the cases of a
// program pass run whole, shuffled or repeated, as they do one a process.
#include <gtest/gtest.h>

#include "platform/sim/dma.h"
#include "platform/sim/frames.h"
#include "platform/sim/input_script.h"
#include "platform/sim/iop.h"
#include "platform/sim/kernel.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/mouse.h"
#include "platform/sim/pad.h"
#include "platform/sim/settings.h"

namespace {

class FreshStandIn : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    Sim_SetTimerMode(sim_timer_mode::real_time);
    Sim_SetFrameLimit(0);
    Sim_ResetFrames();
    Sim_SetDmaNeverEnds(false);
    Sim_SetSnapshotFrames({});
    Sim_SetSnapshotDirectory(".");
    Sim_SetInputScriptPath("");
    Sim_SetExitHook(nullptr);
    for (int m = 0; m < static_cast<int>(sim_module::count); m++)
      Sim_SetModuleResult(static_cast<sim_module>(m), 0);
    Sim_SetResetRefusals(0);
    Sim_SetSyncPolls(0);
    Sim_ResetInputScript();
    Sim_ResetPads();
    Sim_ResetKeyboard();
    Sim_ResetMouse();
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new FreshStandIn);
  return RUN_ALL_TESTS();
}
