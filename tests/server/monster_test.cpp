// Monster stepping: stairs of 18 and 19 units, ledges with and without partial
// ground, the ground test (its quick path, across a step, in the air), the flier's
// height keeping, the swimmer's staying in the water, the choice of
// chase directions (the 215-degree diagonal among them) and the move-to-goal
// built-in.
#include "server/sv_move.h"

#include <gtest/gtest.h>

#include <cmath>

#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/world.h"
#include "tests/support/physics_support.h"
#include "tools/kit/world_physics.h"

namespace {

const vector3 monster_mins{-16, -16, -24};
const vector3 monster_maxs{16, 16, 40};
constexpr float FLOOR_Z = 24.03125f;

int Flags(const edict* e) { return SaturateToInt(e->v.flags); }

// A walking monster on ground at origin; self is the monster, as the built-ins have it.
edict* Monster(const vector3& origin, int flags = FL_ONGROUND) {
  edict* e = TestPhysics_Entity(origin, monster_mins, monster_maxs, SOLID_SLIDEBOX, MOVETYPE_STEP);
  e->v.flags = static_cast<float>(flags | FL_MONSTER);
  e->v.yaw_speed = 360;
  pr.global_struct->self = EDICT_TO_PROG(e);
  return e;
}

}  // namespace

TEST(Monster, StepOf18IsTaken) {
  TestPhysics_Start(Kit_PhysicsStep(18));
  edict* e = Monster({KIT_PHYSICS_EDGE_X - 20.0f, 256, FLOOR_Z});
  EXPECT_EQ(SV_MoveStep(e, {24, 0, 0}, 1), 1);
  EXPECT_EQ(e->v.origin.x, KIT_PHYSICS_EDGE_X + 4.0f);
  EXPECT_FLOAT_EQ(e->v.origin.z, FLOOR_Z + 18);
  EXPECT_EQ(e->v.ground_entity, 0);
}

TEST(Monster, StepOf19IsNot) {
  TestPhysics_Start(Kit_PhysicsStep(19));
  edict* e = Monster({KIT_PHYSICS_EDGE_X - 20.0f, 256, FLOOR_Z});
  EXPECT_EQ(SV_MoveStep(e, {24, 0, 0}, 1), 0);
  EXPECT_EQ(e->v.origin.x, KIT_PHYSICS_EDGE_X - 20.0f);
  EXPECT_EQ(e->v.origin.z, FLOOR_Z);
}

TEST(Monster, Ledge) {
  TestPhysics_Start(Kit_PhysicsLedge());
  const float high = KIT_PHYSICS_LEDGE_HEIGHT + FLOOR_Z;
  const float edge = KIT_PHYSICS_EDGE_X;
  struct ledge_case {
    const char* what;
    float move;
    int partial;
    int result;
    float x;  // after the move
  } cases[] = {
      {"half over the edge, on firm ground", 24, 0, 0, edge - 20},
      {"half over the edge, already hanging", 24, 1, 1, edge + 4},
      {"wholly past it, on firm ground", 60, 0, 0, edge - 20},
      {"wholly past it, already hanging", 60, 1, 1, edge + 40},
  };
  for (const ledge_case& c : cases) {
    edict* e = Monster({edge - 20, 256, high}, FL_ONGROUND | (c.partial ? FL_PARTIALGROUND : 0));
    EXPECT_EQ(SV_MoveStep(e, {c.move, 0, 0}, 1), c.result) << c.what;
    EXPECT_EQ(e->v.origin.x, c.x) << c.what;
    if (c.move == 60 && c.partial) {
      EXPECT_FALSE(Flags(e) & FL_ONGROUND) << c.what;
    }
    ED_Free(e);
  }
}

TEST(Monster, CheckBottom) {
  TestPhysics_Start(Kit_PhysicsLedge());
  edict* e = Monster({64, 256, KIT_PHYSICS_LEDGE_HEIGHT + FLOOR_Z});
  EXPECT_EQ(SV_CheckBottom(e), 1);
  // Sunk into the floor: all four corners in solid, which passes without a trace.
  e->v.origin.z -= 8;
  EXPECT_EQ(SV_CheckBottom(e), 1);
  // Over the edge by half: the far corners have nothing within a step.
  e->v.origin = {KIT_PHYSICS_EDGE_X, 256, KIT_PHYSICS_LEDGE_HEIGHT + FLOOR_Z};
  EXPECT_EQ(SV_CheckBottom(e), 0);
  // In the air.
  e->v.origin = {64, 256, KIT_PHYSICS_LEDGE_HEIGHT + FLOOR_Z + 40};
  EXPECT_EQ(SV_CheckBottom(e), 0);
}

TEST(Monster, CheckBottomAcrossAStep) {
  TestPhysics_Start(Kit_PhysicsStep(18));
  // Half on an 18-unit step: the lower corners are within a step of the middle.
  edict* e = Monster({KIT_PHYSICS_EDGE_X + 4.0f, 256, FLOOR_Z + 18});
  EXPECT_EQ(SV_CheckBottom(e), 1);
}

TEST(Monster, FlierKeepsItsHeightAboveTheEnemy) {
  TestPhysics_Start(Kit_PhysicsRoom());
  edict* enemy = Monster({400, 256, FLOOR_Z});
  const struct {
    float above;
    float change;
  } cases[] = {{50, -8}, {35, 0}, {20, 8}};
  for (const auto& c : cases) {
    edict* e = Monster({100, 256, FLOOR_Z + 100}, FL_FLY);
    e->v.enemy = EDICT_TO_PROG(enemy);
    enemy->v.origin.z = e->v.origin.z - c.above;
    EXPECT_EQ(SV_MoveStep(e, {10, 0, 0}, 1), 1);
    EXPECT_EQ(e->v.origin.x, 110.0f);
    EXPECT_EQ(e->v.origin.z, FLOOR_Z + 100 + c.change) << c.above;
    ED_Free(e);
  }
}

TEST(Monster, SwimmerStaysInTheWater) {
  TestPhysics_Start(Kit_PhysicsPool());
  edict* e = Monster({256, 256, 40}, FL_SWIM);
  e->v.mins = e->v.maxs = {0, 0, 0};
  SV_LinkEdict(e, 0);
  EXPECT_EQ(SV_MoveStep(e, {0, 0, 20}, 1), 1);  // still under the surface
  EXPECT_EQ(SV_MoveStep(e, {0, 0, 20}, 1), 0);  // would leave it
  EXPECT_EQ(e->v.origin.z, 60.0f);
}

TEST(Monster, StepDirectionTurnsBeforeMoving) {
  TestPhysics_Start(Kit_PhysicsRoom());
  edict* e = Monster({256, 256, FLOOR_Z});
  // A quarter turn clockwise at 20 degrees a step: it turns and stays put.
  e->v.yaw_speed = 20;
  EXPECT_EQ(SV_StepDirection(e, 270, 10), 1);
  EXPECT_NEAR(e->v.angles.y, 340.0f, 0.01f);
  EXPECT_EQ(e->v.origin.y, 256.0f);
  // Facing the way: it goes.
  e->v.yaw_speed = 360;
  EXPECT_EQ(SV_StepDirection(e, 270, 10), 1);
  EXPECT_EQ(e->v.angles.y, 270.0f);
  EXPECT_FLOAT_EQ(e->v.origin.y, 246.0f);
}

TEST(Monster, ChaseDirections) {
  TestPhysics_Start(Kit_PhysicsRoom());
  edict* enemy = Monster({256, 256, FLOOR_Z});
  const struct {
    const char* what;
    vector3 enemy;
    float ideal_yaw;  // before
    float chosen;
  } cases[] = {
      {"south-west: the 215-degree diagonal", {100, 100, FLOOR_Z}, 0, 215},
      {"north-east", {400, 400, FLOOR_Z}, 0, 45},
      {"north-west", {100, 400, FLOOR_Z}, 90, 135},
      {"south-east", {400, 100, FLOOR_Z}, 0, 315},
      {"due east", {400, 260, FLOOR_Z}, 90, 0},
  };
  for (const auto& c : cases) {
    edict* e = Monster({256, 256, FLOOR_Z});
    e->v.ideal_yaw = c.ideal_yaw;
    enemy->v.origin = c.enemy;
    SV_LinkEdict(enemy, 0);
    SV_NewChaseDir(e, enemy, 8);
    EXPECT_EQ(e->v.ideal_yaw, c.chosen) << c.what;
    EXPECT_NEAR(std::hypot(e->v.origin.x - 256.0f, e->v.origin.y - 256.0f), 8.0f, 0.01f)
        << c.what;  // one step
    ED_Free(e);
  }
}

TEST(Monster, BoxedInFallsBackToItsOldDirection) {
  TestPhysics_Start(Kit_PhysicsLedge());
  // Standing over the edge with the partial-ground flag clear, walls close: every
  // way fails only where nothing holds it. Hang it in the air: nothing holds it.
  edict* enemy = Monster({480, 480, FLOOR_Z});
  edict* e = Monster({400, 256, 200}, FL_ONGROUND);
  e->v.ideal_yaw = 100;  // the old direction is 90
  SV_NewChaseDir(e, enemy, 8);
  EXPECT_EQ(e->v.ideal_yaw, 90.0f);
  EXPECT_TRUE(Flags(e) & FL_PARTIALGROUND);
}

TEST(Monster, CloseEnoughAndMoveToGoal) {
  TestPhysics_Start(Kit_PhysicsRoom());
  edict* goal = Monster({300, 256, FLOOR_Z});
  edict* e = Monster({256, 256, FLOOR_Z});
  // Boxes 32 wide, 44 apart, each grown by 1 when linked: 10 between them.
  EXPECT_EQ(SV_CloseEnough(e, goal, 10), 1);
  EXPECT_EQ(SV_CloseEnough(e, goal, 9), 0);

  e->v.goal_entity = EDICT_TO_PROG(goal);
  e->v.enemy = EDICT_TO_PROG(goal);
  pr.global_struct->self = EDICT_TO_PROG(e);
  G_PARM_FLOAT(0) = 20;
  PF_move_to_goal();
  EXPECT_EQ(e->v.origin.x, 256.0f);  // near enough: stays

  // Closes in on a goal out of reach. Whether it keeps its way or picks a new
  // chase direction is by chance; with open floor both go straight at the goal.
  e->v.enemy = 0;
  goal->v.origin.x = 480;
  SV_LinkEdict(goal, 0);
  for (int i = 1; i <= 5; ++i) {
    PF_move_to_goal();
    EXPECT_EQ(e->v.origin.x, 256.0f + 20.0f * static_cast<float>(i)) << i;
    EXPECT_EQ(e->v.origin.y, 256.0f) << i;
  }

  // Neither on ground nor flying nor swimming: returns 0 and stays.
  e->v.flags = 0;
  const vector3 before = e->v.origin;
  G_FLOAT(OFS_RETURN) = 5;
  PF_move_to_goal();
  EXPECT_EQ(G_FLOAT(OFS_RETURN), 0.0f);
  EXPECT_EQ(e->v.origin.x, before.x);
}
