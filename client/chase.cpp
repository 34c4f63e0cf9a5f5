// The chase camera: its variables, the camera placed behind the eyes and the
// pitch toward the aimed point found by a trace through the world.
#include "client/chase.h"

#include <cmath>
#include <cstring>

#include "client/client.h"
#include "render/model.h"
#include "render/renderer.h"
#include "server/world.h"

console_variable chase_back{"chase_back", "100"};
console_variable chase_up{"chase_up", "16"};
console_variable chase_right{"chase_right", "0"};
console_variable chase_active{"chase_active", "0"};

static vector3 chase_destination;

void Chase_RegisterVariables() {
  Cvar_RegisterVariable(&chase_back);
  Cvar_RegisterVariable(&chase_up);
  Cvar_RegisterVariable(&chase_right);
  Cvar_RegisterVariable(&chase_active);
}

void Chase_TraceLine(const vector3& start, const vector3& end, vector3& impact) {
  trace_result trace;
  std::memset(&trace, 0, sizeof(trace));
  impact = end;
  if (!cl.world_model) return;
  const clip_hull* hull = &cl.world_model->hulls[0];
  // A trace that reaches the end leaves its end position unset: the aim is the end.
  if (!SV_RecursiveHullCheck(hull, hull->first_clip_node, 0, 1, start, end, &trace))
    impact = trace.end_position;
}

void Chase_UpdateView() {
  vector3 forward, right, up;
  const vector3 angles{cl.view_angles[0], cl.view_angles[1], cl.view_angles[2]};
  AnglesToVectors(angles, forward, right, up);

  for (int i = 0; i < 2; i++)
    chase_destination[i] = r_view.origin[i] - forward[i] * chase_back.value - right[i] * chase_right.value;
  chase_destination.z = r_view.origin.z + chase_up.value;

  // The pitch aims from the eyes, not from the camera.
  vector3 ahead, impact;
  VectorMultiplyAdd(r_view.origin, CHASE_TRACE_LENGTH, forward, ahead);
  Chase_TraceLine(r_view.origin, ahead, impact);

  vector3 stop;
  VectorSub(impact, r_view.origin, stop);
  float distance = VectorDot(stop, forward);
  if (distance < 1) distance = 1;
  r_view.angles[PITCH] =
      static_cast<float>(-std::atan(static_cast<double>(stop.z) / distance) / 3.14159265358979323846 * 180);

  r_view.origin = chase_destination;
}
