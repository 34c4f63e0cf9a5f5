// The program loader: the header checks in their order, the checks of every table
// against the file, the definition flags, the edict number conversions and the
// string conversions for program and engine texts.
#include "server/progs.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "core/cmd.h"
#include "core/crc.h"
#include "core/cvar.h"
#include "core/hunk.h"
#include "core/memory.h"
#include "server/edict.h"
#include "server/exec.h"
#include "tests/support/fatal.h"
#include "tests/support/files_support.h"
#include "tests/support/memory_support.h"
#include "tests/support/vm_support.h"
#include "tools/kit/progs_assembler.h"

namespace {

kit_bytes SmallProgram() {
  kit_program p;
  p.AddGlobal("saved_score", KIT_TYPE_FLOAT, true);
  p.AddField("light_lev", KIT_TYPE_FLOAT);
  p.BeginFunction("main");
  p.EndFunction();
  return p.Build();
}

// Writes the program as mass:/ov1/progs.dat and starts memory and files over it.
void StartWithProgramFile(const kit_bytes& bytes) {
  const std::string mass = TestFiles_MakeMassFolder();
  TestFiles_WriteBytes(mass + "/ov1/progs.dat", std::string(bytes.begin(), bytes.end()));
  TestFiles_Start(mass);
}

void Patch(kit_bytes& bytes, int at, int32_t value) { Kit_SetLong(bytes, static_cast<size_t>(at), value); }

}  // namespace

TEST(ProgsLoader, LoadsFromTheGameFolderWithItsCrc) {
  const kit_bytes bytes = SmallProgram();
  StartWithProgramFile(bytes);
  PR_LoadProgs();
  EXPECT_EQ(pr.program_crc, CRC16_Block(bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_EQ(pr.header.entity_field_count, 102);
  ASSERT_NE(ED_FindFunction("main"), nullptr);
  ASSERT_NE(ED_FindFieldDef("light_lev"), nullptr);
  EXPECT_EQ(ED_FindFieldDef("light_lev")->offset, 101);
  // The system layout that the engine's records fix.
  EXPECT_EQ(ED_FindFieldDef("origin")->offset * 4, static_cast<int>(offsetof(entity_fields, origin)));
  EXPECT_EQ(ED_FindGlobalDef("message_entity")->offset * 4,
            static_cast<int>(offsetof(program_globals, message_entity)));
  // A second load of the same file gives the same check value.
  const unsigned short first = pr.program_crc;
  PR_LoadProgs();
  EXPECT_EQ(pr.program_crc, first);
}

// The program is kept once: the file is read in temporary memory, and the level's
// hunk takes only the tables made from it (plus a byte per statement for its
// load-time check). A program that is mostly statements shows the difference.
TEST(ProgsLoader, KeepsOneCopyOfTheProgram) {
  kit_program p;
  const int x = p.AddGlobal("x", KIT_TYPE_FLOAT);
  p.BeginFunction("main");
  for (int i = 0; i < 5000; i++) p.Emit(KOP_ADD_F, x, x, x);
  p.EndFunction();
  const kit_bytes bytes = p.Build();
  StartWithProgramFile(bytes);
  const int before = Hunk_GetLowMark();
  PR_LoadProgs();
  const int taken = Hunk_GetLowMark() - before;
  EXPECT_GE(taken, 5000 * PROGRAM_STATEMENT_SIZE);
  EXPECT_LT(taken, static_cast<int>(bytes.size()) * 3 / 2);
  EXPECT_STREQ(PR_GetString(ED_FindFunction("main")->name), "main");
}

// Tables may start at any byte: every one is read field by field.
TEST(ProgsLoader, TablesAtOddOffsetsLoad) {
  kit_program p;
  const int x = p.AddGlobal("x", KIT_TYPE_FLOAT);
  p.SetFloat(x, 2);
  p.BeginFunction("main");
  p.Emit(KOP_MUL_F, x, x, x);
  p.EndFunction();
  kit_bytes bytes = p.Build();
  bytes.insert(bytes.begin() + PROGRAM_HEADER_SIZE, 0xee);  // every table moves by one byte
  for (int at : {KIT_PROGS_STATEMENTS, KIT_PROGS_GLOBAL_DEFS, KIT_PROGS_FIELD_DEFS, KIT_PROGS_FUNCTIONS,
                 KIT_PROGS_STRINGS, KIT_PROGS_GLOBALS})
    Patch(bytes, at, Kit_GetLong(bytes, at) + 1);
  StartWithProgramFile(bytes);
  PR_LoadProgs();
  PR_ExecuteProgram(static_cast<int>(ED_FindFunction("main") - pr.functions));
  EXPECT_EQ(G_FLOAT(x), 4.0f);
}

TEST(ProgsLoader, MissingFileIsFatal) {
  // A game folder without progs.dat.
  TestFiles_Start(TestFiles_MakeMassFolder());
  EXPECT_SYS_ERROR(PR_LoadProgs(), "PR_LoadProgs: couldn't load progs.dat");
}

TEST(ProgsLoader, VersionIsCheckedBeforeTheLayoutValue) {
  struct Case {
    int32_t version, crc;
    const char* message;
  };
  const Case cases[] = {
      {7, 5927, "progs.dat has wrong version number (7 should be 6)"},
      {7, 1234, "progs.dat has wrong version number (7 should be 6)"},
      {6, 1234, "progs.dat system vars have been modified, progdefs.h is out of date"},
  };
  for (const Case& c : cases) {
    kit_bytes bytes = SmallProgram();
    Patch(bytes, 0, c.version);
    Patch(bytes, 4, c.crc);
    StartWithProgramFile(bytes);
    EXPECT_SYS_ERROR(PR_LoadProgs(), c.message) << c.version << " " << c.crc;
  }
}

TEST(ProgsLoader, SaveFlagIsFatalOnFieldsOnly) {
  kit_program p;
  p.AddGlobal("kept", KIT_TYPE_FLOAT, true);
  p.BeginFunction("main");
  p.EndFunction();
  TestVM_Start(p.Build());
  const program_definition* kept = ED_FindGlobalDef("kept");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->type, TYPE_FLOAT | DEF_SAVEGLOBAL);

  p.FieldDefinitions()[5].type |= KIT_SAVE_GLOBAL;
  EXPECT_SYS_ERROR(TestVM_Load(p.Build()), "PR_LoadProgs: pr_fielddefs[i].type & DEF_SAVEGLOBAL");
}

// A file whose header points outside itself stops the load before any table is
// read.
TEST(ProgsLoader, TablesOutsideTheFileAreFatal) {
  const kit_bytes good = SmallProgram();
  const int size = static_cast<int>(good.size());
  const int32_t functions = Kit_GetLong(good, KIT_PROGS_FUNCTIONS);
  const int32_t statements = Kit_GetLong(good, KIT_PROGS_STATEMENTS);
  const int32_t statement_count = Kit_GetLong(good, KIT_PROGS_STATEMENTS + 4);
  const int32_t globals = Kit_GetLong(good, KIT_PROGS_GLOBALS);
  const int32_t global_count = Kit_GetLong(good, KIT_PROGS_GLOBALS + 4);
  const int32_t strings_size = Kit_GetLong(good, KIT_PROGS_STRINGS + 4);
  const std::string file = " lie outside progs.dat (" + std::to_string(size) + " bytes)";

  struct Case {
    int at;
    int32_t value;
    std::string message;
  };
  const Case cases[] = {
      {KIT_PROGS_STATEMENTS + 4, statement_count + 1000,
       "PR_LoadProgs: statements (offset " + std::to_string(statements) + ", count " +
           std::to_string(statement_count + 1000) + ")" + file},
      {KIT_PROGS_STATEMENTS + 4, -1,
       "PR_LoadProgs: statements (offset " + std::to_string(statements) + ", count -1)" + file},
      {KIT_PROGS_GLOBALS, 0x7ffffff0,
       "PR_LoadProgs: globals (offset 2147483632, count " + std::to_string(global_count) + ")" + file},
      {KIT_PROGS_STRINGS + 4, strings_size - 1,
       "PR_LoadProgs: the string table of progs.dat does not end with a terminator"},
      {KIT_PROGS_GLOBALS + 4, 91, "PR_LoadProgs: progs.dat has 91 globals, fewer than the 92 system globals"},
      {56, 100, "PR_LoadProgs: progs.dat has a bad entity field count 100"},
      // Inside the header.
      {KIT_PROGS_STRINGS, 10,
       "PR_LoadProgs: strings (offset 10, count " + std::to_string(strings_size) + ")" + file},
  };
  (void)globals;
  (void)functions;
  for (const Case& c : cases) {
    kit_bytes bytes = good;
    Patch(bytes, c.at, c.value);
    TestMemory_Start(1 << 20);
    EXPECT_SYS_ERROR(TestVM_Load(bytes), c.message) << c.at;
  }

  kit_bytes shorter(good.begin(), good.begin() + 40);
  TestMemory_Start(1 << 20);
  EXPECT_SYS_ERROR(TestVM_Load(shorter), "PR_LoadProgs: progs.dat is too short (40 bytes) for its header");
}

TEST(ProgsLoader, FunctionAndDefinitionRecordsAreChecked) {
  struct Case {
    void (*spoil)(kit_program&);
    const char* message;
  };
  const Case cases[] = {
      {[](kit_program& p) { p.Functions()[1].first_statement = 5000; },
       "PR_LoadProgs: function 1 starts outside the statements"},
      {[](kit_program& p) { p.Functions()[1].local_count = 100000; },
       "PR_LoadProgs: function 1 has its locals outside the globals"},
      {[](kit_program& p) { p.Functions()[1].parameter_sizes = {1, 1, 1, 1, 1, 1, 1, 1, 1}; },
       "PR_LoadProgs: function 1 has 9 parameters"},
      {[](kit_program& p) { p.Functions()[1].parameter_sizes = {4}; },
       "PR_LoadProgs: function 1 has a parameter of 4 words"},
      {[](kit_program& p) { p.Functions()[1].name = 1 << 20; },
       "PR_LoadProgs: function 1 has a bad name offset 1048576"},
      {[](kit_program& p) { p.GlobalDefinitions()[1].offset = 5000; },
       "PR_LoadProgs: global definition 1 lies outside its 94 words"},
      {[](kit_program& p) { p.FieldDefinitions()[1].offset = 101; },
       "PR_LoadProgs: field definition 1 lies outside its 101 words"},
  };
  for (const Case& c : cases) {
    kit_program p;
    p.AddGlobal("extra", KIT_TYPE_FLOAT);
    p.BeginFunction("main", {KIT_TYPE_FLOAT});
    p.EndFunction();
    ASSERT_EQ(p.GlobalCount(), 94);
    c.spoil(p);
    TestMemory_Start(1 << 20);
    EXPECT_SYS_ERROR(TestVM_Load(p.Build()), c.message);
  }
}

TEST(ProgsLoader, InitRegistersCommandsAndVariables) {
  TestVM_Start(SmallProgram());
  for (const char* name : {"edict", "edicts", "edictcount", "profile"})
    EXPECT_TRUE(Cmd_IsCommand(name)) << name;
  for (const char* name : {"nomonsters", "gamecfg", "scratch1", "scratch4"}) {
    ASSERT_NE(Cvar_Find(name), nullptr) << name;
    EXPECT_EQ(Cvar_Find(name)->archive, 0) << name;
  }
  for (const char* name : {"savedgamecfg", "saved1", "saved4"}) {
    ASSERT_NE(Cvar_Find(name), nullptr) << name;
    EXPECT_EQ(Cvar_Find(name)->archive, 1) << name;
  }
}

TEST(EdictNumbers, CapacityIsTheArraySize) {
  TestVM_Start(SmallProgram());
  TestVM_SpawnEdicts();
  edict* last = EDICT_NUM(599);
  EXPECT_EQ(reinterpret_cast<byte*>(last) - reinterpret_cast<byte*>(sv.edicts), 599 * pr.edict_size);
  EXPECT_EQ(NUM_FOR_EDICT(EDICT_NUM(1)), 1);
  EXPECT_SYS_ERROR(EDICT_NUM(600), "EDICT_NUM: bad number 600");
  EXPECT_SYS_ERROR(EDICT_NUM(-1), "EDICT_NUM: bad number -1");
  // Allocated but not yet counted as in use.
  EXPECT_SYS_ERROR(NUM_FOR_EDICT(EDICT_NUM(sv.num_edicts)), "NUM_FOR_EDICT: bad pointer");
  // Edicts keep their links aligned on every target.
  EXPECT_EQ(pr.edict_size % static_cast<int>(alignof(edict)), 0);
  EXPECT_GE(pr.edict_size, EDICT_HEADER_SIZE + 4 * pr.header.entity_field_count);
}

TEST(ProgramStrings, ProgramAndEngineTextsConvertBothWays) {
  TestVM_Start(SmallProgram());
  // Texts of the string table keep their file offsets.
  const program_function* main_function = ED_FindFunction("main");
  EXPECT_STREQ(PR_GetString(main_function->name), "main");
  EXPECT_EQ(PR_SetString(PR_GetString(main_function->name)), main_function->name);
  EXPECT_STREQ(PR_GetString(0), "");

  // Text on the hunk, after the program.
  char* hunk_text = static_cast<char*>(Hunk_Alloc(8, "text"));
  std::strcpy(hunk_text, "hunk");
  const prog_string on_hunk = PR_SetString(hunk_text);
  EXPECT_GT(on_hunk, 0);
  EXPECT_EQ(PR_GetString(on_hunk), hunk_text);

  // Text outside the memory block: one table slot per text, the same value again.
  static char engine_text[16] = "engine";
  const prog_string outside = PR_SetString(engine_text);
  EXPECT_EQ(PR_SetString(engine_text), outside);
  EXPECT_EQ(PR_GetString(outside), engine_text);
  EXPECT_NE(outside, 0);
  EXPECT_EQ(PR_SetString(nullptr), 0);
}

TEST(ProgramStrings, OffsetsNamingNoTextAreRuntimeErrors) {
  TestVM_Start(SmallProgram());
  const prog_string outside_the_block = memory_state.size + 100;
  EXPECT_EXIT_PRINTING(
      PR_GetString(outside_the_block), TEST_HOST_ERROR_STATUS,
      "bad string offset " + std::to_string(outside_the_block) + "\nHost_Error: Program error\n");
  EXPECT_EXIT_PRINTING(PR_GetString(PROGRAM_ENGINE_STRING_BASE + 3), TEST_HOST_ERROR_STATUS,
                       "Host_Error: Program error\n");
  // The block's last byte, when it is not a terminator, starts no text.
  memory_state.base[memory_state.size - 1] = 'x';
  const prog_string last = static_cast<prog_string>(memory_state.base + memory_state.size - 1 -
                                                    reinterpret_cast<const byte*>(pr.strings));
  EXPECT_EXIT_PRINTING(PR_GetString(last), TEST_HOST_ERROR_STATUS, "bad string offset");
}

// Engine texts outside the memory block take slots of a table of 256; the 257th
// distinct text is fatal, and every program load empties the table.
TEST(ProgramStrings, EngineTableHasALimitAndEmptiesAtEveryLoad) {
  static char texts[MAX_ENGINE_STRINGS + 1][4];
  TestVM_Start(SmallProgram());
  for (int i = 0; i < MAX_ENGINE_STRINGS; ++i) PR_SetString(texts[i]);
  EXPECT_EQ(pr.engine_string_count, MAX_ENGINE_STRINGS);
  EXPECT_EQ(PR_SetString(texts[0]), PROGRAM_ENGINE_STRING_BASE);  // known texts still convert
  EXPECT_SYS_ERROR(PR_SetString(texts[MAX_ENGINE_STRINGS]), "PR_SetString: more than 256 engine strings");

  const prog_string first = PR_SetString(texts[0]);
  TestVM_Load(SmallProgram());
  EXPECT_EQ(pr.engine_string_count, 0);
  EXPECT_EQ(PR_FindString(first), nullptr);
  EXPECT_EQ(PR_SetString(texts[5]), PROGRAM_ENGINE_STRING_BASE);
  EXPECT_EQ(PR_GetString(PROGRAM_ENGINE_STRING_BASE), texts[5]);
}
