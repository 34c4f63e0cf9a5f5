// Physics: the level's frame, thinks and impacts, the sliding move that every
// mover shares, pushers with their blocking and roll-back, player walking with
// stair stepping and unsticking, noclip, tossed and bouncing objects, and falling
// monsters.
//
// Movers call into the game program (think, touch, blocked); any of those may
// spawn, move or free entities, so every mover checks for a freed edict after such
// a call, and the frame's edict loop re-reads the edict count.
#include "server/physics.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/console.h"
#include "core/cvar.h"
#include "host/host.h"
#include "host/host_error.h"
#include "platform/ps2/sys.h"
#include "render/model_brush.h"
#include "server/edict.h"
#include "server/exec.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/sv_move.h"

// The frame time as physics uses it; most steps take it in double precision, as
// the host keeps it.
static inline double FrameTime() { return host_globals.frame_time; }

static inline int Flags(const edict* e) { return SaturateToInt(e->v.flags); }
static inline void SetFlags(edict* e, int flags) { e->v.flags = static_cast<float>(flags); }
static inline int MoveType(const edict* e) { return SaturateToInt(e->v.move_type); }
static inline int Solid(const edict* e) { return SaturateToInt(e->v.solid); }

// A float whose exponent bits are all set: a NaN or an infinity.
static inline bool NotFinite(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return (bits & 0x7F800000u) == 0x7F800000u;
}

// ---------------------------------------------------------------------------
// Thinks, impacts, velocity

int SV_RunThink(edict* e) {
  float think_time = e->v.next_think;
  if (think_time <= 0 || static_cast<double>(think_time) > sv.time + FrameTime()) return 1;
  // An entity that should have thought already acts as if it did so now.
  if (static_cast<double>(think_time) < sv.time) think_time = static_cast<float>(sv.time);
  e->v.next_think = 0;
  program_globals* g = pr.global_struct;
  g->time = think_time;
  g->self = EDICT_TO_PROG(e);
  g->other = EDICT_TO_PROG(sv.edicts);
  PR_ExecuteProgram(e->v.think);
  return e->free ? 0 : 1;
}

void SV_Impact(edict* a, edict* b) {
  program_globals* g = pr.global_struct;
  const prog_entity old_self = g->self;
  const prog_entity old_other = g->other;
  g->time = static_cast<float>(sv.time);
  if (a->v.touch && Solid(a) != SOLID_NOT) {
    g->self = EDICT_TO_PROG(a);
    g->other = EDICT_TO_PROG(b);
    PR_ExecuteProgram(a->v.touch);
  }
  if (b->v.touch && Solid(b) != SOLID_NOT) {
    g->self = EDICT_TO_PROG(b);
    g->other = EDICT_TO_PROG(a);
    PR_ExecuteProgram(b->v.touch);
  }
  g->self = old_self;
  g->other = old_other;
}

void SV_CheckVelocity(edict* e) {
  const float limit = sv_maxvelocity.value;
  for (int i = 0; i < 3; ++i) {
    if (NotFinite(e->v.velocity[i])) {
      Con_PrintFormatted("Got a NaN velocity on %s\n", PR_GetString(e->v.class_name));
      e->v.velocity[i] = 0;
    }
    if (NotFinite(e->v.origin[i])) {
      Con_PrintFormatted("Got a NaN origin on %s\n", PR_GetString(e->v.class_name));
      e->v.origin[i] = 0;
    }
    if (e->v.velocity[i] > limit)
      e->v.velocity[i] = limit;
    else if (e->v.velocity[i] < -limit)
      e->v.velocity[i] = -limit;
  }
}

void SV_AddGravity(edict* e) {
  double scale = 1.0;
  const program_value* gravity = ED_FieldValueByName(e, "gravity");
  if (gravity && gravity->number != 0.0f) scale = gravity->number;
  e->v.velocity.z = static_cast<float>(static_cast<double>(e->v.velocity.z) -
                                       scale * static_cast<double>(sv_gravity.value) * FrameTime());
}

// ---------------------------------------------------------------------------
// The sliding move

int SV_ClipVelocity(const vector3& in, const vector3& normal, vector3& out, float overbounce) {
  int blocked = 0;
  if (normal.z > 0) blocked |= BLOCKED_FLOOR;
  if (normal.z == 0) blocked |= BLOCKED_STEP;
  const float backoff = VectorDot(in, normal) * overbounce;
  for (int i = 0; i < 3; ++i) {
    out[i] = in[i] - normal[i] * backoff;
    if (out[i] > -STOP_EPSILON && out[i] < STOP_EPSILON) out[i] = 0;
  }
  return blocked;
}

static inline bool IsZero(const vector3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

int SV_FlyMove(edict* e, float time, trace_result* step_trace) {
  vector3 planes[MAX_CLIP_PLANES];
  int plane_count = 0;
  const vector3 primal_velocity = e->v.velocity;
  vector3 base_velocity = e->v.velocity;
  float time_left = time;
  int blocked = 0;

  for (int bump = 0; bump < MAX_BUMPS; ++bump) {
    if (IsZero(e->v.velocity)) break;
    vector3 end;
    VectorMultiplyAdd(e->v.origin, time_left, e->v.velocity, end);
    const trace_result trace = SV_Move(e->v.origin, e->v.mins, e->v.maxs, end, MOVE_NORMAL, e);

    if (trace.all_solid) {  // stuck inside something: go nowhere
      e->v.velocity = {0, 0, 0};
      return BLOCKED_ALL_SOLID;
    }
    if (trace.fraction > 0) {  // covered some distance: the planes start afresh
      e->v.origin = trace.end_position;
      base_velocity = e->v.velocity;
      plane_count = 0;
    }
    if (trace.fraction == 1) break;
    if (!trace.entity) Sys_Error("SV_FlyMove: !trace.ent");

    if (trace.plane_normal.z > 0.7f) {
      blocked |= BLOCKED_FLOOR;
      if (Solid(trace.entity) == SOLID_BSP) {
        SetFlags(e, Flags(e) | FL_ONGROUND);
        e->v.ground_entity = EDICT_TO_PROG(trace.entity);
      }
    }
    if (trace.plane_normal.z == 0) {
      blocked |= BLOCKED_STEP;
      if (step_trace) *step_trace = trace;
    }

    SV_Impact(e, trace.entity);
    if (e->free) break;

    time_left -= time_left * trace.fraction;

    if (plane_count >= MAX_CLIP_PLANES) {  // cannot happen with the bump limit
      e->v.velocity = {0, 0, 0};
      return BLOCKED_ALL_SOLID;
    }
    planes[plane_count++] = trace.plane_normal;

    // A velocity along one plane that leaves every other plane alone.
    vector3 new_velocity{0, 0, 0};
    int i = 0;
    for (; i < plane_count; ++i) {
      SV_ClipVelocity(base_velocity, planes[i], new_velocity, 1);
      int j = 0;
      for (; j < plane_count; ++j)
        if (j != i && VectorDot(new_velocity, planes[j]) < 0) break;
      if (j == plane_count) break;
    }
    if (i != plane_count) {
      e->v.velocity = new_velocity;
    } else {
      if (plane_count != 2) {
        e->v.velocity = {0, 0, 0};
        return BLOCKED_CORNER;
      }
      // Two planes: slide along their crease.
      vector3 direction;
      VectorCross(planes[0], planes[1], direction);
      const float d = VectorDot(direction, e->v.velocity);
      ScaleVector(direction, d, e->v.velocity);
    }

    // Turned back against the original direction: stop dead rather than oscillate
    // in a corner.
    if (VectorDot(e->v.velocity, primal_velocity) <= 0) {
      e->v.velocity = {0, 0, 0};
      return blocked;
    }
  }
  return blocked;
}

trace_result SV_PushEntity(edict* e, const vector3& push) {
  vector3 end;
  VectorSum(e->v.origin, push, end);
  int type = MOVE_NORMAL;
  if (MoveType(e) == MOVETYPE_FLYMISSILE)
    type = MOVE_MISSILE;
  else if (Solid(e) == SOLID_TRIGGER || Solid(e) == SOLID_NOT)
    type = MOVE_NOMONSTERS;  // only clip against brush models
  const trace_result trace = SV_Move(e->v.origin, e->v.mins, e->v.maxs, end, type, e);
  e->v.origin = trace.end_position;
  SV_LinkEdict(e, 1);
  if (trace.entity) SV_Impact(e, trace.entity);
  return trace;
}

// ---------------------------------------------------------------------------
// Pushers

void SV_PushMove(edict* pusher, float move_time) {
  if (IsZero(pusher->v.velocity)) {
    pusher->v.local_time += move_time;
    return;
  }

  vector3 move, mins, maxs;
  ScaleVector(pusher->v.velocity, move_time, move);
  VectorSum(pusher->v.abs_min, move, mins);
  VectorSum(pusher->v.abs_max, move, maxs);

  const vector3 pusher_origin = pusher->v.origin;
  VectorSum(pusher->v.origin, move, pusher->v.origin);
  pusher->v.local_time += move_time;
  SV_LinkEdict(pusher, 0);

  // Everything this push moved, and where from, for the roll-back.
  edict* moved[MAX_EDICTS];
  vector3 moved_from[MAX_EDICTS];
  int moved_count = 0;

  for (int n = 1; n < sv.num_edicts; ++n) {
    edict* check = EDICT_NUM(n);
    if (check->free) continue;
    const int type = MoveType(check);
    if (type == MOVETYPE_PUSH || type == MOVETYPE_NONE || type == MOVETYPE_NOCLIP) continue;

    // Riders always go along; anything else only when the pusher now overlaps it.
    if (!((Flags(check) & FL_ONGROUND) && PROG_TO_EDICT(check->v.ground_entity) == pusher)) {
      if (check->v.abs_min.x >= maxs.x || check->v.abs_min.y >= maxs.y || check->v.abs_min.z >= maxs.z ||
          check->v.abs_max.x <= mins.x || check->v.abs_max.y <= mins.y || check->v.abs_max.z <= mins.z)
        continue;
      if (!SV_TestEntityPosition(check)) continue;
    }

    if (type != MOVETYPE_WALK) SetFlags(check, Flags(check) & ~FL_ONGROUND);

    const vector3 check_origin = check->v.origin;
    if (moved_count < MAX_EDICTS) {
      moved[moved_count] = check;
      moved_from[moved_count] = check_origin;
      ++moved_count;
    }

    // Move it out of the pusher's way, the pusher itself not in the way.
    pusher->v.solid = SOLID_NOT;
    SV_PushEntity(check, move);
    if (pusher->free) return;  // a touch removed it
    pusher->v.solid = SOLID_BSP;
    if (check->free) continue;

    if (!SV_TestEntityPosition(check)) continue;

    // Still in solid. Stuck in a point entity is acceptable; a corpse or a trigger
    // is flattened so that it no longer blocks.
    if (check->v.mins.x == check->v.maxs.x) continue;
    if (Solid(check) == SOLID_NOT || Solid(check) == SOLID_TRIGGER) {
      check->v.mins.x = check->v.mins.y = 0;
      check->v.maxs = check->v.mins;
      continue;
    }

    // Blocked: everything goes back to where it was this frame.
    check->v.origin = check_origin;
    SV_LinkEdict(check, 1);
    pusher->v.origin = pusher_origin;
    SV_LinkEdict(pusher, 0);
    pusher->v.local_time -= move_time;

    if (pusher->v.blocked) {
      program_globals* g = pr.global_struct;
      g->self = EDICT_TO_PROG(pusher);
      g->other = EDICT_TO_PROG(check);
      PR_ExecuteProgram(pusher->v.blocked);
    }

    for (int i = 0; i < moved_count; ++i) {
      moved[i]->v.origin = moved_from[i];
      SV_LinkEdict(moved[i], 0);
    }
    return;
  }
}

void SV_PhysicsPusher(edict* e) {
  const float old_time = e->v.local_time;
  const float think_time = e->v.next_think;
  float move_time;
  if (static_cast<double>(think_time) < static_cast<double>(old_time) + FrameTime()) {
    move_time = think_time - old_time;
    if (move_time < 0) move_time = 0;
  } else {
    move_time = static_cast<float>(FrameTime());
  }

  if (move_time != 0) {
    SV_PushMove(e, move_time);
    if (e->free) return;
  }

  if (think_time > old_time && think_time <= e->v.local_time) {
    e->v.next_think = 0;
    program_globals* g = pr.global_struct;
    g->time = static_cast<float>(sv.time);
    g->self = EDICT_TO_PROG(e);
    g->other = EDICT_TO_PROG(sv.edicts);
    PR_ExecuteProgram(e->v.think);
  }
}

// ---------------------------------------------------------------------------
// Players

void SV_CheckStuck(edict* e) {
  if (!SV_TestEntityPosition(e)) {
    e->v.old_origin = e->v.origin;
    return;
  }

  const vector3 origin = e->v.origin;
  e->v.origin = e->v.old_origin;
  if (!SV_TestEntityPosition(e)) {
    Con_DeveloperPrint("Unstuck.\n");
    SV_LinkEdict(e, 1);
    return;
  }

  for (int z = 0; z < 18; ++z)
    for (int x = -1; x <= 1; ++x)
      for (int y = -1; y <= 1; ++y) {
        e->v.origin.x = origin.x + static_cast<float>(x);
        e->v.origin.y = origin.y + static_cast<float>(y);
        e->v.origin.z = origin.z + static_cast<float>(z);
        if (!SV_TestEntityPosition(e)) {
          Con_DeveloperPrint("Unstuck.\n");
          SV_LinkEdict(e, 1);
          return;
        }
      }

  e->v.origin = origin;
  Con_DeveloperPrint("player is stuck.\n");
}

int SV_CheckWater(edict* e) {
  e->v.water_level = 0;
  e->v.water_type = CONTENTS_EMPTY;
  vector3 point{e->v.origin.x, e->v.origin.y, e->v.origin.z + e->v.mins.z + 1};
  int contents = SV_PointContents(point);
  if (contents <= CONTENTS_WATER) {
    e->v.water_type = static_cast<float>(contents);
    e->v.water_level = 1;
    point.z = e->v.origin.z + (e->v.mins.z + e->v.maxs.z) * 0.5f;
    contents = SV_PointContents(point);
    if (contents <= CONTENTS_WATER) {
      e->v.water_level = 2;
      point.z = e->v.origin.z + e->v.view_offset.z;
      contents = SV_PointContents(point);
      if (contents <= CONTENTS_WATER) e->v.water_level = 3;
    }
  }
  return e->v.water_level > 1 ? 1 : 0;
}

void SV_WallFriction(edict* e, const trace_result* trace) {
  vector3 forward, right, up;
  AnglesToVectors(e->v.view_angle, forward, right, up);
  const float d = VectorDot(trace->plane_normal, forward) + 0.5f;
  if (d >= 0) return;

  // Keep the part of the velocity along the wall, slowed the more the player faces it.
  const float into_length = VectorDot(trace->plane_normal, e->v.velocity);
  vector3 into, side;
  ScaleVector(trace->plane_normal, into_length, into);
  VectorSub(e->v.velocity, into, side);
  e->v.velocity.x = side.x * (1 + d);
  e->v.velocity.y = side.y * (1 + d);
}

int SV_TryUnstick(edict* e, const vector3& old_velocity) {
  static constexpr float NUDGES[8][2] = {{2, 0}, {0, 2},  {-2, 0}, {0, -2},
                                         {2, 2}, {-2, 2}, {2, -2}, {-2, -2}};
  const vector3 old_origin = e->v.origin;
  for (const auto& nudge : NUDGES) {
    SV_PushEntity(e, {nudge[0], nudge[1], 0});
    e->v.velocity = {old_velocity.x, old_velocity.y, 0};
    trace_result step_trace;
    const int clip = SV_FlyMove(e, 0.1f, &step_trace);
    if (std::fabs(old_origin.y - e->v.origin.y) > 4 || std::fabs(old_origin.x - e->v.origin.x) > 4)
      return clip;
    e->v.origin = old_origin;  // the nudge did not help: back again
  }
  e->v.velocity = {0, 0, 0};
  return BLOCKED_CORNER;
}

void SV_WalkMove(edict* e) {
  const int old_on_ground = Flags(e) & FL_ONGROUND;
  SetFlags(e, Flags(e) & ~FL_ONGROUND);

  const vector3 old_origin = e->v.origin;
  const vector3 old_velocity = e->v.velocity;
  trace_result step_trace;
  std::memset(&step_trace, 0, sizeof(step_trace));
  int clip = SV_FlyMove(e, static_cast<float>(FrameTime()), &step_trace);

  if (!(clip & BLOCKED_STEP)) return;                   // moved the whole way
  if (!old_on_ground && e->v.water_level == 0) return;  // no stair climbing in a jump
  if (MoveType(e) != MOVETYPE_WALK) return;             // a touch changed the move type
  if (sv_nostep.value != 0) return;
  if (Flags(e) & FL_WATERJUMP) return;

  const vector3 no_step_origin = e->v.origin;
  const vector3 no_step_velocity = e->v.velocity;

  // Try the same move a step higher, then down again.
  e->v.origin = old_origin;
  SV_PushEntity(e, {0, 0, STEPSIZE});
  e->v.velocity = {old_velocity.x, old_velocity.y, 0};
  clip = SV_FlyMove(e, static_cast<float>(FrameTime()), &step_trace);

  // Went nowhere up there either: try nudging free of what holds it.
  if (clip && std::fabs(old_origin.y - e->v.origin.y) < 0.03125f &&
      std::fabs(old_origin.x - e->v.origin.x) < 0.03125f)
    clip = SV_TryUnstick(e, old_velocity);

  if (clip & BLOCKED_STEP) SV_WallFriction(e, &step_trace);

  const vector3 down{0, 0, static_cast<float>(-STEPSIZE + static_cast<double>(old_velocity.z) * FrameTime())};
  const trace_result down_trace = SV_PushEntity(e, down);
  if (down_trace.plane_normal.z > 0.7f) {
    if (down_trace.entity && Solid(down_trace.entity) == SOLID_BSP) {
      SetFlags(e, Flags(e) | FL_ONGROUND);
      e->v.ground_entity = EDICT_TO_PROG(down_trace.entity);
    }
  } else {
    // Not standing on a floor up there (a steep slope, or nothing): the plain move
    // stands.
    e->v.origin = no_step_origin;
    e->v.velocity = no_step_velocity;
  }
}

void SV_Physics_client(edict* e, int number) {
  if (!svs.clients[number - 1].active) return;

  program_globals* g = pr.global_struct;
  g->time = static_cast<float>(sv.time);
  g->self = EDICT_TO_PROG(e);
  PR_ExecuteProgram(g->player_pre_think);
  if (e->free) return;

  SV_CheckVelocity(e);

  const int type = MoveType(e);
  switch (type) {
    case MOVETYPE_NONE:
      if (!SV_RunThink(e)) return;
      break;
    case MOVETYPE_WALK:
      if (!SV_RunThink(e)) return;
      if (!SV_CheckWater(e) && !(Flags(e) & FL_WATERJUMP)) SV_AddGravity(e);
      SV_CheckStuck(e);
      SV_WalkMove(e);
      break;
    case MOVETYPE_TOSS:
    case MOVETYPE_BOUNCE: SV_PhysicsToss(e); break;
    case MOVETYPE_FLY:
      if (!SV_RunThink(e)) return;
      SV_FlyMove(e, static_cast<float>(FrameTime()), nullptr);
      break;
    case MOVETYPE_NOCLIP:
      if (!SV_RunThink(e)) return;
      for (int i = 0; i < 3; ++i)
        e->v.origin[i] = static_cast<float>(static_cast<double>(e->v.origin[i]) +
                                            FrameTime() * static_cast<double>(e->v.velocity[i]));
      break;
    default: Host_Error("SV_Physics_client: bad movetype %i", type);
  }
  if (e->free) return;

  SV_LinkEdict(e, 1);
  g->time = static_cast<float>(sv.time);
  g->self = EDICT_TO_PROG(e);
  PR_ExecuteProgram(g->player_post_think);
}

// ---------------------------------------------------------------------------
// Other move types

void SV_PhysicsNoclip(edict* e) {
  if (!SV_RunThink(e)) return;
  const double t = FrameTime();
  for (int i = 0; i < 3; ++i) {
    e->v.angles[i] = static_cast<float>(static_cast<double>(e->v.angles[i]) +
                                        t * static_cast<double>(e->v.angular_velocity[i]));
    e->v.origin[i] =
        static_cast<float>(static_cast<double>(e->v.origin[i]) + t * static_cast<double>(e->v.velocity[i]));
  }
  SV_LinkEdict(e, 0);
}

void SV_CheckWaterTransition(edict* e) {
  const int contents = SV_PointContents(e->v.origin);
  if (e->v.water_type == 0) {  // never set: just spawned
    e->v.water_type = static_cast<float>(contents);
    e->v.water_level = 1;
    return;
  }
  if (contents <= CONTENTS_WATER) {
    if (e->v.water_type == CONTENTS_EMPTY) SV_StartSound(e, 0, "misc/h2ohit1.wav", 255, 1);  // entering
    e->v.water_type = static_cast<float>(contents);
    e->v.water_level = 1;
  } else {
    if (e->v.water_type != CONTENTS_EMPTY) SV_StartSound(e, 0, "misc/h2ohit1.wav", 255, 1);  // leaving
    e->v.water_type = CONTENTS_EMPTY;
    e->v.water_level = static_cast<float>(contents);
  }
}

void SV_PhysicsToss(edict* e) {
  if (!SV_RunThink(e)) return;
  if (Flags(e) & FL_ONGROUND) return;  // at rest

  SV_CheckVelocity(e);
  const int type = MoveType(e);
  if (type != MOVETYPE_FLY && type != MOVETYPE_FLYMISSILE) SV_AddGravity(e);

  const double t = FrameTime();
  vector3 move;
  for (int i = 0; i < 3; ++i) {
    e->v.angles[i] = static_cast<float>(static_cast<double>(e->v.angles[i]) +
                                        t * static_cast<double>(e->v.angular_velocity[i]));
    move[i] = static_cast<float>(static_cast<double>(e->v.velocity[i]) * t);
  }
  const trace_result trace = SV_PushEntity(e, move);
  if (trace.fraction == 1) return;
  if (e->free) return;

  const float overbounce = type == MOVETYPE_BOUNCE ? 1.5f : 1.0f;
  SV_ClipVelocity(e->v.velocity, trace.plane_normal, e->v.velocity, overbounce);

  // On a floor it comes to rest, unless it bounces off it fast enough.
  if (trace.plane_normal.z > 0.7f && (e->v.velocity.z < 60 || type != MOVETYPE_BOUNCE)) {
    SetFlags(e, Flags(e) | FL_ONGROUND);
    e->v.ground_entity = EDICT_TO_PROG(trace.entity);
    e->v.velocity = {0, 0, 0};
    e->v.angular_velocity = {0, 0, 0};
  }

  SV_CheckWaterTransition(e);
}

void SV_PhysicsStep(edict* e) {
  // Monsters fall while nothing holds them up.
  if (!(Flags(e) & (FL_ONGROUND | FL_FLY | FL_SWIM))) {
    const bool hit_sound =
        static_cast<double>(e->v.velocity.z) < static_cast<double>(sv_gravity.value) * -0.1;
    SV_AddGravity(e);
    SV_CheckVelocity(e);
    SV_FlyMove(e, static_cast<float>(FrameTime()), nullptr);
    if (e->free) return;
    SV_LinkEdict(e, 1);
    if (e->free) return;
    if ((Flags(e) & FL_ONGROUND) && hit_sound) SV_StartSound(e, 0, "demon/dland2.wav", 255, 1);
  }
  if (!SV_RunThink(e)) return;
  SV_CheckWaterTransition(e);
}

// ---------------------------------------------------------------------------
// The frame

void SV_Physics() {
  program_globals* g = pr.global_struct;
  g->self = EDICT_TO_PROG(sv.edicts);
  g->other = EDICT_TO_PROG(sv.edicts);
  g->time = static_cast<float>(sv.time);
  PR_ExecuteProgram(g->start_frame);

  // num_edicts is read afresh each time: entities spawned now move this frame.
  for (int i = 0; i < sv.num_edicts; ++i) {
    edict* e = EDICT_NUM(i);
    if (e->free) continue;
    if (g->force_retouch != 0) SV_LinkEdict(e, 1);  // force all touches to be done again

    if (i > 0 && i <= svs.max_clients) {
      SV_Physics_client(e, i);
      continue;
    }
    const int type = MoveType(e);
    switch (type) {
      case MOVETYPE_PUSH: SV_PhysicsPusher(e); break;
      case MOVETYPE_NONE: SV_RunThink(e); break;
      case MOVETYPE_NOCLIP: SV_PhysicsNoclip(e); break;
      case MOVETYPE_STEP: SV_PhysicsStep(e); break;
      case MOVETYPE_TOSS:
      case MOVETYPE_BOUNCE:
      case MOVETYPE_FLY:
      case MOVETYPE_FLYMISSILE: SV_PhysicsToss(e); break;
      default: Host_Error("SV_Physics: bad movetype %i", type);
    }
  }

  if (g->force_retouch != 0) g->force_retouch -= 1;
  sv.time += FrameTime();
}
