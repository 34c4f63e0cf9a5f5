// Worlds, meshes and sprites the fuzz targets found upsetting the renderer once they
// had loaded, rebuilt from the kit's shapes: each frame must keep the renderer's
// invariants (and, in the sanitizer build, stay free of undefined behaviour).
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "render/model.h"
#include "render/renderer.h"
#include "tests/support/render_entities_support.h"
#include "tests/support/render_support.h"

namespace {

// The one-room world with its first vertex moved to the given point.
model* RoomWithVertexAt(const kit_vec3& point) {
  kit_world_desc d;
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128)};
  kit_bsp world = TestRender_BuildWorld(d);
  world.vertices[0] = point;
  return TestRender_LoadWorld(world);
}

}  // namespace

TEST(RenderFuzzFound, AVertexThatIsNotANumberIsClampedIntoTheView) {
  // Its view coordinates are not numbers either (as are those of a vertex so far out
  // that its offset from the eye overflows): its screen position and first line are
  // clamped like any other.
  TestRender_Start();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  RoomWithVertexAt({nan, nan, nan});
  for (float yaw : {0.0f, 90.0f, 180.0f, 225.0f, 270.0f}) {
    SCOPED_TRACE(yaw);
    TestRender_SetView({128, 128, 64}, {-30, yaw, 0});
    TestRender_ExpectInvariants(TestRender_Frame());
  }
}

TEST(RenderFuzzFound, AMeshTooTallForTheScreenIsClippedWithoutOverflow) {
  // A vertical scale of 1.6e37 puts the mesh's top and bottom at saturated screen
  // rows; clipping an edge to the view measures from there without overflowing.
  const std::string game = TestRender_Start();
  kit_world_desc d;
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128)};
  TestRender_LoadWorld(TestRender_BuildWorld(d));
  kit_mesh mesh = TestRender_CubeMesh(8);
  mesh.scale[2] = 1.6e37f;
  model* tall = TestRender_LoadMesh(game, mesh, "progs/tall.mdl");
  ASSERT_EQ(tall->kind, MODEL_MESH);
  render_entity entity;
  for (float yaw : {0.0f, 30.0f, 135.0f}) {
    SCOPED_TRACE(yaw);
    TestRender_SetView({40, 128, 60}, {0, 0, 0});
    TestRender_PlaceEntity(entity, tall, {100, 128, 60}, {0, yaw, 0});
    TestRender_ExpectInvariants(TestRender_Frame());
  }
}
