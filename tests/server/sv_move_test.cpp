// Monster stepping on a small world of a floor, an 18-unit step, a 19-unit step and
// a ledge over a pit: the ground test and the walker's, flier's and swimmer's steps.
#include "server/sv_move.h"

#include <gtest/gtest.h>

#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/world.h"
#include "tests/support/server_support.h"
#include "tools/kit/bsp_textures.h"
#include "tools/kit/world_builder.h"

namespace {

kit_world_box Open(int x0, int y0, int z0, int x1, int y1, int z1, int contents = KIT_CONTENTS_EMPTY) {
  const char* ceiling = contents == KIT_CONTENTS_WATER ? KIT_TEX_WATER : KIT_TEX_CEILING;
  return Kit_WorldBox(x0, y0, z0, x1, y1, z1, KIT_TEX_FLOOR, ceiling, KIT_TEX_WALL, 0, contents);
}

// Along +x: floor at 0 (x 0-256), an 18-unit step (256-512), and along +y from the
// floor room: a 19-unit step (y 256-512). A pit 200 deep at x -256..0. Water fills
// x 0-256, y -256..0 up to z 64 under open air.
kit_world_desc StepWorld() {
  kit_world_desc d;
  d.textures = Kit_SampleWorldTextures();
  d.boxes = {
      Open(0, 0, 0, 256, 256, 256),    Open(256, 0, 18, 512, 256, 256),  Open(0, 256, 19, 256, 512, 256),
      Open(-256, 0, -200, 0, 256, 256), Open(0, -256, 0, 256, 0, 256),
      Open(0, -256, 0, 256, 0, 64, KIT_CONTENTS_WATER),
  };
  d.entities = {{{"classname", "world_spawn"}}};
  return d;
}

edict* Monster(const vector3& origin, int flags) {
  edict* e = ED_Alloc();
  e->v.solid = SOLID_SLIDEBOX;
  e->v.move_type = MOVETYPE_STEP;
  e->v.origin = origin;
  e->v.mins = {-16, -16, -24};
  e->v.maxs = {16, 16, 40};
  e->v.size = {32, 32, 64};
  e->v.flags = static_cast<float>(flags);
  SV_LinkEdict(e, 0);
  return e;
}

class Stepping : public testing::Test {
 protected:
  void SetUp() override {
    TestServer_StartEngine(TestServer_UseWorld(StepWorld()));
    SpawnServer("start");
    ASSERT_EQ(sv.active, 1);
  }
};

}  // namespace

TEST_F(Stepping, CheckBottom) {
  // On the floor: every corner on solid, found without a trace.
  edict* e = Monster({128, 128, 24}, FL_ONGROUND);
  EXPECT_EQ(SV_CheckBottom(e), 1);
  // Half over the pit's edge: the corners over the pit find nothing within reach.
  e->v.origin = {4, 128, 24};
  EXPECT_EQ(SV_CheckBottom(e), 0);
  // Across the 18-unit step: the lower corners are within a step of the middle.
  e->v.origin = {256, 128, 24 + 18};
  EXPECT_EQ(SV_CheckBottom(e), 1);
  // In the air.
  e->v.origin = {128, 128, 100};
  EXPECT_EQ(SV_CheckBottom(e), 0);
}

TEST_F(Stepping, WalkersClimbEighteenUnitsButNotNineteen) {
  edict* e = Monster({230, 128, 24}, FL_ONGROUND);
  EXPECT_EQ(SV_MoveStep(e, {20, 0, 0}, 1), 1);
  EXPECT_NEAR(e->v.origin.z, 24 + 18, 0.01);
  EXPECT_EQ(e->v.origin.x, 250.0f);
  EXPECT_EQ(e->v.ground_entity, 0);

  edict* f = Monster({128, 230, 24}, FL_ONGROUND);
  const vector3 before = f->v.origin;
  EXPECT_EQ(SV_MoveStep(f, {0, 20, 0}, 1), 0);
  EXPECT_EQ(f->v.origin.y, before.y);
  EXPECT_EQ(f->v.origin.z, before.z);
}

TEST_F(Stepping, LedgesNeedPartialGround) {
  edict* e = Monster({20, 128, 24}, FL_ONGROUND);
  EXPECT_EQ(SV_MoveStep(e, {-30, 0, 0}, 1), 0);
  EXPECT_EQ(e->v.origin.x, 20.0f);
  e->v.flags = FL_ONGROUND | FL_PARTIALGROUND;
  EXPECT_EQ(SV_MoveStep(e, {-60, 0, 0}, 1), 1);
  EXPECT_EQ(e->v.origin.x, -40.0f);
  EXPECT_FALSE(static_cast<int>(e->v.flags) & FL_ONGROUND);
}

TEST_F(Stepping, FliersKeepTheirHeightOverTheEnemy) {
  edict* enemy = Monster({200, 200, 24}, FL_ONGROUND);
  edict* flier = Monster({100, 100, 24 + 50}, FL_FLY);
  flier->v.enemy = EDICT_TO_PROG(enemy);
  EXPECT_EQ(SV_MoveStep(flier, {4, 0, 0}, 1), 1);
  EXPECT_EQ(flier->v.origin.z, 24 + 50 - 8.0f);
  flier->v.origin.z = 24 + 35;
  EXPECT_EQ(SV_MoveStep(flier, {4, 0, 0}, 1), 1);
  EXPECT_EQ(flier->v.origin.z, 24 + 35.0f);
}

TEST_F(Stepping, SwimmersStayInTheWater) {
  edict* fish = Monster({128, -128, 30}, FL_SWIM);
  fish->v.mins = {-8, -8, -8};
  fish->v.maxs = {8, 8, 8};
  SV_LinkEdict(fish, 0);
  EXPECT_EQ(SV_MoveStep(fish, {10, 0, 0}, 1), 1);
  EXPECT_EQ(fish->v.origin.x, 138.0f);
  fish->v.origin.z = 60;
  EXPECT_EQ(SV_MoveStep(fish, {0, 0, 10}, 1), 0);  // out of the water
  EXPECT_EQ(fish->v.origin.z, 60.0f);
}
