// Edge scanning and span generation: the background alone, the order of surfaces
// with equal keys (world surfaces, and brush-entity surfaces by 1/z and slope),
// whole lines per flush, and the cover-once invariant in both draw orders.
#include "render/edge_scan.h"

#include <gtest/gtest.h>

#include <map>

#include "core/cvar.h"
#include "render/model.h"
#include "render/renderer.h"
#include "render/world_traversal.h"
#include "server/server.h"
#include "tests/support/render_support.h"
#include "tools/kit/world_sample.h"

namespace {

TEST(SpanGeneration, AViewWithNoFacesGivesOneBackgroundSpanPerLine) {
  TestRender_Start();
  TestRender_LoadOneRoom();
  TestRender_SetView({128, 128, 64}, {0, 0, 0});
  TestRender_BeginEdgePass();
  const TestRenderFrame& f = TestRender_Scan();
  ASSERT_EQ(f.spans.size(), static_cast<std::size_t>(vid.height));
  std::map<int, int> lines;
  for (const TestRenderSpan& s : f.spans) {
    EXPECT_EQ(s.surface, 1);
    EXPECT_EQ(s.u, 0);
    EXPECT_EQ(s.count, vid.width);
    lines[s.v]++;
  }
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(vid.height));
  // The background's colour and depth everywhere.
  for (int y = 0; y < vid.height; y += 7)
    for (int x = 0; x < vid.width; x += 5) {
      ASSERT_EQ(TestRender_Pixel(x, y), 2);
      ASSERT_EQ(TestRender_Depth(x, y), -29492);
    }
}

// The room's far wall and a door's face in front of it emitted as world faces,
// the door with the given key relative to the wall's.
void StartDoorWorld() {
  TestRender_Start();
  kit_world_desc d;
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128)};
  kit_world_submodel door;
  door.boxes = {TestRender_Room(160, 96, 0, 192, 160, 96)};
  d.submodels = {door};
  TestRender_LoadWorld(TestRender_BuildWorld(d));
  TestRender_SetView({32, 128, 48}, {0, 0, 0});
}

int DoorPixelOwner(bool door_in_submodel, int key_offset, bool door_first) {
  model* world = cl.world_model;
  model* door_model = Mod_FindAndLoad("*1", 1);
  TestRender_BeginEdgePass();
  surface* wall = nullptr;
  for (int i = 0; i < world->surface_count; i++)
    if (world->surfaces[i].plane->type == 0 && world->surfaces[i].plane->distance == 256)
      wall = &world->surfaces[i];
  surface* front = nullptr;
  for (int i = 0; i < door_model->model_surface_count; i++) {
    surface* s = &door_model->surfaces[door_model->first_model_surface + i];
    if (s->plane->type == 0 && s->plane->distance == 160) front = s;
  }
  if (!wall || !front) {
    ADD_FAILURE() << "wall or door face missing";
    return -1;
  }
  const int wall_key = 10;
  brush_entity_pass = 0;
  auto emit = [&](surface* face, int key, bool submodel) {
    brush_entity_pass = submodel ? 1 : 0;
    current_key = key;
    R_AddFace(face, CLIP_ALL);
    brush_entity_pass = 0;
  };
  if (door_first) emit(front, wall_key + key_offset, door_in_submodel);
  emit(wall, wall_key, false);
  if (!door_first) emit(front, wall_key + key_offset, door_in_submodel);
  TestRender_ExpectInvariants(TestRender_Scan());
  const int n = TestRender_SurfaceAt(static_cast<int>(x_centre), static_cast<int>(y_centre));
  const surface* owner = TestRender_LastFrame().surfaces[static_cast<std::size_t>(n)].face;
  return owner == front ? 1 : owner == wall ? 0 : -1;
}

TEST(SpanGeneration, WorldSurfacesWithEqualKeysKeepTheFirstOpenedInFront) {
  StartDoorWorld();
  // The wall opens at the left screen edge, before the door on every line.
  EXPECT_EQ(DoorPixelOwner(false, 0, true), 0);
  EXPECT_EQ(DoorPixelOwner(false, 0, false), 0);
  EXPECT_EQ(DoorPixelOwner(false, -1, false), 1) << "a smaller key is nearer";
}

TEST(SpanGeneration, BrushSurfacesWithEqualKeysGoByTheirDepth) {
  StartDoorWorld();
  // The door is nearer than the wall where they meet on the line.
  EXPECT_EQ(DoorPixelOwner(true, 0, false), 1);
}

// The opening rule for two brush-entity surfaces with one key, on synthetic
// records: s opens at u = 100 on line 0 over t, which is on top.
struct DepthCase {
  float zs, zt, slope_s, slope_t;
  bool in_submodel;
  bool s_in_front;
};

TEST(SpanGeneration, EqualKeysUseTheHundredthRuleThenTheSlope) {
  const DepthCase cases[] = {
      {1.0f, 0.99f, 0, 0, true, true},    // 1/z at least 0.99 times larger
      {1.0f, 1.0f, 0.1f, 0, true, true},  // within 1 %: the steeper wins
      {1.0f, 1.0f, 0, 0.1f, true, false},  {1.0f, 1.005f, 0.1f, 0.1f, true, true},
      {1.0f, 1.02f, 0.5f, 0, true, false},  // clearly farther
      {2.0f, 1.0f, 0, 0, false, false},     // world surfaces: the first opened stays
  };
  for (const DepthCase& c : cases) {
    edge_surface records[4]{};
    span buffer[8];
    surfaces = records;
    edge_surface* background = &records[1];
    edge_surface* t = &records[2];
    edge_surface* s = &records[3];
    background->key = BACKGROUND_KEY_FORWARD;
    background->next = background->prev = t;
    t->next = t->prev = background;
    t->key = s->key = 5;
    t->span_state = 1;
    t->last_u = 0;
    t->in_submodel = s->in_submodel = c.in_submodel;
    // 1/z at the opening point (u = 100) is zs and zt.
    s->zi_origin = c.zs - 100 * c.slope_s;
    t->zi_origin = c.zt - 100 * c.slope_t;
    s->zi_step_u = c.slope_s;
    t->zi_step_u = c.slope_t;
    next_span = buffer;
    current_line = 0;
    current_line_f = 0;
    edge_record edge{};
    edge.u = (100 << 20) + 0xFFFFF;
    edge.surface_numbers[1] = 3;
    R_LeadingEdgeHandler(&edge);
    EXPECT_EQ(background->next == s, c.s_in_front)
        << c.zs << " " << c.zt << " " << c.slope_s << " " << c.slope_t;
    if (c.s_in_front) {
      ASSERT_EQ(next_span, buffer + 1);
      EXPECT_EQ(buffer[0].u, 0);
      EXPECT_EQ(buffer[0].count, 100) << "t's span ends where s opens";
    } else {
      EXPECT_EQ(t->next, s);
    }
  }
}

// A long room whose far wall is broken by narrow alcoves: hundreds of spans a line.
kit_world_desc Alcoves() {
  kit_world_desc d;
  d.boxes = {TestRender_Room(0, 0, 0, 512, 1024, 128)};
  for (int k = 0; k < 64; k++) d.boxes.push_back(TestRender_Room(512, 16 * k + 4, 16, 544, 16 * k + 12, 112));
  return d;
}

TEST(SpanGeneration, AFlushNeverSplitsALine) {
  TestRender_Start();
  TestRender_LoadWorld(TestRender_BuildWorld(Alcoves()));
  TestRender_SetView({64, 512, 64}, {0, 0, 0}, 120);
  const TestRenderFrame& f = TestRender_Frame();
  TestRender_ExpectInvariants(f);
  ASSERT_GE(f.flushes, 3) << "the frame must fill the span buffer";
  std::map<int, int> flush_of_line;
  for (const TestRenderSpan& s : f.spans) {
    auto [it, fresh] = flush_of_line.emplace(s.v, s.flush);
    EXPECT_EQ(it->second, s.flush) << "line " << s.v;
  }
}

TEST(SpanGeneration, BothOrdersCoverEveryPixelOnce) {
  TestRender_Start();
  TestRender_LoadWorld(Kit_SampleLevel(), "start");
  sv.active = 1;  // "r_draworder" holds only with a local server
  const kit_vec3 start = Kit_SamplePlayerStart();
  for (const char* order : {"0", "1"}) {
    Cvar_Set("r_draworder", order);
    for (float yaw : {0.0f, 90.0f, 180.0f, 270.0f}) {
      TestRender_SetView({start[0], start[1], start[2] + 22}, {10, yaw, 0}, 110);
      TestRender_ExpectInvariants(TestRender_Frame());
    }
  }
}

}  // namespace
