// Monster stepping: moving an entity in discrete steps with stair climbing for
// walkers and height keeping for fliers and swimmers, the test whether an entity
// stands fully on ground, and the choice of compass directions toward a goal.
#pragma once

#include "core/maths.h"

struct edict;

constexpr float STEPSIZE = 18;      // the highest stair a walker climbs
constexpr float NO_DIRECTION = -1;  // of the chase: no compass direction

// 1 when all four bottom corners of the edict rest on ground.
int SV_CheckBottom(edict* e);
// Moves the edict by `move` when it can: 1 and the edict moved (relinked, with
// trigger touching, when relink is set), or 0 and the edict where it was.
int SV_MoveStep(edict* e, const vector3& move, int relink);
// Turns self toward the yaw and tries one step of the distance; 1 on success. The
// callers pass self as e.
int SV_StepDirection(edict* e, float yaw, float distance);
// Marks the edict as hanging over an edge (partial ground).
void SV_FixCheckBottom(edict* e);
// Picks and tries new directions toward the enemy when the way ahead is blocked.
void SV_NewChaseDir(edict* e, edict* enemy, float distance);
// 1 when the boxes of the two edicts come within the distance on every axis.
int SV_CloseEnough(const edict* e, const edict* goal, float distance);
// The move-to-goal built-in (slot 67): steps self toward its goal_entity.
void PF_move_to_goal();
