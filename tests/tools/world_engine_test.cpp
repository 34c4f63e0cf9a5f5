// The kit's worlds and models loaded through the engine's model table: the sample
// level's records as the renderer and the collision code will see them (surfaces
// listed by the leaves they border, contents at points in every hull, submodel
// slots, visibility rows, animated texture chains), the sloped world, and the
// sample meshes and sprite.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "render/model.h"
#include "render/model_brush.h"
#include "tests/support/models_support.h"
#include "tools/kit/bsp_textures.h"
#include "tools/kit/models_sample.h"
#include "tools/kit/world_sample.h"

namespace {

// Copies the kit's byte buffer into a string so it can be handed to TestModels_WriteFile.
std::string Text(const kit_bytes& b) { return std::string(b.begin(), b.end()); }

vector3 V(const kit_vec3& p) { return {p[0], p[1], p[2]}; }

// Contents in a clip hull, walked as the collision code walks it.
int HullContents(const clip_hull& hull, const vector3& p) {
  // Node numbers at zero or above are clip nodes; the first negative child the walk reaches is a
  // contents value, and that is what the function returns.
  int n = hull.first_clip_node;
  while (n >= 0) {
    // A node past the hull's last clip node records a failure and ends the walk, so the loop never
    // reads beyond the hull's nodes.
    EXPECT_LE(n, hull.last_clip_node);
    if (n > hull.last_clip_node) return 0;
    const clip_node& node = hull.clip_nodes[n];
    const plane& pl = hull.planes[node.plane_number];
    // Axial planes (types 0 to 2) measure from the one coordinate they face, and the others take
    // the full dot product; for example, type 2 at distance 64 gives d = z - 64.
    float d = pl.type < 3 ? p[pl.type] - pl.distance
                          : pl.normal.x * p.x + pl.normal.y * p.y + pl.normal.z * p.z - pl.distance;
    // A point exactly on the plane (d == 0) goes to children[0], the front; only strictly negative
    // distances go behind.
    n = node.children[d < 0 ? 1 : 0];
  }
  return n;
}

// Averages the polygon's corners. Each surface edge supplies its start vertex, which for a
// negative (reversed) edge number is the stored edge's second vertex. The result is the corner
// average, not the area centre.
vector3 SurfaceCentre(const model* m, const surface* s) {
  vector3 c = {0, 0, 0};
  for (int i = 0; i < s->edge_count; i++) {
    int e = m->surface_edges[s->first_edge + i];
    int v = e >= 0 ? m->edges[e].vertex_numbers[0] : m->edges[-e].vertex_numbers[1];
    for (int a = 0; a < 3; a++) c[a] += m->vertices[v].position[a];
  }
  for (int a = 0; a < 3; a++) c[a] /= static_cast<float>(s->edge_count);
  return c;
}

// True when the leaf's mark-surface list holds this exact surface, compared by address.
bool Lists(const bsp_leaf* leaf, const surface* s) {
  for (int i = 0; i < leaf->mark_surface_count; i++)
    if (leaf->first_mark_surface[i] == s) return true;
  return false;
}

class KitContentInEngine : public ::testing::Test {
 protected:
  // Each test gets a fresh game folder and writes the sample level's bytes into it, so
  // Mod_FindAndLoad reads a real file rather than the kit's in-memory build.
  void SetUp() override {
    game_ = TestModels_Start();
    TestModels_WriteFile(game_, KIT_SAMPLE_LEVEL, Text(Kit_SampleLevelFile()));
  }
  std::string game_;
};

TEST_F(KitContentInEngine, SampleLevelLoadsWithItsLeavesFacesAndHulls) {
  model* world = Mod_FindAndLoad(KIT_SAMPLE_LEVEL, 1);
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->kind, MODEL_BRUSH);
  kit_bsp built = Kit_SampleLevel();
  EXPECT_EQ(world->leaf_count, built.submodels[0].visible_leaves)
      << "the world's leaf count is its visible leaves";
  // Leaf 0 must be solid; the open leaves come after it as 1 to leaf_count, which the visibility
  // loop below relies on.
  EXPECT_EQ(world->leaves[0].contents, CONTENTS_SOLID);

  // Every world surface is within the extent limit (or special) and is listed by
  // the leaf it looks into and by any open leaf behind it.
  int sky = 0, turbulent = 0;
  for (int i = 0; i < world->model_surface_count; i++) {
    surface* s = &world->surfaces[world->first_model_surface + i];
    // Surfaces with a special texture are exempt from the extent limit and the light-map check.
    if (!(s->mapping->flags & TEX_SPECIAL)) {
      EXPECT_LE(s->extents[0], MAX_SURFACE_EXTENT);
      EXPECT_LE(s->extents[1], MAX_SURFACE_EXTENT);
      EXPECT_NE(s->samples, nullptr) << "ordinary surfaces carry light maps";
    }
    sky += (s->flags & SURF_DRAWSKY) != 0;
    turbulent += (s->flags & SURF_DRAWTURB) != 0;
    vector3 n = s->plane->normal;
    // A surface drawn from its plane's back side faces against the stored normal, so the normal is
    // negated before stepping off it.
    if (s->flags & SURF_PLANEBACK) n = {-n.x, -n.y, -n.z};
    vector3 c = SurfaceCentre(world, s);
    // One unit along the facing normal each way from the centre: the front point must fall in the
    // open leaf the surface is seen from, and the back point in whatever lies behind it.
    vector3 front = {c.x + n.x, c.y + n.y, c.z + n.z}, back = {c.x - n.x, c.y - n.y, c.z - n.z};
    bsp_leaf* into = Mod_PointInLeaf(front, world);
    EXPECT_NE(into->contents, CONTENTS_SOLID) << "surface " << i << " looks into solid";
    EXPECT_TRUE(Lists(into, s)) << "surface " << i;
    bsp_leaf* behind = Mod_PointInLeaf(back, world);
    if (behind->contents != CONTENTS_SOLID) {
      EXPECT_TRUE(Lists(behind, s)) << "surface " << i;
    }
  }
  EXPECT_GT(sky, 0);
  EXPECT_GT(turbulent, 0);

  // Points in each room, the pool, the sky and the walls, in hull 0 and hulls 1, 2.
  for (const kit_sample_spot& spot : Kit_SampleLevelSpots()) {
    EXPECT_EQ(Mod_PointInLeaf(V(spot.point), world)->contents, spot.contents) << spot.name;
    // Spots with hull_contents 0 are checked only in hull 0; the others must give that contents in
    // both hulls 1 and 2.
    if (spot.hull_contents == 0) continue;
    for (int h = 1; h <= 2; h++)
      EXPECT_EQ(HullContents(world->hulls[h], V(spot.point)), spot.hull_contents)
          << spot.name << " hull " << h;
  }
  EXPECT_EQ(world->hulls[1].clip_mins.z, -24);
  EXPECT_EQ(world->hulls[2].clip_maxs.z, 64);

  // Each open leaf sees itself.
  for (int l = 1; l <= world->leaf_count; l++) {
    byte* row = Mod_LeafVisibility(&world->leaves[l], world);
    // Visibility rows hold one bit per open leaf, starting at leaf 1. Leaf l is bit (l - 1) & 7 of
    // byte (l - 1) >> 3, so leaf 10 is bit 1 of byte 1.
    EXPECT_TRUE(row[(l - 1) >> 3] & (1 << ((l - 1) & 7))) << "leaf " << l;
  }

  // The animated panel forms a two-frame chain.
  texture* panel0 = nullptr;
  texture* panel1 = nullptr;
  // Finds both panel frames by name, so the chain can be checked as each frame pointing to the
  // other.
  for (int i = 0; i < world->numtextures; i++) {
    if (std::string(world->textures[i]->name) == KIT_TEX_PANEL0) panel0 = world->textures[i];
    if (std::string(world->textures[i]->name) == KIT_TEX_PANEL1) panel1 = world->textures[i];
  }
  ASSERT_NE(panel0, nullptr);
  ASSERT_NE(panel1, nullptr);
  EXPECT_EQ(panel0->cycle_length, 4);
  EXPECT_EQ(panel0->next_frame, panel1);
  EXPECT_EQ(panel1->next_frame, panel0);
}

TEST_F(KitContentInEngine, DoorAndPlatformAreSubmodelSlots) {
  model* world = Mod_FindAndLoad(KIT_SAMPLE_LEVEL, 1);
  ASSERT_NE(world, nullptr);
  struct {
    const char* name;
    vector3 inside, outside;
  } cases[] = {{"*1", {632, 256, 64}, {600, 256, 64}}, {"*2", {1470, 1088, 68}, {1470, 1088, 120}}};
  for (const auto& c : cases) {
    model* m = Mod_FindAndLoad(c.name, 1);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(m->kind, MODEL_BRUSH);
    // Submodels index into the world's surface array, using their own range that starts after the
    // world's surfaces.
    EXPECT_EQ(m->surfaces, world->surfaces) << "shares the world's arrays";
    EXPECT_GT(m->model_surface_count, 0);
    EXPECT_GE(m->first_model_surface, world->model_surface_count);
    EXPECT_EQ(HullContents(m->hulls[0], c.inside), CONTENTS_SOLID) << c.name;
    EXPECT_EQ(HullContents(m->hulls[0], c.outside), CONTENTS_EMPTY) << c.name;
    for (int h = 1; h <= 2; h++) EXPECT_EQ(HullContents(m->hulls[h], c.inside), CONTENTS_SOLID) << c.name;
    // The inside point must lie strictly within the submodel's bounds on every axis.
    for (int a = 0; a < 3; a++) {
      EXPECT_LT(m->mins[a], c.inside[a]);
      EXPECT_GT(m->maxs[a], c.inside[a]);
    }
  }
}

TEST_F(KitContentInEngine, SlopedWorldLoads) {
  // The ramp world is built by the kit and written with Kit_WriteBsp, then loaded from the game
  // folder like any map.
  TestModels_WriteFile(game_, "maps/ramp.bsp", Text(Kit_WriteBsp(Kit_RampWorld())));
  model* world = Mod_FindAndLoad("maps/ramp.bsp", 1);
  ASSERT_NE(world, nullptr);
  int sloped = 0;
  // Plane types 3 and above are non-axial; the ramp world must hold exactly three of them.
  for (int i = 0; i < world->plane_count; i++) sloped += world->planes[i].type >= 3;
  EXPECT_EQ(sloped, 3);
  EXPECT_EQ(Mod_PointInLeaf({200, 128, 76}, world)->contents, CONTENTS_EMPTY);
  EXPECT_EQ(Mod_PointInLeaf({200, 128, 60}, world)->contents, CONTENTS_SOLID);
  // The point that is empty in hull 0 just above the slope is solid in hull 1, so hull 1's slope
  // surface lies above the drawn one.
  EXPECT_EQ(HullContents(world->hulls[1], {200, 128, 76}), CONTENTS_SOLID);
  EXPECT_EQ(HullContents(world->hulls[1], {150, 128, 110}), CONTENTS_EMPTY);
}

TEST_F(KitContentInEngine, SampleMeshesAndSpriteLoad) {
  kit_member_list members;
  // Builds the member list the sample content is made from; each model below is copied out of it
  // into the game folder before loading.
  Kit_AddSampleWorldAndModels(members);
  ASSERT_NE(Kit_FindMember(members, KIT_SAMPLE_LEVEL), nullptr);
  struct {
    const char* name;
    int kind, frames;
  } cases[] = {
      {KIT_MODEL_PLAYER, MODEL_MESH, 3},   {KIT_MODEL_VIEW_WEAPON, MODEL_MESH, 2},
      {KIT_MODEL_BOLT, MODEL_MESH, 1},     {KIT_MODEL_BOLT2, MODEL_MESH, 1},
      {KIT_MODEL_BOLT3, MODEL_MESH, 1},    {KIT_MODEL_BEAM, MODEL_MESH, 1},
      {KIT_SPRITE_SPARK, MODEL_SPRITE, 4},
  };
  for (const auto& c : cases) {
    const kit_member* member = Kit_FindMember(members, c.name);
    ASSERT_NE(member, nullptr) << c.name;
    TestModels_WriteFile(game_, c.name, Text(member->data));
    model* m = Mod_FindAndLoad(c.name, 1);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(m->kind, c.kind) << c.name;
    EXPECT_EQ(m->frame_count, c.frames) << c.name;
  }
}

}  // namespace
