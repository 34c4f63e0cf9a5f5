// The USB mouse library as the input driver sees it: start, the boundary, the
// read mode, position, acceleration and threshold, and the read of x, y, wheel
// and buttons. Stand-in only: a test or an input script (input_script.h) moves
// it, turns its wheel and holds its buttons.
#pragma once

#include <cstdint>

constexpr int MOUSE_READ_ABSOLUTE = 1;

// Button bits of a reading.
constexpr int MOUSE_BUTTON_LEFT = 1;
constexpr int MOUSE_BUTTON_RIGHT = 2;
constexpr int MOUSE_BUTTON_MIDDLE = 4;

struct mouse_reading {
  std::int32_t x;
  std::int32_t y;
  std::int32_t wheel;    // wheel steps since the last read (up is positive)
  std::int32_t buttons;  // buttons held now
};

// 1 when the mouse driver is loaded, else 0.
int MouseLib_Init();
void MouseLib_SetBoundary(int min_x, int max_x, int min_y, int max_y);
void MouseLib_SetReadMode(int mode);
void MouseLib_SetPosition(int x, int y);
void MouseLib_SetAcceleration(float acceleration);
void MouseLib_SetThreshold(int threshold);
// 1 and the reading when the driver is loaded; else 0 and a reading of zeros.
int MouseLib_Read(mouse_reading* reading);

// Stand-in only.
void Sim_ResetMouse();
void Sim_SetMouseButtons(int buttons);
void Sim_TurnMouseWheel(int steps);
// Moves the pointer by this much, kept inside the boundary.
void Sim_MoveMouse(int dx, int dy);
// What the mouse library has been told.
struct sim_mouse_settings {
  int min_x, max_x, min_y, max_y;
  int read_mode;
  int x, y;
  float acceleration;
  int threshold;
};
sim_mouse_settings Sim_MouseSettings();
