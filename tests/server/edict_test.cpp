// The entity dictionary: allocation and reuse, printing, value texts, the saved-game
// writers and the console commands.
#include "server/edict.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/cmd.h"
#include "server/ed_parse.h"
#include "server/progs.h"
#include "tests/support/fatal.h"
#include "tests/support/vm_support.h"
#include "tools/kit/progs_assembler.h"

namespace {

// Holds the global and field offsets returned by the assembler, so tests can address the globals
// through G_INT, G_FLOAT and G_VECTOR.
struct Program {
  int score, title, best, spot, hidden, handler, owner_field;
};

Program Start() {
  kit_program p;
  Program g;
  // The true argument flags a global as saved. ED_WriteGlobals writes only flagged globals of
  // float, string and entity type.
  g.score = p.AddGlobal("score", KIT_TYPE_FLOAT, true);
  g.title = p.AddGlobal("title", KIT_TYPE_STRING, true);
  g.best = p.AddGlobal("best", KIT_TYPE_ENTITY, true);
  g.spot = p.AddGlobal("spot", KIT_TYPE_VECTOR, true);  // flagged, but never written
  g.handler = p.AddGlobal("handler", KIT_TYPE_FUNCTION, true);
  g.hidden = p.AddGlobal("hidden", KIT_TYPE_FLOAT);  // not flagged
  // The title starts as "Start", which later appears in the saved globals text.
  p.SetString(g.title, "Start");
  p.AddField("light_lev", KIT_TYPE_FLOAT);
  // An empty function, used only as a named value for think fields and function texts.
  p.BeginFunction("think_once");
  p.EndFunction();
  g.owner_field = p.FindField("owner");
  TestVM_Start(p.Build());
  TestVM_SpawnEdicts();
  return g;
}

// Runs a console command and returns everything it printed to standard output.
std::string Captured(void (*f)()) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// Reads back exactly what the writer produced. The length comes from the file position after
// writing, so the writer must leave that position at the end.
std::string Written(void (*write)(std::FILE*, edict*), edict* e) {
  std::FILE* file = std::tmpfile();
  write(file, e);
  std::string text(static_cast<size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
  std::fclose(file);
  return text;
}

}  // namespace

TEST(EdictAllocation, FreedSlotsWaitHalfASecondAfterTheStart) {
  Start();
  edict* e = ED_Alloc();
  EXPECT_EQ(NUM_FOR_EDICT(e), 2);
  sv.time = 1.5;
  ED_Free(e);
  sv.time = 1.6;
  // For a slot freed at 10.0, it is not reused at 10.0, 10.4 or 10.5: each allocation instead adds
  // a new slot at the end. At 10.51, more than half a second later, the slot is taken again and
  // marked in use.
  EXPECT_EQ(ED_Alloc(), e);  // freed before 2 seconds: reused at once

  sv.time = 10.0;
  ED_Free(e);
  for (double now : {10.0, 10.4, 10.5}) {
    sv.time = now;
    edict* fresh = ED_Alloc();
    EXPECT_NE(fresh, e) << now;
    EXPECT_EQ(NUM_FOR_EDICT(fresh), sv.num_edicts - 1) << now;
  }
  sv.time = 10.51;
  EXPECT_EQ(ED_Alloc(), e);
  EXPECT_EQ(e->free, 0);
}

TEST(EdictAllocation, WorldAndClientsAreNeverHandedOut) {
  Start();
  // With slots 0 to 2 marked free since time 0, allocation still starts at 3.
  TestVM_SpawnEdicts(2);
  for (int i = 0; i < 3; ++i) {
    EDICT_NUM(i)->free = 1;
    EDICT_NUM(i)->free_time = 0;
  }
  EXPECT_EQ(NUM_FOR_EDICT(ED_Alloc()), 3);
  // Once num_edicts reaches the maximum and no slot past 2 is free, allocation is fatal.
  sv.num_edicts = MAX_EDICTS;
  EXPECT_SYS_ERROR(ED_Alloc(), "ED_Alloc: no free edicts");
}

TEST(EdictAllocation, FreeClearsTheVisibleFieldsOnly) {
  Start();
  edict* e = ED_Alloc();
  e->v.origin = {1, 2, 3};
  e->v.health = 50;
  e->v.solid = 2;
  e->v.model = PR_SetString("progs/thing.mdl");
  sv.time = 3.0;
  // The origin, model and solid are cleared, and next_think becomes -1. The health keeps 50, and
  // free_time records the current time, 3.0.
  ED_Free(e);
  EXPECT_EQ(e->free, 1);
  EXPECT_EQ(e->v.origin.x, 0.0f);
  EXPECT_EQ(e->v.model, 0);
  EXPECT_EQ(e->v.solid, 0.0f);
  EXPECT_EQ(e->v.next_think, -1.0f);
  EXPECT_EQ(e->v.health, 50.0f);
  EXPECT_EQ(e->free_time, 3.0f);
}

TEST(EdictPrinting, VectorWithOnlyZPrintsWholeAndItsComponentsAreSkipped) {
  Start();
  edict* e = ED_Alloc();
  e->v.origin.z = 5;
  e->v.health = 12.25f;
  e->v.class_name = PR_SetString("thing");
  e->v.owner = EDICT_TO_PROG(EDICT_NUM(1));
  testing::internal::CaptureStdout();
  // Fields that are zero are left out. Health is shown with one decimal, so 12.25 prints as 12.2.
  // The all-zero edict 1 prints only its header, and a freed edict prints just FREE with no
  // header.
  ED_Print(e);
  ED_Print(EDICT_NUM(1));
  ED_Free(e);
  ED_Print(e);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nEDICT 2:\n"
            "origin         '  0.0   0.0   5.0'\n"
            "classname      thing\n"
            "health          12.2\n"
            "owner          entity 1\n"
            "\nEDICT 1:\n"
            "FREE\n");
}

TEST(EdictPrinting, SaveTextOfEdictsAndGlobals) {
  const Program g = Start();
  edict* e = ED_Alloc();
  e->v.origin.z = 5;
  e->v.class_name = PR_SetString("thing");
  e->v.think = ED_FindFunction("think_once") - pr.functions;
  e->v.owner = EDICT_TO_PROG(EDICT_NUM(1));
  // The saved form writes floats with six decimals, the function by its name and the owner by its
  // edict number. A freed edict writes only its braces.
  EXPECT_EQ(Written(ED_WriteEdict, e),
            "{\n"
            "\"origin\" \"0.000000 0.000000 5.000000\"\n"
            "\"classname\" \"thing\"\n"
            "\"think\" \"think_once\"\n"
            "\"owner\" \"1\"\n"
            "}\n");
  ED_Free(e);
  EXPECT_EQ(Written(ED_WriteEdict, e), "{\n}\n");

  G_INT(g.best) = EDICT_TO_PROG(EDICT_NUM(1));
  // The unflagged "hidden" global is not written, even though it is nonzero.
  G_FLOAT(g.hidden) = 3;
  G_VECTOR(g.spot) = {1, 2, 3};
  // The score is written although it is 0; vectors and functions never are.
  EXPECT_EQ(Written([](std::FILE* f, edict*) { ED_WriteGlobals(f); }, nullptr),
            "{\n"
            "\"score\" \"0.000000\"\n"
            "\"title\" \"Start\"\n"
            "\"best\" \"1\"\n"
            "}\n");
}

TEST(EdictPrinting, ValueTextsByType) {
  Start();
  program_value value[3] = {};
  struct Case {
    int type;
    int32_t word;
    const char* text;
    const char* save;
  };
  const int think = ED_FindFunction("think_once") - pr.functions;
  // The DEF_SAVEGLOBAL bit is masked off before the type is chosen, so the float case formats as
  // 2.5. A pointer has a display text but no saved form. Field and function numbers outside their
  // tables are reported as bad, never looked up.
  const Case cases[] = {
      {TYPE_VOID, 0, "void", "void"},
      {TYPE_STRING, PR_SetString("text"), "text", "text"},
      {TYPE_FLOAT | DEF_SAVEGLOBAL, 0x40200000, "  2.5", "2.500000"},
      {TYPE_ENTITY, EDICT_TO_PROG(EDICT_NUM(1)), "entity 1", "1"},
      {TYPE_FIELD, 10, ".origin", "origin"},
      {TYPE_FUNCTION, think, "think_once()", "think_once"},
      {TYPE_POINTER, 0, "pointer", "bad type 7"},
      {8, 0, "bad type 8", "bad type 8"},
      {TYPE_FIELD, 5000, "bad field 5000", "bad field 5000"},
      {TYPE_FUNCTION, 5000, "bad function 5000", "bad function 5000"},
  };
  for (const Case& c : cases) {
    value[0].integer = c.word;
    EXPECT_STREQ(PR_ValueToText(c.type, value), c.text) << c.type;
    EXPECT_STREQ(PR_ValueToSaveText(c.type, value), c.save) << c.type;
  }
  // A vector displays with one decimal per component in quotes, and saves with six decimals
  // separated by spaces.
  value[0].vector[0] = 1;
  value[0].vector[1] = -2;
  value[0].vector[2] = 0.5f;
  EXPECT_STREQ(PR_ValueToText(TYPE_VECTOR, value), "'  1.0  -2.0   0.5'");
  EXPECT_STREQ(PR_ValueToSaveText(TYPE_VECTOR, value), "1.000000 -2.000000 0.500000");
  // Bad strings and entities: shown as bad values (the error report prints with
  // these), fatal or an error of the program in the saved form.
  value[0].entity = EDICT_TO_PROG(EDICT_NUM(5));
  EXPECT_STREQ(PR_ValueToText(TYPE_ENTITY, value), ("bad entity " + std::to_string(value[0].entity)).c_str());
  EXPECT_SYS_ERROR(PR_ValueToSaveText(TYPE_ENTITY, value), "NUM_FOR_EDICT: bad pointer");
  value[0].string = 0x7ffff000;
  EXPECT_STREQ(PR_ValueToText(TYPE_STRING, value), "bad string 2147479552");
  EXPECT_EXIT_PRINTING(PR_ValueToSaveText(TYPE_STRING, value), TEST_HOST_ERROR_STATUS,
                       "bad string offset 2147479552\nHost_Error: Program error\n");
}

// The last two names looked up are remembered with their definitions, misses too,
// and each new name replaces the older of the two. Renaming definitions behind the
// cache's back shows which names it still answers from memory.
TEST(EdictLookups, FieldValuesByNameAreCachedAlternately) {
  Start();
  edict* e = ED_Alloc();
  program_value* light = ED_FieldValueByName(e, "light_lev");  // cached: light_lev
  ASSERT_NE(light, nullptr);
  light->number = 4;
  // The value written through the returned pointer lands in the edict's field word 101, which then
  // holds the bit pattern of 4.0.
  EXPECT_EQ(ED_FieldWords(e)[101], 0x40800000);
  EXPECT_EQ(ED_FieldValueByName(e, "gravity"), nullptr);  // cached: light_lev, gravity (a miss)

  // light_lev's definition now bears the name "gravity"; none is called light_lev.
  program_definition* def = ED_FindFieldDef("light_lev");
  ASSERT_NE(def, nullptr);
  def->name = PR_SetString(ED_CopyStringToHunk("gravity"));
  EXPECT_EQ(ED_FieldValueByName(e, "light_lev"), light);  // remembered
  EXPECT_EQ(ED_FieldValueByName(e, "gravity"), nullptr);  // the miss is remembered too

  EXPECT_EQ(&ED_FieldValueByName(e, "health")->number, &e->v.health);  // replaces light_lev
  EXPECT_EQ(ED_FieldValueByName(e, "light_lev"), nullptr);             // looked up again: replaces gravity
  EXPECT_EQ(ED_FieldValueByName(e, "gravity"), light);                 // looked up again: found
  // A hundred-character name matches no definition and returns null.
  EXPECT_EQ(ED_FieldValueByName(e, std::string(100, 'x').c_str()), nullptr);

  // A program load forgets them all.
  ED_ClearFieldCache();
  // The name is restored, so the cleared cache must look both names up again from the definitions.
  def->name = PR_SetString(ED_CopyStringToHunk("light_lev"));
  EXPECT_EQ(ED_FieldValueByName(e, "light_lev"), light);
  EXPECT_EQ(ED_FieldValueByName(e, "gravity"), nullptr);
}

TEST(EdictCommands, EdictNumberIsCheckedBothWays) {
  Start();
  // Numbers below 0 and at or past num_edicts are rejected; 2 equals num_edicts here. Edict 1 is
  // valid and prints only its header, since all its fields are zero.
  for (const char* line : {"edict -1", "edict 2", "edict 0x7fffffff"}) {
    Cmd_Tokenize(line);
    EXPECT_EQ(Captured(ED_PrintEdict_f), "Bad edict number\n") << line;
  }
  Cmd_Tokenize("edict 1");
  EXPECT_EQ(Captured(ED_PrintEdict_f), "\nEDICT 1:\n");
}

TEST(EdictCommands, CountAndList) {
  Start();
  edict* a = ED_Alloc();
  a->v.solid = 1;
  a->v.move_type = 4;
  edict* b = ED_Alloc();
  b->v.model = PR_SetString("m");
  // The count gives five slots and four in use. Only b has a model, only a is solid, and a's move
  // type 4 is the one counted as step. The freed third slot is listed last, as FREE.
  ED_Free(ED_Alloc());
  EXPECT_EQ(Captured(ED_Count_f),
            "num_edicts:  5\nactive    :  4\nview      :  1\ntouch     :  1\nstep      :  1\n");
  const std::string list = Captured(ED_PrintEdicts_f);
  EXPECT_EQ(list.substr(0, 12), "5 entities\n\n");
  EXPECT_EQ(list.substr(list.size() - 5), "FREE\n");
}
