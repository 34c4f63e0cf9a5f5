// The host frame: timing, what a skipped frame leaves alone, and the failure calls
// with their abort point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "client/client.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/keys.h"
#include "host/host.h"
#include "platform/sim/mouse.h"
#include "tests/support/commands_support.h"
#include "tests/support/fatal.h"
#include "tests/support/host_support.h"
#include "tests/support/input_support.h"

namespace {

TEST(HostFrame, ShortCallsRunAFrameEveryThirdCall) {
  TestHost_StartVariables();
  Cbuf_AddText("rec one\n");
  for (int frame = 1; frame <= 4; frame++) {
    // Two calls of 0.005 s gather less than 1/72 s: nothing runs, nothing counts.
    Host_ProfiledFrame(0.005f);
    Host_ProfiledFrame(0.005f);
    EXPECT_EQ(host_globals.frame_count, frame - 1);
    EXPECT_EQ(test_recorded.size(), static_cast<std::size_t>(frame - 1));
    Host_ProfiledFrame(0.005f);
    EXPECT_EQ(host_globals.frame_count, frame);
    EXPECT_NEAR(host_globals.frame_time, 0.015, 1e-6);
    ASSERT_EQ(test_recorded.size(), static_cast<std::size_t>(frame)) << "the frame runs the queued commands";
    Cbuf_AddText("rec next\n");
  }
  EXPECT_NEAR(host_globals.host_time, 1.0 + 4 * 0.015, 1e-6);
}

TEST(HostFrame, SkippedCallsDoNotPollInput) {
  TestHost_StartVariables();
  Con_Init();
  Key_Init();
  key_dest = key_game;
  TestInput_StartDevices();
  // A held mouse button is a press every poll; its binding queues a line each time.
  Key_SetBinding(K_MOUSE1, "rec mouse");
  Sim_SetMouseButtons(1);
  for (int frame = 1; frame <= 2; frame++) {
    Host_ProfiledFrame(0.005f);
    Host_ProfiledFrame(0.005f);
    EXPECT_EQ(TestCommands_BufferText(), "") << "a skipped call polled the devices";
    Host_ProfiledFrame(0.005f);
    EXPECT_EQ(test_recorded.size(), static_cast<std::size_t>(frame));
  }
}

TEST(HostFrame, FrameTimeIsClampedUnlessHostFramerateIsSet) {
  struct Case {
    const char* framerate;
    float call;
    double frame_time;
  };
  const Case cases[] = {
      {"0", 0.5f, 0.1},  // a slow frame advances the game by 0.1 s only
      {"0", 0.05f, 0.05},
      {"0.02", 0.5f, 0.02},  // "host_framerate" wins whatever the time
      {"0.02", 0.015f, 0.02},
  };
  TestHost_StartVariables();
  for (const Case& c : cases) {
    Cvar_Set("host_framerate", c.framerate);
    const int before = host_globals.frame_count;
    Host_ProfiledFrame(c.call);
    EXPECT_EQ(host_globals.frame_count, before + 1);
    EXPECT_NEAR(host_globals.frame_time, c.frame_time, 1e-6) << c.framerate << " " << c.call;
  }
}

TEST(HostFrame, AfterHostErrorTheNextFrameRunsNormally) {
  TestHost_StartVariables();
  Cmd_AddCommand("fail", [] { TestHost_Error("broken %s", "level"); });
  testing::internal::CaptureStdout();
  Cbuf_AddText("rec before\nfail\nrec after\n");
  Host_ProfiledFrame(0.1f);
  // The failed frame stopped in the middle of the buffer and did not count.
  EXPECT_EQ(host_globals.frame_count, 0);
  EXPECT_EQ(test_recorded, std::vector<std::string>{"before"});
  EXPECT_EQ(host_globals.error_guard, 0);
  EXPECT_EQ(host_globals.abort_ready, 0);

  Host_ProfiledFrame(0.1f);
  EXPECT_EQ(host_globals.frame_count, 1);
  EXPECT_EQ(test_recorded, (std::vector<std::string>{"before", "after"}));

  // A later failure is recoverable again: the guard was cleared.
  Cbuf_AddText("fail\n");
  Host_ProfiledFrame(0.1f);
  Host_ProfiledFrame(0.1f);
  EXPECT_EQ(host_globals.frame_count, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Host_Error: broken level\nHost_Error: broken level\n");
}

TEST(HostFrame, EndGameAbandonsTheFrame) {
  TestHost_StartVariables();
  Cmd_AddCommand("end", [] { Host_EndGame("over"); });
  Cbuf_AddText("end\nrec after\n");
  Host_ProfiledFrame(0.1f);
  EXPECT_EQ(host_globals.frame_count, 0);
  EXPECT_TRUE(test_recorded.empty());
  Host_ProfiledFrame(0.1f);
  EXPECT_EQ(host_globals.frame_count, 1);
  EXPECT_EQ(test_recorded, std::vector<std::string>{"after"});
}

TEST(HostFrameDeathTest, HostErrorWhileHostErrorRunsIsFatal) {
  TestHost_StartVariables();
  Cmd_AddCommand("fail", [] {
    host_globals.error_guard = 1;  // as while Host_Error shuts the server down
    TestHost_Error("second");
  });
  Cbuf_AddText("fail\n");
  EXPECT_SYS_ERROR(Host_ProfiledFrame(0.1f), "Host_Error: recursively entered");
}

TEST(HostFrameDeathTest, FailuresOutsideAFrameOrWithoutAClientAreFatal) {
  // Before the first frame there is no point to return to.
  TestHost_StartVariables();
  EXPECT_SYS_ERROR(TestHost_Error("at %i", 7), "Host_Error: at 7\n");
  EXPECT_SYS_ERROR(Host_EndGame("at %i", 8), "Host_EndGame: at 8\n");
  // After a frame has returned, the same.
  Host_ProfiledFrame(0.1f);
  EXPECT_SYS_ERROR(TestHost_Error("later"), "Host_Error: later\n");

  // A dedicated server has no client to go back to, even inside a frame.
  Cmd_AddCommand("fail", [] { TestHost_Error("no client"); });
  Cmd_AddCommand("end", [] { Host_EndGame("no client"); });
  TestCommands_SetArguments({"-dedicated"});
  cl_session.state = CONNECTION_DEDICATED;  // as start-up sets it for "-dedicated"
  EXPECT_SYS_ERROR(
      {
        Cbuf_AddText("fail\n");
        Host_ProfiledFrame(0.1f);
      },
      "Host_Error: no client\n");
  EXPECT_SYS_ERROR(
      {
        Cbuf_AddText("end\n");
        Host_ProfiledFrame(0.1f);
      },
      "Host_EndGame: no client\n");
}

TEST(HostFrame, ServerProfileReportsEveryThousandFrames) {
  TestHost_StartVariables();
  Cvar_Set("serverprofile", "1");
  testing::internal::CaptureStdout();
  for (int i = 0; i < 999; i++) Host_ProfiledFrame(0.1f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  Host_ProfiledFrame(0.1f);
  // The manual clock does not move: every frame took 0 ms.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "serverprofile:  0 clients  0 msec\n");
}

TEST(HostFrame, HostSpeedsPrintsATimingLineForEveryFrameThatRuns) {
  TestHost_StartVariables();
  Cvar_Set("host_speeds", "1");
  testing::internal::CaptureStdout();
  Host_ProfiledFrame(0.005f);  // skipped: no line
  Host_ProfiledFrame(0.1f);
  Host_ProfiledFrame(0.1f);
  // The manual clock does not move: every step took 0 ms.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  0 tot   0 server   0 gfx   0 snd\n"
            "  0 tot   0 server   0 gfx   0 snd\n");
}

}  // namespace
