// Fuzz target: an animated mesh ("progs/*.mdl"). The first four bytes are always
// the mesh magic, so that every input reaches the mesh loader; the model's data
// is then taken from the cache as the renderer takes it.
#include <cstddef>
#include <cstdint>

#include "render/model.h"
#include "tests/fuzz/fuzz_models.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
  model* mesh = Fuzz_LoadModel("progs/fuzz.mdl", MESH_MAGIC, data, size);
  if (mesh->kind == MODEL_MESH) Mod_Extradata(mesh);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(Fuzz_StartModels, Body, data, size);
}
