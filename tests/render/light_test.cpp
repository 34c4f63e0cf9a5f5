// Light styles and dynamic lights: style values over time, empty and malformed
// patterns, marking of faces by dynamic lights, and the light under a point.
#include "render/light.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/model.h"
#include "render/renderer.h"
#include "tests/support/models_support.h"
#include "tests/support/render_support.h"
#include "tools/kit/bsp_textures.h"

namespace {

void SetStyle(int n, const char* pattern) {
  light_style& s = client_light_styles[n];
  s.length = static_cast<int32_t>(std::strlen(pattern));
  std::memset(s.map, 0, sizeof s.map);
  std::memcpy(s.map, pattern, static_cast<std::size_t>(s.length));
}

TEST(LightStyles, PatternsStepTenTimesASecondInStep) {
  SetStyle(0, "az");
  SetStyle(1, "az");
  SetStyle(2, "m");
  client_light_styles[3].length = 0;
  SetStyle(4, "amz");
  // Before zero (a demo's clock may run there) the patterns run on back.
  struct {
    double time;
    int value, value_of_three;
  } cases[] = {{0.0, 0, 0},      {0.05, 0, 0},      {0.15, 550, 264}, {0.25, 0, 550},
               {1.15, 550, 550}, {-0.15, 550, 550}, {-0.25, 0, 264},  {-0.35, 550, 0}};
  for (const auto& c : cases) {
    cl.time = c.time;
    R_UpdateLightStyles();
    EXPECT_EQ(light_style_values[0], c.value) << c.time;
    EXPECT_EQ(light_style_values[1], c.value) << c.time;
    EXPECT_EQ(light_style_values[4], c.value_of_three) << c.time;
    EXPECT_EQ(light_style_values[2], 264);
    EXPECT_EQ(light_style_values[3], 256) << "an empty style";
    EXPECT_EQ(light_style_values[64], 0);
  }
}

TEST(LightStyles, LettersOutsideTheAlphabetAreClamped) {
  // Patterns come from the server or a demo: they must not pick a colour-map row
  // outside the map.
  SetStyle(0, "{");
  SetStyle(1, "A");
  SetStyle(2, "\x7f");
  client_light_styles[3].length = 1000;  // more letters than the field holds
  std::memset(client_light_styles[3].map, 'b', sizeof client_light_styles[3].map);
  cl.time = 99.9;
  R_UpdateLightStyles();
  EXPECT_EQ(light_style_values[0], LIGHT_STYLE_MAX);
  EXPECT_EQ(light_style_values[1], 0);
  EXPECT_EQ(light_style_values[2], LIGHT_STYLE_MAX);
  EXPECT_EQ(light_style_values[3], 22);
}

// The test room of the model tests (a 128 x 128 x 128 box), its floor lit at
// sample value 200 in style 0.
model* LitFloorRoom(const std::string& game) {
  TestWorld w = TestModels_Room(1);
  w.faces[5].styles[0] = 0;
  w.faces[5].light_offset = 0;
  w.lighting = std::string(81, static_cast<char>(200));
  TestModels_WriteFile(game, "maps/lit.bsp", TestModels_WorldBytes(w));
  model* world = Mod_FindAndLoad("maps/lit.bsp", 1);
  cl.world_model = world;
  client_entities[0].model = world;
  return world;
}

TEST(LightAtPoint, TheFloorBelowWithItsStyle) {
  const std::string game = TestRender_Start();
  model* world = LitFloorRoom(game);
  SetStyle(0, "m");
  R_UpdateLightStyles();
  EXPECT_EQ(R_LightAtPoint({0, 0, 64}), (200 * 264) >> 8);
  // Nothing below within 2048 units: the ambient light.
  r_view.ambient_light = 7;
  EXPECT_EQ(R_LightAtPoint({0, 0, -4000}), 7);
  EXPECT_EQ(R_LightAtPoint({0, 0, 64}), 206);
  // A world without light data is fully lit.
  world->light_data = nullptr;
  EXPECT_EQ(R_LightAtPoint({0, 0, 64}), 255);
}

TEST(LightAtPoint, LiquidAndSkyFacesAreLookedThrough) {
  TestRender_Start();
  kit_world_desc d;
  kit_world_box pool = TestRender_Room(0, 0, 0, 256, 256, 48, KIT_TEX_WATER, KIT_CONTENTS_WATER);
  pool.floor_texture = KIT_TEX_FLOOR;
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128), pool};
  d.lights = {kit_point_light{{128, 128, 100}, 300, 0}};
  TestRender_LoadWorld(TestRender_BuildWorld(d));
  SetStyle(0, "m");
  R_UpdateLightStyles();
  // The water's surface has no light map: the pool's lit floor answers.
  EXPECT_GT(R_LightAtPoint({128, 128, 90}), 0);
  EXPECT_EQ(R_LightAtPoint({128, 128, 90}), R_LightAtPoint({128, 128, 30}));
}

TEST(DynamicLights, MarkingByBitsFramesAndReach) {
  const std::string game = TestRender_Start();
  model* world = LitFloorRoom(game);
  surface* floor = &world->surfaces[5];
  cl.time = 10;
  frame_count = 40;
  dynamic_light& a = client_dynamic_lights[0];
  dynamic_light& b = client_dynamic_lights[3];
  a = {{0, 0, 50}, 60, 11, 0, 0, 1};
  b = {{0, 0, 20}, 30, 11, 0, 0, 2};
  R_PushDynamicLights();
  EXPECT_EQ(dynamic_light_frame, 41);
  EXPECT_EQ(floor->light_frame, 41);
  EXPECT_EQ(floor->light_bits, 1 | 8);
  EXPECT_EQ(world->surfaces[4].light_bits & 1, 0) << "the ceiling lies 78 units from the light";

  // The next frame: light 0 has died; light 3 alone clears the old bits.
  frame_count = 41;
  a.die_time = 9.5f;
  R_PushDynamicLights();
  EXPECT_EQ(floor->light_frame, 42);
  EXPECT_EQ(floor->light_bits, 8);

  // Radius 0 marks nothing; exactly at the radius still marks.
  frame_count = 42;
  b.radius = 0;
  a = {{0, 0, 60}, 60, 11, 0, 0, 1};
  R_PushDynamicLights();
  EXPECT_EQ(floor->light_bits, 1);
}

}  // namespace
