// The input driver: the game pad, the USB keyboard and the USB mouse, read once
// per host frame and turned into key events for the key module; the analog
// sticks added to the client's movement.
#pragma once

#include <cstdint>

#include "core/defs.h"
#include "platform/sim/mouse.h"
#include "platform/sim/pad.h"

struct move_command;

// The driver's state.
struct input_state_record {
  byte keyboard_event[2];         // the keyboard's raw event: state (0xF1 pressed), usage
  unsigned pad_buttons;           // pad 0's button word (set bit = held)
  unsigned previous_pad_buttons;  // the word of the poll before
  float stick_x, stick_y;         // the analog move being added; 0 outside Input_StickMove
  mouse_reading mouse;
  alignas(16) byte pad_readings[2][PAD_REPORT_SIZE];  // pad 0: key poll, stick move
  alignas(PAD_AREA_ALIGN) byte pad_areas[PAD_PORTS][PAD_AREA_SIZE];
};
extern input_state_record input_state;

// Report bytes.
constexpr int INPUT_PAD_BUTTONS_LOW = 2;
constexpr int INPUT_PAD_BUTTONS_HIGH = 3;
constexpr int INPUT_PAD_RIGHT_X = 4;
constexpr int INPUT_PAD_RIGHT_Y = 5;
constexpr int INPUT_PAD_LEFT_X = 6;
constexpr int INPUT_PAD_LEFT_Y = 7;

// Stick values from 120 to 137 count as the centre, 122.
constexpr int INPUT_STICK_CENTRE = 122;
constexpr int INPUT_DEAD_ZONE_LOW = 120;
constexpr int INPUT_DEAD_ZONE_HIGH = 137;

void Input_Init();
void Input_Shutdown();
void Input_PollDevices();
// Steps 1 to 4 of the stick move: reads the sticks into stick_x and stick_y,
// scaled by "sensitivity", and puts the mouse back in the middle.
void Input_ReadSticks();
void Input_StickMove(move_command* command);
int Input_OpenPads();
void Input_WaitPadReady(int port, int slot);
void Input_WaitPadsReady();
