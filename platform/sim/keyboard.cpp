// The USB keyboard library in the stand-in: a queue of raw events filled by tests
// and input scripts, one taken per read. Without the keyboard driver resident
// (iop.h) there is no keyboard: the start fails and reads find nothing.
#include "platform/sim/keyboard.h"

#include <deque>

#include "platform/sim/calllog.h"
#include "platform/sim/input_script.h"
#include "platform/sim/iop.h"

namespace {

struct sim_keyboard {
  int read_mode;
  std::deque<byte> queue;  // state, usage, state, usage...
};

sim_keyboard keyboard;

}  // namespace

int KbdLib_Init() {
  Sim_LogCall("KbdLib_Init");
  return Sim_ModuleLoaded(sim_module::keyboard) ? 1 : 0;
}

void KbdLib_SetReadMode(int mode) {
  Sim_LogCall("KbdLib_SetReadMode %d", mode);
  keyboard.read_mode = mode;
}

int KbdLib_ReadRaw(byte event[KBD_RAW_EVENT_SIZE]) {
  Sim_RunInputScript();
  if (!Sim_ModuleLoaded(sim_module::keyboard) || keyboard.queue.size() < KBD_RAW_EVENT_SIZE) return 0;
  event[0] = keyboard.queue.front();
  keyboard.queue.pop_front();
  event[1] = keyboard.queue.front();
  keyboard.queue.pop_front();
  return 1;
}

void Sim_ResetKeyboard() { keyboard = sim_keyboard{}; }

void Sim_QueueKeyEvent(int usage, bool pressed) {
  keyboard.queue.push_back(pressed ? KBD_RAW_PRESSED : 0);
  keyboard.queue.push_back(static_cast<byte>(usage));
}

int Sim_KeyboardReadMode() { return keyboard.read_mode; }

int Sim_QueuedKeyEvents() { return static_cast<int>(keyboard.queue.size()) / KBD_RAW_EVENT_SIZE; }
