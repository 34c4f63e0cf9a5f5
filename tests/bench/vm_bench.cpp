// The game-program interpreter: a tight loop of arithmetic and branches, and a
// loop of calls to a small function, each assembled with the content kit and run
// as the engine runs a program function. Each run stays under the runaway limit.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/cmd.h"
#include "core/hunk.h"
#include "server/edict.h"
#include "server/exec.h"
#include "server/progs.h"
#include "tests/bench/bench_support.h"
#include "tools/kit/progs_assembler.h"

namespace {

constexpr int LOOP_COUNT = 8000;  // iterations per run: about 9 statements each
constexpr int CALL_COUNT = 7000;  // iterations per run: about 11 statements each

// Memory, commands and the interpreter's variables, once per process (the
// variables would not survive a second start).
void StartVM() {
  static bool started;
  if (started) return;
  started = true;
  BenchMemory_Start(4 << 20);
  Cmd_Init();
  PR_Init();
}

// The program bytes copied onto the hunk and loaded as a level load does.
void Load(const kit_bytes& program) {
  byte* image = static_cast<byte*>(Hunk_Alloc(static_cast<int>(program.size()) + 1, "progs"));
  std::memcpy(image, program.data(), program.size());
  PR_LoadProgsFromImage(image, static_cast<int>(program.size()));
}

int FunctionNumber(const char* name) {
  const program_function* f = ED_FindFunction(name);
  return f ? static_cast<int>(f - pr.functions) : -1;
}

// loop(): for i from 0 while i < LOOP_COUNT: sum += i * 2, less 1000 whenever it
// passes 1000; the result in "result".
kit_bytes LoopProgram() {
  kit_program p;
  const int result = p.AddGlobal("result", KIT_TYPE_FLOAT);
  p.BeginFunction("loop");
  const int i = p.Local(KIT_TYPE_FLOAT);
  const int sum = p.Local(KIT_TYPE_FLOAT);
  const int t = p.Local(KIT_TYPE_FLOAT);
  const int top = p.NewLabel(), skip = p.NewLabel(), end = p.NewLabel();
  p.Emit(KOP_STORE_F, p.Float(0), i);
  p.Emit(KOP_STORE_F, p.Float(0), sum);
  p.PlaceLabel(top);
  p.Emit(KOP_LT, i, p.Float(LOOP_COUNT), t);
  p.EmitBranch(KOP_IFNOT, t, end);
  p.Emit(KOP_MUL_F, i, p.Float(2), t);
  p.Emit(KOP_ADD_F, sum, t, sum);
  p.Emit(KOP_GT, sum, p.Float(1000), t);
  p.EmitBranch(KOP_IFNOT, t, skip);
  p.Emit(KOP_SUB_F, sum, p.Float(1000), sum);
  p.PlaceLabel(skip);
  p.Emit(KOP_ADD_F, i, p.Float(1), i);
  p.EmitGoto(top);
  p.PlaceLabel(end);
  p.Emit(KOP_STORE_F, sum, result);
  p.EndFunction();
  return p.Build();
}

float LoopExpected() {
  float sum = 0;
  for (float i = 0; i < LOOP_COUNT; i = i + 1) {
    sum = sum + i * 2;
    if (sum > 1000) sum = sum - 1000;
  }
  return sum;
}

// calls(): for i from 0 while i < CALL_COUNT: sum = add(sum, i) - 1000 past 1000.
kit_bytes CallProgram() {
  kit_program p;
  const int result = p.AddGlobal("result", KIT_TYPE_FLOAT);
  p.BeginFunction("add", {KIT_TYPE_FLOAT, KIT_TYPE_FLOAT});
  const int r = p.Local(KIT_TYPE_FLOAT);
  p.Emit(KOP_ADD_F, p.Parameter(0), p.Parameter(1), r);
  p.EmitReturn(r);
  p.EndFunction();

  const int add = p.FunctionGlobal("add");
  p.BeginFunction("calls");
  const int i = p.Local(KIT_TYPE_FLOAT);
  const int sum = p.Local(KIT_TYPE_FLOAT);
  const int t = p.Local(KIT_TYPE_FLOAT);
  const int top = p.NewLabel(), end = p.NewLabel();
  p.Emit(KOP_STORE_F, p.Float(0), i);
  p.Emit(KOP_STORE_F, p.Float(0), sum);
  p.PlaceLabel(top);
  p.Emit(KOP_LT, i, p.Float(CALL_COUNT), t);
  p.EmitBranch(KOP_IFNOT, t, end);
  p.EmitCall(add, {{sum}, {i}});
  p.Emit(KOP_STORE_F, KIT_OFS_RETURN, sum);
  p.Emit(KOP_ADD_F, i, p.Float(1), i);
  p.EmitGoto(top);
  p.PlaceLabel(end);
  p.Emit(KOP_STORE_F, sum, result);
  p.EndFunction();
  return p.Build();
}

float CallExpected() {
  float sum = 0;
  for (float i = 0; i < CALL_COUNT; i = i + 1) sum = sum + i;
  return sum;
}

// Statements run so far, from the interpreter's per-function profile counts.
int64_t StatementsRun() {
  int64_t total = 0;
  for (int i = 0; i < pr.header.function_count; ++i) total += pr.functions[i].profile;
  return total;
}

// Loads the program, checks one untimed run against the expected result (and
// counts its statements), then times whole runs of the function. Items are
// statements executed.
void RunProgram(benchmark::State& state, const kit_bytes& program, const char* name, float expected) {
  StartVM();
  const int mark = Hunk_GetLowMark();
  Load(program);
  const int f = FunctionNumber(name);
  const program_definition* result = ED_FindGlobalDef("result");
  if (f < 0 || !result) {
    state.SkipWithError("program not loaded");
    return;
  }
  const int64_t before = StatementsRun();
  PR_ExecuteProgram(f);
  const int64_t statements_per_run = StatementsRun() - before;
  if (G_FLOAT(result->offset) != expected) {
    state.SkipWithError("wrong result");
    return;
  }
  for (auto _ : state) PR_ExecuteProgram(f);
  state.SetItemsProcessed(state.iterations() * statements_per_run);
  state.counters["statements_per_run"] = static_cast<double>(statements_per_run);
  Hunk_FreeToLowMark(mark);
}

void BM_VMArithmeticLoop(benchmark::State& state) {
  RunProgram(state, LoopProgram(), "loop", LoopExpected());
}
KELVO_BENCHMARK(BM_VMArithmeticLoop, 20)->Unit(benchmark::kMicrosecond);

void BM_VMCallLoop(benchmark::State& state) { RunProgram(state, CallProgram(), "calls", CallExpected()); }
KELVO_BENCHMARK(BM_VMCallLoop, 20)->Unit(benchmark::kMicrosecond);

}  // namespace
