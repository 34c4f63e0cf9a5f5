// The chase camera over a one-plane world (a floor at a chosen height): where the
// camera sits, the pitch toward the aimed point, the one-unit minimum ahead, and
// the aim when the trace meets nothing.
#include "client/chase.h"

#include <gtest/gtest.h>

#include <cmath>

#include "client/client.h"
#include "render/model.h"
#include "render/model_brush.h"
#include "render/renderer.h"
#include "tests/support/commands_support.h"

namespace {

// Hull 0 of a world that is solid below z = floor_z.
class ChaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestCommands_Start();
    Chase_RegisterVariables();
    floor_plane.normal = {0, 0, 1};
    floor_plane.type = 2;
    node.plane_number = 0;
    node.children[0] = CONTENTS_EMPTY;
    node.children[1] = CONTENTS_SOLID;
    world.hulls[0].clip_nodes = &node;
    world.hulls[0].planes = &floor_plane;
    world.hulls[0].first_clip_node = 0;
    world.hulls[0].last_clip_node = 0;
    cl.world_model = &world;
  }

  void SetFloor(float z) { floor_plane.distance = z; }

  // The eye at origin looking with the given pitch and yaw; one chase update.
  void Update(const vector3& origin, float pitch, float yaw) {
    cl.view_angles[PITCH] = pitch;
    cl.view_angles[YAW] = yaw;
    cl.view_angles[ROLL] = 0;
    r_view.origin = origin;
    r_view.angles = {pitch, yaw, 7};
    Chase_UpdateView();
  }

  model world{};
  plane floor_plane{};
  clip_node node{};
};

constexpr double DEGREES = 180 / 3.14159265358979323846;

TEST_F(ChaseTest, SitsBehindAndAboveTheEyesAndKeepsYawAndRoll) {
  SetFloor(-10000);
  Update({10, 20, 30}, 0, 90);  // looking along +y
  EXPECT_NEAR(r_view.origin.x, 10, 1e-3);
  EXPECT_NEAR(r_view.origin.y, 20 - 100, 1e-3);
  EXPECT_NEAR(r_view.origin.z, 30 + 16, 1e-3);
  EXPECT_NEAR(r_view.angles[PITCH], 0, 1e-4);
  EXPECT_EQ(r_view.angles[YAW], 90);
  EXPECT_EQ(r_view.angles[ROLL], 7);

  Cvar_Set("chase_right", "8");  // positive moves the camera left
  Update({0, 0, 0}, 0, 0);
  EXPECT_NEAR(r_view.origin.x, -100, 1e-3);
  EXPECT_NEAR(r_view.origin.y, 8, 1e-3);  // right of yaw 0 points to -y
}

TEST_F(ChaseTest, PitchAimsFromTheEyesAtTheHitPoint) {
  SetFloor(0);
  for (float pitch : {45.0f, 20.0f, 70.0f}) {
    SCOPED_TRACE(pitch);
    Update({0, 0, 200}, pitch, 30);
    const double expected = std::atan(std::sin(pitch / DEGREES)) * DEGREES;
    EXPECT_NEAR(r_view.angles[PITCH], expected, 0.01);
  }
  Update({0, 0, 200}, 45, 0);
  EXPECT_NEAR(r_view.angles[PITCH], 35.26, 0.01);
}

TEST_F(ChaseTest, AnAimedPointCloserThanOneUnitCountsAsOneAhead) {
  SetFloor(0);
  // Looking 80 degrees down from half a unit above the floor: the hit is about
  // 0.5 units ahead, taken as 1, so the pitch is atan(0.47) and not 80.
  Update({0, 0, 0.5f}, 80, 0);
  vector3 forward, right, up;
  AnglesToVectors({80, 0, 0}, forward, right, up);
  vector3 impact;
  vector3 ahead;
  VectorMultiplyAdd({0, 0, 0.5f}, CHASE_TRACE_LENGTH, forward, ahead);
  Chase_TraceLine({0, 0, 0.5f}, ahead, impact);
  const double drop = 0.5 - impact.z;
  EXPECT_LT(drop, 0.5);
  EXPECT_NEAR(r_view.angles[PITCH], std::atan(drop) * DEGREES, 0.01);
}

TEST_F(ChaseTest, NothingHitAimsAtTheTraceEnd) {
  SetFloor(-100000);
  // Far from the world's origin: aiming there would tilt the view.
  Update({3000, -2000, 500}, 0, 45);
  EXPECT_NEAR(r_view.angles[PITCH], 0, 1e-4);
  Update({3000, -2000, 500}, -30, 45);  // looking up: the sky's end point
  EXPECT_NEAR(r_view.angles[PITCH], -std::atan(0.5) * DEGREES, 0.01);

  vector3 impact{};
  Chase_TraceLine({1, 2, 3}, {4, 5, 6}, impact);
  EXPECT_EQ(impact.x, 4);
  EXPECT_EQ(impact.y, 5);
  EXPECT_EQ(impact.z, 6);
}

}  // namespace
