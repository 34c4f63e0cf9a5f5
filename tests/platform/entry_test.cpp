// The program's entry steps and its frame loop: the start-up line, standard
// output sent by lines, the timer started only after Host_Init, the first frame
// told 0.1 s, the frame limit as quit (also inside the modal question), and frame
// times kept in whole ticks, right after a long uptime and across the tick
// counter's wrap.
#include "platform/ps2/entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sys.h"
#include "platform/sim/calllog.h"
#include "platform/sim/frames.h"
#include "platform/sim/input_script.h"
#include "platform/sim/kernel.h"
#include "platform/sim/registers.h"
#include "platform/sim/settings.h"
#include "server/protocol.h"
#include "tests/support/fatal.h"
#include "tests/support/files_support.h"
#include "tests/support/host_support.h"
#include "tests/support/reset_support.h"

namespace {

// Position of the first call-log line that starts with the text, or -1.
long FirstCall(const std::vector<std::string>& log, const std::string& text) {
  for (std::size_t i = 0; i < log.size(); i++)
    if (log[i].compare(0, text.size(), text) == 0) return static_cast<long>(i);
  return -1;
}

// What the run did, printed as it leaves through the stand-in's exit.
void ReportAtExit(int status) {
  std::fflush(stdout);
  const std::vector<std::string> log = Sim_CallLog();
  const long display = FirstCall(log, "SetGsCrt");  // the display starts inside Host_Init
  const long timer = FirstCall(log, "AddIntcHandler 9");
  std::fprintf(stderr, "\nexit %d: frames %d, real time %.3f, frame time %.3f, timer after Host_Init %s\n",
               status, host_globals.frame_count, host_globals.real_time, host_globals.frame_time,
               display >= 0 && timer > display ? "yes" : "no");
}

// The program starts the engine as a fresh process does, with nothing registered
// and no memory block yet.
class ProgramEntry : public testing::Test {
 protected:
  void SetUp() override { TestEngine_Reset(); }
};

TEST_F(ProgramEntry, StartsTheTimerAfterHostInitAndTellsTheFirstFrameATenth) {
  const std::string mass = TestHost_MakeSampleGame();
  TestFiles_UseMassFolder(mass);
  Sim_SetTimerMode(sim_timer_mode::manual);  // no time passes unless stepped
  Sim_SetFrameLimit(1);
  Sim_ClearCallLog();
  Sim_SetExitHook(ReportAtExit);
  vid_build = &vid_build_vga;
  static char program[] = "kelvo";
  static char* arguments[] = {program, nullptr};
  EXPECT_EXIT(
      {
        KELVO_TO_STDERR();
        Sys_RunProgram(1, arguments);
      },
      testing::ExitedWithCode(0),
      testing::ContainsRegex(
          "Host_Init\n.*========Kelvo Initialized=========\n.*"
          "exit 0: frames 1, real time 0\\.100, frame time 0\\.100, timer after Host_Init yes\n"));
}

// A run stopped from outside ends without the C library's flush at exit.
void KillAtExit(int) { std::raise(SIGKILL); }

// Standard output into a file or a pipe gathers blocks; the entry sends it by
// lines, so a run that is killed still leaves every line it printed.
TEST_F(ProgramEntry, AKilledRunLeavesEveryLineItPrinted) {
  const std::string mass = TestHost_MakeSampleGame();
  TestFiles_UseMassFolder(mass);
  Sim_SetTimerMode(sim_timer_mode::manual);
  Sim_SetFrameLimit(1);
  Sim_SetExitHook(KillAtExit);
  vid_build = &vid_build_vga;
  static char program[] = "kelvo";
  static char* arguments[] = {program, nullptr};
  // Larger than all the run prints: without lines, nothing would be written.
  static char block[1 << 20];
  EXPECT_EXIT(
      {
        KELVO_TO_STDERR();
        std::setvbuf(stdout, block, _IOFBF, sizeof block);
        Sys_RunProgram(1, arguments);
      },
      testing::KilledBySignal(SIGKILL),
      testing::ContainsRegex("Host_Init\n.*========Kelvo Initialized=========\n"));
}

// The stand-in's frame limit ends the run as a confirmed quit does: a demo being
// recorded gets its last block, the one-byte disconnect, and playback of it ends.
TEST_F(ProgramEntry, TheFrameLimitEndsARecordingAsQuitDoes) {
  const std::string mass = TestHost_MakeSampleGame();
  TestFiles_UseMassFolder(mass);
  Sim_SetFrameLimit(20);
  vid_build = &vid_build_vga;
  static char program[] = "kelvo", record[] = "+record", name[] = "limited", level[] = "start";
  static char* arguments[] = {program, record, name, level, nullptr};
  EXPECT_EXIT(
      {
        KELVO_TO_STDERR();
        Sys_RunProgram(4, arguments);
      },
      testing::ExitedWithCode(0), testing::HasSubstr("Completed demo\n"));
  const std::string demo = TestFiles_ReadBytes(mass + "/ov1/limited.dem");
  ASSERT_GT(demo.size(), 100u);
  // The last block: its length 1, the view angles, the disconnect.
  EXPECT_EQ(demo.substr(demo.size() - 17, 4), TestFiles_Long(1));
  EXPECT_EQ(demo.back(), static_cast<char>(svc_disconnect));
}

// A network replay that the frame limit stops before the recording's end says so,
// rather than report the quit's shutdown as a difference from the records; one
// without a limit plays to the recording's end.
TEST_F(ProgramEntry, TheFrameLimitCutsANetworkReplayShortAndSaysSo) {
  const std::string mass = TestHost_MakeSampleGame();
  vid_build = &vid_build_vga;
  static char program[] = "kelvo", record[] = "-record", playback[] = "-playback", rate[] = "+host_framerate",
              step[] = "0.02", map[] = "+map", level[] = "start";
  static char* recording[] = {program, record, rate, step, map, level, nullptr};
  static char* replay[] = {program, playback, nullptr};
  TestFiles_UseMassFolder(mass);  // the recording goes to the working folder, the mass folder's parent
  Sim_SetFrameLimit(40);
  EXPECT_EXIT(
      {
        KELVO_TO_STDERR();
        alarm(60);
        Sys_RunProgram(6, recording);
      },
      testing::ExitedWithCode(0), testing::HasSubstr("player entered the game"));

  struct replay_case {
    int frame_limit;  // 0: none
    const char* last_line;
  };
  const replay_case cases[] = {
      {10, "Sys_Error: === PLAYBACK CUT SHORT BY THE FRAME LIMIT ===\n"},
      {0, "Sys_Error: === END OF PLAYBACK===\n"},
  };
  for (const replay_case& c : cases) {
    SCOPED_TRACE(c.frame_limit);
    TestFiles_UseMassFolder(mass);
    Sim_SetFrameLimit(c.frame_limit);
    EXPECT_EXIT(
        {
          KELVO_TO_STDERR();
          alarm(60);
          Sys_RunProgram(2, replay);
        },
        testing::ExitedWithCode(1),
        testing::AllOf(testing::EndsWith(std::string(c.last_line) + "\n"),
                       testing::Not(testing::HasSubstr("missmatch"))));
  }
}

// What a run ended with, printed as it leaves through the stand-in's exit.
void ReportFramesAtExit(int status) {
  std::fflush(stdout);
  std::fprintf(stderr, "\nexit %d after %d frames, %d of them waiting on input\n", status, Sim_FramesShown(),
               Sim_FramesWaited());
}

// "New Game" during a game asks whether to start anew and polls the input until
// it is answered, showing no frames. The stand-in lets frames pass while it
// waits: a frame-timed answer comes, and the run ends at its limit even with
// none. The pad: triangle opens the menu, cross takes "Single Player", then
// "New Game"; R3 is 'y', triangle ESCAPE.
TEST_F(ProgramEntry, TheModalQuestionSeesFramesPassAndTheLimit) {
  struct answer_case {
    const char* answer;  // script lines after the question
    int level_starts;
    int waited;  // frames that pass in the question, which frame 16 shows
  };
  const answer_case cases[] = {
      {"", 1, 40 - 16},  // no answer: the limit ends the run inside the question
      {"frame 25 pad 0 press r3\nframe 26 pad 0 release r3\n", 2, 24 - 16},  // frame 25 shows the answer
      {"frame 25 pad 0 press triangle\nframe 26 pad 0 release triangle\n", 1, 24 - 16},
  };
  const std::string mass = TestHost_MakeSampleGame();
  vid_build = &vid_build_vga;
  static char program[] = "kelvo", map[] = "+map", level[] = "start";
  static char* arguments[] = {program, map, level, nullptr};
  for (const answer_case& c : cases) {
    SCOPED_TRACE(c.answer);
    TestFiles_UseMassFolder(mass);
    Sim_SetFrameLimit(40);
    Sim_SetExitHook(ReportFramesAtExit);
    std::string script =
        "frame 10 pad 0 press triangle\nframe 11 pad 0 release triangle\n"
        "frame 13 pad 0 press cross\nframe 14 pad 0 release cross\n"
        "frame 16 pad 0 press cross\nframe 17 pad 0 release cross\n";
    script += c.answer;
    std::string error;
    ASSERT_TRUE(Sim_SetInputScript(script, &error)) << error;
    const testing::Matcher<const std::string&> twice =
        testing::ContainsRegex("The sample level.*The sample level");
    const testing::Matcher<const std::string&> starts = c.level_starts == 2 ? twice : testing::Not(twice);
    EXPECT_EXIT(
        {
          KELVO_TO_STDERR();
          alarm(60);  // a wait that never ends fails the test
          Sys_RunProgram(3, arguments);
        },
        testing::ExitedWithCode(0),
        testing::AllOf(testing::HasSubstr("The sample level"), starts,
                       testing::HasSubstr("exit 0 after 40 frames, " + std::to_string(c.waited) +
                                          " of them waiting on input\n")));
  }
}

// Frames 15 ms apart, the timer started at this tick count.
void ExpectExactFramesFrom(unsigned start) {
  TestHost_StartVariables();
  Sim_SetTimerMode(sim_timer_mode::manual);
  Sys_StartTimer();
  Sys_SetTickCount(start);
  sys_frame_clock clock;
  Sys_StartFrameClock(&clock);
  Sys_FramePass(&clock);
  EXPECT_EQ(host_globals.frame_count, 1);
  EXPECT_NEAR(host_globals.frame_time, 0.1, 1e-6);
  for (int frame = 2; frame <= 6; frame++) {
    Sim_StepTimer(15);
    Sys_FramePass(&clock);
    EXPECT_EQ(host_globals.frame_count, frame);
    EXPECT_NEAR(host_globals.frame_time, 0.015, 1e-6);
  }
  EXPECT_EQ(Sys_TickCount(), start + 75u);
  EXPECT_NEAR(host_globals.real_time, 0.1 + 5 * 0.015, 1e-6);
}

// After two days and more of uptime, seconds kept as a 32-bit float step by more
// than a frame; counted in ticks, every frame keeps its 15 ms.
TEST_F(ProgramEntry, FrameTimesStayExactAfterLongUptime) { ExpectExactFramesFrom(200000000u); }

// Just before the 32-bit tick count wraps, float seconds would go backwards and
// frames stop; the unsigned difference of ticks goes on.
TEST_F(ProgramEntry, FrameTimesStayExactAcrossTheTickWrap) { ExpectExactFramesFrom(0xFFFFFFFFu - 30u); }

}  // namespace
