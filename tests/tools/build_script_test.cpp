// The build script's fuzz, run and demo commands check their words before they
// install or build anything, and name the command that was given in their
// messages. The script runs from a copy in a folder of its own, beside one fuzz
// target's source, so that a check that came too late fails at once instead of
// building.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct ScriptRun {
  int status;
  std::string output;  // standard output and standard error
};

class BuildScript : public ::testing::Test {
 protected:
  void SetUp() override {
    folder =
        (std::filesystem::temp_directory_path() / ("kelvo-script-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/tests/fuzz");
    std::filesystem::copy_file(std::string(KELVO_SOURCE_DIR) + "/build.sh", folder + "/build.sh");
    std::FILE* target = std::fopen((folder + "/tests/fuzz/sample_fuzz.cpp").c_str(), "w");
    ASSERT_NE(target, nullptr);
    std::fclose(target);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  ScriptRun Run(const std::string& words) {
    ScriptRun run{-1, ""};
    std::FILE* pipe = ::popen(("bash " + folder + "/build.sh " + words + " 2>&1 </dev/null").c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, count);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  std::string folder;
};

TEST_F(BuildScript, WrongWordsStopAtOnceWithTheCommandsOwnMessage) {
#if defined(__mips__)
  GTEST_SKIP() << "the script runs on the build machine";
#endif
  struct Case {
    const char* words;
    const char* message;
  };
  const Case cases[] = {
      {"fuzz 30",
       "bash build.sh fuzz: no fuzz target fuzz_30 (tests/fuzz/30_fuzz.cpp); every target for 30 s each: "
       "bash build.sh fuzz all 30\n"},
      {"fuzz nosuch 5", "bash build.sh fuzz: no fuzz target fuzz_nosuch (tests/fuzz/nosuch_fuzz.cpp)\n"},
      {"fuzz ../sample 5",
       "bash build.sh fuzz: no fuzz target fuzz_../sample (tests/fuzz/../sample_fuzz.cpp)\n"},
      {"fuzz sample 0",
       "bash build.sh fuzz: SECONDS must be a whole number of seconds from 1 to 999999, not \"0\"\n"},
      {"fuzz all 1m",
       "bash build.sh fuzz: SECONDS must be a whole number of seconds from 1 to 999999, not \"1m\"\n"},
      {"demo -5",
       "bash build.sh demo: FRAMES must be a whole number of frames from 1 to 2147483647, not \"-5\"\n"},
      {"demo 2147483648",
       "bash build.sh demo: FRAMES must be a whole number of frames from 1 to 2147483647, not "
       "\"2147483648\"\n"},
      {"run x",
       "bash build.sh run: FRAMES must be a whole number of frames from 1 to 2147483647, not \"x\"\n"},
  };
  for (const Case& c : cases) {
    const ScriptRun run = Run(c.words);
    EXPECT_EQ(run.status, 2) << c.words;
    EXPECT_EQ(run.output, c.message) << c.words;
  }
}

}  // namespace
