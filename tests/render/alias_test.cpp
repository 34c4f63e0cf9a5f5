// The animated mesh renderer in the bench's frame: the bounds test's rejections
// and trivial-accept threshold, clipping of meshes partly behind the eye, timed
// skin and frame groups, vertex light levels, the weapon's depth values and the
// fatal missing colour map.
#include "render/alias.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/cvar.h"
#include "platform/ps2/display.h"
#include "render/model.h"
#include "render/model_mesh.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "tests/support/fatal.h"
#include "tests/support/render_entities_support.h"
#include "tests/support/render_support.h"

namespace {

// A 512-unit room, the eye in its middle looking along +x, one frame drawn so that
// the view, the depth buffer and the projection are set.
struct MeshBench {
  std::string game;
  model* cube = nullptr;

  // A full-bright skin colour: the same at every light level.
  explicit MeshBench(float half = 8, int colour = 251) {
    game = TestRender_StartLongRoom();
    cube = TestRender_LoadMesh(game, TestRender_CubeMesh(half, colour), "progs/cube.mdl");
    TestRender_Frame();
  }

  // The bounds test of the entity at origin, as the frame makes it.
  int Bounds(render_entity& e, const vector3& origin) {
    TestRender_PlaceEntity(e, cube, origin);
    client_visible_entity_count = 0;
    currententity = &e;
    entity_origin = origin;
    VectorSub(view_origin, origin, model_origin);
    return R_AliasBoundsVisible();
  }
};

// Pixels of the view whose depth entry is at least depth.
int PixelsAtDepthOrNearer(int depth) {
  int n = 0;
  for (int y = 0; y < r_view.bottom; y++)
    for (int x = 0; x < r_view.right; x++) n += TestRender_Depth(x, y) >= depth;
  return n;
}

TEST(MeshBounds, AllCornersNearerThanTheNearPlaneAreRejected) {
  MeshBench bench(2);
  render_entity e;
  EXPECT_EQ(bench.Bounds(e, {66, 256, 128}), 0);  // corners 0 to 4 units ahead
}

TEST(MeshBounds, OffScreenIsRejectedPartlyBehindIsClipped) {
  MeshBench bench(16);
  render_entity e;
  EXPECT_EQ(bench.Bounds(e, {300, 900, 128}), 0);   // far to the left, in front of the eye
  EXPECT_EQ(bench.Bounds(e, {300, -400, 128}), 0);  // far to the right
  e.trivial_accept = 7;
  EXPECT_EQ(bench.Bounds(e, {70, 256, 128}), 1);  // the eye inside the box's span
  EXPECT_EQ(e.trivial_accept, MESH_TRIVIAL_CLIP);

  // Beside the eye, its near side crossing the near plane: drawn through the
  // clipper, and nothing nearer than the near plane is written.
  TestRender_PlaceEntity(e, bench.cube, {80, 256 + 20, 128});
  TestRender_Frame();
  EXPECT_EQ(e.trivial_accept, MESH_TRIVIAL_CLIP);
  const int wall = static_cast<int>(32768.0 / 960.0) + 1;
  int drawn = 0, too_near = 0;
  for (int y = 0; y < r_view.bottom; y++)
    for (int x = 0; x < r_view.right; x++) {
      const int depth = TestRender_Depth(x, y);
      if (depth > static_cast<int>(32768.0 / 5.0) + 1) too_near++;
      if (x > r_view.right / 4 && x < r_view.right * 3 / 4 && y > r_view.bottom / 3 &&
          y < r_view.bottom * 2 / 3 && depth > wall)
        drawn++;
    }
  EXPECT_GT(drawn, 100);
  EXPECT_EQ(too_near, 0);
}

TEST(MeshBounds, TrivialAcceptThresholdSplitsNearAndFar) {
  MeshBench bench(8);
  // The nearest corner of a cube at distance x lies at x - 8; the threshold is
  // mesh_accept_base + size x mesh_accept_adjust (size from the mesh).
  const mesh_header* header = static_cast<mesh_header*>(Mod_Extradata(bench.cube));
  const float size = Mesh_At<mesh_info>(const_cast<mesh_header*>(header), header->model_offset)->size;
  const float threshold = mesh_accept_base + size * mesh_accept_adjust;
  ASSERT_GT(threshold, 20.0f);
  ASSERT_LT(threshold, 900.0f);
  const int cut = static_cast<int>(threshold);
  struct {
    float nearest;
    int expected;
  } cases[] = {{static_cast<float>(cut + 2), MESH_TRIVIAL_FAR},
               {static_cast<float>(cut - 1), MESH_TRIVIAL_ACCEPT}};
  for (const auto& c : cases) {
    render_entity e;
    EXPECT_EQ(bench.Bounds(e, {64 + c.nearest + 8, 256, 128}), 1);
    EXPECT_EQ(e.trivial_accept, c.expected) << c.nearest << " against " << threshold;
  }
}

TEST(MeshGroups, TimedMembersAtQuarterAndFullCycle) {
  const float intervals[3] = {0.1f, 0.2f, 0.3f};
  struct {
    double time;
    float sync;
    int member;
  } cases[] = {{0.25, 0, 2},  {0.3, 0, 0},   {0.15, 0, 1}, {0.05, 0.1f, 1}, {10.32, 0, 1},
               {-0.05, 0, 2}, {-0.15, 0, 1}, {-0.25, 0, 0}};  // before zero the cycle runs on back
  for (const auto& c : cases) {
    cl.time = c.time;
    EXPECT_EQ(R_TimedGroupMember(3, intervals, c.sync), c.member) << c.time;
  }
}

TEST(MeshGroups, SkinAndFrameGroupsPickTheirMemberByTime) {
  const std::string game = TestRender_Start();
  kit_mesh mesh = TestRender_CubeMesh(8);
  mesh.skins[0] = {true, {kit_bytes(64, 31), kit_bytes(64, 32), kit_bytes(64, 33)}, {0.1f, 0.2f, 0.3f}};
  // A frame group of three poses: the cube, then moved by 1 and by 2 in packed x.
  kit_mesh_frame group;
  group.group = true;
  group.intervals = {0.1f, 0.2f, 0.3f};
  for (int k = 0; k < 3; k++) {
    kit_mesh_pose pose = mesh.frames[0].poses[0];
    for (auto& v : pose.vertices) v.v[0] = static_cast<unsigned char>(v.v[0] / 2 + k);
    pose.name = "g" + std::to_string(k);
    group.poses.push_back(pose);
  }
  group.bbox_min = mesh.frames[0].poses[0].bbox_min;
  group.bbox_max = mesh.frames[0].poses[0].bbox_max;
  mesh.frames.push_back(group);
  model* m = TestRender_LoadMesh(game, mesh, "progs/groups.mdl");

  render_entity e{};
  e.model = m;
  e.frame = 1;
  currententity = &e;
  mesh_current_header = static_cast<mesh_header*>(Mod_Extradata(m));
  mesh_current_info = Mesh_At<mesh_info>(mesh_current_header, mesh_current_header->model_offset);
  struct {
    double time;
    int member;
  } cases[] = {{0.25, 2}, {0.3, 0}, {0.15, 1}};
  for (const auto& c : cases) {
    cl.time = c.time;
    R_AliasSetupSkin();
    EXPECT_EQ(triangle_set.skin_pixels[0], 31 + c.member) << c.time;
    R_AliasSetupFrame();
    EXPECT_EQ(mesh_frame_vertices[0].v[0], mesh.frames[0].poses[0].vertices[0].v[0] / 2 + c.member) << c.time;
  }
}

TEST(MeshGroups, OutOfRangeNumbersFallBackToTheFirst) {
  MeshBench bench(8);
  static console_variable developer{"developer", "0"};
  if (!Cvar_Find("developer")) Cvar_RegisterVariable(&developer);
  Cvar_Set("developer", "1");
  render_entity e;
  testing::internal::CaptureStdout();
  TestRender_PlaceEntity(e, bench.cube, {200, 256, 128});
  e.frame = 1;  // the frame count
  e.skin = -1;
  TestRender_Frame();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("No such frame 1 progs/cube.mdl\n"), std::string::npos) << out;
  EXPECT_NE(out.find("R_AliasSetupSkin: no such skin # -1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("R_AliasSetupFrame: no such frame 1\n"), std::string::npos) << out;
  EXPECT_GT(PixelsAtDepthOrNearer(static_cast<int>(32768.0 / 144.0)), 100);  // frame 0 drawn
}

TEST(MeshLight, AmbientAndShadeLevels) {
  vector3 direction = {-1, 0, 0};
  mesh_entity_forward = {1, 0, 0};
  mesh_entity_right = {0, -1, 0};
  mesh_entity_up = {0, 0, 1};
  struct {
    int ambient, shade;
    int level;
    float scale;
  } cases[] = {{255, 0, 5, 0},     {400, 0, 5, 0},          {5, 0, 16000, 0},
               {-20, 0, 16000, 0}, {100, -10, 155 * 64, 0}, {100, 50, 155 * 64, 3200}};
  for (const auto& c : cases) {
    R_AliasPrepareLight(mesh_lighting{c.ambient, c.shade, &direction});
    EXPECT_EQ(mesh_ambient_level, c.level) << c.ambient;
    EXPECT_EQ(mesh_shade_scale, c.scale) << c.shade;
  }
  // The light shines along -x: normal 143 (-x) faces away from it and gets the
  // ambient level alone; normal 52 (+x) gets ambient - shade.
  EXPECT_EQ(mesh_light_direction.x, -1.0f);
  mesh_packed_vertex away{{0, 0, 0}, 143}, toward{{0, 0, 0}, 52};
  EXPECT_EQ(R_AliasVertexLight(away), 155 * 64);
  EXPECT_EQ(R_AliasVertexLight(toward), 155 * 64 - 3200);
  R_AliasPrepareLight(mesh_lighting{5, 400, &direction});
  EXPECT_EQ(R_AliasVertexLight(toward), 0);  // never below zero
}

// The weapon's depth values are three times a world point's at the same distance.
TEST(MeshWeapon, DepthValuesAreThreeTimesAnEntitysAtTheSameDistance) {
  MeshBench bench(8);
  render_entity e;
  TestRender_PlaceEntity(e, bench.cube, {64 + 100, 256, 128});
  TestRender_Frame();
  const int x = r_view.right / 2, y = r_view.bottom / 2;
  const int entity_depth = TestRender_Depth(x, y);
  EXPECT_NEAR(entity_depth, 32768.0 / 92.0, 2);

  // The same cube as the weapon, at the same place: it takes the clipped path.
  client_visible_entity_count = 0;
  TestRender_PlaceWeapon(bench.cube);
  for (int i = 0; i < 3; i++) cl.view_model.origin[i] = e.origin[i];
  TestRender_Frame();
  EXPECT_NEAR(TestRender_Depth(x, y), 3 * entity_depth, 6);
  EXPECT_EQ(cl.view_model.trivial_accept, MESH_TRIVIAL_CLIP);
}

TEST(MeshWeapon, NotDrawnWhenDeadAboveNinetyDegreesOrNotAMesh) {
  MeshBench bench(8);
  TestRender_PlaceWeapon(bench.cube);
  for (int i = 0; i < 3; i++) cl.view_model.origin[i] = r_view.origin[i] + (i == 0 ? 100 : 0);
  const int x = r_view.right / 2, y = r_view.bottom / 2;
  const int wall = TestRender_Depth(x, y);
  cl.stats[STAT_HEALTH] = 0;
  TestRender_Frame();
  EXPECT_EQ(TestRender_Depth(x, y), wall);
  cl.stats[STAT_HEALTH] = 100;
  TestRender_Frame();
  EXPECT_GT(TestRender_Depth(x, y), wall);

  // Not with a field of view above 90 degrees.
  fov_over_90 = 1;
  TestRender_Frame();
  EXPECT_EQ(TestRender_Depth(x, y), wall);
  fov_over_90 = 0;

  // A weapon model that is not a mesh (the server names it) is left out.
  cl.view_model.model = cl.world_model;
  TestRender_Frame();
  EXPECT_EQ(TestRender_Depth(x, y), wall);
}

TEST(MeshDraw, AnEntityWithoutAColourMapIsFatal) {
  MeshBench bench(8);
  render_entity e;
  TestRender_PlaceEntity(e, bench.cube, {200, 256, 128});
  e.colormap = nullptr;
  EXPECT_SYS_ERROR(TestRender_Frame(), "R_AliasDrawModel: !currententity->colormap");
}

// A file whose frame box is far smaller than its vertices: the bounds test accepts
// the mesh whole, but it is clipped to the view all the same.
TEST(MeshDraw, VerticesOutsideTheFramesBoxAreStillClippedToTheView) {
  const std::string game = TestRender_Start();
  kit_world_desc d;
  d.boxes = {TestRender_Room(0, 0, 0, 1024, 512, 256)};
  TestRender_LoadWorld(TestRender_BuildWorld(d));
  kit_mesh mesh = TestRender_CubeMesh(60, 251);
  for (kit_mesh_frame& f : mesh.frames)
    for (kit_mesh_pose& pose : f.poses) {
      pose.bbox_min.v[0] = pose.bbox_min.v[1] = pose.bbox_min.v[2] = 126;
      pose.bbox_max.v[0] = pose.bbox_max.v[1] = pose.bbox_max.v[2] = 129;
    }
  model* cube = TestRender_LoadMesh(game, mesh, "progs/liar.mdl");
  // A view of the upper 380 rows; the rows under it must stay as they are.
  view_status_lines = 100;
  TestRender_SetView({64, 256, 128}, {0, 0, 0});
  TestRender_Frame();
  ASSERT_EQ(r_view.bottom, 380);
  for (int y = 380; y < vid.height; y++) std::memset(vid.frame_buffer + y * vid.row_bytes, 77, vid.width);
  render_entity e;
  TestRender_PlaceEntity(e, cube, {64 + 100, 256, 128});
  TestRender_Frame();
  EXPECT_NE(e.trivial_accept, MESH_TRIVIAL_CLIP);
  int changed = 0;
  for (int y = 380; y < vid.height; y++)
    for (int x = 0; x < vid.width; x++) changed += TestRender_Pixel(x, y) != 77;
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(TestRender_Pixel(r_view.right / 2, r_view.bottom / 2), 251);
}

// A far mesh is drawn by subdivision, a near one by edge walking; both cover the
// cube's face and nothing else moves in front of the wall.
TEST(MeshDraw, FarMeshesAreSubdividedNearOnesWalked) {
  MeshBench bench(8);
  for (float distance : {100.0f, 900.0f}) {
    render_entity e;
    // The pixels the cube changed, about (16 x_scale / distance)^2 of them.
    client_visible_entity_count = 0;
    TestRender_Frame();
    std::vector<int> empty(static_cast<std::size_t>(r_view.right * r_view.bottom));
    for (int y = 0; y < r_view.bottom; y++)
      for (int x = 0; x < r_view.right; x++)
        empty[static_cast<std::size_t>(y * r_view.right + x)] = TestRender_Pixel(x, y);
    TestRender_PlaceEntity(e, bench.cube, {64 + distance, 256, 128});
    TestRender_Frame();
    EXPECT_EQ(triangle_set.subdivide, distance > 500 ? 1 : 0);
    const float side = 16 * x_scale / (distance - 8);
    int covered = 0;
    for (int y = 0; y < r_view.bottom; y++)
      for (int x = 0; x < r_view.right; x++)
        covered += empty[static_cast<std::size_t>(y * r_view.right + x)] != TestRender_Pixel(x, y);
    EXPECT_GT(covered, static_cast<int>(side * side * 0.7f)) << distance;
    EXPECT_LT(covered, static_cast<int>((side + 2) * (side + 2) * 1.2f)) << distance;
  }
}

}  // namespace
