// Server-side client input: the per-frame reading of every client's messages, the
// fixed list of commands a client may run on the server, and the player movement
// that turns a client's last move into view angles and velocity for physics.
#include "server/server_input.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "client/client_input.h"
#include "client/view.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/keys.h"
#include "core/msg.h"
#include "core/text.h"
#include "host/host.h"
#include "host/host_server.h"
#include "net/net.h"
#include "platform/ps2/sys.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/world.h"

namespace {

constexpr float AIR_SPEED_CAP = 30;  // the most speed air control adds along the wish direction
constexpr float WATER_SINK = 60;     // the downward wish of a swimmer at rest
constexpr float WATER_WISH_SCALE = 0.7f;
constexpr float FRICTION_PROBE_AHEAD = 16;  // how far ahead the floor is probed for a drop
constexpr float FRICTION_PROBE_DEPTH = 34;

// Commands a client may run on the server.
constexpr const char* CLIENT_COMMANDS[] = {
    "status", "god",   "notarget", "fly",   "name",     "noclip", "say",  "say_team", "tell", "color",
    "kill",   "pause", "spawn",    "begin", "prespawn", "kick",   "ping", "give",     "ban",
};

// The player being moved: the on-ground bit taken when its think starts, the
// command in use, the direction vectors of the angles in use and the wish.
struct player_move_state {
  int on_ground;
  move_command command;
  vector3 forward, right, up;
  vector3 wish_direction;
  float wish_speed;
};
player_move_state pm;

inline double FrameTime() { return host_globals.frame_time; }
inline int Flags(const edict* e) { return SaturateToInt(e->v.flags); }
inline void SetFlags(edict* e, int flags) { e->v.flags = static_cast<float>(flags); }
inline int MoveType(const edict* e) { return SaturateToInt(e->v.move_type); }

// Length in single precision, the root taken in double.
inline float Length(const vector3& v) {
  return static_cast<float>(std::sqrt(static_cast<double>(v.x * v.x + v.y * v.y + v.z * v.z)));
}

inline bool IsFinite(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return (bits & 0x7F800000u) != 0x7F800000u;
}

}  // namespace

edict* sv_player;

// ---------------------------------------------------------------------------
// Ideal pitch

void SV_SetIdealPitch(edict* player) {
  if (!(Flags(player) & FL_ONGROUND)) return;
  if (!sv.world_model) return;  // client data written with no level loaded (tests of the bytes)

  constexpr int SAMPLES = 6;
  constexpr double PI = 3.14159265358979323846;
  const double angle = static_cast<double>(player->v.angles.y) * PI * 2 / 360;
  const double sine = std::sin(angle);
  const double cosine = std::cos(angle);

  // The floor's height at points ahead, 12 units apart from 36 units out.
  float z[SAMPLES];
  const vector3 zero{0, 0, 0};
  for (int i = 0; i < SAMPLES; ++i) {
    vector3 top;
    top.x = static_cast<float>(static_cast<double>(player->v.origin.x) + cosine * (i + 3) * 12);
    top.y = static_cast<float>(static_cast<double>(player->v.origin.y) + sine * (i + 3) * 12);
    top.z = player->v.origin.z + player->v.view_offset.z;
    vector3 bottom = top;
    bottom.z -= 160;
    const trace_result trace = SV_Move(top, zero, zero, bottom, MOVE_NOMONSTERS, player);
    if (trace.all_solid) return;      // looking at a wall
    if (trace.fraction == 1) return;  // a drop-off
    z[i] = top.z + trace.fraction * -160.0f;
  }

  // A regular slope: every non-zero step between the samples the same.
  int direction = 0;
  int steps = 0;
  for (int j = 1; j < SAMPLES; ++j) {
    const int step = SaturateToInt(static_cast<double>(z[j] - z[j - 1]));
    if (step == 0) continue;
    if (direction && step != direction) return;  // uneven ground
    ++steps;
    direction = step;
  }
  if (!direction) {
    player->v.ideal_pitch = 0;
    return;
  }
  if (steps < 2) return;
  player->v.ideal_pitch = static_cast<float>(-direction) * sv_idealpitchscale.value;
}

// ---------------------------------------------------------------------------
// Movement

// Ground friction, doubled (with the default "edgefriction") at a drop-off ahead.
static void SV_UserFriction() {
  vector3& velocity = sv_player->v.velocity;
  const float speed =
      static_cast<float>(std::sqrt(static_cast<double>(velocity.x * velocity.x + velocity.y * velocity.y)));
  if (speed == 0) return;

  vector3 start, stop;
  start.x = stop.x = sv_player->v.origin.x + velocity.x / speed * FRICTION_PROBE_AHEAD;
  start.y = stop.y = sv_player->v.origin.y + velocity.y / speed * FRICTION_PROBE_AHEAD;
  start.z = sv_player->v.origin.z + sv_player->v.mins.z;
  stop.z = start.z - FRICTION_PROBE_DEPTH;
  const vector3 zero{0, 0, 0};
  const trace_result trace = SV_Move(start, zero, zero, stop, MOVE_NOMONSTERS, sv_player);
  const float friction =
      trace.fraction == 1.0f ? sv_friction.value * sv_edgefriction.value : sv_friction.value;

  const float control = speed < sv_stopspeed.value ? sv_stopspeed.value : speed;
  float new_speed =
      static_cast<float>(static_cast<double>(speed) -
                         FrameTime() * static_cast<double>(control) * static_cast<double>(friction));
  if (new_speed < 0) new_speed = 0;
  new_speed /= speed;
  ScaleVector(velocity, new_speed, velocity);
}

static void SV_Accelerate() {
  vector3& velocity = sv_player->v.velocity;
  const float current = VectorDot(velocity, pm.wish_direction);
  const float add = pm.wish_speed - current;
  if (add <= 0) return;
  float accel = static_cast<float>(static_cast<double>(sv_accelerate.value) * FrameTime() *
                                   static_cast<double>(pm.wish_speed));
  if (accel > add) accel = add;
  VectorMultiplyAdd(velocity, accel, pm.wish_direction, velocity);
}

// Air control: steering, but at most 30 units per second gained along the wish.
static void SV_AirAccelerate(vector3 wish_velocity) {
  vector3& velocity = sv_player->v.velocity;
  float air_speed = NormaliseVector(wish_velocity);
  if (air_speed > AIR_SPEED_CAP) air_speed = AIR_SPEED_CAP;
  const float current = VectorDot(velocity, wish_velocity);
  const float add = air_speed - current;
  if (add <= 0) return;
  float accel = static_cast<float>(static_cast<double>(sv_accelerate.value) *
                                   static_cast<double>(pm.wish_speed) * FrameTime());
  if (accel > add) accel = add;
  VectorMultiplyAdd(velocity, accel, wish_velocity, velocity);
}

static void SV_DropPunchAngle() {
  vector3& punch = sv_player->v.punch_angle;
  float length = NormaliseVector(punch);
  length = static_cast<float>(static_cast<double>(length) - 10 * FrameTime());
  if (length < 0) length = 0;
  ScaleVector(punch, length, punch);
}

static void SV_WaterMove() {
  edict* player = sv_player;
  AnglesToVectors(player->v.view_angle, pm.forward, pm.right, pm.up);
  const move_command& c = pm.command;
  vector3 wish;
  for (int i = 0; i < 3; ++i) wish[i] = pm.forward[i] * c.forward_move + pm.right[i] * c.side_move;
  if (c.forward_move == 0 && c.side_move == 0 && c.up_move == 0)
    wish.z -= WATER_SINK;  // sink slowly
  else
    wish.z += c.up_move;

  float wish_speed = Length(wish);
  if (wish_speed > sv_maxspeed.value) {
    ScaleVector(wish, sv_maxspeed.value / wish_speed, wish);
    wish_speed = sv_maxspeed.value;
  }
  wish_speed *= WATER_WISH_SCALE;

  // Water friction.
  vector3& velocity = player->v.velocity;
  const float speed = Length(velocity);
  float new_speed = 0;
  if (speed != 0) {
    new_speed = static_cast<float>(static_cast<double>(speed) - FrameTime() * static_cast<double>(speed) *
                                                                    static_cast<double>(sv_friction.value));
    if (new_speed < 0) new_speed = 0;
    ScaleVector(velocity, new_speed / speed, velocity);
  }

  if (wish_speed == 0) return;
  const float add = wish_speed - new_speed;
  if (add <= 0) return;
  NormaliseVector(wish);
  float accel = static_cast<float>(static_cast<double>(sv_accelerate.value) *
                                   static_cast<double>(wish_speed) * FrameTime());
  if (accel > add) accel = add;
  VectorMultiplyAdd(velocity, accel, wish, velocity);
}

static void SV_WaterJump() {
  edict* player = sv_player;
  if (sv.time > static_cast<double>(player->v.teleport_time) || player->v.water_level == 0) {
    SetFlags(player, Flags(player) & ~FL_WATERJUMP);
    player->v.teleport_time = 0;
  }
  player->v.velocity.x = player->v.move_direction.x;
  player->v.velocity.y = player->v.move_direction.y;
}

static void SV_AirMove() {
  edict* player = sv_player;
  AnglesToVectors(player->v.angles, pm.forward, pm.right, pm.up);
  float forward_move = pm.command.forward_move;
  const float side_move = pm.command.side_move;
  // No walking back into the teleporter just left.
  if (sv.time < static_cast<double>(player->v.teleport_time) && forward_move < 0) forward_move = 0;

  vector3 wish;
  for (int i = 0; i < 3; ++i) wish[i] = pm.forward[i] * forward_move + pm.right[i] * side_move;
  wish.z = MoveType(player) != MOVETYPE_WALK ? pm.command.up_move : 0;

  pm.wish_direction = wish;
  pm.wish_speed = NormaliseVector(pm.wish_direction);
  if (pm.wish_speed > sv_maxspeed.value) {
    ScaleVector(wish, sv_maxspeed.value / pm.wish_speed, wish);
    pm.wish_speed = sv_maxspeed.value;
  }

  if (MoveType(player) == MOVETYPE_NOCLIP) {
    player->v.velocity = wish;
  } else if (pm.on_ground) {
    SV_UserFriction();
    SV_Accelerate();
  } else {
    SV_AirAccelerate(wish);
  }
}

void SV_ClientThink() {
  edict* player = sv_player;
  if (MoveType(player) == MOVETYPE_NONE) return;

  pm.on_ground = Flags(player) & FL_ONGROUND;
  SV_DropPunchAngle();
  if (player->v.health <= 0) return;  // dead: no movement

  pm.command = host_globals.current_client->last_command;
  vector3 view_angle;
  VectorSum(player->v.view_angle, player->v.punch_angle, view_angle);
  player->v.angles.z = 4 * View_CalculateRoll(player->v.angles, player->v.velocity);
  if (player->v.fix_angle == 0) {
    player->v.angles.x = -view_angle.x / 3;
    player->v.angles.y = view_angle.y;
  }

  if (Flags(player) & FL_WATERJUMP) {
    SV_WaterJump();
    return;
  }
  if (player->v.water_level >= 2 && MoveType(player) != MOVETYPE_NOCLIP) {
    SV_WaterMove();
    return;
  }
  SV_AirMove();
}

// ---------------------------------------------------------------------------
// Reading client messages

void SV_ReadClientMove(move_command* move) {
  server_client* client = host_globals.current_client;
  const float stamp = MSG_ReadFloat();
  vector3 angles;
  for (int i = 0; i < 3; ++i) angles[i] = MSG_ReadAngle();
  const int forward = MSG_ReadShort();
  const int side = MSG_ReadShort();
  const int up = MSG_ReadShort();
  const int buttons = MSG_ReadByte();
  const int impulse = MSG_ReadByte();

  // A move cut short or carrying a number that is not finite changes nothing; the
  // reader notices the bad read and drops the client.
  if (message_bad_read) return;
  if (!IsFinite(stamp) || !IsFinite(angles.x) || !IsFinite(angles.y) || !IsFinite(angles.z)) {
    Con_DeveloperPrint("%s sent a move with a bad number\n", client->name);
    return;
  }

  // The count wraps in a very long game rather than turning negative.
  const unsigned count = static_cast<unsigned>(client->ping_count);
  client->ping_times[count % NUM_PING_TIMES] = static_cast<float>(sv.time - static_cast<double>(stamp));
  client->ping_count = static_cast<int32_t>(count + 1u);

  sv_player->v.view_angle = angles;
  move->forward_move = static_cast<float>(forward);
  move->side_move = static_cast<float>(side);
  move->up_move = static_cast<float>(up);
  sv_player->v.button_0 = static_cast<float>(buttons & 1);
  sv_player->v.button_2 = static_cast<float>((buttons & 2) >> 1);
  if (impulse) sv_player->v.impulse = static_cast<float>(impulse);
}

int SV_ClientMayRun(const char* text) {
  Cmd_Tokenize(text);
  if (Cmd_ArgCount() < 1) return 0;
  const char* word = Cmd_Argument(0);
  bool listed = false;
  for (const char* allowed : CLIENT_COMMANDS)
    if (!COM_CompareStringNoCase(word, allowed)) listed = true;
  if (!listed) return 0;
  // Only a registered command runs: never an alias or a variable of that name.
  for (const console_command* command = command_list; command; command = command->next)
    if (!COM_CompareStringNoCase(word, command->name)) return 1;
  return 0;
}

int SV_ReadClientCommands() {
  server_client* client = host_globals.current_client;
  for (;;) {
    if (!client->active) return 0;  // a command dropped the client
    if (message_bad_read) {
      Sys_PrintFormatted("SV_ReadClientMessage: badread\n");
      return 0;
    }
    const int code = MSG_ReadChar();
    if (code == -1) return 1;  // the end of this message
    switch (code) {
      case clc_nop: break;
      case clc_command: {
        const char* text = MSG_ReadString();
        if (SV_ClientMayRun(text))
          Cmd_ExecuteLine(text, COMMAND_FROM_CLIENT);
        else
          Con_DeveloperPrint("%s tried to %s\n", client->name, text);
        break;
      }
      case clc_disconnect: return 0;
      case clc_move: SV_ReadClientMove(&client->last_command); break;
      default: Sys_PrintFormatted("SV_ReadClientMessage: unknown command char\n"); return 0;
    }
  }
}

int SV_ReadClientMessage() {
  server_client* client = host_globals.current_client;
  for (;;) {
    const int result = NET_GetMessage(client->connection);
    if (result == -1) {
      Sys_PrintFormatted("SV_ReadClientMessage: NET_GetMessage failed\n");
      return 0;
    }
    if (result == 0) return 1;
    MSG_StartReading();
    if (!SV_ReadClientCommands()) return 0;
  }
}

// ---------------------------------------------------------------------------
// The frame's input step

void SV_RunClients() {
  for (int i = 0; i < svs.max_clients; ++i) {
    server_client* client = svs.clients + i;
    if (!client->active) continue;
    host_globals.current_client = client;
    sv_player = client->edict;

    if (!SV_ReadClientMessage()) {
      Host_DropClient(0);
      continue;
    }
    if (!client->spawned) {
      // Not in the game yet: a stale command never moves a fresh player.
      std::memset(&client->last_command, 0, sizeof(client->last_command));
      continue;
    }
    // A single-player game stands still while the console or a menu has the keys.
    if (!sv.paused && (svs.max_clients > 1 || key_dest == key_game)) SV_ClientThink();
  }
}
