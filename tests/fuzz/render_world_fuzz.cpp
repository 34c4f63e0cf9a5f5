// Fuzz target: a brush world that the loader accepts, drawn. The input is loaded as
// "maps/fuzz.bsp", made the client's world and drawn in a small view from a few
// eyes (the middle of its bounds and of its first leaves, each looking a different
// way), every frame checked against the renderer's invariants.
#include <cstddef>
#include <cstdint>

#include "render/model.h"
#include "render/model_brush.h"
#include "tests/fuzz/fuzz_models.h"
#include "tests/fuzz/fuzz_render.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr int LEAF_EYES = 3;

void Start(const std::uint8_t* data, std::size_t size) {
  Fuzz_StartModels(data, size);
  Fuzz_StartRenderer();
}

void Body(const std::uint8_t* data, std::size_t size) {
  model* world = Fuzz_LoadModel("maps/fuzz.bsp", 0, data, size);
  if (world->kind != MODEL_BRUSH) return;
  Fuzz_UseWorld(world);

  vector3 middle;
  for (int i = 0; i < 3; i++) middle[i] = (world->mins[i] + world->maxs[i]) * 0.5f;
  Fuzz_RenderFrame(middle, {0, 0, 0});
  for (int i = 1; i <= world->leaf_count && i <= LEAF_EYES; i++) {
    const bsp_leaf& leaf = world->leaves[i];
    vector3 eye;
    for (int j = 0; j < 3; j++) eye[j] = (static_cast<float>(leaf.mins[j]) + static_cast<float>(leaf.maxs[j])) * 0.5f;
    Fuzz_RenderFrame(eye, {-20.0f + 15.0f * static_cast<float>(i), 100.0f * static_cast<float>(i), 0});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(Start, Body, data, size);
}
