// The argument list, "-safe" and the game-variant switches.
#include "core/args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Turns the vector into the count and pointer array that COM_SetupArguments takes.
void SetArguments(const std::vector<const char*>& arguments) {
  COM_SetupArguments(static_cast<int>(arguments.size()), arguments.data());
}

// The game-variant switches only ever set their flags, once a process: each case
// starts from the flags a fresh process has.
class Arguments : public testing::Test {
 protected:
  void SetUp() override {
    com_standard_game = 1;
    com_vandu = 0;
    com_sorbelin = 0;
  }
};
}  // namespace

TEST_F(Arguments, SixtyArgumentsKeepFifty) {
  std::vector<std::string> texts;
  for (int i = 0; i < 60; i++) texts.push_back("-a" + std::to_string(i));
  std::vector<const char*> arguments;
  for (const std::string& t : texts) arguments.push_back(t.c_str());
  SetArguments(arguments);
  // Of sixty arguments only the first MAX_NUM_ARGVS (fifty) are kept, and the slot after the last
  // holds a single space; COM_FindParm returns 0 for an argument that was dropped.
  EXPECT_EQ(com_argc, MAX_NUM_ARGVS);
  EXPECT_STREQ(com_argv[49], "-a49");
  EXPECT_STREQ(com_argv[50], " ");
  EXPECT_EQ(COM_FindParm("-a49"), 49);
  EXPECT_EQ(COM_FindParm("-a50"), 0);
}

TEST_F(Arguments, SafeAppendsItsSevenSwitches) {
  SetArguments({"kelvo", "-safe", "+map", "start"});
  const char* expected[] = {"kelvo",    "-safe",      "+map",   "start",    "-stdvid",  "-nolan",
                            "-nosound", "-nocdaudio", "-nojoy", "-nomouse", "-dibonly", " "};
  // Four arguments plus seven appended switches make eleven; the loop runs up to com_argc
  // inclusive so that the " " in slot 11 is checked as well.
  ASSERT_EQ(com_argc, 11);
  for (int i = 0; i <= com_argc; i++) EXPECT_STREQ(com_argv[i], expected[i]) << i;

  // With fifty arguments the seven still fit after them.
  std::vector<const char*> many(60, "-x");
  many[0] = "kelvo";
  many[10] = "-safe";
  SetArguments(many);
  // Fifty arguments kept plus seven appended make 57, with the last switch at 56 and the space at
  // 57; "-nojoy", the fifth switch, lands at 50 + 4 = 54.
  EXPECT_EQ(com_argc, MAX_NUM_ARGVS + NUM_SAFE_ARGVS);
  EXPECT_STREQ(com_argv[56], "-dibonly");
  EXPECT_STREQ(com_argv[57], " ");
  EXPECT_EQ(COM_FindParm("-nojoy"), 54);
}

TEST_F(Arguments, FindParmIsExactAndSkipsTheProgramNameAndNulls) {
  SetArguments({"-game", nullptr, "-GAME", "-game", "x"});
  // Slot 0 is never searched and the null in slot 1 is skipped; matching is exact and
  // case-sensitive, so a prefix such as "-gam" finds nothing.
  EXPECT_EQ(COM_FindParm("-game"), 3);
  EXPECT_EQ(COM_FindParm("-GAME"), 2);
  EXPECT_EQ(COM_FindParm("-gam"), 0);
  EXPECT_EQ(com_standard_game, 1);
}

TEST_F(Arguments, GameVariantSwitches) {
  SetArguments({"kelvo", "-vandu"});
  EXPECT_EQ(com_standard_game, 0);
  EXPECT_EQ(com_vandu, 1);
  EXPECT_EQ(com_sorbelin, 0);
  // A second setup sets com_sorbelin and leaves com_vandu at 1, because the switches only set
  // their flags.
  SetArguments({"kelvo", "-sorbelin", "-vandu"});
  EXPECT_EQ(com_vandu, 1);
  EXPECT_EQ(com_sorbelin, 1);
}
