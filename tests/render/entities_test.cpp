// The entities drawn over the world in the bench's frame: the sample level with a
// player mesh, a spark sprite, the weapon and particles (the snapshot is one of the
// run's artefacts), lighting of meshes from the floor and the dynamic lights, and
// the switches that leave entities out.
#include "render/entities.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/cvar.h"
#include "render/alias.h"
#include "render/particles.h"
#include "render/renderer.h"
#include "tests/support/render_entities_support.h"
#include "tests/support/render_support.h"

namespace {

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
  const int before = mesh_models_drawn;
  (void)before;
  TestRender_Frame();
  const std::vector<int> entities = FramePixels();
  EXPECT_EQ(mesh_models_drawn, 1);  // the player
  EXPECT_GT(Differences(world, entities), 500);

  Cvar_Set("r_drawviewmodel", "1");
  for (int i = 0; i < placed_count; i++) TestRender_AddEntity(placed[i]);
  TestRender_Frame();
  EXPECT_EQ(mesh_models_drawn, 2);  // and the weapon
  const std::vector<int> weapon = FramePixels();
  EXPECT_GT(Differences(entities, weapon), 200);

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
