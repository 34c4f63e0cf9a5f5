// Fuzz target: a game program ("progs.dat"). The input is loaded as a level
// start loads it, a small map's entities are spawned through it, and then every
// function it holds is run once from the engine, as think and touch calls run.
#include <cstddef>
#include <cstdint>

#include "server/ed_parse.h"
#include "server/exec.h"
#include "server/progs.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_vm.h"

namespace {

constexpr int MAX_FUNCTIONS_RUN = 64;

void Body(const std::uint8_t* data, std::size_t size) {
  Fuzz_LoadProgram(Fuzz_HunkCopy(data, size), size);
  ED_LoadFromFile(
      "{ \"classname\" \"world_spawn\" \"message\" \"fuzz\" }\n"
      "{ \"classname\" \"player_start\" \"origin\" \"0 0 24\" \"angle\" \"90\" }\n");
  for (int f = 1; f < pr.header.function_count && f <= MAX_FUNCTIONS_RUN; f++) PR_ExecuteProgram(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(Fuzz_StartVM, Body, data, size);
}
