// Fuzz target: a brush world ("maps/*.bsp"), loaded by name as a map start loads
// it, then its submodels looked up and its tree walked from a few points.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "render/model.h"
#include "tests/fuzz/fuzz_models.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
  model* world = Fuzz_LoadModel("maps/fuzz.bsp", 0, data, size);
  if (world->kind != MODEL_BRUSH) return;
  for (int i = 1; i < world->submodel_count && i < 8; i++) {
    char name[8] = {'*', static_cast<char>('0' + i), 0};
    Mod_FindAndLoad(name, 1);
  }
  for (const vector3& point : {vector3{0, 0, 0}, vector3{100, -50, 30}, vector3{-4000, 4000, 9000}}) {
    bsp_leaf* leaf = Mod_PointInLeaf(point, world);
    Mod_LeafVisibility(leaf, world);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(Fuzz_StartModels, Body, data, size);
}
