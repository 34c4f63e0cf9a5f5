// Support for the physics, movement and monster tests.
#include "tests/support/physics_support.h"

#include <gtest/gtest.h>

#include "host/host.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/world.h"
#include "tests/support/server_support.h"

// The program is built function by function with the kit assembler, starting from its predefined
// globals "self" and "other".
kit_program TestPhysics_Program() {
  kit_program p;
  const int self = p.FindGlobal("self");
  const int other = p.FindGlobal("other");
  p.AddField("gravity", KIT_TYPE_FLOAT);
  for (const char* name : {TEST_THINK_COUNT, TEST_THINK_TIME, TEST_BLOCKED_COUNT, TEST_TOUCH_COUNT})
    p.AddGlobal(name, KIT_TYPE_FLOAT);
  p.AddGlobal(TEST_BLOCKED_OTHER, KIT_TYPE_ENTITY);
  // The built-ins are declared with numbers 3, 20 and 19.
  p.DeclareBuiltin("set_model", 3, {1, 1});
  p.DeclareBuiltin("precache_model", 20, {1});
  p.DeclareBuiltin("precache_sound", 19, {1});

  p.BeginFunction("world_spawn");
  p.EmitCall(p.FunctionGlobal("precache_model"), {{p.StringConstant("progs/player.mdl")}});
  for (const char* sound : {"misc/h2ohit1.wav", "demon/dland2.wav"})
    p.EmitCall(p.FunctionGlobal("precache_sound"), {{p.StringConstant(sound)}});
  p.EndFunction();

  // Copies self's "model" into a local, stores 4 in "solid" and 7 in "move_type", then calls
  // set_model with self and that model.
  p.BeginFunction("plat");
  {
    const int model = p.Local(KIT_TYPE_STRING);
    p.Emit(KOP_LOAD_S, self, p.FieldGlobal("model"), model);
    p.EmitStoreField(self, "solid", p.Float(4));
    p.EmitStoreField(self, "move_type", p.Float(7));
    p.EmitCall(p.FunctionGlobal("set_model"), {{self}, {model}});
  }
  p.EndFunction();

  // Opens the function and adds 1 to the counter, but leaves the function open so the caller can
  // append statements and end it.
  auto Count = [&](const char* function, const char* counter) {
    p.BeginFunction(function);
    const int global = p.FindGlobal(counter);
    p.Emit(KOP_ADD_F, global, p.Float(1), global);
    return global;
  };
  Count("count_think", TEST_THINK_COUNT);
  p.Emit(KOP_STORE_F, p.FindGlobal("time"), p.FindGlobal(TEST_THINK_TIME));
  p.EndFunction();
  Count("count_blocked", TEST_BLOCKED_COUNT);
  p.Emit(KOP_STORE_ENT, other, p.FindGlobal(TEST_BLOCKED_OTHER));
  p.EndFunction();
  Count("count_touch", TEST_TOUCH_COUNT);
  p.EndFunction();

  // These get empty bodies because the engine calls them by name.
  for (const char* name : {"client_connect", "put_client_in_server", "client_disconnect", "set_new_parms",
                           "set_change_parms", "client_kill", "player_pre_think", "player_post_think",
                           "start_frame"}) {
    p.BeginFunction(name);
    p.EndFunction();
  }
  return p;
}

// Program and world are each turned into a member-list step first; both are then applied inside
// one engine start.
void TestPhysics_Start(const kit_world_desc& world, const kit_program& program) {
  const auto use_program = TestServer_UseProgram(program);
  const auto use_world = TestServer_UseWorld(world);
  TestServer_StartEngine([&](kit_member_list& members) {
    use_program(members);
    use_world(members);
  });
  SpawnServer("start");
  ASSERT_EQ(sv.active, 1);
  // The frame time is set after spawning, so only later frames use 0.1 s.
  host_globals.frame_time = 0.1;
}

// Size is derived as maxs - mins, and old_origin starts equal to origin before the entity is
// linked into the world.
edict* TestPhysics_Entity(const vector3& origin, const vector3& mins, const vector3& maxs, int solid,
                          int move_type) {
  edict* e = ED_Alloc();
  e->v.origin = origin;
  e->v.old_origin = origin;
  e->v.mins = mins;
  e->v.maxs = maxs;
  VectorSub(maxs, mins, e->v.size);
  e->v.solid = static_cast<float>(solid);
  e->v.move_type = static_cast<float>(move_type);
  SV_LinkEdict(e, 0);
  return e;
}

edict* TestPhysics_Player(const vector3& origin) {
  // The box is 32 by 32 by 56 units, with the eyes 22 above the origin.
  edict* e = TestPhysics_Entity(origin, {-16, -16, -24}, {16, 16, 32}, SOLID_SLIDEBOX, MOVETYPE_WALK);
  e->v.view_offset = {0, 0, 22};
  e->v.health = 100;
  return e;
}

edict* TestPhysics_Find(const char* class_name) {
  // The search starts at 1, skipping edict 0, and ignores free edicts and ones with a zero class
  // name.
  for (int i = 1; i < sv.num_edicts; ++i) {
    edict* e = EDICT_NUM(i);
    if (!e->free && e->v.class_name && std::string(PR_GetString(e->v.class_name)) == class_name) return e;
  }
  return nullptr;
}

float& TestPhysics_Global(const char* name) {
  program_definition* d = ED_FindGlobalDef(name);
  EXPECT_NE(d, nullptr) << name;
  return G_FLOAT(d->offset);
}

int TestPhysics_Function(const char* name) {
  program_function* f = ED_FindFunction(name);
  EXPECT_NE(f, nullptr) << name;
  // The number is the function's index in pr.functions, found by pointer difference.
  return static_cast<int>(f - pr.functions);
}
