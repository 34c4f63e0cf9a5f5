// Benchmark set-up for the renderer.
#include "tests/bench/render_bench_support.h"

#include "client/client.h"
#include "host/host.h"
#include "platform/ps2/display.h"
#include "render/default_texture.h"
#include "render/model.h"
#include "render/model_brush.h"
#include "render/renderer.h"
#include "tests/bench/bench_support.h"
#include "tools/kit/palette.h"
#include "tools/kit/world_sample.h"

namespace {

// 32 MiB, passed to BenchMemory_Start on every set-up run.
constexpr int MEMORY_SIZE = 32 << 20;

kit_bytes palette, colour_map, level;

}  // namespace

void BenchRender_StartSampleLevel() {
  BenchMemory_Start(MEMORY_SIZE);
  // The kit data is made once per process; later runs reuse it, so the pointers taken below stay
  // valid.
  if (level.empty()) {
    palette = Kit_MakePalette();
    colour_map = Kit_MakeColormap(palette);
    level = Kit_SampleLevelFile();
  }
  host_globals.base_palette = palette.data();
  host_globals.colour_map = colour_map.data();
  // The 640 x 480 build is chosen before VID_Startup reads it.
  vid_build = &vid_build_vga;
  Mod_Startup();
  R_MakeDefaultTexture();
  VID_Startup();
  R_Startup();

  model* world = Mod_ForName("maps/start.bsp");
  loadmodel = world;
  world->load_state = MODEL_LOADED;
  Mod_LoadBrushModel(world, level.data(), static_cast<int>(level.size()));
  // The client state is reset on each run before the new world is attached.
  cl = client_state{};
  cl.world_model = world;
  client_entities[0] = render_entity{};
  client_entities[0].model = world;
  // Chains each efrag of the pool to the next, the first being the free list's head.
  cl.free_efrags = &client_efrag_pool[0];
  for (int i = 0; i < MAX_EFRAGS - 1; i++) client_efrag_pool[i].entity_next = &client_efrag_pool[i + 1];
  // Light style 0 is one character long, 'm'.
  client_light_styles[0].length = 1;
  client_light_styles[0].map[0] = 'm';
  R_PrepareNewMap();

  const kit_vec3 start = Kit_SamplePlayerStart();
  r_view.origin = {start[0], start[1], start[2] + 22};
  r_view.angles = {0, 0, 0};
  r_view.fov_x = r_view.fov_y = 90;
  // The view covers the whole screen.
  R_ApplyViewChange({0, 0, vid.width, vid.height, nullptr}, 0, vid.aspect);
}
