// The built-ins that need neither the world nor the server's messages, the table's
// placeholders, and the error built-ins.
#include "server/builtins.h"
#include "server/ed_parse.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "core/cbuf.h"
#include "core/cvar.h"
#include "core/sizebuf.h"
#include "server/edict.h"
#include "server/exec.h"
#include "tests/support/fatal.h"
#include "tests/support/vm_support.h"
#include "tools/kit/progs_assembler.h"

namespace {

// Each test that calls this gets a fresh machine from the assembled program. "main" passes two
// strings to the built-in declared at 10, and the expected output shows them joined as "hello
// world". "set_model_unknown" passes 0 twice. "unimplemented" calls the slot-5 built-in, which
// only reports that it is missing.
void Start() {
  kit_program p;
  p.AddField("tag", KIT_TYPE_STRING);
  p.DeclareBuiltin("error", 10);
  p.DeclareBuiltin("set_model", 3, {1, 1});
  p.DeclareBuiltin("empty_slot", 5);
  p.BeginFunction("main");
  p.EmitCall(p.FunctionGlobal("error"), {{p.StringConstant("hello ")}, {p.StringConstant("world")}});
  p.EndFunction();
  p.BeginFunction("set_model_unknown");
  p.EmitCall(p.FunctionGlobal("set_model"), {{0}, {0}});
  p.EndFunction();
  p.BeginFunction("unimplemented");
  p.EmitCall(p.FunctionGlobal("empty_slot"));
  p.EndFunction();
  TestVM_Start(p.Build());
  TestVM_SpawnEdicts();
}

// Calls the built-in directly, outside the interpreter: the vector goes into the first parameter
// slot and the float comes back from the return slot, so no program function is needed.
float CallFloat(builtin_function f, vector3 v) {
  G_PARM_VECTOR(0) = v;
  f();
  return G_FLOAT(OFS_RETURN);
}

vector3 CallVector(builtin_function f, vector3 v) {
  G_PARM_VECTOR(0) = v;
  f();
  return G_VECTOR(OFS_RETURN);
}

// The function's index is its pointer's distance from the start of pr.functions, and
// PR_ExecuteProgram takes that index.
int RunFunction(const char* name) {
  const int f = static_cast<int>(ED_FindFunction(name) - pr.functions);
  PR_ExecuteProgram(f);
  return f;
}

// Runs the function to its Host_Error, which returns here as to the host's frame;
// gives what was printed.
std::string RunToHostError(const char* name) {
  // The jump buffer lives in this frame, and Host_Error jumps back to it through
  // test_host_error_jump; setjmp returns 0 on the first pass and nonzero after the jump.
  std::jmp_buf jump;
  test_host_error_jump = &jump;
  testing::internal::CaptureStdout();
  if (!setjmp(jump)) {
    RunFunction(name);
    ADD_FAILURE() << name << " returned";
  }
  // Cleared before returning, because this frame and its buffer are gone once the function ends,
  // and a later Host_Error must not jump into it.
  test_host_error_jump = nullptr;
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Builtins, AnglesAndNumbers) {
  Start();
  struct YawCase {
    vector3 v;
    float yaw;
  };
  // Yaw is wrapped into 0..360, so (0,-1,0) gives 270 rather than -90, and a straight-up vector
  // with no x or y gives 0.
  for (const YawCase& c : {YawCase{{-1, -1, 0}, 225}, YawCase{{0, -1, 0}, 270}, YawCase{{0, 0, 5}, 0},
                           YawCase{{1, 0, 0}, 0}, YawCase{{1, 1, 0}, 45}})
    EXPECT_EQ(CallFloat(PF_vector_to_yaw, c.v), c.yaw) << c.v.x << " " << c.v.y;

  struct AnglesCase {
    vector3 v, angles;
  };
  // Pitch lands in x and is wrapped the same way: (1,0,-1) gives 315, not -45; yaw stays 0 for
  // vectors in the x-z plane.
  for (const AnglesCase& c : {AnglesCase{{0, 0, -1}, {270, 0, 0}}, AnglesCase{{1, 0, 1}, {45, 0, 0}},
                              AnglesCase{{0, 0, 1}, {90, 0, 0}}, AnglesCase{{1, 0, -1}, {315, 0, 0}}}) {
    const vector3 a = CallVector(PF_vector_to_angles, c.v);
    EXPECT_EQ(a.x, c.angles.x);
    EXPECT_EQ(a.y, c.angles.y);
    EXPECT_EQ(a.z, 0.0f);
  }

  struct NumberCase {
    builtin_function f;
    float in, out;
  };
  // Halves round away from zero (2.5 to 3, -2.5 to -3), and 1e20, past the int range, is expected
  // to come back as the float nearest the largest int.
  const NumberCase numbers[] = {
      {PF_round, 2.5f, 3},        {PF_round, -2.5f, -3},
      {PF_round, 0, 0},           {PF_round, 1e20f, 2147483647.0f},
      {PF_floor, -1.5f, -2},      {PF_ceil, -1.5f, -1},
      {PF_absolute_value, -4, 4},
  };
  for (const NumberCase& c : numbers) {
    G_PARM_FLOAT(0) = c.in;
    c.f();
    EXPECT_EQ(G_FLOAT(OFS_RETURN), c.out) << c.in;
  }

  EXPECT_EQ(CallFloat(PF_vector_length, {3, 4, 0}), 5.0f);
  const vector3 n = CallVector(PF_normalize, {0, 3, 4});
  EXPECT_FLOAT_EQ(n.y, 0.6f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  // A zero vector gives a zero x instead of a division by zero.
  const vector3 zero = CallVector(PF_normalize, {0, 0, 0});
  EXPECT_EQ(zero.x, 0.0f);

  // A thousand draws check the result stays within 0 to 1, both ends allowed.
  for (int i = 0; i < 1000; ++i) {
    PF_random();
    EXPECT_GE(G_FLOAT(OFS_RETURN), 0.0f);
    EXPECT_LE(G_FLOAT(OFS_RETURN), 1.0f);
  }
}

// Whole numbers print bare ("3"), others padded to five characters with one decimal ("  2.5").
// Both calls return the same prog_string, so the first text is overwritten by the second and must
// be copied before the next call.
TEST(Builtins, NumberTextsShareOneBuffer) {
  Start();
  G_PARM_FLOAT(0) = 3;
  PF_float_to_string();
  const prog_string three = G_INT(OFS_RETURN);
  EXPECT_STREQ(PR_GetString(three), "3");
  G_PARM_FLOAT(0) = 2.5f;
  PF_float_to_string();
  EXPECT_STREQ(PR_GetString(G_INT(OFS_RETURN)), "  2.5");
  EXPECT_EQ(G_INT(OFS_RETURN), three);
  EXPECT_STREQ(PR_GetString(three), "  2.5");
  // 2^100 prints every digit, and the whole vector text must still fit the shared buffer.
  G_PARM_VECTOR(0) = {1, -2, 0x1p100f};  // a long number still fits the buffer
  PF_vector_to_string();
  EXPECT_STREQ(PR_GetString(G_INT(OFS_RETURN)), "'  1.0  -2.0 1267650600228229401496703205376.0'");
}

// PF_Find takes the edict to start after (0 for the start of the list), a field offset and a
// string, and returns the next edict whose field equals the string, or 0 once past the last match.
TEST(Builtins, EntitySearches) {
  Start();
  edict* a = ED_Alloc();
  edict* b = ED_Alloc();
  edict* c = ED_Alloc();
  ED_FieldValueByName(a, "tag")->string = PR_SetString("door");
  ED_FieldValueByName(c, "tag")->string = PR_SetString("door");
  const int tag = ED_FindFieldDef("tag")->offset;

  G_PARM_INT(0) = 0;
  G_PARM_INT(1) = tag;
  G_PARM_INT(2) = PR_SetString("door");
  PF_Find();
  EXPECT_EQ(G_INT(OFS_RETURN), EDICT_TO_PROG(a));
  G_PARM_INT(0) = EDICT_TO_PROG(a);
  PF_Find();
  EXPECT_EQ(G_INT(OFS_RETURN), EDICT_TO_PROG(c));
  G_PARM_INT(0) = EDICT_TO_PROG(c);  // the last edict: nothing after it
  PF_Find();
  EXPECT_EQ(G_INT(OFS_RETURN), 0);

  // With b freed, the next entity after a is c: freed edicts are skipped.
  ED_Free(b);
  G_PARM_INT(0) = EDICT_TO_PROG(a);
  PF_next_entity();
  EXPECT_EQ(G_INT(OFS_RETURN), EDICT_TO_PROG(c));
  G_PARM_INT(0) = EDICT_TO_PROG(c);
  PF_next_entity();
  EXPECT_EQ(G_INT(OFS_RETURN), 0);

  // Solid entities within the radius, the edge included, highest first.
  a->v.solid = 1;
  // a sits exactly 10 away, on the radius, and is still found; d is not solid and is left out even
  // though it is closest.
  a->v.origin = {10, 0, 0};
  c->v.solid = 2;
  c->v.origin = {0, 3, 0};
  c->v.mins = {-1, -1, -1};
  c->v.maxs = {1, 1, 1};
  edict* d = ED_Alloc();
  d->v.origin = {1, 0, 0};  // not solid
  G_PARM_VECTOR(0) = {0, 0, 0};
  G_PARM_FLOAT(1) = 10;
  // The result is a chain through the chain field: c, the later edict, heads it, links to a, and a
  // ends it with 0.
  PF_find_radius();
  EXPECT_EQ(G_INT(OFS_RETURN), EDICT_TO_PROG(c));
  EXPECT_EQ(c->v.chain, EDICT_TO_PROG(a));
  EXPECT_EQ(a->v.chain, 0);
}

// From 10 toward 350 the short way is down by 20. Speed 30 covers it, so the yaw lands on 350,
// wrapped, not -10. Speed 5 moves only 5 down, to 5.
TEST(Builtins, ChangeYawTakesTheShortWay) {
  Start();
  edict* e = ED_Alloc();
  pr.global_struct->self = EDICT_TO_PROG(e);
  e->v.angles.y = 10;
  e->v.ideal_yaw = 350;
  e->v.yaw_speed = 30;
  PF_change_yaw();
  EXPECT_NEAR(e->v.angles.y, 350.0f, 0.01f);
  e->v.angles.y = 10;
  e->v.yaw_speed = 5;
  PF_change_yaw();
  EXPECT_NEAR(e->v.angles.y, 5.0f, 0.01f);
}

// The second call with the same level adds nothing: the buffer holds one "changelevel e1m2\n".
TEST(Builtins, ChangeLevelIsQueuedOnce) {
  Start();
  Cbuf_Init();
  G_PARM_INT(0) = PR_SetString("e1m2");
  PF_change_level();
  PF_change_level();
  EXPECT_EQ(
      std::string(reinterpret_cast<char*>(command_buffer.data), static_cast<size_t>(command_buffer.length)),
      "changelevel e1m2\n");
}

// self is set to edict 1 because the "error" report prints that edict after the message.
TEST(Builtins, ErrorsEndTheGame) {
  Start();
  pr.global_struct->self = EDICT_TO_PROG(EDICT_NUM(1));
  EXPECT_EXIT_PRINTING(RunFunction("main"), TEST_HOST_ERROR_STATUS,
                       "======SERVER ERROR in main:\nhello world\n\nEDICT 1:\nHost_Error: Program error\n");
  // Both arguments are 0, so the unknown model name prints as empty after "no precache: ".
  EXPECT_EXIT_PRINTING(RunFunction("set_model_unknown"), TEST_HOST_ERROR_STATUS,
                       "no precache: \n\nHost_Error: Program error\n");
  EXPECT_EXIT_PRINTING(RunFunction("unimplemented"), TEST_HOST_ERROR_STATUS,
                       "unimplemented bulitin\nHost_Error: Program error\n");
}

// Three 200-character strings joined make 600 characters, cut to 255. With one argument only the
// first is used, and starting at index 1 with one argument gives an empty string.
TEST(Builtins, JoinedTextsAreCutAt255) {
  Start();
  const std::string long_text(200, 'a');
  for (int i = 0; i < 3; ++i) G_PARM_INT(i) = PR_SetString(ED_CopyStringToHunk(long_text.c_str()));
  pr.argument_count = 3;
  EXPECT_EQ(std::strlen(PF_ConcatArgStrings(0)), 255u);
  pr.argument_count = 1;
  EXPECT_EQ(std::strlen(PF_ConcatArgStrings(0)), 200u);
  EXPECT_STREQ(PF_ConcatArgStrings(1), "");
}

// "error" and "objerror" named directly as the engine's entry (a spawn, think or
// touch function naming the built-in): there is no calling function, and the
// built-in's own name stands in.
TEST(Builtins, ErrorsRunAsTheEntryNameTheBuiltin) {
  // The program has no functions of its own; "error" and "objerror" are run by name straight from
  // the built-in table.
  kit_program p;
  p.DeclareBuiltin("error", 10);
  p.DeclareBuiltin("objerror", 11);
  TestVM_Start(p.Build());
  TestVM_SpawnEdicts();
  pr.global_struct->self = EDICT_TO_PROG(EDICT_NUM(1));
  pr.argument_count = 0;
  EXPECT_EXIT_PRINTING(RunFunction("error"), TEST_HOST_ERROR_STATUS,
                       "======SERVER ERROR in error:\n\n\nEDICT 1:\nHost_Error: Program error\n");
  EXPECT_EXIT_PRINTING(RunFunction("objerror"), TEST_HOST_ERROR_STATUS,
                       "======OBJECT ERROR in object_error:\n\n\nEDICT 1:\nHost_Error: Program error\n");
}

// Both error built-ins end the run as the interpreter's own errors do: the call
// depth and the locals stack start again from the top, so the next run works.
// "objerror" also frees self.
TEST(Builtins, ErrorsResetTheMachineAndObjerrorFreesSelf) {
  // Each built-in is reached through an outer function with a vector local and an inner one with a
  // float local, so the error strikes two calls deep with locals in use. "works" doubles x from 1
  // to 2, showing the machine still runs after both resets.
  kit_program p;
  const int x = p.AddGlobal("x", KIT_TYPE_FLOAT);
  p.DeclareBuiltin("error", 10);
  p.DeclareBuiltin("objerror", 11);
  for (const char* builtin : {"error", "objerror"}) {
    const std::string inner = std::string("inner_") + builtin;
    p.BeginFunction(inner);
    p.Local(KIT_TYPE_FLOAT);
    p.EmitCall(p.FunctionGlobal(builtin), {{p.StringConstant("oops")}});
    p.EndFunction();
    p.BeginFunction(std::string("outer_") + builtin);
    p.Local(KIT_TYPE_VECTOR);
    p.EmitCall(p.FunctionGlobal(inner));
    p.EndFunction();
  }
  p.BeginFunction("works");
  p.Emit(KOP_ADD_F, x, x, x);
  p.EndFunction();
  p.SetFloat(x, 1);
  TestVM_Start(p.Build());
  TestVM_SpawnEdicts();

  // A fresh self for each built-in, so only the objerror run's self is expected to end up freed.
  for (const char* builtin : {"error", "objerror"}) {
    edict* self = ED_Alloc();
    pr.global_struct->self = EDICT_TO_PROG(self);
    const std::string printed = RunToHostError((std::string("outer_") + builtin).c_str());
    EXPECT_NE(printed.find(std::string("in inner_") + builtin + ":\noops\n"), std::string::npos) << printed;
    EXPECT_EQ(pr.depth, 0) << builtin;
    EXPECT_EQ(pr.locals_used, 0) << builtin;
    EXPECT_EQ(pr.current_function, nullptr) << builtin;
    EXPECT_EQ(self->free, std::string(builtin) == "objerror") << builtin;
  }
  RunFunction("works");
  EXPECT_EQ(G_FLOAT(x), 2.0f);
  EXPECT_EQ(pr.depth, 0);
}

// The variable built-ins read and set console variables by name; "localcmd" queues
// its text on the command buffer as it stands.
TEST(Builtins, VariablesAndLocalCommand) {
  // cvar_set reads the name from parameter 0, still "volume", and the new value from parameter 1.
  // An unknown name reads as 0. local_command queues text exactly as given, adding no newline, so
  // "echo two" ends the buffer with none.
  Start();
  Cbuf_Init();
  static console_variable volume{"volume", "0.5"};
  Cvar_RegisterVariable(&volume);
  G_PARM_INT(0) = PR_SetString("volume");
  PF_cvar_value();
  EXPECT_EQ(G_FLOAT(OFS_RETURN), 0.5f);
  G_PARM_INT(1) = PR_SetString("0.25");
  PF_cvar_set();
  EXPECT_EQ(volume.value, 0.25f);
  EXPECT_STREQ(volume.text, "0.25");
  PF_cvar_value();
  EXPECT_EQ(G_FLOAT(OFS_RETURN), 0.25f);
  G_PARM_INT(0) = PR_SetString("nosuchvar");
  PF_cvar_value();
  EXPECT_EQ(G_FLOAT(OFS_RETURN), 0.0f);

  G_PARM_INT(0) = PR_SetString("echo one\n");
  PF_local_command();
  G_PARM_INT(0) = PR_SetString("echo two");
  PF_local_command();
  EXPECT_EQ(
      std::string(reinterpret_cast<char*>(command_buffer.data), static_cast<size_t>(command_buffer.length)),
      "echo one\necho two");
}
