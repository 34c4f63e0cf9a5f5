// Fuzz target: a brush world that the loader accepts, drawn. The input is loaded as
// "maps/fuzz.bsp", made the client's world and drawn in a small view from a few
// eyes (the middle of its bounds and of its first leaves, each looking a different
// way), with its first submodels drawn as brush entities (one of them turned) and a
// dynamic light at the eye; every frame checked against the renderer's invariants.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "client/client.h"
#include "platform/ps2/display.h"

#include "render/model.h"
#include "render/model_brush.h"
#include "tests/fuzz/fuzz_models.h"
#include "tests/fuzz/fuzz_render.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr int LEAF_EYES = 3;
constexpr int SUBMODELS = 3;

render_entity brush_entities[SUBMODELS];

// The world's first submodels, listed for the next frame as brush entities.
void ListSubmodels(const model* world) {
  for (int i = 1; i < world->submodel_count && i <= SUBMODELS; i++) {
    char name[8] = {'*', static_cast<char>('0' + i), 0};
    model* sub = Mod_FindAndLoad(name, 1);
    render_entity& e = brush_entities[i - 1];
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.model = sub;
    e.angles[1] = i == 2 ? 30.0f : 0.0f;
    e.colormap = vid.colour_map;
    client_visible_entities[client_visible_entity_count++] = &e;
  }
}

void LightAt(const vector3& eye) {
  dynamic_light& light = client_dynamic_lights[0];
  light.origin = eye;
  light.radius = 300;
  light.die_time = 100;
  light.key = 1;
}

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
  ListSubmodels(world);
  LightAt(middle);
  Fuzz_RenderFrame(middle, {0, 0, 0});
  for (int i = 1; i <= world->leaf_count && i <= LEAF_EYES; i++) {
    const bsp_leaf& leaf = world->leaves[i];
    vector3 eye;
    for (int j = 0; j < 3; j++)
      eye[j] = (static_cast<float>(leaf.mins[j]) + static_cast<float>(leaf.maxs[j])) * 0.5f;
    ListSubmodels(world);
    LightAt(eye);
    Fuzz_RenderFrame(eye, {-20.0f + 15.0f * static_cast<float>(i), 100.0f * static_cast<float>(i), 0});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(Start, Body, data, size);
}
