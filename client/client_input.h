// Client input: the seventeen buttons that the "+" and "-" commands press and
// release, the movement command built from them each frame, and the messages the
// client sends to the server (their codes and the move's layout).
#pragma once

#include <cstdint>

#include "core/maths.h"

// One movement command; the server's client record keeps the same layout.
struct move_command {
  vector3 view_angles;
  float forward_move;
  float side_move;
  float up_move;
};

// Client-to-server message codes.
constexpr int clc_bad = 0;
constexpr int clc_nop = 1;         // the loading keep-alive (reliable)
constexpr int clc_disconnect = 2;  // unreliable, on disconnecting
constexpr int clc_move = 3;        // float time, three angles, three shorts, two bytes
constexpr int clc_command = 4;     // a command line for the server to run

// The move message: code, float time, angles pitch, yaw, roll (one byte each),
// forward, side and up moves (shorts), buttons and impulse (bytes).
constexpr int MOVE_MESSAGE_SIZE = 1 + 4 + 3 + 3 * 2 + 1 + 1;
static_assert(MOVE_MESSAGE_SIZE == 16);
constexpr int MOVE_BUFFER_SIZE = 128;

// Bits of the move's buttons byte.
constexpr int MOVE_BUTTON_ATTACK = 1;
constexpr int MOVE_BUTTON_JUMP = 2;

// A button's state bits.
constexpr int BUTTON_HELD = 1;
constexpr int BUTTON_PRESSED = 2;   // pressed during this frame
constexpr int BUTTON_RELEASED = 4;  // released during this frame

// One button: the keys holding it (0 free, -1 pressed from the console) and its
// state bits.
struct button_state {
  int32_t keys_down[2];
  int32_t state;
};

extern button_state button_moveup, button_movedown, button_left, button_right, button_forward, button_back,
    button_lookup, button_lookdown, button_strafe, button_moveleft, button_moveright, button_speed,
    button_attack, button_use, button_jump, button_klook, button_mlook;
// The impulse to send with the next move; cleared once sent.
extern int32_t input_impulse;

// Registers the "+" and "-" commands of every button and "impulse".
void CL_RegisterInputCommands();
// The bodies of the "+" and "-" commands; argument 1 is the key number, if any.
void CL_PressButton(button_state* button);
void CL_ReleaseButton(button_state* button);
// The part of this frame the button was held (0 to 1); clears its edges.
float CL_ButtonFraction(button_state* button);
// Turning and looking from the buttons, on the client's view angles.
void CL_AdjustViewAngles();
// Fills the command from the buttons; does nothing before sign-on step 4.
void CL_BuildMoveCommand(move_command* command);
// Writes the move message and sends it unreliably (the first two of a level are
// held back).
void CL_SendMove(const move_command* command);
