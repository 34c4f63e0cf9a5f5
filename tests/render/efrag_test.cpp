// Entity fragments: linking a box into the leaves it touches and its top node,
// solid leaves, an exhausted pool, one listing per frame, unlinking, and the
// fatal check on the entity's model kind.
#include "render/efrag.h"

#include <gtest/gtest.h>

#include "render/model.h"
#include "render/renderer.h"
#include "tests/support/fatal.h"
#include "tests/support/models_support.h"
#include "tests/support/render_support.h"

namespace {

// Three rooms in a row: 0..256, 256..512 and 512..768 along x.
model* ThreeRooms() {
  // The rooms meet at x = 256 and x = 512; the wide boxes below, centred at x = 384 with
  // half-width 300, span x = 84 to 684 and so reach into all three rooms.
  kit_world_desc d;
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128), TestRender_Room(256, 0, 0, 512, 256, 128),
             TestRender_Room(512, 0, 0, 768, 256, 128)};
  return TestRender_LoadWorld(TestRender_BuildWorld(d));
}

// Follows only the entity's own chain through entity_next; a leaf's chain runs through leaf_next,
// so fragments of other entities in the same leaves are not counted.
int FragmentCount(const render_entity& e) {
  int n = 0;
  for (const efrag* f = e.fragments; f; f = f->entity_next) n++;
  return n;
}

TEST(Fragments, ABoxInOneLeafGetsOneFragmentAndThatLeafAsTopNode) {
  TestRender_Start();
  model* world = ThreeRooms();
  render_entity e{};
  e.model = world;  // any model with a box: the world's own, moved and shrunk below
  // The copy keeps the world's other fields; only its box shrinks, to 16 units across, so at (100,
  // 100, 20) it stays well inside the first room.
  model small = *world;
  small.mins = {-8, -8, 0};
  small.maxs = {8, 8, 16};
  e.model = &small;
  e.origin[0] = 100;
  e.origin[1] = 100;
  e.origin[2] = 20;
  R_LinkEntityFragments(&e);
  EXPECT_EQ(FragmentCount(e), 1);
  EXPECT_EQ(e.top_node, Mod_PointInLeaf({100, 100, 20}, world));
  EXPECT_EQ(e.fragments->leaf, e.top_node);
}

TEST(Fragments, ABoxAcrossTheRootPlaneHasTheRootAsTopNodeAndNoSolidFragments) {
  const std::string game = TestRender_Start();
  TestModels_WriteFile(game, "maps/room.bsp", TestModels_WorldBytes(TestModels_Room(1)));
  model* world = Mod_FindAndLoad("maps/room.bsp", 1);
  // This test loads its world without the render helper, so it sets the world and chains the free
  // pool by hand, each entry's entity_next pointing to the next one.
  cl.world_model = world;
  cl.free_efrags = &client_efrag_pool[0];
  for (int i = 0; i < MAX_EFRAGS - 1; i++) client_efrag_pool[i].entity_next = &client_efrag_pool[i + 1];
  model small = *world;
  small.mins = {-8, -8, 0};
  small.maxs = {8, 8, 16};
  render_entity e{};
  e.model = &small;
  // With y left at 0 the box straddles the root's plane, so linking walks both sides; the solid
  // side must give no fragment.
  e.origin[0] = 64;  // the root's plane, x = 64: rock beyond it
  e.origin[2] = 20;
  R_LinkEntityFragments(&e);
  EXPECT_EQ(e.top_node, world->nodes);
  ASSERT_EQ(FragmentCount(e), 1) << "only the room's leaf, not the solid one";
  EXPECT_EQ(e.fragments->leaf, &world->leaves[1]);
}

TEST(Fragments, AnExhaustedPoolSaysSoForEachLeafAndKeepsWhatWasLinked) {
  TestRender_Start();
  model* world = ThreeRooms();
  model wide = *world;
  wide.mins = {-300, -8, 0};
  wide.maxs = {300, 8, 16};
  render_entity e{};
  e.model = &wide;
  e.origin[0] = 384;
  e.origin[1] = 128;
  e.origin[2] = 20;
  // Two fragments left in the pool.
  cl.free_efrags = &client_efrag_pool[MAX_EFRAGS - 2];
  // Stdout is captured around the link so the warning printed when the pool runs dry can be
  // checked.
  testing::internal::CaptureStdout();
  R_LinkEntityFragments(&e);
  const std::string printed = testing::internal::GetCapturedStdout();
  // The box touches three leaves but only two fragments are free: the two taken stay linked and
  // the pool ends empty.
  EXPECT_EQ(FragmentCount(e), 2);
  EXPECT_NE(printed.find("Too many efrags!\n"), std::string::npos);
  EXPECT_EQ(cl.free_efrags, nullptr);
}

TEST(Fragments, AnEntityInThreeLeavesIsListedOncePerFrame) {
  TestRender_Start();
  model* world = ThreeRooms();
  model wide = *world;
  wide.mins = {-300, -8, 0};
  wide.maxs = {300, 8, 16};
  wide.kind = MODEL_SPRITE;
  render_entity e{};
  e.model = &wide;
  e.origin[0] = 384;
  e.origin[1] = 128;
  e.origin[2] = 20;
  R_LinkEntityFragments(&e);
  ASSERT_GE(FragmentCount(e), 3);
  // Visiting every leaf that holds the entity in one frame lists it once; a later frame number
  // lets it be listed again.
  client_visible_entity_count = 0;
  frame_count = 5;
  for (efrag* f = e.fragments; f; f = f->entity_next) R_StoreEfrags(&f->leaf->efrags);
  EXPECT_EQ(client_visible_entity_count, 1);
  EXPECT_EQ(client_visible_entities[0], &e);
  frame_count = 6;
  R_StoreEfrags(&e.fragments->leaf->efrags);
  EXPECT_EQ(client_visible_entity_count, 2) << "listed again in the next frame";

  // A full list leaves further entities out.
  client_visible_entity_count = MAX_VISIBLE_ENTITIES;
  frame_count = 7;
  R_StoreEfrags(&e.fragments->leaf->efrags);
  EXPECT_EQ(client_visible_entity_count, MAX_VISIBLE_ENTITIES);
  // Left out of a full list, the entity keeps visible_frame at 6 rather than being marked for
  // frame 7.
  EXPECT_EQ(e.visible_frame, 6);
}

TEST(Fragments, UnlinkingReturnsExactlyTheEntitysFragments) {
  TestRender_Start();
  model* world = ThreeRooms();
  model wide = *world;
  wide.mins = {-300, -8, 0};
  wide.maxs = {300, 8, 16};
  render_entity a{}, b{};
  a.model = b.model = &wide;
  a.origin[0] = b.origin[0] = 384;
  a.origin[1] = 100;
  b.origin[1] = 150;
  a.origin[2] = b.origin[2] = 20;
  // a and b share leaves, so unlinking a must take its fragments out of each leaf's chain without
  // touching b's.
  R_LinkEntityFragments(&a);
  R_LinkEntityFragments(&b);
  const int b_count = FragmentCount(b);
  R_UnlinkEntityFragments(&a);
  EXPECT_EQ(a.fragments, nullptr);
  EXPECT_EQ(FragmentCount(b), b_count);
  int free_count = 0;
  for (const efrag* f = cl.free_efrags; f; f = f->entity_next) free_count++;
  // Every fragment except b's is back on the free list.
  EXPECT_EQ(free_count, MAX_EFRAGS - b_count);
  // Every leaf still lists b, and nothing of a.
  for (const efrag* f = b.fragments; f; f = f->entity_next) {
    bool found = false;
    for (const efrag* g = f->leaf->efrags; g; g = g->leaf_next) {
      EXPECT_NE(g->entity, &a);
      found = found || g == f;
    }
    EXPECT_TRUE(found);
  }
}

TEST(Fragments, AnUnknownModelKindIsFatal) {
  TestRender_Start();
  model* world = ThreeRooms();
  model odd = *world;
  odd.mins = {-8, -8, 0};
  odd.maxs = {8, 8, 16};
  render_entity e{};
  e.model = &odd;
  e.origin[0] = 100;
  e.origin[1] = 100;
  e.origin[2] = 20;
  // The kind is changed only after linking, so the fatal check fires when the leaf's list is
  // stored, not while linking.
  R_LinkEntityFragments(&e);
  odd.kind = 5;
  EXPECT_SYS_ERROR(R_StoreEfrags(&e.fragments->leaf->efrags), "R_StoreEfrags: Bad entity type 5\n");
}

}  // namespace
