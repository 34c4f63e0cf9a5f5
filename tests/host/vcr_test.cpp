// The network recorder's command-line header: "-record" writes it, "-playback"
// reads it back and replaces the argument list; a damaged header stops start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/args.h"
#include "host/host.h"
#include "net/net.h"
#include "net/vcr.h"
#include "platform/ps2/sys.h"
#include "tests/support/commands_support.h"
#include "tests/support/fatal.h"
#include "tests/support/files_support.h"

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
  WriteVcr("1RCV" + TestFiles_Long(2) + TestFiles_Long(4) + "-abc" + TestFiles_Long(3) + std::string("xy\0", 3));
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
  EXPECT_SYS_ERROR(Host_SetupVcr(Start({"-playback", "-listen"})), "No other parameters allowed with -playback\n");
  EXPECT_SYS_ERROR(Host_SetupVcr(Start({"-record", "-playback"})), "No other parameters allowed with -playback\n");
}

}  // namespace
