// The sample game's door, platform and walking monster.
#include "tools/kit/sample_movers.h"

// Emits the door's and platform's spawn functions under the names passed in, plus the monster's
// under its fixed class name, along with the touch and think functions they use. Each spawn
// function only sets fields and hooks; after that the door moves when touch is called and the
// platform and monster move on their think calls.
void Kit_SampleAddMovers(kit_program& p, const char* door_class, const char* platform_class,
                         const char* monster_model) {
  const int self = p.FindGlobal("self");
  const int other = p.FindGlobal("other");
  const int world = p.FindGlobal("world");
  const int time = p.FindGlobal("time");
  // Shared by door and platform. The door uses 0 for closed and 1 for opening or open; the
  // platform uses 0 to 3.
  p.AddField("state", KIT_TYPE_FLOAT);  // the mover's step in its cycle
  p.DeclareBuiltin("drop_to_floor", 34);
  p.DeclareBuiltin("move_to_goal", 67, {1});
  const int set_model = p.FunctionGlobal("set_model");
  const int set_size = p.FunctionGlobal("set_size");
  const int find = p.FunctionGlobal("find");
  const int set_origin = p.FunctionGlobal("set_origin");

  // A solid brush submodel that moves as a pusher.
  auto Pusher = [&]() {
    // Pusher and ThinkAfter emit into whichever function is being built, so call them only between
    // BeginFunction and EndFunction. Pusher copies the entity's own "model" field into a local,
    // which is what set_model receives.
    const int model = p.Local(KIT_TYPE_STRING);
    p.Emit(KOP_LOAD_S, self, p.FieldGlobal("model"), model);
    p.EmitStoreField(self, "solid", p.Float(4));
    p.EmitStoreField(self, "move_type", p.Float(7));
    p.EmitCall(set_model, {{self}, {model}});
  };
  // self.next_think = self.local_time + seconds (a global holding the seconds).
  auto ThinkAfter = [&](int seconds) {
    // The time is counted from the entity's local_time, unlike the monster, which adds to the
    // global time.
    const int when = p.Local(KIT_TYPE_FLOAT);
    p.Emit(KOP_LOAD_F, self, p.FieldGlobal("local_time"), when);
    p.Emit(KOP_ADD_F, when, seconds, when);
    p.EmitStoreField(self, "next_think", when);
  };

  // The door: a touching player starts it rising; it stops once risen.
  p.BeginFunction("door_stop");
  // Only the velocity is cleared. state stays 1, so door_touch returns early from then on and the
  // door stays raised.
  p.EmitStoreField(self, "velocity", p.Vector(0, 0, 0));
  p.EndFunction();

  p.BeginFunction("door_touch");
  {
    const int end = p.NewLabel();
    const int name = p.Local(KIT_TYPE_STRING);
    const int test = p.Local(KIT_TYPE_FLOAT);
    p.Emit(KOP_LOAD_S, other, p.FieldGlobal("classname"), name);
    p.Emit(KOP_EQ_S, name, p.StringConstant("player"), test);
    // A touch from anything that is not a player jumps straight to the end.
    p.EmitBranch(KOP_IFNOT, test, end);
    p.Emit(KOP_LOAD_F, self, p.FieldGlobal("state"), test);
    p.EmitBranch(KOP_IF, test, end);  // already opening or open
    p.EmitStoreField(self, "state", p.Float(1));
    p.EmitStoreField(self, "velocity", p.Vector(0, 0, KIT_DOOR_SPEED));
    p.EmitStoreField(self, "think", p.FunctionGlobal("door_stop"));
    // 120 / 100 = 1.2 seconds of rising at 100 units per second gives the 120 units of travel.
    // This is a float constant worked out while building.
    ThinkAfter(p.Float(KIT_DOOR_RISE / KIT_DOOR_SPEED));
    p.PlaceLabel(end);
  }
  p.EndFunction();

  p.BeginFunction(door_class);
  Pusher();
  p.EmitStoreField(self, "touch", p.FunctionGlobal("door_touch"));
  p.EndFunction();

  // The platform: states 0 waiting low, 1 rising, 2 waiting high, 3 sinking; each
  // think starts the next state.
  p.BeginFunction("platform_think");
  {
    const int state = p.Local(KIT_TYPE_FLOAT);
    const int test = p.Local(KIT_TYPE_FLOAT);
    const int travel = p.Local(KIT_TYPE_FLOAT);
    // travel = height / 64 seconds. For example, a height of 128 gives 2 seconds for each rise or
    // sink.
    p.Emit(KOP_LOAD_F, self, p.FieldGlobal("height"), travel);
    p.Emit(KOP_DIV, travel, p.Float(KIT_PLATFORM_SPEED), travel);
    p.Emit(KOP_LOAD_F, self, p.FieldGlobal("state"), state);
    const int end = p.NewLabel();
    // Entry s says what the think does while the platform is in state s: from 0 it rises, from 1
    // it stops high, from 2 it sinks, and from 3 it stops low.
    const struct {
      float rise;  // velocity z of the next state
      bool moving;
    } next[4] = {{KIT_PLATFORM_SPEED, true}, {0, false}, {-KIT_PLATFORM_SPEED, true}, {0, false}};
    // Four compare-and-branch blocks are emitted. Only the one matching state runs, and it then
    // jumps to the end. A state outside 0 to 3 matches none, so no next think is set and the
    // platform stays where it is.
    for (int s = 0; s < 4; ++s) {
      const int skip = p.NewLabel();
      p.Emit(KOP_EQ_F, state, p.Float(static_cast<float>(s)), test);
      p.EmitBranch(KOP_IFNOT, test, skip);
      p.EmitStoreField(self, "velocity", p.Vector(0, 0, next[s].rise));
      if (!next[s].moving) {
        // Stopped: exactly at its end, whatever the frames' rounding added up to.
        const int place = p.Local(KIT_TYPE_VECTOR);
        // place starts as zero. At the top stop its third component, place + 2, is set to height;
        // at the bottom it stays 0, which is the platform's origin at rest.
        p.Emit(KOP_STORE_V, p.Vector(0, 0, 0), place);
        if (s == 1) p.Emit(KOP_LOAD_F, self, p.FieldGlobal("height"), place + 2);
        p.EmitCall(set_origin, {{self}, {place, true}});
      }
      ThinkAfter(next[s].moving ? travel : p.Float(KIT_PLATFORM_WAIT));
      // (3 + 1) % 4 = 0 returns the cycle to waiting low.
      p.EmitStoreField(self, "state", p.Float(static_cast<float>((s + 1) % 4)));
      p.EmitGoto(end);
      p.PlaceLabel(skip);
    }
    p.PlaceLabel(end);
  }
  p.EndFunction();

  p.BeginFunction(platform_class);
  Pusher();
  p.EmitStoreField(self, "think", p.FunctionGlobal("platform_think"));
  // The first think comes KIT_PLATFORM_WAIT (2) seconds after spawn.
  ThinkAfter(p.Float(KIT_PLATFORM_WAIT));
  p.EndFunction();

  // The monster: every tenth of a second it takes a step toward the player.
  p.BeginFunction("monster_walker_think");
  {
    const int player = p.Local(KIT_TYPE_ENTITY);
    const int wait = p.NewLabel();
    // find starts from world and looks for an entity whose classname is "player". Its result is
    // read back from KIT_OFS_RETURN.
    p.EmitCall(find, {{world}, {p.FieldGlobal("classname")}, {p.StringConstant("player")}});
    p.Emit(KOP_STORE_ENT, KIT_OFS_RETURN, player);
    // With no player found, the step is skipped but the next think is still scheduled, so the
    // monster keeps looking every tenth of a second.
    p.EmitBranch(KOP_IFNOT, player, wait);
    p.EmitStoreField(self, "goal_entity", player);
    p.EmitStoreField(self, "enemy", player);
    p.EmitCall(p.FunctionGlobal("move_to_goal"), {{p.Float(KIT_MONSTER_STEP)}});
    p.PlaceLabel(wait);
    const int when = p.Local(KIT_TYPE_FLOAT);
    p.Emit(KOP_ADD_F, time, p.Float(0.1f), when);
    p.EmitStoreField(self, "next_think", when);
  }
  p.EndFunction();

  p.BeginFunction(KIT_SAMPLE_MONSTER_CLASS);
  {
    p.EmitStoreField(self, "solid", p.Float(3));
    p.EmitStoreField(self, "move_type", p.Float(4));
    p.EmitStoreField(self, "flags", p.Float(32));  // a monster
    p.EmitStoreField(self, "yaw_speed", p.Float(20));
    p.EmitStoreField(self, "health", p.Float(50));
    p.EmitCall(set_model, {{self}, {p.StringConstant(monster_model)}});
    p.EmitCall(set_size, {{self}, {p.Vector(-16, -16, -24), true}, {p.Vector(16, 16, 40), true}});
    p.EmitCall(p.FunctionGlobal("drop_to_floor"));
    p.EmitStoreField(self, "think", p.FunctionGlobal("monster_walker_think"));
    const int when = p.Local(KIT_TYPE_FLOAT);
    // The first think comes one second after spawn; later ones come every 0.1 s.
    p.Emit(KOP_ADD_F, time, p.Float(1), when);
    p.EmitStoreField(self, "next_think", when);
  }
  p.EndFunction();
}
