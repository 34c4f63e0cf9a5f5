// Collision and the area tree, on the sample level: point contents, the hull
// trace's start-in-solid results, hull choice by box width, the exclusions of the
// moving entity's own and owner, traces along the floor and into a wall, linking
// and trigger touching.
#include <gtest/gtest.h>

#include <cstring>

#include "render/model.h"
#include "server/edict.h"
#include "server/exec.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/world.h"
#include "tests/support/fatal.h"
#include "tests/support/server_support.h"
#include "tools/kit/world_sample.h"

namespace {

const vector3 zero{0, 0, 0};
const vector3 player_mins{-16, -16, -24};
const vector3 player_maxs{16, 16, 32};

class World : public testing::Test {
 protected:
  void Start(const kit_program* program = nullptr) {
    if (program)
      TestServer_StartEngine(TestServer_UseProgram(*program));
    else
      TestServer_StartEngine();
    SpawnServer("start");
    ASSERT_EQ(sv.active, 1);
  }

  // A solid box entity at origin.
  edict* Box(const vector3& origin, const vector3& mins, const vector3& maxs, int solid = SOLID_BBOX) {
    edict* e = ED_Alloc();
    e->v.solid = static_cast<float>(solid);
    e->v.origin = origin;
    e->v.mins = mins;
    e->v.maxs = maxs;
    VectorSub(maxs, mins, e->v.size);
    SV_LinkEdict(e, 0);
    return e;
  }

  edict* Door() {
    for (int i = 1; i < sv.num_edicts; ++i)
      if (EDICT_NUM(i)->v.model_index == 2.0f) return EDICT_NUM(i);
    return nullptr;
  }
};

}  // namespace

TEST_F(World, PointOnAPlaneIsOnItsFront) {
  Start();
  edict* e = Box({0, 0, 0}, {-16, -16, -16}, {16, 16, 16});
  vector3 offset;
  const clip_hull* hull = SV_HullForEntity(e, zero, zero, offset);
  // x = 16 is the box's front plane: a point on it is outside the box.
  EXPECT_EQ(SV_HullPointContents(hull, hull->first_clip_node, {16, 0, 0}), CONTENTS_EMPTY);
  EXPECT_EQ(SV_HullPointContents(hull, hull->first_clip_node, {15.99f, 0, 0}), CONTENTS_SOLID);
  // x = -16 is a back plane: on it is inside.
  EXPECT_EQ(SV_HullPointContents(hull, hull->first_clip_node, {-16, 0, 0}), CONTENTS_SOLID);
}

TEST_F(World, SampleLevelContents) {
  Start();
  for (const kit_sample_spot& spot : Kit_SampleLevelSpots()) {
    const vector3 p{spot.point[0], spot.point[1], spot.point[2]};
    EXPECT_EQ(SV_PointContents(p), spot.contents) << spot.name;
  }
}

TEST_F(World, StartInSolid) {
  Start();
  // Both ends inside the rock below room A: never leaves solid.
  trace_result t = SV_Move({256, 256, -40}, zero, zero, {300, 256, -40}, MOVE_NORMAL, nullptr);
  EXPECT_TRUE(t.all_solid);
  EXPECT_TRUE(t.start_solid);
  EXPECT_EQ(t.entity, sv.edicts);
  // From the rock up into room A: starts solid, leaves it.
  t = SV_Move({256, 256, -40}, zero, zero, {256, 256, 64}, MOVE_NORMAL, nullptr);
  EXPECT_TRUE(t.start_solid);
  EXPECT_FALSE(t.all_solid);
  EXPECT_TRUE(t.in_open);
  EXPECT_EQ(t.fraction, 1.0f);
  // An entity stuck in a wall is reported; one in the open is not.
  edict* stuck = Box({256, -32, 64}, player_mins, player_maxs);
  EXPECT_EQ(SV_TestEntityPosition(stuck), sv.edicts);
  edict* free_one = Box({256, 256, 64}, player_mins, player_maxs);
  EXPECT_EQ(SV_TestEntityPosition(free_one), nullptr);
}

TEST_F(World, TraceAlongTheFloorAndIntoAWall) {
  Start();
  // The player's box slides along room A's floor without touching it.
  trace_result t = SV_Move({100, 256, 25}, player_mins, player_maxs, {400, 256, 25}, MOVE_NORMAL, nullptr);
  EXPECT_EQ(t.fraction, 1.0f);
  EXPECT_FALSE(t.start_solid);
  EXPECT_EQ(t.entity, nullptr);
  EXPECT_EQ(t.end_position.x, 400.0f);
  // A point moving west hits room A's wall at x = 0, 1/32 unit short, the plane
  // facing back toward the start.
  t = SV_Move({256, 100, 64}, zero, zero, {-100, 100, 64}, MOVE_NORMAL, nullptr);
  EXPECT_LT(t.fraction, 1.0f);
  EXPECT_NEAR(t.end_position.x, 0.03125, 0.001);
  EXPECT_EQ(t.plane_normal.x, 1.0f);
  EXPECT_EQ(t.entity, sv.edicts);
  // The player's box hits the same wall 16 units earlier (hull 1).
  t = SV_Move({256, 100, 64}, player_mins, player_maxs, {-100, 100, 64}, MOVE_NORMAL, nullptr);
  EXPECT_NEAR(t.end_position.x, 16.03125, 0.001);
  // Down onto the floor.
  t = SV_Move({256, 256, 64}, player_mins, player_maxs, {256, 256, -64}, MOVE_NORMAL, nullptr);
  EXPECT_NEAR(t.end_position.z, 24.03125, 0.001);
  EXPECT_EQ(t.plane_normal.z, 1.0f);
}

TEST_F(World, HullIsChosenByBoxWidth) {
  Start();
  edict* door = Door();
  ASSERT_NE(door, nullptr);
  const struct {
    float width;
    int hull;
  } cases[] = {{0, 0}, {2.9f, 0}, {3, 1}, {32, 1}, {33, 2}, {64, 2}};
  for (const auto& c : cases) {
    vector3 offset;
    const vector3 mins{-c.width / 2, -c.width / 2, -c.width / 2};
    const vector3 maxs{c.width / 2, c.width / 2, c.width / 2};
    EXPECT_EQ(SV_HullForEntity(door, mins, maxs, offset), &sv.models[2]->hulls[c.hull]) << c.width;
  }
}

TEST_F(World, BrushEntityMustBeAPusherWithABrushModel) {
  Start();
  edict* door = Door();
  ASSERT_NE(door, nullptr);
  vector3 offset;
  door->v.move_type = MOVETYPE_NONE;
  EXPECT_SYS_ERROR(SV_HullForEntity(door, zero, zero, offset), "SOLID_BSP without MOVETYPE_PUSH");
  door->v.move_type = MOVETYPE_PUSH;
  door->v.model_index = 4;  // the player's mesh
  EXPECT_SYS_ERROR(SV_HullForEntity(door, zero, zero, offset), "MOVETYPE_PUSH with a non bsp model");
}

TEST_F(World, OwnerAndPassEntityAreNotHit) {
  Start();
  const vector3 start{100, 256, 64}, end{400, 256, 64};
  edict* shooter = Box(start, {-8, -8, -8}, {8, 8, 8});
  edict* owned = Box({200, 256, 64}, {-8, -8, -8}, {8, 8, 8});
  owned->v.owner = EDICT_TO_PROG(shooter);
  // Not the shooter itself, not what it owns.
  trace_result t = SV_Move(start, zero, zero, end, MOVE_NORMAL, shooter);
  EXPECT_EQ(t.fraction, 1.0f);
  // A missile owned by the shooter passes through the shooter.
  t = SV_Move({60, 256, 64}, zero, zero, end, MOVE_NORMAL, owned);
  EXPECT_NE(t.entity, shooter);
  // Anything else is hit.
  t = SV_Move({60, 256, 64}, zero, zero, end, MOVE_NORMAL, nullptr);
  EXPECT_EQ(t.entity, shooter);
  EXPECT_NEAR(t.end_position.x, 92 - 0.03125, 0.001);
  // No-monsters traces go through boxes; brush entities still stop them.
  t = SV_Move({60, 256, 64}, zero, zero, end, MOVE_NOMONSTERS, nullptr);
  EXPECT_EQ(t.fraction, 1.0f);
}

TEST_F(World, MissilesMeetMonstersAsA30UnitCube) {
  Start();
  edict* monster = Box({300, 256, 64}, {-2, -2, -2}, {2, 2, 2});
  monster->v.flags = FL_MONSTER;
  const trace_result normal = SV_Move({100, 256, 64}, zero, zero, {400, 256, 64}, MOVE_NORMAL, nullptr);
  const trace_result missile = SV_Move({100, 256, 64}, zero, zero, {400, 256, 64}, MOVE_MISSILE, nullptr);
  EXPECT_NEAR(normal.end_position.x, 298 - 0.03125, 0.001);
  EXPECT_NEAR(missile.end_position.x, 300 - 2 - 15 - 0.03125, 0.001);
}

TEST_F(World, LinkingGrowsBoxesAndPlacesEntitiesInTheTree) {
  Start();
  edict* box = Box({256, 256, 64}, {-16, -16, -16}, {16, 16, 16});
  EXPECT_EQ(box->v.abs_min.x, 256 - 17.0f);
  EXPECT_EQ(box->v.abs_max.z, 64 + 17.0f);
  edict* item = ED_Alloc();
  item->v.flags = FL_ITEM;
  item->v.origin = {256, 256, 64};
  item->v.mins = {-16, -16, 0};
  item->v.maxs = {16, 16, 56};
  SV_LinkEdict(item, 0);
  EXPECT_EQ(item->v.abs_min.x, 256 - 31.0f);
  EXPECT_EQ(item->v.abs_max.y, 256 + 31.0f);
  EXPECT_EQ(item->v.abs_min.z, 64.0f);
  EXPECT_EQ(item->v.abs_max.z, 120.0f);
  // Not solid: in no list, but with leaves when it has a model.
  EXPECT_EQ(item->area.prev, nullptr);
  item->v.model_index = 1;
  SV_LinkEdict(item, 0);
  EXPECT_GT(item->num_leafs, 0);
  // A depth-4 tree. The sample level is wider than deep: the root splits x at the
  // middle of the world's bounds, and a box across that split stays at the root
  // while one just above it goes to the upper child.
  EXPECT_EQ(SV_AreaNodeCount(), 31);
  area_node* root = SV_AreaNode(0);
  EXPECT_EQ(root->axis, 0);
  EXPECT_EQ(root->distance, (sv.world_model->mins.x + sv.world_model->maxs.x) * 0.5f);
  const float split = root->distance;
  edict* across = Box({split, 256, 64}, {-4, -4, -4}, {4, 4, 4});
  EXPECT_EQ(across->area.next, &root->solid_edicts);
  edict* above = Box({split + 6, 256, 64}, {-4, -4, -4}, {4, 4, 4});  // abs_min = split + 1
  EXPECT_NE(above->area.next, &root->solid_edicts);
  ED_Free(box);
  EXPECT_EQ(box->area.prev, nullptr);
}

// A touch function that frees the trigger after it in the list, and counts.
TEST_F(World, TouchThatFreesTheNextTriggerIsSafe) {
  kit_program p = TestServer_Program();
  const int victim = p.AddGlobal("victim", KIT_TYPE_ENTITY);
  const int touches = p.AddGlobal("touches", KIT_TYPE_FLOAT);
  p.DeclareBuiltin("remove", 15, {1});
  p.BeginFunction("remove_victim");
  p.Emit(KOP_ADD_F, touches, p.Float(1), touches);
  p.EmitCall(p.FunctionGlobal("remove"), {{victim}});
  p.EndFunction();
  Start(&p);

  const int function = static_cast<int>(ED_FindFunction("remove_victim") - pr.functions);
  edict* first = ED_Alloc();
  edict* second = ED_Alloc();
  for (edict* t : {first, second}) {
    t->v.solid = SOLID_TRIGGER;
    t->v.touch = function;
    t->v.origin = {256, 256, 64};
    t->v.mins = {-32, -32, -32};
    t->v.maxs = {32, 32, 32};
    SV_LinkEdict(t, 0);
  }
  G_INT(ED_FindGlobalDef("victim")->offset) = EDICT_TO_PROG(second);
  edict* mover = Box({256, 256, 64}, {-4, -4, -4}, {4, 4, 4});
  SV_LinkEdict(mover, 1);
  EXPECT_EQ(G_FLOAT(ED_FindGlobalDef("touches")->offset), 1.0f);
  EXPECT_EQ(second->free, 1);
  EXPECT_EQ(pr.global_struct->self, 0);  // restored
}

TEST_F(World, TriggerInTheSolidListIsFatal) {
  Start();
  edict* e = Box({256, 256, 64}, {-8, -8, -8}, {8, 8, 8});
  e->v.solid = SOLID_TRIGGER;  // changed without relinking
  EXPECT_EXIT_PRINTING(SV_Move({100, 256, 64}, zero, zero, {400, 256, 64}, MOVE_NORMAL, nullptr),
                       testing::ExitedWithCode(1), "Trigger in clipping list");
}
