// Fuzz target: a map's entity text, spawned through the sample game's program as
// a level start spawns it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/hunk.h"
#include "server/ed_parse.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_vm.h"
#include "tools/kit/sample_progs.h"

namespace {

void Start(const std::uint8_t* data, std::size_t size) {
  Fuzz_StartVM(data, size);
  static const kit_bytes program = Kit_SampleProgs();
  Fuzz_LoadProgram(Fuzz_HunkCopy(program.data(), program.size()), program.size());
}

void Body(const std::uint8_t* data, std::size_t size) {
  ED_LoadFromFile(reinterpret_cast<const char*>(Fuzz_HunkCopy(data, size)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(Start, Body, data, size);
}
