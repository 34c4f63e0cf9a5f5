// The command language: a configuration-sized script of a few hundred lines,
// queued with Cbuf_AddText and run with Cbuf_ExecuteBuffered, mixing commands,
// variable settings and alias expansions (which prepend their text). The variables
// and aliases are registered outside the timed loop.
#include <benchmark/benchmark.h>

#include <string>

#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/sizebuf.h"
#include "tests/bench/bench_support.h"

namespace {

constexpr int VARIABLES = 40;
constexpr int ALIASES = 30;
constexpr int SCRIPT_LINES = 300;

int ticks;
void Bench_Tick_f() { ticks += Cmd_ArgCount(); }

console_variable bench_variables[VARIABLES];
std::string variable_names[VARIABLES];

// Memory, the buffer, the commands, VARIABLES variables and ALIASES aliases
// (each running "tick" and setting a variable; every third calls another alias).
void StartCommands() {
  BenchMemory_Start(4 << 20);
  Cbuf_Init();
  Cmd_Init();
  Cmd_AddCommand("tick", Bench_Tick_f);
  for (int i = 0; i < VARIABLES; ++i) {
    variable_names[i] = "bench_var" + std::to_string(i);
    bench_variables[i] = console_variable{variable_names[i].c_str(), "0", i % 2, 0};
    Cvar_RegisterVariable(&bench_variables[i]);
  }
  std::string definitions;
  for (int i = 0; i < ALIASES; ++i) {
    definitions += "alias bench_alias" + std::to_string(i) + " \"tick " + std::to_string(i) + "; bench_var" +
                   std::to_string(i % VARIABLES) + " " + std::to_string(i * 3);
    if (i % 3 == 2) definitions += "; bench_alias" + std::to_string(i - 1);
    definitions += "\"\n";
  }
  Cbuf_AddText(definitions.c_str());
  Cbuf_ExecuteBuffered();
}

// SCRIPT_LINES lines: settings by number and by quoted text, commands with a few
// arguments, alias uses, a ';'-joined line and blank lines.
std::string Script() {
  std::string script;
  for (int i = 0; i < SCRIPT_LINES; ++i) {
    switch (i % 6) {
      case 0: script += "bench_var" + std::to_string(i % VARIABLES) + " " + std::to_string(i) + "\n"; break;
      case 1: script += "tick forward back \"move left\" 1\n"; break;
      case 2: script += "bench_alias" + std::to_string(i % ALIASES) + "\n"; break;
      case 3:
        script +=
            "bench_var" + std::to_string((i * 7) % VARIABLES) + " \"" + std::to_string(i) + " units\"\n";
        break;
      case 4: script += "tick a; tick b c\n"; break;
      default: script += "\n"; break;
    }
  }
  return script;
}

void BM_CommandScript(benchmark::State& state) {
  StartCommands();
  const std::string script = Script();
  if (script.size() >= CBUF_SIZE) {
    state.SkipWithError("script does not fit the command buffer");
    return;
  }

  // One untimed run proves the whole script ran (aliases included).
  ticks = 0;
  Cbuf_AddText(script.c_str());
  Cbuf_ExecuteBuffered();
  const int ticks_per_run = ticks;
  if (command_buffer.length != 0 || ticks_per_run == 0) {
    state.SkipWithError("the script did not run to the end");
    return;
  }

  for (auto _ : state) {
    Cbuf_AddText(script.c_str());
    Cbuf_ExecuteBuffered();
  }
  if (ticks != ticks_per_run * static_cast<int>(state.iterations() + 1)) state.SkipWithError("runs differ");
  state.SetItemsProcessed(state.iterations() * SCRIPT_LINES);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(script.size()));
  state.counters["script_bytes"] = static_cast<double>(script.size());
}
KELVO_BENCHMARK(BM_CommandScript, 20);

// Tokenizing one line of several arguments: every argument is a zone copy.
void BM_CommandTokenize(benchmark::State& state) {
  StartCommands();
  const char* line = "bind \"MOUSE1\" \"+attack; impulse 7\" extra words 12 -3.5 \"quoted text\"";
  for (auto _ : state) {
    Cmd_Tokenize(line);
    benchmark::DoNotOptimize(Cmd_ArgCount());
  }
}
KELVO_BENCHMARK(BM_CommandTokenize, 2000);

// A variable set by name, as a script line does: look-up, zone copy, number parse.
void BM_CvarSet(benchmark::State& state) {
  StartCommands();
  const char* texts[] = {"1", "0.25", "800", "hello"};
  unsigned i = 0;
  for (auto _ : state) {
    Cvar_Set(variable_names[i % VARIABLES].c_str(), texts[i % 4]);
    ++i;
  }
}
KELVO_BENCHMARK(BM_CvarSet, 2000);

}  // namespace
