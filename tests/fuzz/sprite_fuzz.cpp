// Fuzz target: a sprite ("progs/*.spr"). The first four bytes are always the
// sprite magic, so that every input reaches the sprite loader.
#include <cstddef>
#include <cstdint>

#include "render/model.h"
#include "tests/fuzz/fuzz_models.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
  Fuzz_LoadModel("progs/fuzz.spr", SPRITE_MAGIC, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(Fuzz_StartModels, Body, data, size);
}
