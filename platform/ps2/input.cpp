// The input driver: opens the pad ports, the USB keyboard and the USB mouse at
// start-up, turns one reading of each per frame into key events, and adds the
// analog sticks to the client's movement.
#include "platform/ps2/input.h"

#include "client/client.h"
#include "client/client_input.h"
#include "client/view.h"
#include "core/cvar.h"
#include "core/keys.h"
#include "host/host.h"
#include "platform/ps2/sys.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/mouse.h"
#include "platform/sim/pad.h"

input_state_record input_state;

namespace {

constexpr int MOUSE_MAX_X = 639;
constexpr int MOUSE_MAX_Y = 479;
constexpr int MOUSE_CENTRE_X = 320;
constexpr int MOUSE_CENTRE_Y = 240;
constexpr float MOUSE_ACCELERATION = 2.0f;
constexpr int MOUSE_THRESHOLD = 4;
constexpr float INPUT_PITCH_UP_LIMIT = -70;  // the stick looks up this far at most
constexpr float INPUT_PITCH_DOWN_LIMIT = 80;

// Keyboard usages that stand for named keys; they are decoded before the keymap.
struct usage_key {
  byte usage;
  key_number key;
};

constexpr usage_key named_usages[] = {
    {0x28, K_ENTER},   {0x29, K_ESCAPE}, {0x2A, K_BACKSPACE},  {0x2B, K_TAB},       {0x2C, K_SPACE},
    {0x48, K_PAUSE},   {0x49, K_INS},    {0x4A, K_HOME},       {0x4B, K_PGUP},      {0x4C, K_DEL},
    {0x4D, K_END},     {0x4E, K_PGDN},   {0x4F, K_RIGHTARROW}, {0x50, K_LEFTARROW}, {0x51, K_DOWNARROW},
    {0x52, K_UPARROW}, {0xE0, K_CTRL},   {0xE1, K_SHIFT},      {0xE2, K_ALT},
};
constexpr byte USAGE_F1 = 0x3A;
constexpr byte USAGE_F12 = 0x45;

// The keymap: the character each other usage types, 0 for none.
struct keyboard_keymap {
  byte keys[256];
};

constexpr keyboard_keymap MakeKeymap() {
  keyboard_keymap map{};
  for (int i = 0; i < 26; i++) map.keys[0x04 + i] = static_cast<byte>('a' + i);
  for (int i = 0; i < 9; i++) map.keys[0x1E + i] = static_cast<byte>('1' + i);
  map.keys[0x27] = '0';
  map.keys[0x28] = '\n';
  map.keys[0x2A] = 7;
  map.keys[0x2B] = '\t';
  map.keys[0x2C] = ' ';
  map.keys[0x2D] = '-';
  map.keys[0x2E] = '=';
  map.keys[0x2F] = '[';
  map.keys[0x30] = ']';
  map.keys[0x31] = '\\';
  map.keys[0x32] = '#';
  map.keys[0x33] = ';';
  map.keys[0x34] = '\'';
  map.keys[0x35] = '`';
  map.keys[0x36] = ',';
  map.keys[0x37] = '.';
  map.keys[0x38] = '/';
  map.keys[0x54] = '/';  // keypad
  map.keys[0x55] = '*';
  map.keys[0x56] = '-';
  map.keys[0x57] = '+';
  map.keys[0x58] = '\n';
  for (int i = 0; i < 9; i++) map.keys[0x59 + i] = static_cast<byte>('1' + i);
  map.keys[0x62] = '0';
  map.keys[0x63] = '.';
  map.keys[0x64] = '\\';
  map.keys[0x67] = '=';
  return map;
}

constexpr keyboard_keymap keymap = MakeKeymap();

// The key each pad button sends, by bit number.
constexpr key_number pad_button_keys[16] = {
    K_TAB,      // select
    K_F12,      // L3
    'y',        // R3
    K_PAUSE,    // start
    K_UPARROW,  // up
    K_RIGHTARROW, K_DOWNARROW, K_LEFTARROW,
    K_F6,      // L2
    K_F9,      // R2
    K_MOUSE3,  // L1
    K_MOUSE1,  // R1
    K_ESCAPE,  // triangle
    K_SHIFT,   // circle
    K_ENTER,   // cross
    '/',       // square
};

// Released, in this order, once the pad's buttons are all let go.
constexpr key_number pad_release_keys[] = {
    K_LEFTARROW, K_DOWNARROW, K_RIGHTARROW, K_UPARROW, K_PAUSE, K_TAB, '/', K_ENTER,
    K_SHIFT,     K_ESCAPE,    K_MOUSE1,     K_MOUSE3,  K_F9,    K_F6,  'y', K_F12,
};

key_number Input_KeyForUsage(byte usage) {
  for (const usage_key& named : named_usages)
    if (named.usage == usage) return named.key;
  if (usage >= USAGE_F1 && usage <= USAGE_F12) return K_F1 + (usage - USAGE_F1);
  return keymap.keys[usage];
}

void Input_Tap(key_number key) {
  Key_HandleEvent(key, true);
  Key_HandleEvent(key, false);
}

bool Input_InDeadZone(int value) { return value >= INPUT_DEAD_ZONE_LOW && value <= INPUT_DEAD_ZONE_HIGH; }

}  // namespace

// ---------------------------------------------------------------------------
// Start-up

void Input_Init() {
  if (!KbdLib_Init()) Sys_PrintFormatted("Failed to initialise PS2Kbd\n");
  if (!MouseLib_Init()) Sys_PrintFormatted("Failed to initialise PS2Mouse\n");

  KbdLib_SetReadMode(KBD_READ_RAW);
  MouseLib_SetBoundary(0, MOUSE_MAX_X, 0, MOUSE_MAX_Y);
  MouseLib_SetReadMode(MOUSE_READ_ABSOLUTE);
  MouseLib_SetPosition(MOUSE_CENTRE_X, MOUSE_CENTRE_Y);
  MouseLib_SetAcceleration(MOUSE_ACCELERATION);
  MouseLib_SetThreshold(MOUSE_THRESHOLD);

  Input_OpenPads();
  Input_WaitPadsReady();
}

void Input_Shutdown() {}

int Input_OpenPads() {
  PadLib_Init(0);
  PadLib_InitPorts(0);
  for (int port = 0; port < PAD_PORTS; port++) {
    if (!PadLib_OpenPort(port, 0, input_state.pad_areas[port])) return 0;
    Input_WaitPadReady(port, 0);
    if (PadLib_GetState(port, 0) == PAD_STATE_DISCONNECTED) continue;
    const int modes = PadLib_InfoMode(port, 0, PAD_MODE_TABLE, -1);
    for (int i = 0; i < modes; i++) {
      if (PadLib_InfoMode(port, 0, PAD_MODE_TABLE, i) == PAD_TYPE_ANALOG) {
        PadLib_SetMainMode(port, 0, PAD_MAIN_MODE_ANALOG, PAD_MODE_LOCK);
        break;
      }
    }
  }
  return 1;
}

static bool Input_PadSettled(int state) {
  return state == PAD_STATE_STABLE || state == PAD_STATE_FINDING || state == PAD_STATE_DISCONNECTED;
}

void Input_WaitPadReady(int port, int slot) {
  while (!Input_PadSettled(PadLib_GetState(port, slot))) {
  }
}

void Input_WaitPadsReady() {
  for (;;) {
    const int first = PadLib_GetState(0, 0);
    const int second = PadLib_GetState(1, 0);
    if (Input_PadSettled(first) || Input_PadSettled(second)) return;
  }
}

// ---------------------------------------------------------------------------
// The poll

void Input_PollDevices() {
  // Keyboard: when nothing new arrived, a key still held is pressed again (so a
  // held BACKSPACE deletes once a frame; the key module drops other repeats). A
  // release goes out once: sent again every frame, it would cut short the pad's
  // button of the same key, which the pad presses every poll while it is held,
  // and every poll would then make a fresh press.
  const bool fresh = KbdLib_ReadRaw(input_state.keyboard_event) != 0;
  const bool key_down = input_state.keyboard_event[0] == KBD_RAW_PRESSED;
  if (fresh || key_down) Key_HandleEvent(Input_KeyForUsage(input_state.keyboard_event[1]), key_down);

  // Mouse: a single button held gives a press and a release every frame.
  MouseLib_Read(&input_state.mouse);
  switch (input_state.mouse.buttons) {
    case MOUSE_BUTTON_LEFT: Input_Tap(K_MOUSE1); break;
    case MOUSE_BUTTON_RIGHT: Input_Tap(K_MOUSE2); break;
    case MOUSE_BUTTON_MIDDLE: Input_Tap(K_MOUSE3); break;
    default: break;
  }
  if (input_state.mouse.wheel > 0)
    Input_Tap(K_MWHEELUP);
  else if (input_state.mouse.wheel < 0)
    Input_Tap(K_MWHEELDOWN);

  // Pad 0: the buttons (active low), then the stick extremes as keys.
  const byte* report = input_state.pad_readings[0];
  PadLib_Read(0, 0, input_state.pad_readings[0]);
  const unsigned word = ~(report[INPUT_PAD_BUTTONS_HIGH] * 256u + report[INPUT_PAD_BUTTONS_LOW]) & 0xFFFF;
  input_state.pad_buttons = word;

  if (report[INPUT_PAD_RIGHT_Y] == 0)
    Input_Tap('a');
  else if (report[INPUT_PAD_RIGHT_Y] == 255)
    Input_Tap('z');
  if (report[INPUT_PAD_LEFT_X] == 0)
    Input_Tap(',');
  else if (report[INPUT_PAD_LEFT_X] == 255)
    Input_Tap('.');

  // One button held: its key goes down every poll (the key module drops the
  // repeats). Two or more: nothing. None: the pad's keys are released, on the
  // first idle poll only. Released every idle poll, they would cut short the
  // keyboard's keys of the same names, which the keyboard presses again every
  // frame while held: one ENTER typed would press ENTER anew every frame, and a
  // SHIFT held on the keyboard would be let go before the next character.
  if (word && !(word & (word - 1))) {
    for (int bit = 0; bit < 16; bit++)
      if (word == (1u << bit)) Key_HandleEvent(pad_button_keys[bit], true);
  } else if (!word && input_state.previous_pad_buttons) {
    for (key_number key : pad_release_keys) Key_HandleEvent(key, false);
  }
  input_state.previous_pad_buttons = word;
}

// ---------------------------------------------------------------------------
// The stick move

void Input_ReadSticks() {
  PadLib_Read(0, 0, input_state.pad_readings[1]);
  mouse_reading discarded;
  MouseLib_Read(&discarded);

  const byte* report = input_state.pad_readings[1];
  int x = report[INPUT_PAD_RIGHT_X];
  int y = report[INPUT_PAD_LEFT_Y];
  if (Input_InDeadZone(x)) x = INPUT_STICK_CENTRE;
  if (Input_InDeadZone(y)) y = INPUT_STICK_CENTRE;
  input_state.stick_x = static_cast<float>(x - INPUT_STICK_CENTRE);
  input_state.stick_y = static_cast<float>(y - INPUT_STICK_CENTRE);

  MouseLib_SetPosition(MOUSE_CENTRE_X, MOUSE_CENTRE_Y);

  const float sensitivity = Cvar_GetValue("sensitivity");
  input_state.stick_x *= sensitivity;
  input_state.stick_y *= sensitivity;
}

void Input_StickMove(move_command* command) {
  Input_ReadSticks();
  const bool strafe = button_strafe.state & BUTTON_HELD;
  const bool mlook = button_mlook.state & BUTTON_HELD;

  if (strafe || (Cvar_GetValue("lookstrafe") && mlook))
    command->side_move += Cvar_GetValue("m_side") * input_state.stick_x;
  else
    cl.view_angles[1] -= Cvar_GetValue("m_yaw") * input_state.stick_x;

  if (mlook) View_StopPitchDrift();

  if (mlook && !strafe) {
    cl.view_angles[0] += Cvar_GetValue("m_pitch") * input_state.stick_y;
    if (cl.view_angles[0] > INPUT_PITCH_DOWN_LIMIT) cl.view_angles[0] = INPUT_PITCH_DOWN_LIMIT;
    if (cl.view_angles[0] < INPUT_PITCH_UP_LIMIT) cl.view_angles[0] = INPUT_PITCH_UP_LIMIT;
  } else if (strafe && host_globals.noclip) {
    command->up_move -= Cvar_GetValue("m_forward") * input_state.stick_y;
  } else {
    command->forward_move -= Cvar_GetValue("m_forward") * input_state.stick_y;
  }

  input_state.stick_x = 0;
  input_state.stick_y = 0;
}
