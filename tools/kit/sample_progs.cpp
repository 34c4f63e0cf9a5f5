// The sample game's program, assembled with the program assembler.
#include "tools/kit/sample_progs.h"

#include "tools/kit/progs_assembler.h"
#include "tools/kit/world_sample.h"

kit_bytes Kit_SampleProgs() {
  kit_program p;
  const int self = p.FindGlobal("self");
  const int world = p.FindGlobal("world");

  // Fields that the sample level's entity text sets ("light" keys become
  // "light_lev").
  p.AddField("light_lev", KIT_TYPE_FLOAT);
  p.AddField("style", KIT_TYPE_FLOAT);
  p.AddField("height", KIT_TYPE_FLOAT);

  // Built-ins the program calls.
  p.DeclareBuiltin("remove", 15, {1});
  p.DeclareBuiltin("find", 18, {1, 1, 1});
  p.DeclareBuiltin("developer_print", 25, {1});
  const int remove = p.FunctionGlobal("remove");
  const int find = p.FunctionGlobal("find");
  const int developer_print = p.FunctionGlobal("developer_print");

  // The world: nothing to set up yet.
  p.BeginFunction(KIT_SAMPLE_WORLD_CLASS);
  p.EmitCall(developer_print, {{p.StringConstant("sample level spawned\n")}});
  p.EndFunction();

  // The player's start stays in the level as a marker for put_client_in_server.
  p.BeginFunction(KIT_SAMPLE_PLAYER_START_CLASS);
  p.EndFunction();

  // Lights only matter to the level's light maps.
  p.BeginFunction(KIT_LIGHT_CLASS);
  p.EmitCall(remove, {{self}});
  p.EndFunction();

  // The door and the platform stay as entities; they move once the server's
  // built-ins can give them their models.
  p.BeginFunction(KIT_DOOR_CLASS);
  p.EndFunction();
  p.BeginFunction(KIT_PLATFORM_CLASS);
  p.EndFunction();

  // A new client: health, a walking solid box at the player start, eyes above it.
  p.BeginFunction("put_client_in_server");
  {
    const int spot = p.Local(KIT_TYPE_ENTITY);
    const int place = p.Local(KIT_TYPE_VECTOR);
    p.EmitCall(find, {{world}, {p.FieldGlobal("classname")},
                      {p.StringConstant(KIT_SAMPLE_PLAYER_START_CLASS)}});
    p.Emit(KOP_STORE_ENT, KIT_OFS_RETURN, spot);
    p.EmitStoreField(self, "classname", p.StringConstant("player"));
    p.EmitStoreField(self, "health", p.Float(100));
    p.EmitStoreField(self, "max_health", p.Float(100));
    p.EmitStoreField(self, "take_damage", p.Float(2));
    p.EmitStoreField(self, "solid", p.Float(3));
    p.EmitStoreField(self, "move_type", p.Float(3));
    p.EmitStoreField(self, "flags", p.Float(0));
    p.EmitStoreField(self, "view_offset", p.Vector(0, 0, 22));
    p.EmitStoreField(self, "fix_angle", p.Float(1));
    p.Emit(KOP_LOAD_V, spot, p.FieldGlobal("origin"), place);
    p.Emit(KOP_ADD_V, place, p.Vector(0, 0, 1), place);
    p.EmitStoreField(self, "origin", place);
    p.Emit(KOP_LOAD_V, spot, p.FieldGlobal("angles"), place);
    p.EmitStoreField(self, "angles", place);
  }
  p.EndFunction();

  // Spawn parameters: a new player starts with full health; a level change
  // carries the current health.
  p.BeginFunction("set_new_parms");
  p.Emit(KOP_STORE_F, p.Float(100), p.FindGlobal("spawn_parm_1"));
  p.EndFunction();

  p.BeginFunction("set_change_parms");
  {
    const int health = p.Local(KIT_TYPE_FLOAT);
    p.Emit(KOP_LOAD_F, self, p.FieldGlobal("health"), health);
    p.Emit(KOP_STORE_F, health, p.FindGlobal("spawn_parm_1"));
  }
  p.EndFunction();

  // Suicide costs a frag.
  p.BeginFunction("client_kill");
  {
    const int frags = p.Local(KIT_TYPE_FLOAT);
    p.Emit(KOP_LOAD_F, self, p.FieldGlobal("frags"), frags);
    p.Emit(KOP_SUB_F, frags, p.Float(1), frags);
    p.EmitStoreField(self, "frags", frags);
  }
  p.EndFunction();

  // Calls the engine makes that the sample game leaves empty.
  for (const char* name : {"client_connect", "client_disconnect", "player_pre_think",
                           "player_post_think", "start_frame"}) {
    p.BeginFunction(name);
    p.EndFunction();
  }
  return p.Build();
}

void Kit_AddSamplePrograms(kit_member_list& members) {
  Kit_AddMember(members, "progs.dat", Kit_SampleProgs());
}
