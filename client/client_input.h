// Client input: the movement command built from the buttons and the analogue input
// each frame and sent to the server.
#pragma once

#include "core/maths.h"

// One movement command; the server's client record keeps the same layout.
struct move_command {
  vector3 view_angles;
  float forward_move;
  float side_move;
  float up_move;
};
