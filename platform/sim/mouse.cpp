// The USB mouse library in the stand-in: a pointer kept inside its boundary, a
// wheel whose steps add up until the next read, and the buttons held now, changed
// by tests and input scripts. Without the mouse driver resident (iop.h) there is
// no mouse: the start fails and reads give zeros.
#include "platform/sim/mouse.h"

#include "platform/sim/calllog.h"
#include "platform/sim/input_script.h"
#include "platform/sim/iop.h"

namespace {

struct sim_mouse {
  sim_mouse_settings settings;
  int wheel;
  int buttons;
};

sim_mouse mouse;

void Clamp() {
  sim_mouse_settings& s = mouse.settings;
  if (s.x < s.min_x) s.x = s.min_x;
  if (s.x > s.max_x) s.x = s.max_x;
  if (s.y < s.min_y) s.y = s.min_y;
  if (s.y > s.max_y) s.y = s.max_y;
}

}  // namespace

int MouseLib_Init() {
  Sim_LogCall("MouseLib_Init");
  return Sim_ModuleLoaded(sim_module::mouse) ? 1 : 0;
}

void MouseLib_SetBoundary(int min_x, int max_x, int min_y, int max_y) {
  Sim_LogCall("MouseLib_SetBoundary %d %d %d %d", min_x, max_x, min_y, max_y);
  mouse.settings.min_x = min_x;
  mouse.settings.max_x = max_x;
  mouse.settings.min_y = min_y;
  mouse.settings.max_y = max_y;
  Clamp();
}

void MouseLib_SetReadMode(int mode) {
  Sim_LogCall("MouseLib_SetReadMode %d", mode);
  mouse.settings.read_mode = mode;
}

void MouseLib_SetPosition(int x, int y) {
  mouse.settings.x = x;
  mouse.settings.y = y;
  Clamp();
}

void MouseLib_SetAcceleration(float acceleration) {
  Sim_LogCall("MouseLib_SetAcceleration %g", static_cast<double>(acceleration));
  mouse.settings.acceleration = acceleration;
}

void MouseLib_SetThreshold(int threshold) {
  Sim_LogCall("MouseLib_SetThreshold %d", threshold);
  mouse.settings.threshold = threshold;
}

int MouseLib_Read(mouse_reading* reading) {
  Sim_RunInputScript();
  if (!Sim_ModuleLoaded(sim_module::mouse)) {
    *reading = mouse_reading{};
    return 0;
  }
  reading->x = mouse.settings.x;
  reading->y = mouse.settings.y;
  reading->wheel = mouse.wheel;
  reading->buttons = mouse.buttons;
  mouse.wheel = 0;
  return 1;
}

void Sim_ResetMouse() { mouse = sim_mouse{}; }

void Sim_SetMouseButtons(int buttons) { mouse.buttons = buttons; }

void Sim_TurnMouseWheel(int steps) { mouse.wheel += steps; }

void Sim_MoveMouse(int dx, int dy) {
  mouse.settings.x += dx;
  mouse.settings.y += dy;
  Clamp();
}

sim_mouse_settings Sim_MouseSettings() { return mouse.settings; }
