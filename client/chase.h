// The chase camera: with "chase_active" the view is drawn from behind and above
// the player, pitched toward the point the player aims at.
#pragma once

#include "core/cvar.h"
#include "core/maths.h"

constexpr float CHASE_TRACE_LENGTH = 4096;  // how far ahead the aimed point is looked for

extern console_variable chase_back, chase_up, chase_right, chase_active;

void Chase_RegisterVariables();
// Moves and pitches the view of the current frame.
void Chase_UpdateView();
// A point traced through the client's world from start toward end; impact is where
// it stops (end itself when nothing is in the way).
void Chase_TraceLine(const vector3& start, const vector3& end, vector3& impact);
