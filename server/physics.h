// Physics: one frame of the whole level (SV_Physics) with the game program's frame,
// think and touch functions, and the movement of every entity by its move type:
// pushers on their own clock, players walking with steps, monsters falling, tossed
// and bouncing objects, fliers and noclip.
#pragma once

#include "core/maths.h"
#include "server/world.h"

struct edict;

constexpr float STOP_EPSILON = 0.1f;  // velocity components closer to 0 become 0 after clipping
constexpr int MAX_CLIP_PLANES = 5;    // planes one sliding move keeps
constexpr int MAX_BUMPS = 4;          // traces of one sliding move

// Blocked bits of SV_ClipVelocity and SV_FlyMove.
constexpr int BLOCKED_FLOOR = 1;
constexpr int BLOCKED_STEP = 2;       // a vertical wall or step
constexpr int BLOCKED_ALL_SOLID = 3;  // all solid, or out of planes
constexpr int BLOCKED_CORNER = 7;     // stuck in a corner

// One physics frame for the whole level; advances the level time by the frame time.
void SV_Physics();

// Runs the edict's think when it falls due in this frame; 0 when the think freed it.
int SV_RunThink(edict* e);
// Runs both touch functions of an impact (each only when its owner is solid).
void SV_Impact(edict* a, edict* b);
// Zeroes NaN and infinite components of velocity and origin, and clamps the velocity
// to "sv_maxvelocity".
void SV_CheckVelocity(edict* e);
void SV_AddGravity(edict* e);
// The part of `in` along the plane; returns the blocked bits of the normal.
int SV_ClipVelocity(const vector3& in, const vector3& normal, vector3& out, float overbounce);
// Slides the edict along its velocity for `time` seconds; returns the blocked bits.
// A step (vertical plane) hit is copied to *step_trace when it is given.
int SV_FlyMove(edict* e, float time, trace_result* step_trace);
// Moves the edict by push (no sliding), relinks it with trigger touching and runs
// the touches of what it hit.
trace_result SV_PushEntity(edict* e, const vector3& push);
// Sets the water type and level of the edict; 1 when the level is above 1.
int SV_CheckWater(edict* e);

// The move types' physics, exposed for the tests.
void SV_PushMove(edict* pusher, float move_time);
void SV_PhysicsPusher(edict* e);
void SV_Physics_client(edict* e, int number);
void SV_CheckStuck(edict* e);
void SV_WallFriction(edict* e, const trace_result* trace);
int SV_TryUnstick(edict* e, const vector3& old_velocity);
void SV_WalkMove(edict* e);
void SV_PhysicsNoclip(edict* e);
void SV_PhysicsToss(edict* e);
void SV_CheckWaterTransition(edict* e);
void SV_PhysicsStep(edict* e);
