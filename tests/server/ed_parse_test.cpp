// Entity text: key rewriting, value conversion by type, escapes, the globals block,
// and map spawning with its filters and failure reports.
#include "server/ed_parse.h"

#include <gtest/gtest.h>

#include <string>

#include "core/cvar.h"
#include "server/exec.h"
#include "tests/support/fatal.h"
#include "tests/support/vm_support.h"
#include "tools/kit/progs_assembler.h"

namespace {

// Start runs again for every case of the spawn-flag test, so these two variables are registered
// only when no variable of that name exists yet.
console_variable test_deathmatch{"deathmatch", "0"};
console_variable test_developer{"developer", "1"};

// A program with a spawn function for "world_spawn" and "thing" (which sets its
// health to 7), a string and a function field, and a saved global.
void Start() {
  // The program adds a field of each kind that the parser converts differently (float, string,
  // vector, field, function), plus two globals flagged as saved and one function global without
  // the flag.
  kit_program p;
  p.AddField("light_lev", KIT_TYPE_FLOAT);
  p.AddField("speech", KIT_TYPE_STRING);
  p.AddField("aim", KIT_TYPE_VECTOR);
  p.AddField("link", KIT_TYPE_FIELD);
  p.AddField("on_use", KIT_TYPE_FUNCTION);
  p.AddGlobal("level", KIT_TYPE_FLOAT, true);
  p.AddGlobal("leader", KIT_TYPE_ENTITY, true);
  p.AddGlobal("reaction", KIT_TYPE_FUNCTION);
  // The world's spawn function sets self.health to 3. WorldIsNeverFilteredBySpawnFlags reads that
  // value back to prove the function ran.
  p.BeginFunction("world_spawn");
  p.EmitStoreField(p.FindGlobal("self"), "health", p.Float(3));
  p.EndFunction();
  p.BeginFunction("thing");
  p.EmitStoreField(p.FindGlobal("self"), "health", p.Float(7));
  p.EndFunction();
  TestVM_Start(p.Build());
  TestVM_SpawnEdicts();
  if (!Cvar_Find("deathmatch")) Cvar_RegisterVariable(&test_deathmatch);
  if (!Cvar_Find("developer")) Cvar_RegisterVariable(&test_developer);
}

// Parses one block (text after its "{") into a new edict.
edict* Parse(const std::string& block) {
  edict* e = ED_Alloc();
  // The block text sits in static storage, so it stays alive after Parse returns; each call
  // overwrites what the previous call left.
  static std::string text;
  text = block;
  ED_ParseEdict(text.c_str(), e);
  return e;
}

// The named field must exist, because the lookup result is dereferenced without a check.
const char* StringField(edict* e, const char* name) {
  return PR_GetString(ED_FieldValueByName(e, name)->string);
}

}  // namespace

TEST(EntityText, KeysAreRewrittenAndTrimmed) {
  Start();
  // "angle" fills only the yaw, angles.y. "light" lands in light_lev. The trailing space in
  // "health " is trimmed before lookup. "_color" is skipped because it starts with an underscore.
  edict* e = Parse("\"angle\" \"90\" \"light\" \"300\" \"health \" \"5\" \"_color\" \"1 0 0\" }");
  EXPECT_EQ(e->v.angles.x, 0.0f);
  EXPECT_EQ(e->v.angles.y, 90.0f);
  EXPECT_EQ(e->v.angles.z, 0.0f);
  EXPECT_EQ(ED_FieldValueByName(e, "light_lev")->number, 300.0f);
  EXPECT_EQ(e->v.health, 5.0f);
  // A yaw of -1 is stored as given, like any other angle.
  edict* back = Parse("\"angle\" \"-1\" }");
  EXPECT_EQ(back->v.angles.y, -1.0f);

  // A skipped key still counts as data; an unknown key is reported.
  testing::internal::CaptureStdout();
  // The skipped "_note" pair still makes the block non-empty, so the edict is kept. The unknown
  // "colour" key is only reported.
  edict* skipped = Parse("\"_note\" \"x\" \"colour\" \"3\" }");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "'colour' is not a field\n");
  EXPECT_EQ(skipped->free, 0);
  // A block holding nothing but its closing brace frees the edict it was given.
  EXPECT_EQ(Parse("}")->free, 1);
}

TEST(EntityText, ValuesConvertByType) {
  Start();
  struct Case {
    const char* text;
    vector3 expected;
  };
  // Components are split at each single space, and each piece reads as a number or 0. In "1  2 3"
  // the empty piece between the two spaces becomes y = 0, and the 3 never reaches a fourth slot.
  // In " 5 6" the leading space yields x = 0.
  const Case vectors[] = {
      {"1  2 3", {1, 0, 2}},          {" 5 6", {0, 5, 6}},  {"7", {7, 0, 0}},
      {"1.5 -2 1e1", {1.5f, -2, 10}}, {"x y z", {0, 0, 0}},
  };
  for (const Case& c : vectors) {
    edict* e = Parse(std::string("\"origin\" \"") + c.text + "\" }");
    EXPECT_EQ(e->v.origin.x, c.expected.x) << c.text;
    EXPECT_EQ(e->v.origin.y, c.expected.y) << c.text;
    EXPECT_EQ(e->v.origin.z, c.expected.z) << c.text;
  }
  // A vector text longer than its buffer is cut, not overrun.
  edict* longer = Parse("\"origin\" \"1 2 " + std::string(300, '3') + "\" }");
  EXPECT_EQ(longer->v.origin.x, 1.0f);

  // The non-numeric "abc" becomes 0. The entity number 1 becomes edict 1's program reference. The
  // field name "health" becomes its offset, 48. The function name becomes its index in the
  // function table.
  edict* e = Parse("\"health\" \"abc\" \"owner\" \"1\" \"link\" \"health\" \"on_use\" \"thing\" }");
  EXPECT_EQ(e->v.health, 0.0f);
  EXPECT_EQ(e->v.owner, EDICT_TO_PROG(EDICT_NUM(1)));
  EXPECT_EQ(ED_FieldValueByName(e, "link")->integer, 48);
  EXPECT_EQ(ED_FieldValueByName(e, "on_use")->function, ED_FindFunction("thing") - pr.functions);

  // An unresolved field or function name prints what was missing, then ends in a host error. An
  // entity number beyond the edict table is instead fatal inside EDICT_NUM.
  EXPECT_EXIT_PRINTING(Parse("\"link\" \"nothing\" }"), TEST_HOST_ERROR_STATUS,
                       "Can't find field nothing\nHost_Error: ED_ParseEdict: parse error\n");
  EXPECT_EXIT_PRINTING(Parse("\"on_use\" \"nothing\" }"), TEST_HOST_ERROR_STATUS,
                       "Can't find function nothing\nHost_Error: ED_ParseEdict: parse error\n");
  EXPECT_SYS_ERROR(Parse("\"owner\" \"600\" }"), "EDICT_NUM: bad number 600");
}

TEST(EntityText, EscapesInStrings) {
  Start();
  struct Case {
    const char* source;
    const char* result;
  };
  // Only backslash-n turns into a newline. A backslash before any other character yields a single
  // backslash and drops that character: "\t" becomes "\", and "\\" followed by n becomes "\n" as
  // two plain characters. A lone trailing backslash is kept as it is.
  const Case cases[] = {
      {"a\\nb", "a\nb"}, {"a\\tb", "a\\b"}, {"ab\\", "ab\\"}, {"\\\\n", "\\n"}, {"", ""},
  };
  for (const Case& c : cases) {
    // The same escape rules hold both for a direct hunk copy and for a string field set through
    // entity text.
    EXPECT_STREQ(ED_CopyStringToHunk(c.source), c.result) << c.source;
    edict* e = Parse(std::string("\"speech\" \"") + c.source + "\" }");
    EXPECT_STREQ(StringField(e, "speech"), c.result) << c.source;
  }
}

TEST(EntityText, MalformedBlocksAreFatal) {
  Start();
  EXPECT_SYS_ERROR(Parse("\"health\" \"5\""), "ED_ParseEntity: EOF without closing brace");
  EXPECT_SYS_ERROR(Parse("\"health\""), "ED_ParseEntity: EOF without closing brace");
  // A key with no value before the brace counts as missing data, not as a truncated pair.
  EXPECT_SYS_ERROR(Parse("\"health\" }"), "ED_ParseEntity: closing brace without data");
  EXPECT_SYS_ERROR(ED_LoadFromFile("\"classname\""), "ED_LoadFromFile: found classname when expecting {");
  // The globals parser reports the same message as the entity parser, since both print
  // ED_ParseEntity.
  EXPECT_SYS_ERROR(ED_ParseGlobals("\"level\" }"), "ED_ParseEntity: closing brace without data");
}

TEST(EntityText, GlobalsBlock) {
  Start();
  testing::internal::CaptureStdout();
  // Unknown global names are reported and skipped. The two known globals get 3 and edict 1's
  // reference.
  ED_ParseGlobals("\"level\" \"3\" \"stranger\" \"1\" \"leader\" \"1\" }");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "'stranger' is not a global\n");
  EXPECT_EQ(G_FLOAT(ED_FindGlobalDef("level")->offset), 3.0f);
  EXPECT_EQ(G_INT(ED_FindGlobalDef("leader")->offset), EDICT_TO_PROG(EDICT_NUM(1)));
  // A bad function name in the globals block fails the same way as in an entity, except that the
  // host error names ED_ParseGlobals.
  EXPECT_EXIT_PRINTING(ED_ParseGlobals("\"reaction\" \"nothing\" }"), TEST_HOST_ERROR_STATUS,
                       "Can't find function nothing\nHost_Error: ED_ParseGlobals: parse error\n");
}

TEST(MapSpawning, SpawnsEntitiesThroughTheirFunctions) {
  Start();
  // The comment line between the blocks is skipped. The world block fills edict 0 and "thing" gets
  // slot 2, so num_edicts ends at 3.
  ED_LoadFromFile(
      "{ \"classname\" \"world_spawn\" \"message\" \"The Hall\" }\n"
      "// a comment\n"
      "{ \"classname\" \"thing\" \"origin\" \"8 0 0\" }");
  EXPECT_STREQ(PR_GetString(EDICT_NUM(0)->v.message), "The Hall");
  ASSERT_EQ(sv.num_edicts, 3);
  EXPECT_EQ(EDICT_NUM(2)->v.health, 7.0f);
  EXPECT_EQ(EDICT_NUM(2)->v.origin.x, 8.0f);
  EXPECT_EQ(pr.global_struct->time, 1.0f);
}

TEST(MapSpawning, SpawnFlagsFilterBySkillAndDeathmatch) {
  struct Case {
    float deathmatch;
    int skill;
    int flags;
    bool kept;
  };
  // The cases show the following. 0x100 drops an entity at skill 0, 0x200 at skill 1, and 0x400 at
  // skills 2 and 3. 0x800 drops it only in deathmatch, and in deathmatch the skill bits are
  // ignored. For example, deathmatch 1 with skill 0 and 0x400 keeps the entity, while deathmatch 0
  // with skill 3 and 0x400 drops it.
  const Case cases[] = {
      {0, 0, 0x100, false}, {0, 0, 0x200, true},  {0, 0, 0x800, true},  {0, 1, 0x200, false},
      {0, 1, 0x100, true},  {0, 2, 0x400, false}, {0, 3, 0x400, false}, {0, 3, 0x200, true},
      {1, 0, 0x100, true},  {1, 3, 0x800, false}, {1, 0, 0x400, true},  {0, 0, 0, true},
  };
  for (const Case& c : cases) {
    Start();
    Cvar_SetFloat("deathmatch", c.deathmatch);
    // Start leaves the skill alone, so each case sets it directly.
    current_skill = c.skill;
    const std::string text =
        "{ \"classname\" \"world_spawn\" \"spawn_flags\" \"2048\" }"
        "{ \"classname\" \"thing\" \"spawn_flags\" \"" +
        std::to_string(c.flags) + "\" }";
    ED_LoadFromFile(text.c_str());
    EXPECT_EQ(EDICT_NUM(2)->free, c.kept ? 0 : 1) << c.deathmatch << " " << c.skill << " " << c.flags;
    // A filtered entity's spawn function never ran, so its health stays 0 instead of becoming 7.
    EXPECT_EQ(EDICT_NUM(2)->v.health, c.kept ? 7.0f : 0.0f);
    EXPECT_EQ(EDICT_NUM(0)->free, 0);  // the world is never filtered out
  }
}

// The world's own spawn flags never filter it: its spawn function sets up the
// level and runs whatever the flags say, and the world is not counted among the
// inhibited entities.
TEST(MapSpawning, WorldIsNeverFilteredBySpawnFlags) {
  Start();
  // At skill 1 the 512 (0x200) flag filters entities, so only "thing" is dropped and counted.
  current_skill = 1;
  testing::internal::CaptureStdout();
  ED_LoadFromFile(
      "{ \"classname\" \"world_spawn\" \"spawn_flags\" \"512\" }"
      "{ \"classname\" \"thing\" \"spawn_flags\" \"512\" }");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(EDICT_NUM(0)->free, 0);
  EXPECT_EQ(EDICT_NUM(0)->v.health, 3.0f) << "the world's spawn function ran";
  EXPECT_EQ(EDICT_NUM(2)->free, 1);
  EXPECT_NE(out.find("1 entities inhibited\n"), std::string::npos) << out;
}

TEST(MapSpawning, EmptyTextAndEmptyBlocks) {
  Start();
  // Empty text spawns nothing beyond the two edicts already present.
  ED_LoadFromFile("");
  EXPECT_EQ(sv.num_edicts, 2);

  testing::internal::CaptureStdout();
  // The empty block is freed before it is reported, so its report shows only FREE. The "nobody"
  // block is printed with its one field and is then freed as well.
  ED_LoadFromFile("{ \"classname\" \"world_spawn\" } { } { \"classname\" \"nobody\" }");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("No classname for:\nFREE\n"), std::string::npos) << out;
  // The empty block's slot, freed at the level's start, is taken again at once.
  EXPECT_NE(out.find("No spawn function for:\n\nEDICT 2:\nclassname      nobody\n"), std::string::npos)
      << out;
  EXPECT_EQ(sv.num_edicts, 3);
  EXPECT_EQ(EDICT_NUM(2)->free, 1);
}

// A world block without a class name or without a spawn function is reported,
// but the world stays in use.
TEST(MapSpawning, WorldIsKeptWhenItsBlockCannotSpawn) {
  // Each text runs against a freshly started program: an empty block, a block without a classname,
  // and a class with no spawn function.
  for (const char* text : {"{ }", "{ \"message\" \"x\" }", "{ \"classname\" \"nobody\" }"}) {
    Start();
    testing::internal::CaptureStdout();
    ED_LoadFromFile(text);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.find("No classname for:") != std::string::npos ||
                out.find("No spawn function for:") != std::string::npos)
        << text;
    EXPECT_EQ(EDICT_NUM(0)->free, 0) << text;
  }
}
