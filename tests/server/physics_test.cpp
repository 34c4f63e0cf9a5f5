// Physics: think timing, the sliding move in a crease and in a corner, stair
// stepping, pushers that are blocked and roll back, gravity with the program's
// field, water levels and transitions with their splash, falling monsters, and the
// velocity checks.
#include "server/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/cvar.h"
#include "core/sizebuf.h"
#include "host/host.h"
#include "render/model_brush.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/sv_move.h"
#include "server/world.h"
#include "tests/support/fatal.h"
#include "tests/support/physics_support.h"
#include "tests/support/server_support.h"
#include "tools/kit/world_physics.h"

namespace {

const vector3 player_mins{-16, -16, -24};
const vector3 player_maxs{16, 16, 32};
constexpr float FLOOR_Z = 24.03125f;  // a player's origin resting on the floor at 0

int Flags(const edict* e) { return SaturateToInt(e->v.flags); }

// The number of svc_sound messages in the server datagram naming this sample.
int SoundsInDatagram(const char* sample) {
  int index = 1;
  while (index < MAX_SOUNDS && sv.sound_precache[index] && std::string(sv.sound_precache[index]) != sample)
    ++index;
  int count = 0;
  // A sound with neither optional byte: code, mask 0, entity/channel short, sound byte, 3 coordinates.
  for (int i = 0; i + 5 < sv.datagram.length; ++i)
    if (sv.datagram.data[i] == svc_sound && sv.datagram.data[i + 1] == 0 && sv.datagram.data[i + 4] == index)
      ++count;
  return count;
}

}  // namespace

TEST(Physics, ThinkTiming) {
  TestPhysics_Start(Kit_PhysicsRoom());
  sv.time = 2.0;
  host_globals.frame_time = 0.125;  // exact in binary: the boundary case is exact too
  const int think = TestPhysics_Function("count_think");
  float& count = TestPhysics_Global(TEST_THINK_COUNT);
  float& time = TestPhysics_Global(TEST_THINK_TIME);
  edict* e = TestPhysics_Entity({64, 64, 64}, {0, 0, 0}, {0, 0, 0}, SOLID_NOT, MOVETYPE_NONE);
  e->v.think = think;

  const struct {
    float next_think;
    float thinks;
    float time;
  } cases[] = {
      {1.5f, 1, 2.0f},                       // in the past: now, at the level time
      {2.125f, 1, 2.125f},                   // exactly the frame's end
      {std::nextafter(2.125f, 3.0f), 0, 0},  // just beyond
      {0, 0, 0},                             // never
  };
  for (const auto& c : cases) {
    count = 0;
    time = 0;
    e->v.next_think = c.next_think;
    EXPECT_EQ(SV_RunThink(e), 1);
    EXPECT_EQ(count, c.thinks) << c.next_think;
    EXPECT_EQ(time, c.time) << c.next_think;
    if (c.thinks) {
      EXPECT_EQ(e->v.next_think, 0.0f);
    }
  }

  // Through the frame: a thinking entity of move type none thinks once.
  count = 0;
  e->v.next_think = 2.0f;
  SV_Physics();
  EXPECT_EQ(count, 1);
  EXPECT_EQ(sv.time, 2.125);
}

TEST(Physics, CreaseSlideAndCornerStop) {
  TestPhysics_Start(Kit_PhysicsRoom());
  // Touching the walls x = 0 and y = 0 (a player box stands 16 from each).
  edict* e = TestPhysics_Entity({16, 16, 128}, player_mins, player_maxs, SOLID_SLIDEBOX, MOVETYPE_FLY);

  // Into both walls and upward: the two planes leave only their crease, upward.
  e->v.velocity = {-100, -100, 50};
  int blocked = SV_FlyMove(e, 0.1f, nullptr);
  EXPECT_EQ(blocked, BLOCKED_STEP);
  EXPECT_EQ(e->v.origin.x, 16.0f);
  EXPECT_EQ(e->v.origin.y, 16.0f);
  EXPECT_GT(e->v.origin.z, 128.0f);
  EXPECT_EQ(e->v.velocity.x, 0.0f);
  EXPECT_EQ(e->v.velocity.y, 0.0f);
  EXPECT_EQ(e->v.velocity.z, 50.0f);

  // On the floor in the corner, into all three planes: stuck, velocity gone.
  e->v.origin = {16, 16, 24};
  SV_LinkEdict(e, 0);
  e->v.velocity = {-100, -100, -50};
  blocked = SV_FlyMove(e, 0.1f, nullptr);
  EXPECT_EQ(blocked, BLOCKED_CORNER);
  EXPECT_EQ(e->v.velocity.x, 0.0f);
  EXPECT_EQ(e->v.velocity.y, 0.0f);
  EXPECT_EQ(e->v.velocity.z, 0.0f);
}

TEST(Physics, ClipVelocity) {
  vector3 out;
  // A component of 0.05 after clipping becomes 0; a floor reports 1, a wall 2.
  EXPECT_EQ(SV_ClipVelocity({0.05f, 0, -100}, {0, 0, 1}, out, 1), BLOCKED_FLOOR);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.z, 0.0f);
  EXPECT_EQ(SV_ClipVelocity({-100, 30, 0}, {1, 0, 0}, out, 1.5f), BLOCKED_STEP);
  EXPECT_EQ(out.x, 50.0f);
  EXPECT_EQ(out.y, 30.0f);
  EXPECT_EQ(SV_ClipVelocity({0, 0, 100}, {0, 0, -1}, out, 1), 0);  // a ceiling
}

// A player on the lower floor walking into the step from 10 units before it.
static edict* WalkIntoStep(float speed) {
  edict* e = TestPhysics_Player({KIT_PHYSICS_EDGE_X - 16 - 10, 256, FLOOR_Z});
  e->v.flags = FL_ONGROUND;
  e->v.velocity = {speed, 0, 0};
  SV_WalkMove(e);
  return e;
}

TEST(Physics, StepOf18IsClimbedUnlessSteppingIsOff) {
  TestPhysics_Start(Kit_PhysicsStep(18));
  edict* e = WalkIntoStep(200);
  EXPECT_GT(e->v.origin.x, KIT_PHYSICS_EDGE_X - 16.0f);
  EXPECT_FLOAT_EQ(e->v.origin.z, FLOOR_Z + 18);
  EXPECT_TRUE(Flags(e) & FL_ONGROUND);
  EXPECT_EQ(e->v.ground_entity, 0);  // the world
  ED_Free(e);

  struct blocked_case {
    const char* what;
    int flags;
    float water_level;
    int nostep;
  } cases[] = {
      {"sv_nostep", FL_ONGROUND, 0, 1},
      {"jumping (in the air and dry)", 0, 0, 0},
      {"water jump", FL_ONGROUND | FL_WATERJUMP, 0, 0},
  };
  for (const blocked_case& c : cases) {
    Cvar_Set("sv_nostep", c.nostep ? "1" : "0");
    edict* p = TestPhysics_Player({KIT_PHYSICS_EDGE_X - 16 - 10, 256, FLOOR_Z});
    p->v.flags = static_cast<float>(c.flags);
    p->v.water_level = c.water_level;
    p->v.velocity = {200, 0, 0};
    SV_WalkMove(p);
    EXPECT_LT(p->v.origin.x, KIT_PHYSICS_EDGE_X - 16.0f) << c.what;
    EXPECT_LT(p->v.origin.z, FLOOR_Z + 1) << c.what;
    ED_Free(p);
  }
  Cvar_Set("sv_nostep", "0");
}

TEST(Physics, StepOf19Blocks) {
  TestPhysics_Start(Kit_PhysicsStep(19));
  edict* e = WalkIntoStep(200);
  EXPECT_FLOAT_EQ(e->v.origin.x, KIT_PHYSICS_EDGE_X - 16 - 0.03125f);
  EXPECT_FLOAT_EQ(e->v.origin.z, FLOOR_Z);
  EXPECT_EQ(e->v.velocity.x, 0.0f);
}

// The platform world with its slab as a "plat" entity: the slab's edict.
static edict* StartOnPlatformWorld() {
  kit_world_desc world = Kit_PhysicsPlatform();
  world.entities.push_back({{"classname", "plat"}, {"model", "*1"}});
  TestPhysics_Start(world);
  return TestPhysics_Find("plat");
}

TEST(Physics, BlockedPusherRollsBackAndCallsItsBlocker) {
  edict* plat = StartOnPlatformWorld();
  ASSERT_NE(plat, nullptr);
  plat->v.blocked = TestPhysics_Function("count_blocked");
  const float start_time = plat->v.local_time;

  // A rider on the slab, and a box against the far wall in the slab's way.
  edict* rider =
      TestPhysics_Entity({256, 256, 8 + FLOOR_Z}, player_mins, player_maxs, SOLID_SLIDEBOX, MOVETYPE_STEP);
  rider->v.flags = FL_ONGROUND;
  rider->v.ground_entity = EDICT_TO_PROG(plat);
  const float wall_x = KIT_PHYSICS_ROOM_SIZE - 16;
  edict* blocker =
      TestPhysics_Entity({wall_x, 256, FLOOR_Z}, player_mins, player_maxs, SOLID_SLIDEBOX, MOVETYPE_STEP);

  plat->v.velocity = {2000, 0, 0};
  plat->v.next_think = start_time + 10;  // not due: the whole frame is moved
  SV_PhysicsPusher(plat);

  EXPECT_EQ(TestPhysics_Global(TEST_BLOCKED_COUNT), 1.0f);
  EXPECT_EQ(G_INT(ED_FindGlobalDef(TEST_BLOCKED_OTHER)->offset), EDICT_TO_PROG(blocker));
  EXPECT_EQ(plat->v.origin.x, 0.0f);
  EXPECT_EQ(plat->v.local_time, start_time);
  EXPECT_EQ(rider->v.origin.x, 256.0f);
  EXPECT_EQ(blocker->v.origin.x, wall_x);

  // A corpse in the way is flattened instead, and the push goes through.
  ED_Free(blocker);
  rider->v.flags = FL_ONGROUND;  // the blocked push took it off the slab
  edict* corpse =
      TestPhysics_Entity({wall_x, 256, FLOOR_Z}, player_mins, player_maxs, SOLID_NOT, MOVETYPE_TOSS);
  SV_PhysicsPusher(plat);
  EXPECT_EQ(TestPhysics_Global(TEST_BLOCKED_COUNT), 1.0f);
  EXPECT_EQ(plat->v.origin.x, 200.0f);
  EXPECT_FLOAT_EQ(plat->v.local_time, start_time + 0.1f);
  EXPECT_EQ(corpse->v.maxs.x, corpse->v.mins.x);
  EXPECT_EQ(corpse->v.mins.x, 0.0f);
  EXPECT_GT(rider->v.origin.x, 256.0f);  // carried along
}

TEST(Physics, PusherClock) {
  edict* plat = StartOnPlatformWorld();
  ASSERT_NE(plat, nullptr);
  plat->v.think = TestPhysics_Function("count_think");
  plat->v.velocity = {0, 0, 100};
  plat->v.local_time = 1;
  host_globals.frame_time = 0.125;

  // No think ahead of its clock: no move at all, whatever its velocity.
  plat->v.next_think = 0;
  SV_PhysicsPusher(plat);
  EXPECT_EQ(plat->v.origin.z, 0.0f);
  EXPECT_EQ(plat->v.local_time, 1.0f);

  // A think inside the frame: moves up to that moment and thinks in this frame.
  plat->v.next_think = 1.0625f;
  SV_PhysicsPusher(plat);
  EXPECT_EQ(plat->v.origin.z, 6.25f);
  EXPECT_EQ(plat->v.local_time, 1.0625f);
  EXPECT_EQ(TestPhysics_Global(TEST_THINK_COUNT), 1.0f);
}

TEST(Physics, GravityWithTheProgramsField) {
  TestPhysics_Start(Kit_PhysicsRoom());
  edict* e = TestPhysics_Entity({256, 256, 128}, {0, 0, 0}, {0, 0, 0}, SOLID_NOT, MOVETYPE_TOSS);
  program_value* gravity = ED_FieldValueByName(e, "gravity");
  ASSERT_NE(gravity, nullptr);
  const struct {
    float field;
    float velocity;
  } cases[] = {{0, -80}, {0.5f, -40}, {2, -160}};
  for (const auto& c : cases) {
    gravity->number = c.field;
    e->v.velocity = {0, 0, 0};
    SV_AddGravity(e);
    EXPECT_FLOAT_EQ(e->v.velocity.z, c.velocity) << c.field;
  }
  Cvar_Set("sv_gravity", "400");
  gravity->number = 0;
  e->v.velocity = {0, 0, 0};
  SV_AddGravity(e);
  EXPECT_FLOAT_EQ(e->v.velocity.z, -40);
}

TEST(Physics, WithoutAGravityFieldEverythingFallsAlike) {
  TestPhysics_Start(Kit_PhysicsRoom(), TestServer_Program());  // no field of that name
  edict* e = TestPhysics_Entity({256, 256, 128}, {0, 0, 0}, {0, 0, 0}, SOLID_NOT, MOVETYPE_TOSS);
  EXPECT_EQ(ED_FieldValueByName(e, "gravity"), nullptr);
  SV_AddGravity(e);
  EXPECT_FLOAT_EQ(e->v.velocity.z, -80);
}

TEST(Physics, WaterLevels) {
  TestPhysics_Start(Kit_PhysicsPool());
  edict* e = TestPhysics_Player({256, 256, FLOOR_Z});
  const struct {
    float z;
    float level;
    int deep;
  } cases[] = {
      {FLOOR_Z, 3, 1},                            // eyes under
      {KIT_PHYSICS_WATER_TOP - 22 + 1.0f, 2, 1},  // eyes just out
      {KIT_PHYSICS_WATER_TOP + 20.0f, 1, 0},      // feet in
  };
  for (const auto& c : cases) {
    e->v.origin.z = c.z;
    EXPECT_EQ(SV_CheckWater(e), c.deep) << c.z;
    EXPECT_EQ(e->v.water_level, c.level) << c.z;
    EXPECT_EQ(e->v.water_type, static_cast<float>(CONTENTS_WATER));
  }
}

TEST(Physics, WaterTransitionsSplash) {
  TestPhysics_Start(Kit_PhysicsPool());
  // Rising out of the water into the low ceiling: out, with a splash.
  edict* e = TestPhysics_Entity({256, 256, 50}, {0, 0, 0}, {0, 0, 0}, SOLID_NOT, MOVETYPE_TOSS);
  e->v.water_type = CONTENTS_WATER;
  e->v.water_level = 1;
  e->v.velocity = {0, 0, 600};
  SZ_Clear(&sv.datagram);
  SV_PhysicsToss(e);
  EXPECT_GT(e->v.origin.z, static_cast<float>(KIT_PHYSICS_WATER_TOP));
  EXPECT_EQ(e->v.water_type, -1.0f);
  EXPECT_EQ(e->v.water_level, -1.0f);
  EXPECT_EQ(SoundsInDatagram("misc/h2ohit1.wav"), 1);

  // Falling back in onto the floor: in, with a splash, and at rest.
  e->v.velocity = {0, 0, -2000};
  SZ_Clear(&sv.datagram);
  SV_PhysicsToss(e);
  EXPECT_EQ(e->v.water_type, static_cast<float>(CONTENTS_WATER));
  EXPECT_EQ(e->v.water_level, 1.0f);
  EXPECT_TRUE(Flags(e) & FL_ONGROUND);
  EXPECT_EQ(SoundsInDatagram("misc/h2ohit1.wav"), 1);

  // A first check only notes where the entity is.
  edict* fresh = TestPhysics_Entity({256, 256, 80}, {0, 0, 0}, {0, 0, 0}, SOLID_NOT, MOVETYPE_TOSS);
  SZ_Clear(&sv.datagram);
  SV_CheckWaterTransition(fresh);
  EXPECT_EQ(fresh->v.water_type, -1.0f);
  EXPECT_EQ(fresh->v.water_level, 1.0f);
  EXPECT_EQ(sv.datagram.length, 0);
}

TEST(Physics, BouncingAndResting) {
  TestPhysics_Start(Kit_PhysicsRoom());
  edict* e = TestPhysics_Entity({256, 256, 4}, {0, 0, 0}, {0, 0, 0}, SOLID_BBOX, MOVETYPE_BOUNCE);
  // Fast onto the floor: bounces (z after the clip 60 or more).
  e->v.velocity = {0, 0, -200};
  SV_PhysicsToss(e);
  EXPECT_FALSE(Flags(e) & FL_ONGROUND);
  EXPECT_GE(e->v.velocity.z, 60.0f);
  // Slowly: comes to rest.
  e->v.origin = {256, 256, 2};
  e->v.velocity = {0, 0, -30};
  e->v.angular_velocity = {0, 90, 0};
  SV_PhysicsToss(e);
  EXPECT_TRUE(Flags(e) & FL_ONGROUND);
  EXPECT_EQ(e->v.velocity.z, 0.0f);
  EXPECT_EQ(e->v.angular_velocity.y, 0.0f);
}

TEST(Physics, FallingMonsterLandsWithASound) {
  TestPhysics_Start(Kit_PhysicsRoom());
  edict* e = TestPhysics_Entity({256, 256, 40}, player_mins, player_maxs, SOLID_SLIDEBOX, MOVETYPE_STEP);
  e->v.velocity = {0, 0, -300};
  SZ_Clear(&sv.datagram);
  SV_PhysicsStep(e);
  EXPECT_TRUE(Flags(e) & FL_ONGROUND);
  EXPECT_FLOAT_EQ(e->v.origin.z, FLOOR_Z);
  EXPECT_EQ(SoundsInDatagram("demon/dland2.wav"), 1);
  // On ground: no gravity, no move.
  SV_PhysicsStep(e);
  EXPECT_FLOAT_EQ(e->v.origin.z, FLOOR_Z);
}

TEST(Physics, VelocityClampAndNaNCheck) {
  TestPhysics_Start(Kit_PhysicsRoom());
  edict* e = TestPhysics_Entity({256, 256, 128}, {0, 0, 0}, {0, 0, 0}, SOLID_NOT, MOVETYPE_TOSS);
  e->v.class_name = PR_SetString("grenade");
  e->v.velocity = {5000, -5000, std::numeric_limits<float>::quiet_NaN()};
  e->v.origin.y = std::numeric_limits<float>::infinity();
  testing::internal::CaptureStdout();
  SV_CheckVelocity(e);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(e->v.velocity.x, 2000.0f);
  EXPECT_EQ(e->v.velocity.y, -2000.0f);
  EXPECT_EQ(e->v.velocity.z, 0.0f);
  EXPECT_EQ(e->v.origin.y, 0.0f);
  EXPECT_NE(out.find("Got a NaN velocity on grenade\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Got a NaN origin on grenade\n"), std::string::npos) << out;
}

TEST(Physics, StuckPlayerIsFreed) {
  TestPhysics_Start(Kit_PhysicsRoom());
  edict* e = TestPhysics_Player({256, 256, FLOOR_Z});
  SV_CheckStuck(e);
  EXPECT_EQ(e->v.old_origin.z, FLOOR_Z);
  // Sunk 10 units into the floor with nowhere known to go back to: lifted out.
  e->v.origin.z = FLOOR_Z - 10;
  e->v.old_origin = e->v.origin;
  SV_CheckStuck(e);
  EXPECT_EQ(SV_TestEntityPosition(e), nullptr);
  EXPECT_GE(e->v.origin.z, FLOOR_Z - 10);
}

TEST(Physics, ForceRetouchAndBadMoveType) {
  TestPhysics_Start(Kit_PhysicsRoom());
  edict* trigger =
      TestPhysics_Entity({256, 256, 32}, {-32, -32, -32}, {32, 32, 32}, SOLID_TRIGGER, MOVETYPE_NONE);
  trigger->v.touch = TestPhysics_Function("count_touch");
  TestPhysics_Entity({256, 256, FLOOR_Z}, player_mins, player_maxs, SOLID_SLIDEBOX, MOVETYPE_STEP);
  float& touches = TestPhysics_Global(TEST_TOUCH_COUNT);
  touches = 0;
  pr.global_struct->force_retouch = 2;
  SV_Physics();
  EXPECT_EQ(pr.global_struct->force_retouch, 1.0f);
  const float after_one = touches;
  EXPECT_GE(after_one, 1.0f);
  SV_Physics();
  EXPECT_EQ(pr.global_struct->force_retouch, 0.0f);
  EXPECT_GT(touches, after_one);
  const float after_two = touches;
  SV_Physics();
  EXPECT_EQ(touches, after_two);  // no longer forced

  edict* bad = TestPhysics_Entity({64, 64, 64}, {0, 0, 0}, {0, 0, 0}, SOLID_NOT, MOVETYPE_ANGLECLIP);
  (void)bad;
  EXPECT_EXIT_PRINTING(SV_Physics(), 1, "SV_Physics: bad movetype 2");
}

TEST(Physics, PlayerSlotsTakeOnlyPlayerMoveTypes) {
  TestPhysics_Start(Kit_PhysicsRoom());
  svs.clients[0].active = 1;
  edict* player = EDICT_NUM(1);
  player->v.move_type = MOVETYPE_STEP;
  EXPECT_EXIT_PRINTING(SV_Physics_client(player, 1), 1, "SV_Physics_client: bad movetype 4");
  // An inactive slot is not moved at all.
  svs.clients[0].active = 0;
  SV_Physics_client(player, 1);
}

// Against the wall x = 0 (its normal +x), the part of the velocity along the wall
// is kept, slowed the more the player faces the wall; the part into it is lost and
// the vertical part is left alone. Facing away by 60 degrees or more, nothing changes.
TEST(Physics, WallFrictionSlowsAPlayerFacingTheWall) {
  TestPhysics_Start(Kit_PhysicsRoom());
  edict* e = TestPhysics_Player({100, 256, 24.03125f});
  trace_result wall{};
  wall.plane_normal = {1, 0, 0};
  const struct {
    float yaw;
    vector3 velocity;  // after
  } cases[] = {
      {180, {0, 50, -80}},
      {135, {0, 100 * (1.5f - std::sqrt(0.5f)), -80}},  // cos 135 + 0.5 to spare
      {90, {-100, 100, -80}},
      {0, {-100, 100, -80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaw);
    e->v.view_angle = {0, c.yaw, 0};
    e->v.velocity = {-100, 100, -80};
    SV_WallFriction(e, &wall);
    EXPECT_NEAR(e->v.velocity.x, c.velocity.x, 0.001);
    EXPECT_NEAR(e->v.velocity.y, c.velocity.y, 0.01);
    EXPECT_EQ(e->v.velocity.z, c.velocity.z);
  }
}

// A player held against the wall x = 0 is nudged off it in turn; one whose velocity
// runs along the wall moves on from the first nudge, one driving straight into it
// stays where he was, stopped.
TEST(Physics, UnstickNudgesAPlayerFree) {
  TestPhysics_Start(Kit_PhysicsRoom());
  const struct {
    vector3 velocity;
    int result;
    float x, y;  // after
    vector3 velocity_after;
  } cases[] = {
      {{-100, 100, 0}, BLOCKED_STEP, 16, 256 + 10, {0, 100, 0}},
      {{-100, 0, 0}, BLOCKED_CORNER, 16, 256, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    edict* e = TestPhysics_Player({16, 256, 24.03125f});
    EXPECT_EQ(SV_TryUnstick(e, c.velocity), c.result);
    EXPECT_NEAR(e->v.origin.x, c.x, 0.1);
    EXPECT_NEAR(e->v.origin.y, c.y, 0.1);
    EXPECT_NEAR(e->v.velocity.x, c.velocity_after.x, 0.001);
    EXPECT_NEAR(e->v.velocity.y, c.velocity_after.y, 0.001);
    ED_Free(e);
  }
}
