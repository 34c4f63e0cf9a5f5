// The interpreter: every instruction's effect on its operands, branches, calls and
// their limits, built-in calls, run-time error reports and the checks of values
// that come from the program.
#include "server/exec.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/hunk.h"
#include "server/builtins.h"
#include "server/edict.h"
#include "tests/support/fatal.h"
#include "tests/support/vm_support.h"
#include "tools/kit/progs_assembler.h"

namespace {

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Texts every opcode program starts with, so their offsets are the same in each.
struct Texts {
  uint32_t abc, abd, ab, abc_again, empty_not_zero;
};

// Every program in these tests calls this first and adds the same texts in the same order, so
// offsets taken from a probe program are also valid in each case's program.
Texts AddTexts(kit_program& p) {
  Texts t;
  t.abc = static_cast<uint32_t>(p.String("abc"));
  t.abd = static_cast<uint32_t>(p.String("abd"));
  t.ab = static_cast<uint32_t>(p.String("ab"));
  // "xabc" plus one points at an "abc" that is not at t.abc, so the string opcodes must compare
  // contents rather than offsets to treat the two as equal.
  t.abc_again = static_cast<uint32_t>(p.String("xabc")) + 1;  // equal text, other offset
  // A nonzero offset whose text is empty; the cases set it against offset 0 to show both read as
  // the empty text.
  t.empty_not_zero = t.abc + 3;                               // the terminator of "abc"
  return t;
}

// a and b hold the raw words written into the operand globals; an empty b marks a one-operand
// instruction, and expected is compared word by word from r.
struct OpcodeCase {
  int op;
  std::vector<uint32_t> a, b;
  char result;  // operand that receives the result: 'b' or 'c'
  std::vector<uint32_t> expected;
};

// F gives one word for a float and V gives three for a vector, matching how operands occupy
// consecutive globals.
std::vector<uint32_t> F(float x) { return {Bits(x)}; }
std::vector<uint32_t> V(float x, float y, float z) { return {Bits(x), Bits(y), Bits(z)}; }

// The function number that PR_ExecuteProgram takes is the entry's index, found by subtracting the
// table's base from the pointer ED_FindFunction returns.
int RunFunction(const char* name) {
  const program_function* f = ED_FindFunction(name);
  EXPECT_NE(f, nullptr) << name;
  const int number = static_cast<int>(f - pr.functions);
  PR_ExecuteProgram(number);
  return number;
}

}  // namespace

// Each case builds a one-statement program, loads it over the started VM, runs it and reads the
// result words back.
TEST(Interpreter, OpcodeTable) {
  kit_program probe;
  const Texts t = AddTexts(probe);
  const float inf = 1.0f / 0.0f;
  // Worked numbers in the table: NE_S gives the difference of the first differing characters
  // rather than 0 or 1, so "ab" against "abc" is 0 minus 'c', -99. BITAND of 3.7 and 6.2 truncates
  // to 3 & 6, giving 2. NOT_F and NOT_V compare as floats, so -0.0 counts as false, unlike the
  // branches' bit test.
  const std::vector<OpcodeCase> cases = {
      {KOP_MUL_F, F(3), F(4), 'c', F(12)},
      {KOP_MUL_V, V(1, 2, 3), V(4, 5, 6), 'c', F(32)},
      {KOP_MUL_FV, F(2), V(1, 2, 3), 'c', V(2, 4, 6)},
      {KOP_MUL_VF, V(1, 2, 3), F(-2), 'c', V(-2, -4, -6)},
      {KOP_DIV, F(1), F(4), 'c', F(0.25f)},
      {KOP_DIV, F(1), F(0), 'c', F(inf)},
      {KOP_ADD_F, F(1.5f), F(2), 'c', F(3.5f)},
      {KOP_ADD_V, V(1, 2, 3), V(10, 20, 30), 'c', V(11, 22, 33)},
      {KOP_SUB_F, F(1), F(3), 'c', F(-2)},
      {KOP_SUB_V, V(1, 2, 3), V(1, 1, 1), 'c', V(0, 1, 2)},
      {KOP_EQ_F, F(2), F(2), 'c', F(1)},
      {KOP_EQ_F, F(0.0f), F(-0.0f), 'c', F(1)},
      {KOP_EQ_V, V(1, 2, 3), V(1, 2, 4), 'c', F(0)},
      {KOP_EQ_S, {t.abc}, {t.abc_again}, 'c', F(1)},
      {KOP_EQ_S, {t.abc}, {t.abd}, 'c', F(0)},
      {KOP_EQ_S, {0}, {t.empty_not_zero}, 'c', F(1)},
      {KOP_EQ_E, {600}, {600}, 'c', F(1)},
      {KOP_EQ_FNC, {3}, {4}, 'c', F(0)},
      {KOP_NE_F, F(1), F(2), 'c', F(1)},
      {KOP_NE_V, V(1, 2, 3), V(1, 2, 3), 'c', F(0)},
      {KOP_NE_S, {t.abc}, {t.abd}, 'c', F(-1)},
      {KOP_NE_S, {t.abd}, {t.abc}, 'c', F(1)},
      {KOP_NE_S, {t.ab}, {t.abc}, 'c', F(-99)},
      {KOP_NE_S, {t.abc}, {t.abc_again}, 'c', F(0)},
      {KOP_NE_E, {1}, {2}, 'c', F(1)},
      {KOP_NE_FNC, {2}, {2}, 'c', F(0)},
      {KOP_LE, F(2), F(2), 'c', F(1)},
      {KOP_GE, F(1), F(2), 'c', F(0)},
      {KOP_LT, F(1), F(2), 'c', F(1)},
      {KOP_GT, F(1), F(2), 'c', F(0)},
      {KOP_STORE_F, F(7), F(0), 'b', F(7)},
      {KOP_STORE_V, V(1, 2, 3), V(0, 0, 0), 'b', V(1, 2, 3)},
      {KOP_STORE_S, {t.abc}, {0}, 'b', {t.abc}},
      {KOP_STORE_ENT, {1200}, {0}, 'b', {1200}},
      {KOP_STORE_FLD, {5}, {0}, 'b', {5}},
      {KOP_STORE_FNC, {2}, {0}, 'b', {2}},
      {KOP_NOT_F, F(-0.0f), {}, 'c', F(1)},
      {KOP_NOT_F, F(0.5f), {}, 'c', F(0)},
      {KOP_NOT_V, V(0, -0.0f, 0), {}, 'c', F(1)},
      {KOP_NOT_V, V(0, 0, 1), {}, 'c', F(0)},
      {KOP_NOT_S, {0}, {}, 'c', F(1)},
      {KOP_NOT_S, {t.empty_not_zero}, {}, 'c', F(1)},
      {KOP_NOT_S, {t.ab}, {}, 'c', F(0)},
      {KOP_NOT_ENT, {0}, {}, 'c', F(1)},
      {KOP_NOT_FNC, {1}, {}, 'c', F(0)},
      {KOP_AND, F(1), F(-0.0f), 'c', F(0)},
      {KOP_AND, F(1), F(2), 'c', F(1)},
      {KOP_OR, F(-0.0f), F(0), 'c', F(0)},
      {KOP_OR, F(0), F(-3), 'c', F(1)},
      {KOP_BITAND, F(3.7f), F(6.2f), 'c', F(2)},
      {KOP_BITOR, F(-1.5f), F(0), 'c', F(-1)},
      // Beyond the int range: the conversion saturates; NaN gives 0.
      {KOP_BITAND, F(3e9f), F(1), 'c', F(1)},
      {KOP_BITOR, F(-3e9f), F(0), 'c', F(-2147483648.0f)},
      {KOP_BITOR, {0x7fc00000u}, F(6), 'c', F(6)},
  };

  // The probe program only starts the VM; every case then loads its own program with TestVM_Load.
  TestVM_Start(probe.Build());
  for (const OpcodeCase& c : cases) {
    kit_program p;
    AddTexts(p);
    // All three operands are vectors, so each has three words for the vector cases; scalar cases
    // use only the first.
    const int a = p.AddGlobal("a", KIT_TYPE_VECTOR);
    const int b = p.AddGlobal("b", KIT_TYPE_VECTOR);
    const int r = p.AddGlobal("r", KIT_TYPE_VECTOR);
    for (size_t i = 0; i < c.a.size(); ++i) p.SetInt(a + static_cast<int>(i), static_cast<int32_t>(c.a[i]));
    for (size_t i = 0; i < c.b.size(); ++i) p.SetInt(b + static_cast<int>(i), static_cast<int32_t>(c.b[i]));
    p.BeginFunction("main");
    // Store instructions take their target as the second operand, so r goes there and no third
    // operand is given.
    if (c.result == 'b') {
      p.Emit(c.op, a, r);
    } else if (c.b.empty()) {
      p.Emit(c.op, a, 0, r);
    } else {
      p.Emit(c.op, a, b, r);
    }
    p.EndFunction();

    // Each loaded program is allocated on the hunk; returning to this mark after the case releases
    // it before the next one is loaded.
    const int mark = Hunk_GetLowMark();
    TestVM_Load(p.Build());
    RunFunction("main");
    // Words are compared as integers, so a result of -0.0 where 0.0 is expected, or any differing
    // NaN bits, fails; the message names the opcode, the case's index and the word.
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(static_cast<uint32_t>(G_INT(r + static_cast<int>(i))), c.expected[i])
          << pr_opcode_names[c.op] << " case " << (&c - cases.data()) << " word " << i;
    Hunk_FreeToLowMark(mark);
  }
}

// IF and IFNOT test the raw bits: -0.0 and the offset of an empty text are true.
TEST(Interpreter, BranchesTestTheBits) {
  kit_program probe;
  const Texts t = AddTexts(probe);
  // op is the branch instruction, condition the raw word it tests, and jumps whether the branch is
  // taken.
  struct Case {
    int op;
    uint32_t condition;
    bool jumps;
  };
  const Case cases[] = {
      {KOP_IF, Bits(-0.0f), true},      {KOP_IF, 0, false},
      {KOP_IF, t.empty_not_zero, true}, {KOP_IF, Bits(1.0f), true},
      {KOP_IFNOT, Bits(-0.0f), false},  {KOP_IFNOT, 0, true},
  };
  TestVM_Start(probe.Build());
  for (const Case& c : cases) {
    kit_program p;
    AddTexts(p);
    const int condition = p.AddGlobal("condition", KIT_TYPE_FLOAT);
    const int result = p.AddGlobal("result", KIT_TYPE_FLOAT);
    // The condition is written as raw bits, so -0.0 and a text offset reach the branch unchanged.
    p.SetInt(condition, static_cast<int32_t>(c.condition));
    p.BeginFunction("main");
    const int jumped = p.NewLabel();
    // If the branch is taken, result becomes 1; otherwise the fall-through stores 0 and returns
    // before the target, so result shows which path ran.
    p.EmitBranch(c.op, condition, jumped);
    p.Emit(KOP_STORE_F, p.Float(0), result);
    p.EmitReturn();
    p.PlaceLabel(jumped);
    p.Emit(KOP_STORE_F, p.Float(1), result);
    p.EndFunction();

    const int mark = Hunk_GetLowMark();
    TestVM_Load(p.Build());
    RunFunction("main");
    EXPECT_EQ(G_FLOAT(result), c.jumps ? 1.0f : 0.0f) << c.op << " " << c.condition;
    Hunk_FreeToLowMark(mark);
  }
}

namespace {

// "main" runs count statements in a straight line, then its DONE.
kit_bytes StraightLine(int count) {
  // x counts the additions that ran, one per statement before the DONE.
  kit_program p;
  const int x = p.AddGlobal("x", KIT_TYPE_FLOAT);
  p.BeginFunction("main");
  for (int i = 0; i < count; ++i) p.Emit(KOP_ADD_F, x, p.Float(1), x);
  p.EndFunction();
  return p.Build();
}

}  // namespace

TEST(Interpreter, RunawayCounterAllows99999Statements) {
  // 99998 additions plus the DONE make 99999 statements, the most one call may run.
  TestVM_Start(StraightLine(99998));
  RunFunction("main");
  RunFunction("main");  // the counter starts again with every call from the engine
  // Globals persist between calls, so x adds up over both runs.
  EXPECT_EQ(G_FLOAT(ED_FindGlobalDef("x")->offset), 2 * 99998.0f);

  // 99999 additions plus the DONE make 100000 statements, one past the limit.
  TestVM_Start(StraightLine(99999));
  EXPECT_EXIT_PRINTING(RunFunction("main"), TEST_HOST_ERROR_STATUS,
                       "runaway loop error\nHost_Error: Program error\n");
}

namespace {

// sum(n) = n + sum(n - 1), sum(0) = 0, with extra locals words per call.
kit_bytes Recursive(int extra_locals) {
  kit_program p;
  // sum takes one float parameter; t holds n - 1 for the call and r the sum, and the extra locals
  // only enlarge each level's frame.
  p.BeginFunction("sum", {KIT_TYPE_FLOAT});
  const int n = p.Parameter(0);
  const int t = p.Local(KIT_TYPE_FLOAT);
  const int r = p.Local(KIT_TYPE_FLOAT);
  for (int i = 0; i < extra_locals; ++i) p.Local(KIT_TYPE_FLOAT);
  const int self_call = p.FunctionGlobal("sum");
  const int bottom = p.NewLabel();
  // When n is 0 the branch jumps to the base case, which returns 0.
  p.EmitBranch(KOP_IFNOT, n, bottom);
  p.Emit(KOP_SUB_F, n, p.Float(1), t);
  p.EmitCall(self_call, {{t}});
  // The nested call leaves sum(n - 1) in the return global, which is read right after the call
  // returns.
  p.Emit(KOP_ADD_F, n, KIT_OFS_RETURN, r);
  p.EmitReturn(r);
  p.PlaceLabel(bottom);
  p.EmitReturn(p.Float(0));
  p.EndFunction();
  return p.Build();
}

float Sum(int n) {
  // The engine passes the argument in parameter 0 and reads the result from the return global, as
  // a program call would.
  G_PARM_FLOAT(0) = static_cast<float>(n);
  RunFunction("sum");
  return G_FLOAT(OFS_RETURN);
}

}  // namespace

TEST(Interpreter, ThirtyOneCallsNestAndTheThirtySecondOverflows) {
  TestVM_Start(Recursive(0));
  // The engine's call and 30 nested ones; each level keeps its own n.
  EXPECT_EQ(Sum(30), 465.0f);
  // After a normal return both stacks are empty again.
  EXPECT_EQ(pr.depth, 0);
  EXPECT_EQ(pr.locals_used, 0);
  // Sum(31) needs 32 levels, one more than the call stack holds.
  EXPECT_EXIT_PRINTING(Sum(31), TEST_HOST_ERROR_STATUS, "stack overflow\nHost_Error: Program error\n");
}

// An error deep inside nested calls leaves nothing behind: the next call finds
// the call and locals stacks empty.
TEST(Interpreter, RuntimeErrorResetsBothStacks) {
  TestVM_Start(Recursive(100));
  // With test_host_error_jump set, the host error jumps back to this setjmp instead of ending the
  // process, so the stacks can be inspected after the error. setjmp returns 0 first; after the
  // error it returns nonzero and ADD_FAILURE is skipped.
  std::jmp_buf jump;
  test_host_error_jump = &jump;
  if (setjmp(jump) == 0) {
    Sum(30);  // 106 words a level: the locals stack runs out at the 20th level
    ADD_FAILURE() << "no error";
  }
  // Cleared before the next error, so that error ends the process as EXPECT_EXIT_PRINTING expects.
  test_host_error_jump = nullptr;
  EXPECT_EQ(pr.depth, 0);
  EXPECT_EQ(pr.locals_used, 0);
  // Sum(15) needs 16 levels, fewer than the 20 that fill the locals stack, so it succeeds from the
  // reset stacks.
  EXPECT_EQ(Sum(15), 120.0f);
  EXPECT_EXIT_PRINTING(Sum(30), TEST_HOST_ERROR_STATUS,
                       "PR_ExecuteProgram: locals stack overflow\n\nHost_Error: Program error\n");
}

TEST(Interpreter, RuntimeErrorPrintsStatementStackAndMessage) {
  kit_program p;
  const int target = p.AddGlobal("target", KIT_TYPE_FUNCTION);
  // The report prints the operand's offset, so the expected text depends on target sitting at 92.
  ASSERT_EQ(target, 92);
  p.BeginFunction("main");
  // target is never assigned, so the call goes to function 0, which is no function.
  p.Emit(KOP_CALL0, target);
  p.EndFunction();
  TestVM_Start(p.Build());
  // The report shows the statement with its operand, then the call stack as file and function,
  // then the message, then the host error.
  EXPECT_EXIT_PRINTING(RunFunction("main"), TEST_HOST_ERROR_STATUS,
                       "CALL0      92(target)()         \n"
                       "    sample.k : main\n"
                       "<NO FUNCTION>\n"
                       "NULL function\n"
                       "Host_Error: Program error\n");
}

namespace {

// The probe builtin records what it saw here, and the test reads these after the call.
int probe_argument_count;
float probe_float;
vector3 probe_vector;

// Reads the argument count, a float from parameter 0 and a vector from parameter 1, and leaves 42
// as its result.
void ProbeBuiltin() {
  probe_argument_count = pr.argument_count;
  probe_float = G_PARM_FLOAT(0);
  probe_vector = G_PARM_VECTOR(1);
  G_FLOAT(OFS_RETURN) = 42;
}

}  // namespace

TEST(Interpreter, BuiltinCalledByNumberGetsParametersAndLeavesItsResult) {
  // Builtin number 5 is probe; no builtin is set for number 79, which "beyond" names.
  PR_SetBuiltin(5, ProbeBuiltin);
  kit_program p;
  const int result = p.AddGlobal("result", KIT_TYPE_FLOAT);
  p.DeclareBuiltin("probe", 5, {1, 3});
  p.DeclareBuiltin("beyond", 79);
  p.BeginFunction("main");
  // Two arguments: the float 3 and the vector (1, 2, 3), which reach the builtin as parameters 0
  // and 1.
  p.EmitCall(p.FunctionGlobal("probe"), {{p.Float(3)}, {p.Vector(1, 2, 3), true}});
  // The builtin's result is in the return global when the call returns, and this store copies it
  // to result.
  p.Emit(KOP_STORE_F, KIT_OFS_RETURN, result);
  p.EndFunction();
  p.BeginFunction("bad");
  p.EmitCall(p.FunctionGlobal("beyond"));
  p.EndFunction();
  TestVM_Start(p.Build());

  RunFunction("main");
  EXPECT_EQ(probe_argument_count, 2);
  EXPECT_EQ(probe_float, 3.0f);
  EXPECT_EQ(probe_vector.x, 1.0f);
  EXPECT_EQ(probe_vector.z, 3.0f);
  EXPECT_EQ(G_FLOAT(result), 42.0f);
  // A builtin call leaves the call depth unchanged.
  EXPECT_EQ(pr.depth, 0);

  // A built-in named where the engine expects a function runs as one.
  G_FLOAT(OFS_RETURN) = 0;
  // Running the builtin's own function entry from the engine calls the builtin and leaves its
  // result.
  RunFunction("probe");
  EXPECT_EQ(G_FLOAT(OFS_RETURN), 42.0f);

  // Calling a builtin number that has no builtin set is a run-time error.
  EXPECT_EXIT_PRINTING(RunFunction("bad"), TEST_HOST_ERROR_STATUS,
                       "Bad builtin call number\nHost_Error: Program error\n");
}

TEST(Interpreter, EngineCallOfNoFunctionPrintsSelf) {
  kit_program p;
  p.BeginFunction("main");
  p.EndFunction();
  TestVM_Start(p.Build());
  TestVM_SpawnEdicts();
  // Function 0 is not a function; with self as set when the edicts were spawned, only the message
  // is printed.
  EXPECT_EXIT_PRINTING(PR_ExecuteProgram(0), TEST_HOST_ERROR_STATUS,
                       "Host_Error: PR_ExecuteProgram: NULL function\n");
  pr.global_struct->self = EDICT_TO_PROG(EDICT_NUM(1));
  // function_count is one past the last function, also no function; with self pointing at edict 1,
  // the error first prints that edict.
  EXPECT_EXIT_PRINTING(PR_ExecuteProgram(pr.header.function_count), TEST_HOST_ERROR_STATUS,
                       "\nEDICT 1:\nHost_Error: PR_ExecuteProgram: NULL function\n");
}

// Fields, pointers and the state instruction on real edicts.
TEST(Interpreter, EntityInstructions) {
  kit_program p;
  const int entity = p.AddGlobal("entity", KIT_TYPE_ENTITY);
  const int loaded = p.AddGlobal("loaded", KIT_TYPE_VECTOR);
  const int pointer = p.AddGlobal("pointer", KIT_TYPE_POINTER);
  p.BeginFunction("load");
  // LOAD_V reads all three words of the entity's origin field into loaded.
  p.Emit(KOP_LOAD_V, entity, p.FieldGlobal("origin"), loaded);
  p.EndFunction();
  p.BeginFunction("store");
  // ADDRESS yields a pointer to the entity's velocity field, through which STOREP_V writes the
  // vector.
  p.Emit(KOP_ADDRESS, entity, p.FieldGlobal("velocity"), pointer);
  p.Emit(KOP_STOREP_V, p.Vector(4, 5, 6), pointer);
  p.EndFunction();
  p.BeginFunction("state");
  // STATE takes a frame number and a function for the self entity.
  p.Emit(KOP_STATE, p.Float(7), p.FunctionGlobal("load"));
  p.EndFunction();
  TestVM_Start(p.Build());
  TestVM_SpawnEdicts();
  edict* e = ED_Alloc();
  e->v.origin = {1, 2, 3};
  G_INT(entity) = EDICT_TO_PROG(e);

  RunFunction("load");
  EXPECT_EQ(G_FLOAT(loaded + 2), 3.0f);
  RunFunction("store");
  // The pointer is the entity's offset, past its header, plus the field's word offset times 4,
  // which puts velocity at word 16.
  EXPECT_EQ(G_INT(pointer), EDICT_TO_PROG(e) + EDICT_HEADER_SIZE + 4 * 16);
  EXPECT_EQ(e->v.velocity.y, 5.0f);

  pr.global_struct->self = EDICT_TO_PROG(e);
  pr.global_struct->time = 2.5f;
  RunFunction("state");
  EXPECT_EQ(e->v.frame, 7.0f);
  EXPECT_EQ(e->v.think, ED_FindFunction("load") - pr.functions);
  // The sum is formed in double, then rounded to float as the field stores it.
  EXPECT_EQ(e->v.next_think, static_cast<float>(2.5 + 0.1));
  // Only self is changed; edict 1 keeps frame 0.
  EXPECT_EQ(EDICT_NUM(1)->v.frame, 0.0f);

  // The world's fields may be addressed while loading, not during play.
  G_INT(entity) = 0;
  RunFunction("store");
  // Before sv.state is SERVER_ACTIVE, the store reaches the world's velocity.
  EXPECT_EQ(EDICT_NUM(0)->v.velocity.x, 4.0f);
  sv.state = SERVER_ACTIVE;
  EXPECT_EXIT_PRINTING(RunFunction("store"), TEST_HOST_ERROR_STATUS,
                       "assignment to world entity\nHost_Error: Program error\n");
}

// Values the program computes are checked where a bad one would reach outside
// the engine's arrays; each is a run-time error of the program.
TEST(Interpreter, BadValuesFromTheProgramAreRuntimeErrors) {
  struct Case {
    const char* name;
    std::string message;
  };
  kit_program p;
  const int x = p.AddGlobal("x", KIT_TYPE_FLOAT);
  const int v = p.AddGlobal("v", KIT_TYPE_VECTOR);
  const int any = p.AddGlobal("any", KIT_TYPE_ENTITY);
  // Each named function holds a single instruction with the given operands, so each case fails at
  // its first statement.
  auto function = [&p](const char* name, int op, int a, int b, int c) {
    p.BeginFunction(name);
    p.Emit(op, a, b, c);
    p.EndFunction();
  };
  // 3 is not an entity's offset, so it is reported as a bad entity.
  function("misaligned_entity", KOP_LOAD_F, p.Integer(3), p.FieldGlobal("health"), x);
  function("entity_beyond_array", KOP_LOAD_F, p.Integer(0x7ffff000), p.FieldGlobal("health"), x);
  function("negative_field", KOP_LOAD_F, any, p.Integer(-1), x);
  // Reading a vector at field 100 takes words 100 to 102, past the last of the 101 fields.
  function("vector_past_fields", KOP_LOAD_V, any, p.Integer(100), v);
  // Offset 0 points into the first edict's header, not at a field.
  function("pointer_into_header", KOP_STOREP_F, x, p.Integer(0), 0);
  // Two bytes past the header is not on a word boundary.
  function("misaligned_pointer", KOP_STOREP_F, x, p.Integer(EDICT_HEADER_SIZE + 2), 0);
  function("pointer_beyond_array", KOP_STOREP_F, x, p.Integer(0x7ffff000), 0);
  // A vector stored at field word 99 covers words 99 to 101, past the 101 fields.
  function("vector_pointer_past_fields", KOP_STOREP_V, v, p.Integer(EDICT_HEADER_SIZE + 4 * 99), 0);
  function("bad_function", KOP_CALL0, p.Integer(9999), 0, 0);
  function("bad_string", KOP_EQ_S, p.Integer(0x7ffff000), p.Integer(0), x);
  // 30000 as the result operand names a global beyond the program's globals.
  function("operand_outside", KOP_ADD_F, x, x, 30000);
  function("bad_opcode", 66, 0, 0, 0);
  p.BeginFunction("branch_outside");
  // The jump target is a statement number far beyond the program's statements.
  p.Emit(KOP_GOTO, 5000);
  p.EndFunction();
  // A last statement that would run on past the table.
  p.BeginFunction("runs_off");
  p.EndFunction();
  // The added statement is placed last and made the function's first, so nothing follows it.
  p.Statements().push_back({KOP_ADD_F, x, x, x});
  p.Functions().back().first_statement = static_cast<int>(p.Statements().size()) - 1;

  const std::vector<Case> cases = {
      {"misaligned_entity", "bad entity 3"},
      {"entity_beyond_array", "bad entity 2147479552"},
      {"negative_field", "bad field -1"},
      {"vector_past_fields", "bad field 100"},
      {"pointer_into_header", "bad pointer 0"},
      {"misaligned_pointer", "bad pointer " + std::to_string(EDICT_HEADER_SIZE + 2)},
      {"pointer_beyond_array", "bad pointer 2147479552"},
      {"vector_pointer_past_fields", "bad pointer " + std::to_string(EDICT_HEADER_SIZE + 4 * 99)},
      {"bad_function", "bad function number 9999"},
      {"bad_string", "bad string offset 2147479552"},
      {"operand_outside", "statement operand outside the globals"},
      {"bad_opcode", "Bad opcode 66"},
      {"branch_outside", "branch outside the program"},
      {"runs_off", "program runs past its last statement"},
  };
  TestVM_Start(p.Build());
  TestVM_SpawnEdicts();
  // The field cases depend on exactly 101 fields, so this count is pinned.
  ASSERT_EQ(pr.header.entity_field_count, 101);
  for (const Case& c : cases)
    EXPECT_EXIT_PRINTING(RunFunction(c.name), TEST_HOST_ERROR_STATUS,
                         c.message + "\nHost_Error: Program error\n")
        << c.name;
}

TEST(Interpreter, ProfileListsBusiestFunctionsAndClears) {
  kit_program p;
  const int x = p.AddGlobal("x", KIT_TYPE_FLOAT);
  p.BeginFunction("busy");
  // Five additions plus the DONE make busy run 6 statements; idle runs only its DONE, twice, for
  // 2.
  for (int i = 0; i < 5; ++i) p.Emit(KOP_ADD_F, x, x, x);
  p.EndFunction();
  p.BeginFunction("idle");
  p.EndFunction();
  TestVM_Start(p.Build());
  RunFunction("busy");
  RunFunction("idle");
  RunFunction("idle");
  testing::internal::CaptureStdout();
  PR_Profile_f();
  // The first listing clears the counts, so the second prints nothing.
  PR_Profile_f();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "      6 busy\n      2 idle\n");
}

// The error report and the trace print the statement being run with its operands'
// values: a bad string or entity value is printed as bad, never looked up again
// (which would raise the error again, or end the program, instead of reporting it).
TEST(Interpreter, ReportAndTracePrintBadOperandsAsBad) {
  struct Case {
    const char* name;
    bool trace;
    std::string printed, message;
  };
  kit_program p;
  const int x = p.AddGlobal("x", KIT_TYPE_FLOAT);
  const int text = p.AddGlobal("text", KIT_TYPE_STRING);
  const int thing = p.AddGlobal("thing", KIT_TYPE_ENTITY);
  // Both offsets lie beyond their arrays, so any lookup of them would fail.
  p.SetInt(text, 0x7ffff000);
  p.SetInt(thing, 0x7ffff000);
  // Builtin 29 turns tracing on, so the traced functions print each statement as it runs.
  p.DeclareBuiltin("traceon", 29);
  for (bool trace : {false, true}) {
    p.BeginFunction(trace ? "traced_string" : "string");
    if (trace) p.EmitCall(p.FunctionGlobal("traceon"));
    p.Emit(KOP_EQ_S, text, text, x);
    p.EndFunction();
    p.BeginFunction(trace ? "traced_entity" : "entity");
    if (trace) p.EmitCall(p.FunctionGlobal("traceon"));
    p.Emit(KOP_LOAD_F, thing, p.FieldGlobal("health"), x);
    p.EndFunction();
  }
  TestVM_Start(p.Build());
  TestVM_SpawnEdicts();
  // Operands print as offset(name) followed by the value; here the value is shown as bad with the
  // raw number.
  const std::string bad_string = std::to_string(text) + "(text)bad string 2147479552";
  const std::string bad_entity = std::to_string(thing) + "(thing)bad entity 2147479552";
  const Case cases[] = {
      {"string", false, "EQ_S       " + bad_string, "bad string offset 2147479552"},
      {"traced_string", true, "EQ_S       " + bad_string, "bad string offset 2147479552"},
      {"entity", false, "INDIRECT   " + bad_entity, "bad entity 2147479552"},
      {"traced_entity", true, "INDIRECT   " + bad_entity, "bad entity 2147479552"},
  };
  for (const Case& c : cases) {
    // Each case runs twice: the first run checks the printed statement line and the second the
    // error message.
    EXPECT_EXIT_PRINTING(RunFunction(c.name), TEST_HOST_ERROR_STATUS, c.printed) << c.name;
    EXPECT_EXIT_PRINTING(RunFunction(c.name), TEST_HOST_ERROR_STATUS,
                         c.message + "\nHost_Error: Program error\n")
        << c.name;
  }
}

// Every entry from the engine starts untraced, whatever the last run left.
TEST(Interpreter, TraceIsClearedAtEachEntry) {
  kit_program p;
  const int x = p.AddGlobal("x", KIT_TYPE_FLOAT);
  p.DeclareBuiltin("traceon", 29);
  p.BeginFunction("trace_on");
  p.EmitCall(p.FunctionGlobal("traceon"));
  p.Emit(KOP_ADD_F, x, x, x);
  p.EndFunction();
  p.BeginFunction("quiet");
  p.Emit(KOP_ADD_F, x, x, x);
  p.EndFunction();
  TestVM_Start(p.Build());
  testing::internal::CaptureStdout();
  // This function turns tracing on and leaves it on after it returns, so pr.trace is still 1
  // below.
  RunFunction("trace_on");
  const std::string traced = testing::internal::GetCapturedStdout();
  EXPECT_NE(traced.find("ADD_F"), std::string::npos) << traced;
  EXPECT_EQ(pr.trace, 1);
  testing::internal::CaptureStdout();
  // Entering again from the engine resets the trace, so this run prints nothing.
  RunFunction("quiet");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(pr.trace, 0);
}

// Values leave a function as words: an entity, a string offset or any bit pattern
// comes back unchanged, never through a float register.
TEST(Interpreter, ReturnCopiesWords) {
  kit_program p;
  const int value = p.AddGlobal("value", KIT_TYPE_VECTOR);
  // Three raw words in value; both RETURN and DONE must copy all three into the return global.
  const int32_t words[3] = {0x7f800001, static_cast<int32_t>(0xffbfffff), 0x00000001};
  for (int i = 0; i < 3; ++i) p.SetInt(value + i, words[i]);
  p.BeginFunction("returns");
  p.EmitReturn(value);
  p.EndFunction();
  p.BeginFunction("done");
  p.Emit(KOP_DONE, value);
  p.EndFunction();
  TestVM_Start(p.Build());
  for (const char* name : {"returns", "done"}) {
    // The return words are zeroed first so a stale result from the last run cannot pass.
    std::memset(&G_INT(OFS_RETURN), 0, 12);
    RunFunction(name);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(G_INT(OFS_RETURN + i), words[i]) << name << " word " << i;
  }
}
