// The entities drawn over the world in the bench's frame: the sample level with a
// player mesh, a spark sprite, the weapon and particles (the snapshot is one of the
// run's artefacts), lighting of meshes from the floor and the dynamic lights, and
// the switches that leave entities out.
#include "render/entities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/cvar.h"
#include "platform/ps2/display.h"
#include "render/alias.h"
#include "render/particles.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "tests/support/render_entities_support.h"
#include "tests/support/render_support.h"
#include "tools/kit/models_sample.h"

namespace {

// The sample scene's frame with its meshes, sprite and weapon, reviewed by eye
// (artefacts/sample_level_entities.png shows it with the particles too).
constexpr uint32_t kEntitiesHash = 0x5849691u;
constexpr uint32_t kEntitiesDepthHash = 0x7969491au;

std::vector<int> FramePixels() {
  std::vector<int> out;
  for (int y = 0; y < r_view.bottom; y++)
    for (int x = 0; x < r_view.right; x++) out.push_back(TestRender_Pixel(x, y));
  return out;
}

int Differences(const std::vector<int>& a, const std::vector<int>& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); i++) n += a[i] != b[i];
  return n;
}

TEST(SampleScene, MeshesSpritesParticlesAndTheWeaponAppear) {
  const std::string game = TestRender_Start();
  TestRender_SampleScene(game);
  // The world alone, then with everything.
  Cvar_Set("r_drawentities", "0");
  Cvar_Set("r_drawviewmodel", "0");
  render_entity* placed[MAX_VISIBLE_ENTITIES];
  const int placed_count = client_visible_entity_count;
  for (int i = 0; i < placed_count; i++) placed[i] = client_visible_entities[i];
  particle* saved_particles = particle_active_list;
  particle_active_list = nullptr;
  TestRender_Frame();
  const std::vector<int> world = FramePixels();

  Cvar_Set("r_drawentities", "1");
  for (int i = 0; i < placed_count; i++) TestRender_AddEntity(placed[i]);
  TestRender_Frame();
  const std::vector<int> entities = FramePixels();
  EXPECT_EQ(mesh_models_drawn, 1);  // the player
  EXPECT_GT(Differences(world, entities), 500);

  Cvar_Set("r_drawviewmodel", "1");
  for (int i = 0; i < placed_count; i++) TestRender_AddEntity(placed[i]);
  const TestRenderForms before = TestRender_HostForms();
  TestRender_Frame();
  // The frame the portable drawers must match is the host forms' own.
  TestRender_ExpectHostForms(before, false);
  EXPECT_EQ(mesh_models_drawn, 2);  // and the weapon
  const std::vector<int> weapon = FramePixels();
  EXPECT_GT(Differences(entities, weapon), 200);
  // Meshes, sprite and weapon (particles, placed by the random generator, apart):
  // the same bytes on every build.
  EXPECT_EQ(TestRender_FrameHash(), kEntitiesHash) << std::hex << TestRender_FrameHash();
  EXPECT_EQ(TestRender_DepthHash(), kEntitiesDepthHash) << std::hex << TestRender_DepthHash();

  particle_active_list = saved_particles;
  for (int i = 0; i < placed_count; i++) TestRender_AddEntity(placed[i]);
  const TestRenderFrame& f = TestRender_Frame();
  EXPECT_GT(Differences(weapon, FramePixels()), 100);
  // The world under the entities is still covered exactly once.
  EXPECT_TRUE(f.faults.empty());
  int wrong = 0;
  for (int c : f.coverage) wrong += c != 1;
  EXPECT_EQ(wrong, 0);

  TestRender_WriteFramePng(TestRender_RunArtefacts() + "/sample_level_entities.png");
  TestRender_WriteDepthPng(TestRender_RunArtefacts() + "/sample_level_entities_depth.png");
}

#if !defined(__mips__)
// The host draws textured spans, span depths and mesh spans in forms of its own;
// the portable forms, the MIPS build's, give the same frame and depths.
TEST(SampleScene, ThePortableSpanDrawersGiveTheSameFrameOnTheHost) {
  const std::string game = TestRender_Start();
  TestRender_SampleScene(game);
  d_portable_spans = true;
  particle_active_list = nullptr;
  const TestRenderForms before = TestRender_HostForms();
  TestRender_Frame();
  TestRender_ExpectHostForms(before, true);
  EXPECT_EQ(mesh_models_drawn, 2);  // the player and the weapon
  EXPECT_EQ(TestRender_FrameHash(), kEntitiesHash) << std::hex << TestRender_FrameHash();
  EXPECT_EQ(TestRender_DepthHash(), kEntitiesDepthHash) << std::hex << TestRender_DepthHash();
}
#endif

// Meshes (near, far, partly behind the eye, turned every way, as entity and as
// weapon) and sprites of every orientation at random places: nothing is written
// outside a view with margins on every side.
TEST(EntityFrames, RandomPlacementsNeverDrawOutsideTheView) {
  const std::string game = TestRender_Start();
  static console_variable viewsize{"viewsize", "100"};
  Cvar_RegisterVariable(&viewsize);
  Cvar_Set("viewsize", "60");
  kit_world_desc d;
  d.boxes = {TestRender_Room(0, 0, 0, 1024, 1024, 512)};
  TestRender_LoadWorld(TestRender_BuildWorld(d));
  model* cube = TestRender_LoadMesh(game, TestRender_CubeMesh(40, 251), "progs/cube.mdl");
  model* player = TestRender_LoadMesh(game, Kit_PlayerMesh(), "progs/player.mdl");
  model* sprites[5];
  for (int type = 0; type < 5; type++)
    sprites[type] = TestRender_LoadSprite(game, TestRender_SquareSprite(type, 64, 48, 250),
                                          "progs/s" + std::to_string(type) + ".spr");
  TestRender_SetView({512, 512, 256}, {0, 0, 0});
  TestRender_Frame();
  const view_rectangle view = r_view.view_rect;
  ASSERT_GT(view.x, 0);
  ASSERT_GT(view.y, 0);

  std::srand(11);
  auto random = [](float low, float high) {
    return low + (high - low) * static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX);
  };
  render_entity entities[8];
  int meshes_drawn = 0, sprite_pixels = 0;
  for (int round = 0; round < 60; round++) {
    const vector3 angles = {random(-80, 80), random(0, 360), random(-30, 30)};
    TestRender_SetView({512, 512, 256}, angles);
    vector3 forward, right, up;
    AnglesToVectors(angles, forward, right, up);
    for (int i = 0; i < 8; i++) {
      // Mostly ahead, some beside or behind the eye, from touching it to far off.
      const float distance = random(-20, i < 4 ? 120 : 480);
      vector3 origin = {512, 512, 256};
      VectorMultiplyAdd(origin, distance, forward, origin);
      VectorMultiplyAdd(origin, random(-150, 150), right, origin);
      VectorMultiplyAdd(origin, random(-100, 100), up, origin);
      model* m = i < 3 ? cube : (i < 5 ? player : sprites[i - 3]);
      TestRender_PlaceEntity(entities[i], m, origin, {random(-90, 90), random(0, 360), random(-90, 90)});
    }
    TestRender_PlaceWeapon(round % 2 ? cube : player);
    for (int y = 0; y < vid.height; y++) std::memset(vid.frame_buffer + y * vid.row_bytes, 77, vid.width);
    TestRender_Frame();
    int outside = 0;
    for (int y = 0; y < vid.height; y++)
      for (int x = 0; x < vid.width; x++) {
        const bool in_view =
            x >= view.x && x < view.x + view.width && y >= view.y && y < view.y + view.height;
        if (!in_view && TestRender_Pixel(x, y) != 77) outside++;
        if (in_view && TestRender_Pixel(x, y) == 250) sprite_pixels++;
      }
    ASSERT_EQ(outside, 0) << "round " << round;
    meshes_drawn += mesh_models_drawn;
  }
  EXPECT_GT(meshes_drawn, 100);
  EXPECT_GT(sprite_pixels, 1000);
}

TEST(EntityLight, FloorLightDynamicLightsAndTheCaps) {
  cl.time = 10;
  for (dynamic_light& dl : client_dynamic_lights) dl = dynamic_light{};
  render_entity e{};
  e.origin[0] = 100;
  mesh_lighting lighting;
  R_EntityLighting(&e, 60, 0, lighting);
  EXPECT_EQ(lighting.ambient, 60);
  EXPECT_EQ(lighting.shade, 60);
  EXPECT_EQ(lighting.direction->x, -1.0f);

  // A live light 50 units away with radius 90 adds 40; a dead one nothing.
  client_dynamic_lights[0] = {{150, 0, 0}, 90, 11, 0, 0, 0};
  client_dynamic_lights[1] = {{100, 0, 0}, 500, 9, 0, 0, 0};
  R_EntityLighting(&e, 60, 0, lighting);
  EXPECT_EQ(lighting.ambient, 100);
  EXPECT_EQ(lighting.shade, 60);
  // Caps: ambient at most 128, ambient + shade at most 192.
  R_EntityLighting(&e, 120, 0, lighting);
  EXPECT_EQ(lighting.ambient, 128);
  EXPECT_EQ(lighting.shade, 64);
  // The weapon counts only lights with a radius.
  client_dynamic_lights[0].radius = 0;
  R_EntityLighting(&e, 60, 1, lighting);
  EXPECT_EQ(lighting.ambient, 60);
}

}  // namespace
