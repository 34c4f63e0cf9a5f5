// Monster stepping: the ground test under an entity's box, one step of a walker,
// flier or swimmer, and the chase of a goal by compass directions.
#include "server/sv_move.h"

#include <cmath>
#include <cstdlib>

#include "render/model_brush.h"
#include "server/builtins.h"
#include "server/edict.h"
#include "server/server.h"
#include "server/world.h"

constexpr double PI = 3.14159265358979323846;

int SV_CheckBottom(edict* e) {
  vector3 mins, maxs;
  VectorSum(e->v.origin, e->v.mins, mins);
  VectorSum(e->v.origin, e->v.maxs, maxs);

  // Quick test: solid under all four corners.
  vector3 corner;
  corner.z = mins.z - 1;
  bool all_solid = true;
  for (int x = 0; x <= 1 && all_solid; ++x)
    for (int y = 0; y <= 1 && all_solid; ++y) {
      corner.x = x ? maxs.x : mins.x;
      corner.y = y ? maxs.y : mins.y;
      if (SV_PointContents(corner) != CONTENTS_SOLID) all_solid = false;
    }
  if (all_solid) return 1;

  // The slow test: the ground under the corners is no more than a step below the
  // ground under the middle.
  const vector3 zero{0, 0, 0};
  vector3 start, stop;
  start.z = mins.z;
  stop.z = start.z - 2 * STEPSIZE;
  start.x = stop.x = (mins.x + maxs.x) * 0.5f;
  start.y = stop.y = (mins.y + maxs.y) * 0.5f;
  trace_result trace = SV_Move(start, zero, zero, stop, MOVE_NOMONSTERS, e);
  if (trace.fraction == 1.0f) return 0;
  const float mid = trace.end_position.z;
  for (int x = 0; x <= 1; ++x)
    for (int y = 0; y <= 1; ++y) {
      start.x = stop.x = x ? maxs.x : mins.x;
      start.y = stop.y = y ? maxs.y : mins.y;
      trace = SV_Move(start, zero, zero, stop, MOVE_NOMONSTERS, e);
      if (trace.fraction == 1.0f || mid - trace.end_position.z > STEPSIZE) return 0;
    }
  return 1;
}

int SV_MoveStep(edict* e, const vector3& move, int relink) {
  const vector3 old_origin = e->v.origin;
  vector3 new_origin;
  VectorSum(e->v.origin, move, new_origin);
  const int flags = SaturateToInt(e->v.flags);

  if (flags & (FL_FLY | FL_SWIM)) {
    // Fliers and swimmers keep 30 to 40 units above their enemy.
    for (int i = 0; i < 2; ++i) {
      VectorSum(e->v.origin, move, new_origin);
      edict* enemy = PROG_TO_EDICT(e->v.enemy);
      if (i == 0 && enemy != sv.edicts) {
        const float dz = e->v.origin.z - enemy->v.origin.z;
        if (dz > 40) new_origin.z -= 8;
        if (dz < 30) new_origin.z += 8;
      }
      const trace_result trace = SV_Move(e->v.origin, e->v.mins, e->v.maxs, new_origin, MOVE_NORMAL, e);
      if (trace.fraction == 1.0f) {
        if ((flags & FL_SWIM) && SV_PointContents(trace.end_position) == CONTENTS_EMPTY)
          return 0;  // a swimmer does not leave the water
        e->v.origin = trace.end_position;
        if (relink) SV_LinkEdict(e, 1);
        return 1;
      }
      if (enemy == sv.edicts) break;
    }
    return 0;
  }

  // Walkers: up a step, forward, and down again to the ground.
  new_origin.z += STEPSIZE;
  vector3 end = new_origin;
  end.z -= STEPSIZE * 2;
  trace_result trace = SV_Move(new_origin, e->v.mins, e->v.maxs, end, MOVE_NORMAL, e);
  if (trace.all_solid) return 0;
  if (trace.start_solid) {
    new_origin.z -= STEPSIZE;
    trace = SV_Move(new_origin, e->v.mins, e->v.maxs, end, MOVE_NORMAL, e);
    if (trace.all_solid || trace.start_solid) return 0;
  }
  if (trace.fraction == 1.0f) {
    // Nothing under the step: only an entity already hanging over an edge may go.
    if (flags & FL_PARTIALGROUND) {
      VectorSum(e->v.origin, move, e->v.origin);
      if (relink) SV_LinkEdict(e, 1);
      e->v.flags = static_cast<float>(SaturateToInt(e->v.flags) & ~FL_ONGROUND);
      return 1;
    }
    return 0;
  }

  e->v.origin = trace.end_position;
  if (!SV_CheckBottom(e)) {
    if (flags & FL_PARTIALGROUND) {
      // Already hanging over an edge: the move stands.
      if (relink) SV_LinkEdict(e, 1);
      return 1;
    }
    e->v.origin = old_origin;
    return 0;
  }
  if (flags & FL_PARTIALGROUND)
    e->v.flags = static_cast<float>(SaturateToInt(e->v.flags) & ~FL_PARTIALGROUND);
  e->v.ground_entity = EDICT_TO_PROG(trace.entity);
  if (relink) SV_LinkEdict(e, 1);
  return 1;
}

// ---------------------------------------------------------------------------
// Chasing a goal

int SV_StepDirection(edict* e, float yaw, float distance) {
  e->v.ideal_yaw = yaw;
  PF_change_yaw();  // turns self, which every caller passes as e

  const double radians = static_cast<double>(yaw) * PI * 2 / 360;
  const vector3 move{static_cast<float>(std::cos(radians) * static_cast<double>(distance)),
                     static_cast<float>(std::sin(radians) * static_cast<double>(distance)), 0};
  const vector3 old_origin = e->v.origin;
  if (SV_MoveStep(e, move, 0)) {
    // Not yet facing the way it would go: it only turns this time.
    const float delta = e->v.angles.y - e->v.ideal_yaw;
    if (delta > 45 && delta < 315) e->v.origin = old_origin;
    SV_LinkEdict(e, 1);
    return 1;
  }
  SV_LinkEdict(e, 1);
  return 0;
}

void SV_FixCheckBottom(edict* e) {
  e->v.flags = static_cast<float>(SaturateToInt(e->v.flags) | FL_PARTIALGROUND);
}

void SV_NewChaseDir(edict* e, edict* enemy, float distance) {
  const float old_direction = WrapAngle360(static_cast<float>(SaturateToInt(e->v.ideal_yaw / 45)) * 45.0f);
  const float turnaround = WrapAngle360(old_direction - 180);

  const float dx = enemy->v.origin.x - e->v.origin.x;
  const float dy = enemy->v.origin.y - e->v.origin.y;
  float d1 = dx > 10 ? 0.0f : (dx < -10 ? 180.0f : NO_DIRECTION);
  float d2 = dy < -10 ? 270.0f : (dy > 10 ? 90.0f : NO_DIRECTION);

  // Both ways needed: try the diagonal first.
  if (d1 != NO_DIRECTION && d2 != NO_DIRECTION) {
    float diagonal;
    if (d1 == 0)
      diagonal = d2 == 90 ? 45.0f : 315.0f;
    else
      diagonal = d2 == 90 ? 135.0f : 215.0f;
    if (diagonal != turnaround && SV_StepDirection(e, diagonal, distance)) return;
  }

  // The other two directions, the larger distance first or by chance.
  if ((SV_Random() & 1) || SaturateToInt(std::fabs(dy)) > SaturateToInt(std::fabs(dx))) {
    const float swap = d1;
    d1 = d2;
    d2 = swap;
  }
  if (d1 != NO_DIRECTION && d1 != turnaround && SV_StepDirection(e, d1, distance)) return;
  if (d2 != NO_DIRECTION && d2 != turnaround && SV_StepDirection(e, d2, distance)) return;

  // No direct route: keep going the old way, else search.
  if (old_direction != NO_DIRECTION && SV_StepDirection(e, old_direction, distance)) return;
  if (SV_Random() & 1) {
    for (int yaw = 0; yaw <= 315; yaw += 45)
      if (static_cast<float>(yaw) != turnaround && SV_StepDirection(e, static_cast<float>(yaw), distance))
        return;
  } else {
    for (int yaw = 315; yaw >= 0; yaw -= 45)
      if (static_cast<float>(yaw) != turnaround && SV_StepDirection(e, static_cast<float>(yaw), distance))
        return;
  }
  if (turnaround != NO_DIRECTION && SV_StepDirection(e, turnaround, distance)) return;

  // Cannot move at all.
  e->v.ideal_yaw = old_direction;
  if (!SV_CheckBottom(e)) SV_FixCheckBottom(e);
}

int SV_CloseEnough(const edict* e, const edict* goal, float distance) {
  for (int i = 0; i < 3; ++i) {
    if (goal->v.abs_min[i] > e->v.abs_max[i] + distance) return 0;
    if (goal->v.abs_max[i] < e->v.abs_min[i] - distance) return 0;
  }
  return 1;
}

void PF_move_to_goal() {
  edict* e = PROG_TO_EDICT(pr.global_struct->self);
  edict* goal = PROG_TO_EDICT(e->v.goal_entity);
  const float distance = G_PARM_FLOAT(0);

  if (!(SaturateToInt(e->v.flags) & (FL_ONGROUND | FL_FLY | FL_SWIM))) {
    G_FLOAT(OFS_RETURN) = 0;
    return;
  }
  // Near enough to attack: no need to move.
  if (PROG_TO_EDICT(e->v.enemy) != sv.edicts && SV_CloseEnough(e, goal, distance)) return;

  // Touch functions may run program code: keep the caller's function and self.
  program_function* old_function = pr.current_function;
  const prog_entity old_self = pr.global_struct->self;
  if ((SV_Random() & 3) == 1 || !SV_StepDirection(e, e->v.ideal_yaw, distance))
    SV_NewChaseDir(e, goal, distance);
  pr.current_function = old_function;
  pr.global_struct->self = old_self;
}
