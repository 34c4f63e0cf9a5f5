// The renderer's set-up and view rendering: the view rectangle and projection, the
// underwater rectangles of the two frame heights, the surface and edge arrays per
// map, the start-up tables, visible-leaf marking and the fatal checks of a frame;
// and on every bench frame the invariant that each view pixel is covered once;
// flat frames.
#include "render/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "core/cvar.h"
#include "core/hunk.h"
#include "render/entities.h"
#include "render/light.h"
#include "render/model.h"
#include "render/rasterizer.h"
#include "tests/support/fatal.h"
#include "tests/support/render_support.h"
#include "tools/kit/bsp_textures.h"

namespace {

// The screen and view layers register these; the tests stand in for them.
console_variable viewsize{"viewsize", "100"};
console_variable lcd_x{"lcd_x", "0"};
console_variable fov{"fov", "90"};

void RegisterScreenVariables() {
  Cvar_RegisterVariable(&viewsize);
  Cvar_RegisterVariable(&lcd_x);
  Cvar_RegisterVariable(&fov);
}

kit_world_desc OneRoom() {
  kit_world_desc d;
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128)};
  d.lights = {kit_point_light{{128, 128, 100}, 300, 0}};
  return d;
}

TEST(ViewRectangle, SizeRoundingMinimumAndLcd) {
  TestRender_Start();
  RegisterScreenVariables();
  const view_rectangle frame{0, 0, 640, 480, nullptr};
  struct {
    const char* viewsize;
    int status_lines;
    const char* lcd;
    view_rectangle expected;
  } cases[] = {
      {"100", 0, "0", {0, 0, 640, 480, nullptr}},
      {"120", 0, "0", {0, 0, 640, 480, nullptr}},     // capped at 100
      {"30", 0, "0", {224, 168, 192, 144, nullptr}},  // 192 = 640 x 0.3, a multiple of 8
      {"33", 0, "0", {216, 161, 208, 158, nullptr}},  // 211 rounds down to 208; 158.4 to even 158
      {"10", 0, "0", {272, 204, 96, 72, nullptr}},    // below 96: 96, and the height follows
      {"100", 48, "0", {0, 0, 640, 432, nullptr}},    // status lines taken from the height
      {"100", 0, "1", {0, 0, 640, 240, nullptr}},     // lcd_x halves the height
      {"50", 0, "1", {160, 60, 320, 120, nullptr}},   // y = (480 - 240) / 4
  };
  for (const auto& c : cases) {
    Cvar_Set("viewsize", c.viewsize);
    Cvar_Set("lcd_x", c.lcd);
    view_rectangle out{};
    R_ComputeViewRect(frame, out, c.status_lines);
    EXPECT_EQ(out.x, c.expected.x) << c.viewsize << " " << c.lcd;
    EXPECT_EQ(out.y, c.expected.y) << c.viewsize << " " << c.lcd;
    EXPECT_EQ(out.width, c.expected.width) << c.viewsize << " " << c.lcd;
    EXPECT_EQ(out.height, c.expected.height) << c.viewsize << " " << c.lcd;
  }
  // The intermission shows the whole frame whatever the size and status bar.
  Cvar_Set("lcd_x", "0");
  Cvar_Set("viewsize", "30");
  cl.intermission = 1;
  view_rectangle out{};
  R_ComputeViewRect(frame, out, 48);
  EXPECT_EQ(out.width, 640);
  EXPECT_EQ(out.height, 480);
}

TEST(Projection, ValuesOfAFullVgaViewAtNinetyDegrees) {
  TestRender_Start();
  TestRender_SetView({0, 0, 0}, {0, 0, 0}, 90);
  EXPECT_FLOAT_EQ(r_view.fov_tangent, 2.0f);
  EXPECT_FLOAT_EQ(x_centre, 319.5f);
  EXPECT_FLOAT_EQ(y_centre, 239.5f);
  EXPECT_FLOAT_EQ(x_scale, 320.0f);
  EXPECT_FLOAT_EQ(y_scale, 320.0f * vid.aspect);
  EXPECT_FLOAT_EQ(x_scale_shrink, 317.0f);
  EXPECT_EQ(r_view.left_fixed, 0x7FFFF);
  EXPECT_EQ(r_view.right_fixed, (640 << 20) + 0x7FFFF);
  EXPECT_FLOAT_EQ(r_view.right_limit, 639.01f);
  EXPECT_FLOAT_EQ(r_view.bottom_adjusted, 479.5f);
  // Left edge plane: (-1 / (0.5 x 2), 0, 1) normalised.
  const float h = static_cast<float>(std::sqrt(0.5));
  EXPECT_NEAR(screen_edge_planes[CLIP_LEFT].normal.x, -h, 1e-6);
  EXPECT_NEAR(screen_edge_planes[CLIP_LEFT].normal.z, h, 1e-6);
  EXPECT_EQ(screen_edge_planes[CLIP_LEFT].type, PLANE_GENERAL);
  EXPECT_FLOAT_EQ(mip_scale_factor, x_scale > y_scale ? x_scale : y_scale);
  EXPECT_EQ(fov_over_90, 0);
}

TEST(Projection, FrustumPlanesAndCornerIndexesFollowTheView) {
  TestRender_Start();
  TestRender_LoadWorld(TestRender_BuildWorld(OneRoom()));
  TestRender_SetView({128, 128, 64}, {0, 0, 0}, 90);  // looking along +x
  TestRender_BeginEdgePass();
  // Left plane: points to the eye's right (-y) and forward; passes through the eye.
  const clip_plane& left = view_clip_planes[CLIP_LEFT];
  EXPECT_GT(left.normal.x, 0);
  EXPECT_LT(left.normal.y, 0);
  EXPECT_NEAR(left.distance, VectorDot(left.normal, view_origin), 1e-3);
  EXPECT_EQ(left.left_edge, 1);
  EXPECT_EQ(view_clip_planes[CLIP_RIGHT].right_edge, 1);
  // Farthest corner along the normal: maxs x, mins y (normal y < 0), maxs z (z >= 0).
  const int32_t* index = frustum_corner_pointers[CLIP_LEFT];
  EXPECT_EQ(index[0], 3);
  EXPECT_EQ(index[1], 1);
  EXPECT_EQ(index[2], 5);
  EXPECT_EQ(index[3], 0);
  EXPECT_EQ(index[4], 4);
  EXPECT_EQ(index[5], 2);
}

TEST(StartupTables, TurbulenceAndWarpUseTheShortPi) {
  TestRender_Start();
  EXPECT_EQ(turbulence_sine[0], 8 * 65536);
  // sin(32 x 2 x 3.14159 / 128) falls just short of 1: one below 16 x 65536.
  EXPECT_EQ(turbulence_sine[32], 16 * 65536 - 1);
  EXPECT_EQ(warp_offsets[0], 3);
  EXPECT_EQ(warp_offsets[32], 5);
  EXPECT_EQ(warp_offsets[96], 0);
  for (int i = 0; i < TURBULENCE_TABLE_SIZE; i++) {
    ASSERT_GE(warp_offsets[i], 0);
    ASSERT_LE(warp_offsets[i], 6);
  }
  EXPECT_EQ(Cvar_GetValue("r_maxedges"), 2400);
  EXPECT_EQ(Cvar_GetValue("r_maxsurfs"), 800);
  EXPECT_STREQ(Cvar_GetString("r_clearcolor"), "2");
  EXPECT_EQ(Cvar_GetValue("d_subdiv16"), 1);
}

TEST(NewMap, SurfaceArraysMoveToTheHunkAbove800) {
  TestRender_Start();
  const kit_bsp world = TestRender_BuildWorld(OneRoom());
  struct {
    const char* maxsurfs;
    int on_stack;
    int capacity;
  } cases[] = {
      {"0", 1, 800},
      {"800", 1, 800},
      {"801", 0, 801},
      {"100000", 0, MAX_SURFACE_CAPACITY},
  };
  for (const auto& c : cases) {
    Cvar_Set("r_maxsurfs", c.maxsurfs);
    const int before = Hunk_GetLowMark();
    TestRender_LoadWorld(world, std::string("room") + c.maxsurfs);
    const int world_mark = Hunk_GetLowMark();
    (void)before;
    EXPECT_EQ(surfaces_on_stack, c.on_stack) << c.maxsurfs;
    EXPECT_EQ(surface_capacity, c.capacity) << c.maxsurfs;
    if (!c.on_stack) {
      EXPECT_EQ(surfaces_end - surfaces, c.capacity + 1) << c.maxsurfs;
      EXPECT_GE(world_mark - before, static_cast<int>(sizeof(edge_surface)) * c.capacity);
    }
  }
  // The variable takes effect at the next map only.
  Cvar_Set("r_maxsurfs", "900");
  EXPECT_EQ(surface_capacity, MAX_SURFACE_CAPACITY);
  // The frame still covers every pixel once with the surfaces on the hunk.
  TestRender_SetView({128, 40, 48}, {10, 60, 0});
  TestRender_ExpectEveryPixelOnce(TestRender_Frame());

  Cvar_Set("r_maxedges", "2401");
  TestRender_LoadWorld(world, "edges");
  EXPECT_NE(hunk_edges, nullptr);
  EXPECT_EQ(edge_capacity, 2401);
  Cvar_Set("r_maxedges", "10");
  TestRender_LoadWorld(world, "edges2");
  EXPECT_EQ(hunk_edges, nullptr);
  EXPECT_EQ(edge_capacity, 2400);
}

// Two rooms joined by a corridor with a bend: the far room is hidden from the
// near one.
kit_world_desc BentRooms() {
  kit_world_desc d;
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128), TestRender_Room(256, 96, 0, 512, 160, 96),
             TestRender_Room(448, 160, 0, 512, 512, 96), TestRender_Room(64, 448, 0, 448, 512, 96),
             TestRender_Room(0, 512, 0, 256, 768, 128)};
  return d;
}

TEST(VisibleLeaves, OneRoomMarksItsLeafAndDrawsIt) {
  TestRender_Start();
  model* world = TestRender_LoadWorld(TestRender_BuildWorld(OneRoom()));
  ASSERT_EQ(world->leaf_count, 1);
  TestRender_SetView({128, 40, 48}, {10, 60, 0});
  const TestRenderFrame& f = TestRender_Frame();
  EXPECT_EQ(world->leaves[1].visible_frame, visible_frame_count);
  EXPECT_GE(f.surfaces.size(), 4u) << "the room's faces are drawn";
  TestRender_ExpectEveryPixelOnce(f);
}

TEST(VisibleLeaves, UnchangedLeafRemarksNothingAndANewMapAlwaysMarks) {
  TestRender_Start();
  const kit_bsp world = TestRender_BuildWorld(BentRooms());
  TestRender_LoadWorld(world, "a");
  TestRender_SetView({128, 128, 48}, {0, 0, 0});
  TestRender_Frame();
  const int marked = visible_frame_count;
  EXPECT_EQ(marked, 1);
  // Another frame with the eye moved inside the same leaf.
  TestRender_SetView({120, 130, 40}, {0, 30, 0});
  TestRender_Frame();
  EXPECT_EQ(visible_frame_count, marked);
  // The same leaf of a new map is marked again in the map's first frame.
  TestRender_LoadWorld(world, "b");
  TestRender_Frame();
  EXPECT_EQ(visible_frame_count, marked + 1);
}

TEST(VisibleLeaves, ALeafOutsideTheEyesRowIsNeverDrawn) {
  TestRender_Start();
  model* world = TestRender_LoadWorld(TestRender_BuildWorld(BentRooms()));
  const vector3 eye{128, 128, 48};
  bsp_leaf* eye_leaf = Mod_PointInLeaf(eye, world);
  byte row[MODEL_VISIBILITY_ROW];
  std::copy(Mod_LeafVisibility(eye_leaf, world), Mod_LeafVisibility(eye_leaf, world) + MODEL_VISIBILITY_ROW,
            row);
  int hidden = 0;
  // Looking at the corridor that leads to the hidden room.
  TestRender_SetView(eye, {0, 0, 0}, 120);
  const TestRenderFrame& f = TestRender_Frame();
  TestRender_ExpectEveryPixelOnce(f);
  for (int j = 1; j <= world->leaf_count; j++) {
    const bool seen = row[(j - 1) >> 3] & (1 << ((j - 1) & 7));
    bsp_leaf* leaf = &world->leaves[j];
    if (seen) {
      EXPECT_EQ(leaf->visible_frame, visible_frame_count) << "leaf " << j;
      continue;
    }
    hidden++;
    EXPECT_NE(leaf->visible_frame, visible_frame_count) << "leaf " << j;
    // None of its faces that no visible leaf lists was emitted.
    for (int k = 0; k < leaf->mark_surface_count; k++) {
      const surface* face = leaf->first_mark_surface[k];
      if (face->visible_frame == frame_count) continue;  // also listed by a visible leaf
      for (const edge_surface& s : f.surfaces) EXPECT_NE(s.face, face) << "leaf " << j;
    }
  }
  EXPECT_GT(hidden, 0) << "the far room must be hidden for this test to mean anything";
}

TEST(RenderView, ChecksTheWorldBeforeUsingIt) {
  TestRender_Start();
  TestRender_SetView({0, 0, 0}, {0, 0, 0});
  EXPECT_SYS_ERROR(R_RenderView(), "R_RenderView: NULL worldmodel");
}

void CallFromFarDown(int depth) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(depth);
  if (depth > 0)
    CallFromFarDown(depth - 1);
  else
    R_RenderView();
  (void)pad[0];
}

TEST(RenderView, RefusesAStackFarFromStartUp) {
  TestRender_Start();
  TestRender_LoadWorld(TestRender_BuildWorld(OneRoom()));
  TestRender_SetView({128, 40, 48}, {10, 60, 0});
  EXPECT_SYS_ERROR(CallFromFarDown(4), "R_RenderView: called without enough stack");
}

}  // namespace

namespace {

// However bright "r_ambient" is set, models get the capped light and the frame
// draws (a huge value overflowed the lighting sums).
TEST(AmbientLight, AnyValueGivesTheCappedModelLight) {
  TestRender_Start();
  TestRender_LoadWorld(TestRender_BuildWorld(OneRoom()));
  TestRender_SetView({128, 40, 48}, {10, 60, 0});
  for (dynamic_light& dl : client_dynamic_lights) dl = dynamic_light{};
  for (const char* value : {"300", "1000000", "99999999999"}) {
    SCOPED_TRACE(value);
    Cvar_Set("r_ambient", value);
    TestRender_Frame();
    EXPECT_GE(r_view.ambient_light, 300);
    render_entity e{};
    e.origin[0] = e.origin[1] = 128;
    e.origin[2] = 40;
    mesh_lighting lighting;
    R_EntityLighting(&e, R_LightAtPoint({128, 128, 40}), 0, lighting);
    EXPECT_EQ(lighting.ambient, ENTITY_AMBIENT_CAP);
    EXPECT_EQ(lighting.shade, ENTITY_LIGHT_CAP - ENTITY_AMBIENT_CAP);
  }
}

// Under water means water, slime or lava: the sky's contents lie below those
// values too, but an eye in the sky volume is not under water.
TEST(Underwater, LiquidsWarpTheViewAndSkyDoesNot) {
  TestRender_Start();
  kit_world_desc d;
  kit_world_box pool = TestRender_Room(0, 0, 0, 256, 256, 48, KIT_TEX_WATER, KIT_CONTENTS_SLIME);
  kit_world_box sky = TestRender_Room(0, 0, 128, 256, 256, 192, KIT_TEX_SKY, KIT_CONTENTS_SKY);
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128), pool, sky};
  TestRender_LoadWorld(TestRender_BuildWorld(d));
  struct {
    float height;
    int contents;
    int warp;
  } cases[] = {{20, CONTENTS_SLIME, 1}, {160, CONTENTS_SKY, 0}, {80, CONTENTS_EMPTY, 0}};
  for (const auto& c : cases) {
    TestRender_SetView({128, 128, c.height}, {0, 0, 0});
    TestRender_ExpectInvariants(TestRender_Frame());
    EXPECT_EQ(view_leaf->contents, c.contents) << c.height;
    EXPECT_EQ(underwater_warp, c.warp) << c.height;
  }
}

}  // namespace

namespace {

// "r_drawflat" fills each surface with one colour and writes the textured frame's
// depths: every pixel of a face is its colour, and neighbouring faces differ
// unless their records lie a multiple of 256 bytes apart (the colour comes from
// the record's address: on the console, records four apart alias so).
TEST(FlatFrames, EachSurfaceIsOneColourOverTheTexturedFramesDepths) {
  TestRender_Start();
  TestRender_LoadOneRoom();
  TestRender_SetView({40, 60, 50}, {15, 40, 0});
  TestRender_Frame();
  const uint32_t depths = TestRender_DepthHash();
  TestRender_SetView({200, 200, 90}, {-10, 200, 0});  // other depths in the buffer
  TestRender_Frame();
  ASSERT_NE(TestRender_DepthHash(), depths);
  Cvar_Set("r_drawflat", "1");
  TestRender_SetView({40, 60, 50}, {15, 40, 0});
  const TestRenderFrame& f = TestRender_Frame();
  EXPECT_EQ(TestRender_DepthHash(), depths);

  // The face under each view pixel (null for the background).
  const view_rectangle& r = r_view.view_rect;
  std::vector<const surface*> faces(static_cast<std::size_t>(r.width * r.height));
  std::vector<bool> covered(faces.size());
  for (const TestRenderSpan& sp : f.spans)
    for (int i = 0; i < sp.count; i++) {
      const std::size_t at = static_cast<std::size_t>((sp.v - r.y) * r.width + sp.u - r.x + i);
      faces[at] = f.surfaces[static_cast<std::size_t>(sp.surface)].face;
      covered[at] = true;
    }
  ASSERT_EQ(std::count(covered.begin(), covered.end(), false), 0);
  auto face_at = [&](int x, int y) { return faces[static_cast<std::size_t>((y - r.y) * r.width + x - r.x)]; };
  auto alias = [](const surface* a, const surface* b) {
    return (reinterpret_cast<uintptr_t>(a) - reinterpret_cast<uintptr_t>(b)) % 256 == 0;
  };

  std::map<const surface*, int> colour_of;
  int mixed = 0, alike = 0, borders = 0;
  for (int y = r.y; y < r.y + r.height; y++)
    for (int x = r.x; x < r.x + r.width; x++) {
      const surface* face = face_at(x, y);
      const int colour = TestRender_Pixel(x, y);
      const auto [known, added] = colour_of.emplace(face, colour);
      if (!added && known->second != colour && mixed++ < 5)
        ADD_FAILURE() << "a face shows colours " << known->second << " and " << colour << " at " << x << ", "
                      << y;
      const int next[2][2] = {{x + 1, y}, {x, y + 1}};
      for (const auto& [nx, ny] : next) {
        if (nx >= r.x + r.width || ny >= r.y + r.height) continue;
        const surface* other = face_at(nx, ny);
        if (other == face || alias(other, face)) continue;
        borders++;
        if (TestRender_Pixel(nx, ny) == colour && alike++ < 5)
          ADD_FAILURE() << "neighbouring faces share colour " << colour << " at " << x << ", " << y;
      }
    }
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(alike, 0);
  EXPECT_GT(borders, r.height);
  EXPECT_GE(colour_of.size(), 3u);
}

}  // namespace
