// Saved games of the sample game: a save loads back to the same entities, globals,
// light styles and time; the description line; skill rounding; free entities;
// the refusals in their order; file names kept inside the game directory as
// ".sav" files; strings that hold quotes and braces; write failures; damaged files
// ending in host errors; light styles cut to what the client keeps; and files
// written by the other build.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/client_main.h"
#include "core/cbuf.h"
#include "core/cvar.h"
#include "core/files.h"
#include "host/host.h"
#include "host/host_server.h"
#include "host/saved_games.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "tests/support/game_support.h"
#include "tools/kit/pack_writer.h"

namespace {

using testing::HasSubstr;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The text with the first copy of what replaced by with.
std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  const std::size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// The name the engine prints, and the file the test reads.
std::string SavePath(const char* name) { return std::string(com_gamedir) + "/" + name; }
std::string HostPath(const char* name) { return TestGame_File(name); }

// The file's lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Everything after the description line: what a load must give back. A load links
// every entity it reads, so the bounds of entities the map never linked appear:
// they follow from origin and size and are left out.
std::string SavedState(const std::string& text) {
  std::string state;
  bool description = true;
  for (const std::string& line : Lines(text.substr(text.find('\n') + 1))) {
    if (description) {
      description = false;
      continue;
    }
    if (line.rfind("\"abs_m", 0) == 0) continue;
    state += line + "\n";
  }
  return state;
}

void MarkSavedGlobals() {
  for (const char* name : {"killed_monsters", "map_name"}) {
    program_definition* global = ED_FindGlobalDef(name);
    ASSERT_NE(global, nullptr) << name;
    global->type |= DEF_SAVEGLOBAL;
  }
}

// A sample game played for a while, with values in the places a save must keep.
void PlayAndMark() {
  TestGame_Start();
  TestGame_Frames(10);
  svs.clients[0].edict->v.health = 77;
  // The sample game keeps no globals in its saves: two of them are marked here.
  MarkSavedGlobals();
  pr.global_struct->killed_monsters = 3;
  static const char map_name[] = "quote \" brace }";
  pr.global_struct->map_name = PR_SetString(map_name);
  sv.light_styles[5] = "abcz";
  svs.clients[0].spawn_parms[2] = 12.5f;
}

TEST(SavedGames, ASaveLoadsBackToTheSameGame) {
  PlayAndMark();
  // A string with the bytes that end a value or a block, and escapes of its own.
  edict* marked = EDICT_NUM(svs.max_clients + 1);
  static const char awkward[] = "say \"hi\" } {x} \\n back\\slash\nnew line";
  marked->v.message = PR_SetString(awkward);

  const std::string output = TestGame_Run("save game1\n", 1);
  EXPECT_EQ(output, "Saving game to " + SavePath("game1.sav") + "...\ndone.\n");
  const std::string saved = ReadFile(HostPath("game1.sav"));
  const std::vector<std::string> lines = Lines(saved);
  ASSERT_GT(lines.size(), 90u);
  EXPECT_EQ(lines[0], "5");
  EXPECT_EQ(lines[4], "12.500000");
  EXPECT_EQ(lines[18], "1") << "skill";
  EXPECT_EQ(lines[19], "start");
  EXPECT_EQ(lines[21 + 5], "abcz");

  // The game goes on and changes; the load puts the saved one back.
  const double time = std::atof(lines[20].c_str());
  TestGame_Frames(10);
  svs.clients[0].edict->v.health = 5;
  testing::internal::CaptureStdout();
  Cbuf_AddText("load game1\n");
  TestGame_Frames(1);
  const std::string loading = testing::internal::GetCapturedStdout();
  EXPECT_THAT(loading, HasSubstr("Loading game from " + SavePath("game1.sav") + "...\n"));
  EXPECT_THAT(loading, testing::Not(HasSubstr("Host_Error")));
  EXPECT_EQ(sv.paused, 1) << "until the client's spawn";
  EXPECT_NEAR(sv.time, time, 1e-9);
  EXPECT_EQ(svs.clients[0].edict->v.health, 77.0f);
  EXPECT_EQ(pr.global_struct->killed_monsters, 3.0f);
  EXPECT_STREQ(PR_GetString(pr.global_struct->map_name), "quote \" brace }");
  EXPECT_STREQ(sv.light_styles[5], "abcz");
  EXPECT_EQ(svs.clients[0].spawn_parms[2], 12.5f);
  EXPECT_STREQ(PR_GetString(EDICT_NUM(svs.max_clients + 1)->v.message), awkward);

  // Saved again at once, the game gives the same file.
  MarkSavedGlobals();
  TestGame_Run("save game2\n", 0);
  EXPECT_EQ(SavedState(ReadFile(HostPath("game2.sav"))), SavedState(saved));

  // The client signs on to the loaded game and it runs on from there.
  TestGame_Frames(20);
  EXPECT_EQ(cl_session.signon, CLIENT_SIGNONS);
  EXPECT_EQ(sv.paused, 0);
  EXPECT_GT(sv.time, time);
}

// Light styles longer than the client keeps are cut to its length on load: all 64
// at full length would overflow the message that brings the player into the game.
TEST(SavedGames, LongLightStylesAreCutSoThePlayerStillEntersTheGame) {
  TestGame_Start();
  TestGame_Run("save good\n", 1);
  std::vector<std::string> lines = Lines(ReadFile(HostPath("good.sav")));
  ASSERT_GT(lines.size(), 85u);
  for (int i = 0; i < MAX_LIGHTSTYLES; ++i) lines[static_cast<size_t>(21 + i)] = std::string(1000, 'a');
  WriteFile(HostPath("lights.sav"), JoinLines(lines));

  EXPECT_THAT(TestGame_Run("load lights\n", 20), testing::Not(HasSubstr("Host_Error")));
  EXPECT_EQ(std::string(sv.light_styles[0]), std::string(LIGHT_STYLE_LENGTH - 1, 'a'));
  EXPECT_EQ(Host_ActiveClientCount(), 1);
  EXPECT_EQ(cl_session.signon, CLIENT_SIGNONS);
}

TEST(SavedGames, DescriptionHoldsTheTitleAndABoundedKillsText) {
  std::strcpy(cl.level_name, "The Old Tower");
  cl.stats[STAT_MONSTERS] = 5;
  cl.stats[STAT_TOTALMONSTERS] = 40;
  char text[SAVEGAME_COMMENT_LENGTH + 1 + 8];
  std::memset(text, '#', sizeof(text));
  Host_BuildSaveComment(text);
  EXPECT_STREQ(text, "The_Old_Tower_________kills:__5/_40____");

  // Counts of many digits stay inside the 39 characters.
  cl.stats[STAT_MONSTERS] = -2147483647;
  cl.stats[STAT_TOTALMONSTERS] = 2147483647;
  Host_BuildSaveComment(text);
  EXPECT_EQ(std::strlen(text), 39u);
  EXPECT_EQ(text[40], '#');
  EXPECT_STREQ(text + 22, "kills:-2147483647");

  // A title with a line end would break the file's lines.
  std::strcpy(cl.level_name, "Two\nLines and a very long title beyond");
  Host_BuildSaveComment(text);
  EXPECT_EQ(std::string(text, 22), "Two_Lines_and_a_very_l");
}

TEST(SavedGames, SkillIsTakenToTheNextWholeNumberOnlyFromPointNine) {
  TestGame_Start();
  TestGame_Run("save skill\n", 1);
  const std::vector<std::string> lines = Lines(ReadFile(HostPath("skill.sav")));
  for (const auto& [text, skill] : {std::pair{"2.95", 3}, std::pair{"1.85", 1}, std::pair{"0", 0}}) {
    std::vector<std::string> edited = lines;
    edited[18] = text;
    WriteFile(HostPath("skill.sav"), JoinLines(edited));
    TestGame_Run("load skill\n", 1);
    EXPECT_EQ(current_skill, skill) << text;
    EXPECT_EQ(Cvar_GetValue("skill"), static_cast<float>(skill)) << text;
  }
}

TEST(SavedGames, AFreeEntityIsSavedAsAnEmptyBlockAndLoadsFree) {
  TestGame_Start();
  int number = 0;
  for (int i = 1; i < sv.num_edicts && !number; i++)
    if (!std::strcmp(PR_GetString(EDICT_NUM(i)->v.class_name), "item_armor")) number = i;
  ASSERT_GT(number, 0);
  ED_Free(EDICT_NUM(number));
  TestGame_Run("save free\n", 1);
  const std::string saved = ReadFile(HostPath("free.sav"));
  // Blocks: the globals, then entity 0 onward.
  std::size_t at = 0;
  for (int block = 0; block <= number + 1; block++) at = saved.find("{\n", at) + 2;
  EXPECT_EQ(saved.substr(at - 2, 4), "{\n}\n") << "the armour's block is empty";

  TestGame_Run("load free\n", 1);
  edict* e = EDICT_NUM(number);
  EXPECT_TRUE(e->free);
  EXPECT_EQ(e->area.prev, nullptr) << "not linked into the world";
  EXPECT_FALSE(EDICT_NUM(number + 1)->free);
  EXPECT_NE(EDICT_NUM(number + 1)->area.prev, nullptr);
}

TEST(SavedGames, RefusalsComeInTheirOrder) {
  TestGame_Start();
  // Each case also breaks every later rule: the first one speaks.
  cl.intermission = 1;
  svs.clients[0].edict->v.health = 0;
  EXPECT_EQ(TestGame_Run("save\n", 0), "Can't save in intermission.\n");
  cl.intermission = 0;
  EXPECT_EQ(TestGame_Run("save\n", 0), "save <savename> : save a game\n");
  EXPECT_EQ(TestGame_Run("save \"\"\n", 0), "save <savename> : save a game\n");
  // A refused name gives its own reason.
  const std::string long_name(150, 'a');
  const std::string over_with_extension(114, 'a');  // "mass:/ov1/" and ".sav" leave 113
  const char* const reasons[][2] = {
      {"../up", "Relative pathnames are not allowed.\n"},
      {"a..b", "Relative pathnames are not allowed.\n"},
      {"/tmp/abs", "Absolute pathnames are not allowed.\n"},
      {"\\abs", "Absolute pathnames are not allowed.\n"},
      {"mass:abs", "Device pathnames are not allowed.\n"},
      {long_name.c_str(), "Savegame name too long.\n"},
      {over_with_extension.c_str(), "Savegame name too long.\n"},
  };
  for (const auto& reason : reasons) {
    EXPECT_EQ(TestGame_Run(std::string("save \"") + reason[0] + "\"\n", 0), reason[1]) << reason[0];
    EXPECT_EQ(TestGame_Run(std::string("load \"") + reason[0] + "\"\n", 0), reason[1]) << reason[0];
  }
  EXPECT_EQ(TestGame_Run("save dead\n", 0), "Can't savegame with a dead player\n");
  svs.clients[0].edict->v.health = 10;
  TestGame_FromClient(0, "save fromclient");
  EXPECT_EQ(access(HostPath("fromclient.sav").c_str(), F_OK), -1) << "a client cannot save";

  EXPECT_EQ(TestGame_Run("load\n", 0), "load <savename> : load a game\n");
  EXPECT_EQ(TestGame_Run("load \"\"\n", 0), "load <savename> : load a game\n");
  EXPECT_EQ(TestGame_Run("load ../../x\n", 0), "Relative pathnames are not allowed.\n");
  EXPECT_EQ(TestGame_Run("load missing\n", 0),
            "Loading game from " + SavePath("missing.sav") + "...\nERROR: couldn't open.\n");
  WriteFile(HostPath("old.sav"), "4\n");
  EXPECT_THAT(TestGame_Run("load old\n", 0), testing::EndsWith("Savegame is version 4, not 5\n"));
  EXPECT_EQ(sv.active, 1) << "a refused load leaves the game running";

  TestGame_Run("disconnect\n", 1);
  EXPECT_EQ(TestGame_Run("save game\n", 0), "Not playing a local game.\n");
}

TEST(SavedGames, MultiplayerGamesAreRefusedWithOnlyOnePlayer) {
  TestGame_Start({"-listen", "2"});
  EXPECT_EQ(Host_ActiveClientCount(), 1);
  EXPECT_EQ(TestGame_Run("save game\n", 0), "Can't save multiplayer games.\n");
}

TEST(SavedGames, NamesStayInsideTheGameDirectoryAsSavFiles) {
  TestGame_Start();
  const std::string longest(113, 's');
  const std::string longest_file = longest + ".sav";
  struct Case {
    const char* name;
    const char* file;
  };
  const Case cases[] = {
      {"game1", "game1.sav"},     {"game1.txt", "game1.txt.sav"},          {"pak0.pak", "pak0.pak.sav"},
      {"upper.SAV", "upper.SAV"}, {longest.c_str(), longest_file.c_str()},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(TestGame_Run(std::string("save ") + c.name + "\n", 0), testing::EndsWith("done.\n"))
        << c.name;
    EXPECT_EQ(access(HostPath(c.file).c_str(), F_OK), 0) << c.name;
  }
  EXPECT_EQ(access(HostPath("game1.txt").c_str(), F_OK), -1);
}

TEST(SavedGames, AFailedWriteIsReportedNotDone) {
  TestGame_Start();
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(symlink("/dev/full", HostPath("full.sav").c_str()), 0);
  const std::string output = TestGame_Run("save full\n", 0);
  EXPECT_THAT(output, HasSubstr("ERROR: couldn't write " + SavePath("full.sav") + ".\n"));
  EXPECT_THAT(output, testing::Not(HasSubstr("done.")));
}

// Damaged files: each load ends in a host error naming what is wrong; the engine
// goes on.
TEST(SavedGames, DamagedFilesEndTheLoadWithAHostError) {
  TestGame_Start();
  TestGame_Run("save good\n", 1);
  const std::string good = ReadFile(HostPath("good.sav"));
  const std::size_t blocks = good.find("{\n");
  ASSERT_NE(blocks, std::string::npos);
  const std::string header = good.substr(0, blocks);
  const std::size_t player = good.find("\"classname\" \"player\"");
  ASSERT_NE(player, std::string::npos);

  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {header + "x\n}\n", "First token isn't a brace"},
      {good.substr(0, player), "Savegame block without its closing brace"},
      {header + "{\n\"" + std::string(40000, 'a') + "\" \"1\"\n}\n", "Loadgame buffer overflow"},
      {header + "{\n\"killed_monsters\" }\n", "Savegame block with a name without its value"},
      {header + "{\n}\n{\n\"enemy\" \"99999\"\n}\n", "Savegame names a bad entity"},
      {header + "{\n}\n{\n\"think\" \"no_such_function\"\n}\n", "Savegame names a missing function"},
      {header + "{\n}\n{\n}\n", "Savegame holds too few entities"},
      {good + "{\n\"enemy\" \"" + std::to_string(MAX_EDICTS - 1) + "\"\n}\n", "Savegame names a bad entity"},
      {good.substr(0, 40), "Savegame ends early"},
      {header + "{\n}\n{\n\"solid\" \"4\"\n\"model_index\" \"5\"\n}\n{\n}\n",
       "Savegame has a solid brush entity without its pusher or brush model"},
      {"5\nx\n" + std::string(16, '\n') + "1\n../../etc\n1\n",
       "Savegame level name leaves the game directory"},
      {"5\nx\n" + std::string(16, '\n') + "1\n/etc\n1\n", "Savegame level name leaves the game directory"},
      {"5\nx\n" + std::string(16, '\n') + "1\nmass:start\n1\n",
       "Savegame level name leaves the game directory"},
      {"5\nx\n" + std::string(16, '\n') + "1\n" + std::string(64, 's') + "\n1\n",
       "Savegame level name is too long"},
      {"5\nx\n" + std::string(16, '\n') + "1\n\n1\n", "Savegame level name is empty"},
      {"5\nx\n" + std::string(16, '\n') + "1\nstart\nnan\n", "Savegame time out of range"},
      {Replaced(good, "\"progs/v_gun.mdl\"", "\"progs/none.mdl\""), "Savegame gives a player a model"},
  };
  for (const Case& c : cases) {
    WriteFile(HostPath("bad.sav"), c.text);
    const std::string output = TestGame_Run("load bad\n", 1);
    EXPECT_THAT(output, HasSubstr(std::string("Host_Error: ") + c.error)) << c.error;
    // The engine is still running: a good save loads again.
    EXPECT_THAT(TestGame_Run("load good\n", 1), testing::Not(HasSubstr("Host_Error"))) << c.error;
  }
}

// The level name inside a saved game is refused only for a ".." element: "a..b" is
// a level that "map" plays and "save" writes, and its save loads back.
TEST(SavedGames, ALevelWithDotsInsideItsNameLoadsBack) {
  TestGame_Init([](kit_member_list& members) {
    const kit_member* start = Kit_FindMember(members, "maps/start.bsp");
    ASSERT_NE(start, nullptr);
    Kit_AddMember(members, "maps/a..b.bsp", start->data);
  });
  TestGame_Run("map a..b\n", 20);
  ASSERT_STREQ(sv.name, "a..b");
  EXPECT_EQ(Lines(ReadFile(HostPath("dots.sav"))).size(), 0u);
  EXPECT_THAT(TestGame_Run("save dots\n", 0), testing::EndsWith("done.\n"));
  EXPECT_EQ(Lines(ReadFile(HostPath("dots.sav")))[19], "a..b");
  TestGame_Run("map start\n", 20);
  const std::string output = TestGame_Run("load dots\n", 20);
  EXPECT_THAT(output, testing::Not(HasSubstr("Host_Error")));
  EXPECT_STREQ(sv.name, "a..b");
  EXPECT_EQ(cl_session.signon, CLIENT_SIGNONS);
}

// Saved games written by the host build and by the 32-bit MIPS build, kept as
// fixtures: each loads on every build to the same game.
TEST(SavedGames, SavesOfEitherBuildLoadOnThisOne) {
  TestGame_Start();
  for (const char* fixture : {"sample_host.sav", "sample_mips.sav"}) {
    const std::string text = ReadFile(std::string(KELVO_SOURCE_DIR) + "/tests/fixtures/" + fixture);
    ASSERT_FALSE(text.empty()) << fixture;
    WriteFile(HostPath("fixture.sav"), text);
    const std::string output = TestGame_Run("load fixture\n", 1);
    EXPECT_THAT(output, testing::Not(HasSubstr("Host_Error"))) << output;
    const std::vector<std::string> lines = Lines(text);
    EXPECT_EQ(sv.time, std::atof(lines[20].c_str())) << fixture;
    EXPECT_STREQ(sv.name, "start");
    TestGame_Run("save again\n", 0);
    EXPECT_EQ(SavedState(ReadFile(HostPath("again.sav"))), SavedState(text)) << fixture;
  }
}

}  // namespace

namespace {

// Writes the fixture of this build (run by hand with --gtest_also_run_disabled_tests
// on each build): the sample game after 20 frames with a marked player.
TEST(SavedGames, DISABLED_WriteTheFixtureOfThisBuild) {
  TestGame_Start();
  TestGame_Frames(20);
  svs.clients[0].edict->v.health = 64;
  TestGame_Run("save fixture\n", 0);
  const char* build = sizeof(void*) == 4 ? "mips" : "host";
  WriteFile(std::string(KELVO_SOURCE_DIR) + "/tests/fixtures/sample_" + build + ".sav",
            ReadFile(HostPath("fixture.sav")));
}

}  // namespace
