// Monster stepping: the ground test under an entity's box and one step of a
// walker, flier or swimmer.
#include "server/sv_move.h"

#include "render/model_brush.h"
#include "server/edict.h"
#include "server/server.h"
#include "server/world.h"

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
  if (flags & FL_PARTIALGROUND) e->v.flags = static_cast<float>(SaturateToInt(e->v.flags) & ~FL_PARTIALGROUND);
  e->v.ground_entity = EDICT_TO_PROG(trace.entity);
  if (relink) SV_LinkEdict(e, 1);
  return 1;
}

// STEPPING: SV_StepDirection, SV_FixCheckBottom, SV_NewChaseDir, SV_CloseEnough and
// the move-to-goal built-in (slot 67) belong in this module.
