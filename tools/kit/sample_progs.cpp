// The sample game's program, assembled with the program assembler.
#include "tools/kit/sample_progs.h"

#include <string>

#include "tools/kit/progs_assembler.h"
#include "tools/kit/sample_movers.h"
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
  p.DeclareBuiltin("set_origin", 2, {1, 3});
  p.DeclareBuiltin("set_model", 3, {1, 1});
  p.DeclareBuiltin("set_size", 4, {1, 3, 3});
  p.DeclareBuiltin("remove", 15, {1});
  p.DeclareBuiltin("find", 18, {1, 1, 1});
  p.DeclareBuiltin("precache_model", 20, {1});
  p.DeclareBuiltin("client_print", 24, {1, 1});
  p.DeclareBuiltin("developer_print", 25, {1});
  p.DeclareBuiltin("light_style", 35, {1, 1});
  const int set_origin = p.FunctionGlobal("set_origin");
  const int set_model = p.FunctionGlobal("set_model");
  const int set_size = p.FunctionGlobal("set_size");
  const int remove = p.FunctionGlobal("remove");
  const int find = p.FunctionGlobal("find");
  const int precache_model = p.FunctionGlobal("precache_model");
  const int client_print = p.FunctionGlobal("client_print");
  const int developer_print = p.FunctionGlobal("developer_print");
  const int light_style = p.FunctionGlobal("light_style");
  const int other = p.FindGlobal("other");

  // The world: the models every client needs, and the normal light style.
  p.BeginFunction(KIT_SAMPLE_WORLD_CLASS);
  for (const char* name : {KIT_SAMPLE_PLAYER_MODEL, KIT_SAMPLE_WEAPON_MODEL, KIT_SAMPLE_ITEM_MODEL})
    p.EmitCall(precache_model, {{p.StringConstant(name)}});
  p.EmitCall(light_style, {{p.Float(0)}, {p.StringConstant("m")}});
  p.EmitCall(developer_print, {{p.StringConstant("sample level spawned\n")}});
  p.EndFunction();

  // Jumps to `skip` unless `other` is a player.
  auto UnlessPlayer = [&](int skip) {
    const int name = p.Local(KIT_TYPE_STRING);
    const int is_player = p.Local(KIT_TYPE_FLOAT);
    p.Emit(KOP_LOAD_S, other, p.FieldGlobal("classname"), name);
    p.Emit(KOP_EQ_S, name, p.StringConstant("player"), is_player);
    p.EmitBranch(KOP_IFNOT, is_player, skip);
  };

  // Items: a touching player takes what the item gives (shown on the status bar),
  // is told so, and the item goes.
  struct item_kind {
    const char* class_name;
    const char* field;  // raised by `amount`
    float amount;
    float item_bit;  // or'ed into the player's items
    const char* message;
  };
  const item_kind items[] = {
      {KIT_SAMPLE_ARMOR_CLASS, "armor_value", 100, 8192, "You got armor\n"},
      {KIT_SAMPLE_SHELLS_CLASS, "ammo_shells", 20, 256, "You got the shells\n"},
  };
  for (const item_kind& item : items) {
    const std::string touch = std::string(item.class_name) + "_touch";
    p.BeginFunction(touch);
    {
      const int end = p.NewLabel();
      UnlessPlayer(end);
      const int value = p.Local(KIT_TYPE_FLOAT);
      p.Emit(KOP_LOAD_F, other, p.FieldGlobal(item.field), value);
      p.Emit(KOP_ADD_F, value, p.Float(item.amount), value);
      p.EmitStoreField(other, item.field, value);
      if (std::string(item.field) == "ammo_shells") p.EmitStoreField(other, "current_ammo", value);
      p.Emit(KOP_LOAD_F, other, p.FieldGlobal("items"), value);
      p.Emit(KOP_BITOR, value, p.Float(item.item_bit), value);
      p.EmitStoreField(other, "items", value);
      p.EmitCall(client_print, {{other}, {p.StringConstant(item.message)}});
      p.EmitCall(remove, {{self}});
      p.PlaceLabel(end);
    }
    p.EndFunction();

    // Solid first: setting the size links the item into the trigger lists.
    p.BeginFunction(item.class_name);
    p.EmitStoreField(self, "solid", p.Float(1));
    p.EmitStoreField(self, "flags", p.Float(256));
    p.EmitCall(set_model, {{self}, {p.StringConstant(KIT_SAMPLE_ITEM_MODEL)}});
    p.EmitCall(set_size, {{self}, {p.Vector(-16, -16, 0), true}, {p.Vector(16, 16, 56), true}});
    p.EmitStoreField(self, "touch", p.FunctionGlobal(touch));
    p.EndFunction();
  }

  // The teleporter: a trigger box that moves a touching player to the destination
  // its target names, facing the destination's way.
  p.BeginFunction("teleport_touch");
  {
    const int end = p.NewLabel();
    UnlessPlayer(end);
    const int target = p.Local(KIT_TYPE_STRING);
    const int spot = p.Local(KIT_TYPE_ENTITY);
    const int place = p.Local(KIT_TYPE_VECTOR);
    p.Emit(KOP_LOAD_S, self, p.FieldGlobal("target"), target);
    p.EmitCall(find, {{world}, {p.FieldGlobal("target_name")}, {target}});
    p.Emit(KOP_STORE_ENT, KIT_OFS_RETURN, spot);
    p.Emit(KOP_LOAD_V, spot, p.FieldGlobal("origin"), place);
    p.EmitCall(set_origin, {{other}, {place, true}});
    p.Emit(KOP_LOAD_V, spot, p.FieldGlobal("angles"), place);
    p.EmitStoreField(other, "angles", place);
    p.EmitStoreField(other, "fix_angle", p.Float(1));
    p.PlaceLabel(end);
  }
  p.EndFunction();

  p.BeginFunction(KIT_SAMPLE_TELEPORT_CLASS);
  p.EmitStoreField(self, "solid", p.Float(1));
  p.EmitCall(set_size, {{self}, {p.Vector(-32, -32, 0), true}, {p.Vector(32, 32, 64), true}});
  p.EmitStoreField(self, "touch", p.FunctionGlobal("teleport_touch"));
  p.EndFunction();

  // The destination is only a marker.
  p.BeginFunction(KIT_SAMPLE_DESTINATION_CLASS);
  p.EndFunction();

  // The player's start stays in the level as a marker for put_client_in_server.
  p.BeginFunction(KIT_SAMPLE_PLAYER_START_CLASS);
  p.EndFunction();

  // Lights only matter to the level's light maps.
  p.BeginFunction(KIT_LIGHT_CLASS);
  p.EmitCall(remove, {{self}});
  p.EndFunction();

  // The door, the platform and the monster.
  Kit_SampleAddMovers(p, KIT_DOOR_CLASS, KIT_PLATFORM_CLASS, KIT_SAMPLE_PLAYER_MODEL);

  // A new client: health, a walking solid box at the player start, eyes above it.
  p.BeginFunction("put_client_in_server");
  {
    const int spot = p.Local(KIT_TYPE_ENTITY);
    const int place = p.Local(KIT_TYPE_VECTOR);
    p.EmitCall(find,
               {{world}, {p.FieldGlobal("classname")}, {p.StringConstant(KIT_SAMPLE_PLAYER_START_CLASS)}});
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
    p.EmitCall(set_model, {{self}, {p.StringConstant(KIT_SAMPLE_PLAYER_MODEL)}});
    p.EmitCall(set_size, {{self}, {p.Vector(-16, -16, -24), true}, {p.Vector(16, 16, 32), true}});
    p.EmitStoreField(self, "weapon_model", p.StringConstant(KIT_SAMPLE_WEAPON_MODEL));
    p.EmitStoreField(self, "weapon", p.Float(1));
    p.EmitStoreField(self, "items", p.Float(1));
    p.Emit(KOP_LOAD_V, spot, p.FieldGlobal("origin"), place);
    p.Emit(KOP_ADD_V, place, p.Vector(0, 0, 1), place);
    p.EmitCall(set_origin, {{self}, {place, true}});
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
  for (const char* name :
       {"client_connect", "client_disconnect", "player_pre_think", "player_post_think", "start_frame"}) {
    p.BeginFunction(name);
    p.EndFunction();
  }
  return p.Build();
}

void Kit_AddSamplePrograms(kit_member_list& members) {
  Kit_AddMember(members, "progs.dat", Kit_SampleProgs());
}
