// Monster stepping: moving an entity in discrete steps with stair climbing for
// walkers and height keeping for fliers and swimmers, and the test whether an
// entity stands fully on ground.
#pragma once

#include "core/maths.h"

struct edict;

constexpr float STEPSIZE = 18;  // the highest stair a walker climbs

// 1 when all four bottom corners of the edict rest on ground.
int SV_CheckBottom(edict* e);
// Moves the edict by `move` when it can: 1 and the edict moved (relinked, with
// trigger touching, when relink is set), or 0 and the edict where it was.
int SV_MoveStep(edict* e, const vector3& move, int relink);
