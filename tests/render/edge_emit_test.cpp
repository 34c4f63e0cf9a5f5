// Edge and surface emission: shared edges, the left closing edge, edges within one
// scan line, the order of opening and closing edges, saturated steps and the
// shortage counters.
#include "render/edge_emit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

#include "render/edge_scan.h"
#include "render/model.h"
#include "render/renderer.h"
#include "render/world_traversal.h"
#include "tests/support/render_support.h"

namespace {

bool IsMapEdge(const model* world, const map_edge* e) {
  return e >= world->edges && e < world->edges + world->edge_count;
}

// The room's face on the given axial plane.
surface* FaceOn(model* world, int type, float distance) {
  for (int i = 0; i < world->surface_count; i++) {
    surface* s = &world->surfaces[i];
    if (s->plane->type == type && s->plane->distance == distance) return s;
  }
  return nullptr;
}

TEST(EdgeEmission, ASharedEdgeIsOneRecordCarryingBothSurfaces) {
  TestRender_Start();
  model* world = TestRender_LoadOneRoom();
  TestRender_SetView({128, 40, 48}, {10, 60, 0});
  const TestRenderFrame& f = TestRender_Frame();
  std::set<const map_edge*> owners;
  int both = 0;
  for (const edge_record& e : f.edges) {
    if (!IsMapEdge(world, e.owner)) continue;
    // An edge that clipping cut is made again for its second face; any other edge
    // is emitted once a frame.
    if (e.owner->cached_edge != EDGE_CACHE_CLIPPED) {
      EXPECT_TRUE(owners.insert(e.owner).second) << "a map edge is emitted once a frame";
    }
    both += e.surface_numbers[0] && e.surface_numbers[1];
  }
  EXPECT_GT(both, 0);
}

TEST(EdgeEmission, AFaceCutByTheLeftPlaneGetsItsClosingEdge) {
  TestRender_Start();
  model* world = TestRender_LoadOneRoom();
  TestRender_SetView({128, 40, 48}, {10, 60, 0});
  const TestRenderFrame& f = TestRender_Frame();
  int closing = 0;
  for (const edge_record& e : f.edges) {
    if (IsMapEdge(world, e.owner)) continue;
    // Runs up the left screen edge and opens the face to its right.
    EXPECT_EQ(e.u, r_view.left_fixed);
    EXPECT_EQ(e.surface_numbers[0], 0);
    EXPECT_NE(e.surface_numbers[1], 0);
    closing++;
  }
  EXPECT_GT(closing, 0);
}

TEST(EdgeEmission, AnEdgeWithinOneScanLineMakesNoRecordButTheFaceCounts) {
  TestRender_Start();
  model* world = TestRender_LoadOneRoom();
  TestRender_SetView({64, 128, 64}, {0, 0, 0});  // level, facing the wall at x = 256
  TestRender_BeginEdgePass();
  surface* wall = FaceOn(world, 0, 256);
  ASSERT_NE(wall, nullptr);
  edge_surface* before = next_surface;
  R_AddFace(wall, CLIP_ALL);
  EXPECT_EQ(next_surface, before + 1) << "the face is emitted";
  EXPECT_EQ(polygons_emitted, 1);
  // The top and bottom edges are level on the screen: only the two sides remain.
  EXPECT_EQ(next_edge - edge_array, 2);
  int level = 0;
  for (int i = 0; i < wall->edge_count; i++) {
    const int n = world->surface_edges[wall->first_edge + i];
    const map_edge* e = &world->edges[n > 0 ? n : -n];
    const vector3& a = world->vertices[e->vertex_numbers[0]].position;
    const vector3& b = world->vertices[e->vertex_numbers[1]].position;
    if (a.z != b.z) continue;
    level++;
    EXPECT_EQ(e->cached_edge, EDGE_CACHE_OUTSIDE | static_cast<uint32_t>(frame_count));
  }
  EXPECT_EQ(level, 2);
}

TEST(EdgeEmission, OpeningEdgesSortBeforeClosingOnesAtEqualU) {
  TestRender_Start();
  TestRender_LoadOneRoom();
  TestRender_SetView({64, 128, 64}, {0, 0, 0});
  const vector3 high{256, 128, 100}, low{256, 128, 20};
  for (bool closing_first : {true, false}) {
    TestRender_BeginEdgePass();
    for (int k = 0; k < 2; k++) {
      last_vertex_valid = 0;
      cache_offset = 0;
      const bool closing = (k == 0) == closing_first;
      if (closing)
        R_AddEdge(high, low);  // runs down the screen: closes
      else
        R_AddEdge(low, high);  // runs up: opens
    }
    const int line = static_cast<int>(std::ceil(y_centre - y_scale * 36.0f / 192.0f));
    const std::vector<edge_record*> list = TestRender_NewEdges(line);
    ASSERT_EQ(list.size(), 2u) << closing_first;
    EXPECT_EQ(list[0]->u, list[1]->u);
    EXPECT_NE(list[0]->surface_numbers[1], 0) << "opening first";
    EXPECT_NE(list[1]->surface_numbers[0], 0) << "closing second";
  }
}

TEST(EdgeEmission, ANearlyLevelEdgeSaturatesItsStep) {
  TestRender_Start();
  kit_world_desc d;
  d.boxes = {TestRender_Room(-256, -256, -128, 256, 256, 128)};
  TestRender_LoadWorld(TestRender_BuildWorld(d));
  TestRender_SetView({0, 0, 0}, {0, 0, 0});
  TestRender_BeginEdgePass();
  // Across the screen from left to right while dropping a fraction of a line over
  // a line boundary: a slope of about 2^19 pixels per line.
  const float z0 = (y_centre - 239.999f) * 100.0f / y_scale;
  const float z1 = (y_centre - 240.0002f) * 100.0f / y_scale;
  last_vertex_valid = 0;
  cache_offset = 0;
  R_AddEdge({100, 100, z0}, {100, -100, z1});
  ASSERT_EQ(next_edge - edge_array, 1);
  EXPECT_EQ(edge_array[0].u_step, INT_MAX);
  EXPECT_GE(edge_array[0].u, r_view.left_fixed);
  EXPECT_LE(edge_array[0].u, r_view.right_fixed);
}

TEST(EdgeEmission, FacesThatDoNotFitAreDroppedAndCounted) {
  TestRender_Start();
  model* world = TestRender_LoadOneRoom();
  TestRender_SetView({64, 128, 64}, {0, 0, 0});
  TestRender_BeginEdgePass();
  surface* wall = FaceOn(world, 0, 256);
  surfaces_end = next_surface;
  R_AddFace(wall, CLIP_ALL);
  EXPECT_EQ(surfaces_short, 1);
  surfaces_end = next_surface + 1;
  edges_end = next_edge + wall->edge_count + EDGE_RESERVE;
  R_AddFace(wall, CLIP_ALL);
  EXPECT_EQ(edges_short, wall->edge_count);
  EXPECT_EQ(next_edge, edge_array);
  EXPECT_EQ(faces_clipped, 0);
}

// A part of a split brush-entity face can have more edges than the face it came
// from (a split adds one for each corner cut): room is checked for the part's own
// count. A twelve-sided part of a four-sided face, in full view, against edge
// arrays that end just short of and just past what it needs.
TEST(EdgeEmission, ASplitPartNeedsRoomForItsOwnEdges) {
  constexpr int SIDES = 12;
  struct {
    int room;  // edge records left after next_edge
    bool drawn;
  } cases[] = {
      {4 + EDGE_RESERVE + 1, false}, {SIDES + EDGE_RESERVE, false}, {SIDES + EDGE_RESERVE + 1, true}};
  TestRender_Start();
  model* world = TestRender_LoadOneRoom();
  TestRender_SetView({64, 128, 64}, {0, 0, 0});
  surface* wall = FaceOn(world, 0, 256);
  ASSERT_EQ(wall->edge_count, 4);
  for (const auto& c : cases) {
    TestRender_BeginEdgePass();
    edges_short = 0;
    // Corners 30 degrees apart from 7 degrees: no two at the same height.
    vector3 corners[SIDES];
    scratch_edge part[SIDES];
    for (int i = 0; i < SIDES; i++) {
      const double a = (7.0 + 30.0 * i) * 3.14159265358979 / 180.0;
      corners[i] = {200, static_cast<float>(128 + 50 * std::cos(a)),
                    static_cast<float>(64 + 50 * std::sin(a))};
    }
    for (int i = 0; i < SIDES; i++)
      part[i] = {{&corners[i], &corners[(i + 1) % SIDES]}, i + 1 < SIDES ? &part[i + 1] : nullptr};
    brush_clip_flags = CLIP_ALL;
    edge_record* start = next_edge;
    edges_end = next_edge + c.room;
    R_AddBrushFace(part, wall);
    EXPECT_LE(next_edge, edges_end) << c.room;
    if (c.drawn) {
      EXPECT_EQ(next_edge - start, SIDES) << c.room;
      EXPECT_EQ(edges_short, 0) << c.room;
    } else {
      EXPECT_EQ(next_edge, start) << c.room;
      EXPECT_EQ(edges_short, SIDES) << c.room;
    }
  }
}

}  // namespace
