// World and brush-model traversal: faces near the eye's plane, brush entities in
// one leaf or split across leaves, parts inside solid, and rotated entities.
#include "render/world_traversal.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/cvar.h"
#include "render/model.h"
#include "render/renderer.h"
#include "tests/support/models_support.h"
#include "tests/support/render_support.h"
#include "tools/kit/bsp_textures.h"

namespace {

int SurfacesOnPlane(const TestRenderFrame& f, int type, float distance) {
  int n = 0;
  for (std::size_t i = 1; i < f.surfaces.size(); i++) {
    const surface* face = f.surfaces[i].face;
    if (face && face->plane->type == type && face->plane->distance == distance) n++;
  }
  return n;
}

TEST(WorldWalk, AFaceWithinAHundredthOfTheEyesPlaneIsEmittedFromNeitherSide) {
  TestRender_Start();
  kit_world_desc d;
  kit_world_box pool = TestRender_Room(0, 0, 0, 256, 256, 32, KIT_TEX_WATER, KIT_CONTENTS_WATER);
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128), pool};
  TestRender_LoadWorld(TestRender_BuildWorld(d));
  Cvar_Set("r_waterwarp", "0");
  struct {
    float height;
    bool emitted;
  } cases[] = {{32.005f, false}, {31.995f, false}, {32.02f, true}, {31.98f, true}};
  for (const auto& c : cases) {
    // Looking down from above the surface, or up from below it.
    TestRender_SetView({128, 40, c.height}, {c.height > 32 ? 40.0f : -40.0f, 90, 0});
    const TestRenderFrame& f = TestRender_Frame();
    TestRender_ExpectEveryPixelOnce(f);
    EXPECT_EQ(SurfacesOnPlane(f, 2, 32) > 0, c.emitted) << c.height;
  }
}

// Two rooms side by side (two leaves split at x = 256) and doors as submodels.
struct DoorWorld {
  model* world;
  model* door;
  render_entity entity{};
};

DoorWorld MakeDoorWorld(const kit_world_box& door_box, int x1 = 512) {
  TestRender_Start();
  kit_world_desc d;
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128)};
  if (x1 > 256) d.boxes.push_back(TestRender_Room(256, 0, 0, x1, 256, 128));
  kit_world_submodel door;
  door.boxes = {door_box};
  d.submodels = {door};
  DoorWorld w;
  w.world = TestRender_LoadWorld(TestRender_BuildWorld(d));
  w.door = Mod_FindAndLoad("*1", 1);
  w.entity.model = w.door;
  return w;
}

// Keys of the submodel surfaces of the last frame, by face.
std::map<const surface*, std::set<int>> SubmodelKeys(const TestRenderFrame& f) {
  std::map<const surface*, std::set<int>> out;
  for (std::size_t i = 1; i < f.surfaces.size(); i++)
    if (f.surfaces[i].in_submodel) out[f.surfaces[i].face].insert(f.surfaces[i].key);
  return out;
}

TEST(BrushEntities, ADoorInOneLeafTakesThatLeafsKey) {
  DoorWorld w = MakeDoorWorld(TestRender_Room(96, 96, 0, 128, 160, 96, KIT_TEX_METAL));
  TestRender_SetView({32, 128, 48}, {0, 0, 0});
  TestRender_AddEntity(&w.entity);
  const TestRenderFrame& f = TestRender_Frame();
  TestRender_ExpectEveryPixelOnce(f);
  const int key = Mod_PointInLeaf({64, 128, 48}, w.world)->draw_key;
  const auto keys = SubmodelKeys(f);
  ASSERT_FALSE(keys.empty());
  for (const auto& [face, set] : keys) EXPECT_EQ(set, std::set<int>{key});
  EXPECT_EQ(w.entity.top_node, nullptr) << "the top node is kept only while the entity is drawn";
}

TEST(BrushEntities, ADoorSpanningTwoLeavesIsSplitAndEachHalfTakesItsLeafsKey) {
  DoorWorld w = MakeDoorWorld(TestRender_Room(224, 96, 0, 288, 160, 96, KIT_TEX_METAL));
  TestRender_SetView({32, 40, 120}, {20, 20, 0});
  TestRender_AddEntity(&w.entity);
  const TestRenderFrame& f = TestRender_Frame();
  TestRender_ExpectEveryPixelOnce(f);
  const int near_key = Mod_PointInLeaf({200, 128, 48}, w.world)->draw_key;
  const int far_key = Mod_PointInLeaf({300, 128, 48}, w.world)->draw_key;
  ASSERT_NE(near_key, far_key);
  const auto keys = SubmodelKeys(f);
  int split = 0;
  for (const auto& [face, set] : keys) {
    for (int k : set) EXPECT_TRUE(k == near_key || k == far_key) << k;
    split += set.size() == 2;
  }
  EXPECT_GE(split, 2) << "the top and the side facing the eye are cut at the leaves' boundary";
}

TEST(BrushEntities, PartsInsideSolidAreDropped) {
  // Only the first room: the door reaches through its wall at x = 256 into rock.
  DoorWorld w = MakeDoorWorld(TestRender_Room(224, 96, 0, 288, 160, 96, KIT_TEX_METAL), 256);
  TestRender_SetView({32, 128, 120}, {20, 0, 0});
  TestRender_AddEntity(&w.entity);
  const TestRenderFrame& f = TestRender_Frame();
  TestRender_ExpectEveryPixelOnce(f);
  const int key = Mod_PointInLeaf({200, 128, 48}, w.world)->draw_key;
  const auto keys = SubmodelKeys(f);
  ASSERT_FALSE(keys.empty());
  for (const auto& [face, set] : keys) {
    EXPECT_EQ(set, std::set<int>{key}) << "only the part in the room is emitted";
    EXPECT_FALSE(face->plane->type == 0 && face->plane->distance == 288) << "the end face lies in rock";
  }
}

TEST(BrushEntities, ARotatedEntityIsDrawnInItsOwnSpace) {
  TestRender_Start();
  kit_world_desc d;
  d.boxes = {TestRender_Room(-256, -256, 0, 256, 256, 128)};
  kit_world_submodel slab;
  slab.boxes = {TestRender_Room(-8, -64, 0, 8, 64, 96, KIT_TEX_METAL)};  // a slab along y
  d.submodels = {slab};
  TestRender_LoadWorld(TestRender_BuildWorld(d));
  render_entity e{};
  e.model = Mod_FindAndLoad("*1", 1);

  struct {
    float yaw;
    bool wide;
  } cases[] = {{0, false}, {90, true}};
  for (const auto& c : cases) {
    e.angles[YAW] = c.yaw;
    // Looking along +y at the slab's end (unrotated) or its broad side (rotated).
    TestRender_SetView({0, -200, 48}, {0, 90, 0});
    TestRender_AddEntity(&e);
    const TestRenderFrame& f = TestRender_Frame();
    TestRender_ExpectEveryPixelOnce(f);
    const int row = static_cast<int>(y_centre);
    const int centre = TestRender_SurfaceAt(static_cast<int>(x_centre), row);
    ASSERT_GT(centre, 0);
    EXPECT_EQ(f.surfaces[static_cast<std::size_t>(centre)].in_submodel, 1) << c.yaw;
    // 40 units to either side at the slab's near face (136 or 192 units away).
    for (int side : {-1, 1}) {
      const int x = static_cast<int>(x_centre) + side * 60;
      const int n = TestRender_SurfaceAt(x, row);
      ASSERT_GT(n, 0);
      EXPECT_EQ(f.surfaces[static_cast<std::size_t>(n)].in_submodel == 1, c.wide) << c.yaw << " " << side;
    }
  }
}

}  // namespace

namespace {

// A submodel face with more edges than the split scratch holds is left out
// rather than written past the scratch.
TEST(BrushEntities, AFaceWithMoreEdgesThanTheSplitScratchIsNotDrawn) {
  const std::string game = TestRender_Start();
  TestWorld w = TestModels_Room(2);
  // Face 5 (the door's only face) walks its four edges 300 times round.
  const int first = w.faces[5].first_edge;
  std::vector<int> ring(w.surface_edges.begin() + first, w.surface_edges.begin() + first + 4);
  for (int k = 4; k < 1200; k++) w.surface_edges.push_back(ring[static_cast<std::size_t>(k % 4)]);
  w.faces[5].edge_count = 1200;
  TestModels_WriteFile(game, "maps/many.bsp", TestModels_WorldBytes(w));
  model* world = Mod_FindAndLoad("maps/many.bsp", 1);
  cl.world_model = world;
  client_entities[0].model = world;
  R_PrepareNewMap();

  render_entity door{};
  door.model = Mod_FindAndLoad("*1", 1);
  // Across the wall at x = 64: the door is split against the world's tree.
  door.origin[0] = 60;
  door.origin[2] = 10;
  TestRender_SetView({0, 0, 100}, {60, 0, 0});
  TestRender_AddEntity(&door);
  testing::internal::CaptureStdout();
  const TestRenderFrame& f = TestRender_Frame();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Out of edges for bmodel\n"), std::string::npos);
  for (std::size_t i = 1; i < f.surfaces.size(); i++) EXPECT_EQ(f.surfaces[i].in_submodel, 0);
  TestRender_ExpectEveryPixelOnce(f);
}

}  // namespace
