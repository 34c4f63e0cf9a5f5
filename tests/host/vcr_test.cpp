// The network recorder's command-line header: "-record" writes it, "-playback"
// reads it back and replaces the argument list; a damaged header stops start-up.
// A listen game recorded at a fixed frame time replays its server frame by frame
// to the end of the records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/args.h"
#include "core/text.h"
#include "host/host.h"
#include "host/host_commands.h"
#include "net/net.h"
#include "net/vcr.h"
#include "platform/ps2/sys.h"
#include "platform/sim/pad.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "tests/support/commands_support.h"
#include "tests/support/fatal.h"
#include "tests/support/files_support.h"
#include "tests/support/host_support.h"
#include "tools/kit/sample_movers.h"

namespace {

class HostVcr : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = TestFiles_MakeFolder();
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    Sys_ResetFileHandles();
  }

  // The parameters as main fills them from the given arguments (program name first).
  host_parameters* Start(const std::vector<std::string>& arguments) {
    TestCommands_SetArguments(arguments);
    parameters = {};
    parameters.argument_count = com_argc;
    parameters.arguments = com_argv;
    return &parameters;
  }

  void WriteVcr(const std::string& bytes) { TestFiles_WriteBytes(folder + "/kelvo.vcr", bytes); }

  std::vector<std::string> Arguments() const {
    std::vector<std::string> list;
    for (int i = 0; i < com_argc; i++) list.push_back(com_argv[i]);
    return list;
  }

  std::string folder;
  host_parameters parameters{};
};

TEST_F(HostVcr, RecordThenPlaybackReplaysTheArguments) {
  Host_SetupVcr(Start({"-record"}));
  ASSERT_NE(net_state.vcr_file, -1);
  Sys_CloseHandle(net_state.vcr_file);
  net_state.vcr_file = -1;
  EXPECT_EQ(TestFiles_ReadBytes(folder + "/kelvo.vcr"),
            "1RCV" + TestFiles_Long(1) + TestFiles_Long(10) + std::string("-playback", 10));

  Host_SetupVcr(Start({"-playback"}));
  EXPECT_EQ(Arguments(), (std::vector<std::string>{"kelvo", "-playback"}));
  EXPECT_EQ(parameters.argument_count, 2);
  EXPECT_EQ(parameters.arguments, com_argv);
  EXPECT_NE(net_state.vcr_file, -1) << "the file stays open for the recorder";
}

TEST_F(HostVcr, RecordedOptionsComeBack) {
  Host_SetupVcr(Start({"+map", "start", "-record", "-listen", "4"}));
  Sys_CloseHandle(net_state.vcr_file);
  Host_SetupVcr(Start({"-playback"}));
  EXPECT_EQ(Arguments(), (std::vector<std::string>{"kelvo", "+map", "start", "-playback", "-listen", "4"}));
  EXPECT_EQ(COM_FindParm("-listen"), 4);
}

// The recorded list already holds what "-safe" added: the replay takes it as it
// stands, and the longest list a recording run can have comes back whole.
TEST_F(HostVcr, SafeSwitchesAndTheLongestListComeBackAsRecorded) {
  Host_SetupVcr(Start({"-safe", "-record"}));
  ASSERT_NE(net_state.vcr_file, -1);
  const std::vector<std::string> recorded = Arguments();
  ASSERT_EQ(recorded.size(), 3u + NUM_SAFE_ARGVS);
  Sys_CloseHandle(net_state.vcr_file);
  Host_SetupVcr(Start({"-playback"}));
  std::vector<std::string> expected = recorded;
  expected[2] = "-playback";
  EXPECT_EQ(Arguments(), expected);

  std::vector<std::string> many = {"-safe", "-record"};
  while (many.size() < MAX_NUM_ARGVS - 1) many.push_back("x" + std::to_string(many.size()));
  Host_SetupVcr(Start(many));
  ASSERT_EQ(com_argc, MAX_ARGUMENT_LIST);
  expected = Arguments();
  expected[2] = "-playback";
  Sys_CloseHandle(net_state.vcr_file);
  Host_SetupVcr(Start({"-playback"}));
  EXPECT_EQ(Arguments(), expected);
}

// A recording that cannot be created is reported; the run goes on without one.
TEST_F(HostVcr, RecordingThatCannotBeCreatedIsReported) {
  ASSERT_EQ(::mkdir((folder + "/kelvo.vcr").c_str(), 0755), 0);  // a folder takes the name
  net_state.vcr_file = -1;
  testing::internal::CaptureStdout();
  Host_SetupVcr(Start({"-record"}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Couldn't create kelvo.vcr: nothing is recorded\n");
  EXPECT_EQ(net_state.vcr_file, -1);
}

TEST_F(HostVcr, ArgumentWithoutItsEndIsCutInsideItsLength) {
  WriteVcr("1RCV" + TestFiles_Long(2) + TestFiles_Long(4) + "-abc" + TestFiles_Long(3) +
           std::string("xy\0", 3));
  Host_SetupVcr(Start({"-playback"}));
  EXPECT_EQ(Arguments(), (std::vector<std::string>{"kelvo", "-ab", "xy"}));
}

TEST_F(HostVcr, DamagedHeadersStopStartUp) {
  struct Case {
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"RCV1" + TestFiles_Long(0), "Invalid signature in vcr file\n"},
      {"1RC", "Truncated vcr file\n"},
      {"1RCV", "Truncated vcr file\n"},
      {"1RCV" + TestFiles_Long(-1), "Invalid argument count in vcr file\n"},
      {"1RCV" + TestFiles_Long(VCR_MAX_ARGUMENTS + 1), "Invalid argument count in vcr file\n"},
      {"1RCV" + TestFiles_Long(0x40000000), "Invalid argument count in vcr file\n"},
      {"1RCV" + TestFiles_Long(1) + TestFiles_Long(0), "Invalid argument length in vcr file\n"},
      {"1RCV" + TestFiles_Long(1) + TestFiles_Long(-4), "Invalid argument length in vcr file\n"},
      {"1RCV" + TestFiles_Long(1) + TestFiles_Long(VCR_MAX_ARGUMENT_LENGTH + 1),
       "Invalid argument length in vcr file\n"},
      {"1RCV" + TestFiles_Long(2) + TestFiles_Long(2) + std::string("a\0", 2), "Truncated vcr file\n"},
      {"1RCV" + TestFiles_Long(1) + TestFiles_Long(10) + "-play", "Truncated vcr file\n"},
  };
  for (const Case& c : cases) {
    WriteVcr(c.bytes);
    EXPECT_SYS_ERROR(Host_SetupVcr(Start({"-playback"})), c.message) << c.message;
  }
}

TEST_F(HostVcr, PlaybackStandsAloneAndNeedsItsFile) {
  EXPECT_SYS_ERROR(Host_SetupVcr(Start({"-playback"})), "playback file not found\n");
  WriteVcr("1RCV" + TestFiles_Long(0));
  EXPECT_SYS_ERROR(Host_SetupVcr(Start({"-playback", "-listen"})),
                   "No other parameters allowed with -playback\n");
  EXPECT_SYS_ERROR(Host_SetupVcr(Start({"-record", "-playback"})),
                   "No other parameters allowed with -playback\n");
}

// The server's state after a frame, as one line: its time and where each entity
// in use is, the monster (which picks its way by chance) named.
std::string ServerState() {
  char text[128];
  std::snprintf(text, sizeof(text), "time %.3f;", static_cast<double>(sv.time));
  std::string line = text;
  for (int i = 0; i < sv.num_edicts; i++) {
    const edict* e = EDICT_NUM(i);
    if (e->free) continue;
    const bool monster = COM_CompareString(PR_GetString(e->v.class_name), KIT_SAMPLE_MONSTER_CLASS) == 0;
    std::snprintf(text, sizeof(text), " %s%d %.3f %.3f %.3f %.1f", monster ? "monster " : "", i,
                  static_cast<double>(e->v.origin.x), static_cast<double>(e->v.origin.y),
                  static_cast<double>(e->v.origin.z), static_cast<double>(e->v.angles.y));
    line += text;
  }
  return line;
}

// Runs the host as the program's loop does, the pad's stick pushed forward: the
// first pass told 0.1 s, then passes of `pass` seconds, most of which run no frame
// at 72 frames a second at most (each still draws a random number). After each of
// at most `frames` frames the server's state, while it runs, is a line of the log.
void RunFrames(std::FILE* log, int frames, float pass) {
  Sim_SetPadStick(0, sim_stick::left_y, 0);
  Host_ProfiledFrame(0.1f);
  while (host_globals.frame_count < frames) {
    const int count = host_globals.frame_count;
    Host_ProfiledFrame(pass);
    if (host_globals.frame_count == count || !sv.active) continue;
    std::fprintf(log, "%s\n", ServerState().c_str());
    std::fflush(log);
  }
}

// The monster's place in a state line.
std::string Monster(const std::string& line) {
  const std::size_t at = line.find("monster ");
  if (at == std::string::npos) return "";
  std::size_t end = at;
  for (int blanks = 0; blanks < 6 && end != std::string::npos; blanks++) end = line.find(' ', end + 1);
  return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// A listen game with a fixed "host_framerate", ended after its last frame as the
// stand-in's frame limit ends a run (a quit, whose shutdown sends to the clients),
// replays from its recording: the local client stays out; the server's state is
// the same after every frame, although the replay's loop makes other passes between
// frames, which draw from the standard library's random numbers, and has no client
// drawing from them; and the replay, running on past the recorded frames, ends
// where the records do.
TEST(HostVcrGame, ListenGameAtAFixedFrameTimeReplaysToTheEndOfItsRecords) {
  const std::string mass = TestHost_MakeSampleGame();
  constexpr int RECORDED_FRAMES = 150;
  EXPECT_EXIT(
      {
        KELVO_TO_STDERR();
        TestHost_Init(mass, {"-record", "+host_framerate", "0.02", "+map", "start"});
        std::FILE* log = std::fopen("recorded.txt", "w");
        if (!log) std::abort();
        RunFrames(log, RECORDED_FRAMES, 0.005f);
        Host_Quit();
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        KELVO_TO_STDERR();
        TestHost_Init(mass, {"-playback"});
        std::FILE* log = std::fopen("replayed.txt", "w");
        if (!log) std::abort();
        RunFrames(log, 10 * RECORDED_FRAMES, 0.02f);
      },
      testing::ExitedWithCode(1),
      testing::ContainsRegex("Playback: the local client stays disconnected\n(.|\n)*"
                             "Sys_Error: === END OF PLAYBACK===\n"));

  const std::vector<std::string> recorded = TestFiles_ReadLines(mass + "/../recorded.txt");
  const std::vector<std::string> replayed = TestFiles_ReadLines(mass + "/../replayed.txt");
  ASSERT_GT(recorded.size(), RECORDED_FRAMES - 10u);
  ASSERT_NE(Monster(recorded.front()), "");
  EXPECT_NE(Monster(recorded.front()), Monster(recorded.back())) << "the monster moved";
  ASSERT_EQ(replayed.size(), recorded.size());
  for (std::size_t i = 0; i < replayed.size(); i++) EXPECT_EQ(replayed[i], recorded[i]) << "frame " << i;
}

}  // namespace
