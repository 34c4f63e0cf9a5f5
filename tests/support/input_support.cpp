// Support for the key and input-driver tests.
#include "tests/support/input_support.h"

#include "core/cbuf.h"
#include "core/console.h"
#include "core/sizebuf.h"
#include "platform/ps2/input.h"
#include "platform/sim/frames.h"
#include "platform/sim/input_script.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/mouse.h"
#include "platform/sim/pad.h"
#include "tests/support/commands_support.h"

// Commands come first because they bring up memory and the command buffer that the console and key
// module use. Setting the destination to the game sends presses through bindings rather than to
// the console.
void TestKeys_Start() {
  TestCommands_Start();
  Con_Init();
  Key_Init();
  key_dest = key_game;
}

void TestKeys_Watch(std::initializer_list<key_number> keys) {
  for (key_number key : keys) Key_SetBinding(key, "+k");
}

std::string TestKeys_TakeBuffer() {
  std::string text = TestCommands_BufferText();
  // Emptying the buffer means that the next call returns only text produced after this one.
  SZ_Clear(&command_buffer);
  return text;
}

std::string TestKeys_EditLine() { return key_state.edit_lines[key_state.edit_line]; }

void TestInput_StartDevices(bool pad_connected) {
  input_state = input_state_record{};
  Sim_ResetInputScript();
  Sim_ResetPads();
  Sim_ResetKeyboard();
  Sim_ResetMouse();
  Sim_ConnectPad(0, pad_connected);
  Input_Init();
}

std::string TestInput_Frame() {
  // The poll runs before the frame is counted.
  Input_PollDevices();
  Sim_CountFrame();
  return TestKeys_TakeBuffer();
}
