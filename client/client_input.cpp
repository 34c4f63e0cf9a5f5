// Client input: buttons pressed and released by the "+" and "-" commands, the
// fraction of the frame each was held, turning and looking, the movement command
// and the move message sent to the server once a frame.
#include "client/client_input.h"

#include "client/client.h"
#include "client/client_main.h"
#include "client/view.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/msg.h"
#include "core/sizebuf.h"
#include "core/text.h"
#include "host/host.h"
#include "net/net.h"

// Zero-initialised at namespace scope: every button starts with no key holding it and no state
// bits set.
button_state button_moveup, button_movedown, button_left, button_right, button_forward, button_back,
    button_lookup, button_lookdown, button_strafe, button_moveleft, button_moveright, button_speed,
    button_attack, button_use, button_jump, button_klook, button_mlook;
int32_t input_impulse;

// Moves held back at the start of each level: they may carry input left over from
// the previous one.
constexpr int HELD_BACK_MOVES = 2;

// View angle limits applied at the end of CL_AdjustViewAngles, in degrees: pitch is kept in -70 to
// 80 and roll in -50 to 50.
constexpr float PITCH_UP_LIMIT = -70;
constexpr float PITCH_DOWN_LIMIT = 80;
constexpr float ROLL_LIMIT = 50;

// Fills the first free key slot; the held and pressed bits are set only by the first key, since a
// second key finds the button already held. With no argument the key is -1, as for a console
// press. A third key is refused with a message and changes nothing.
void CL_PressButton(button_state* button) {
  const char* argument = Cmd_Argument(1);
  const int key = argument[0] ? COM_ParseInt(argument) : -1;

  if (key == button->keys_down[0] || key == button->keys_down[1]) return;  // key repeat
  if (!button->keys_down[0]) {
    button->keys_down[0] = key;
  } else if (!button->keys_down[1]) {
    button->keys_down[1] = key;
  } else {
    Con_PrintFormatted("Three keys down for a button!\n");
    return;
  }
  if (button->state & BUTTON_HELD) return;
  button->state |= BUTTON_HELD | BUTTON_PRESSED;
}

// Frees the key's slot and, once no slot holds the button, turns held into a released edge that
// stays until CL_ButtonFraction reads it.
void CL_ReleaseButton(button_state* button) {
  const char* argument = Cmd_Argument(1);
  if (!argument[0]) {
    // Typed at the console: let go of it whatever holds it.
    button->keys_down[0] = button->keys_down[1] = 0;
    // Setting the state outright drops a pressed edge of this frame as well as the held bit.
    button->state = BUTTON_RELEASED;
    return;
  }
  const int key = COM_ParseInt(argument);
  if (button->keys_down[0] == key)
    button->keys_down[0] = 0;
  else if (button->keys_down[1] == key)
    button->keys_down[1] = 0;
  else
    return;                                                  // its press went elsewhere, such as into a menu
  if (button->keys_down[0] || button->keys_down[1]) return;  // another key still holds it
  if (!(button->state & BUTTON_HELD)) return;
  button->state &= ~BUTTON_HELD;
  button->state |= BUTTON_RELEASED;
}

// Picks the fraction from the held bit and this frame's two edges. For example, pressed during the
// frame and still held gives 0.5, while pressed and released again gives 0.25. Released then
// pressed again, held at the end, gives 0.75, and held throughout with no edges gives 1. Released
// alone gives 0.
float CL_ButtonFraction(button_state* button) {
  const bool held = button->state & BUTTON_HELD;
  const bool pressed = button->state & BUTTON_PRESSED;
  const bool released = button->state & BUTTON_RELEASED;
  float fraction = 0;
  if (pressed && !released)
    fraction = held ? 0.5f : 0;
  else if (released && !pressed)
    fraction = 0;
  else if (!pressed && !released)
    fraction = held ? 1.0f : 0;
  else
    fraction = held ? 0.75f : 0.25f;
  // Edges are consumed here, so a second read in the same frame sees none. Within one
  // CL_BuildMoveCommand the strafe and klook bits split left, right, forward and back between it
  // and CL_AdjustViewAngles, so none of them is read twice.
  button->state &= BUTTON_HELD;
  return fraction;
}

// The command pairs; each "+" and "-" body names its button.
#define KELVO_BUTTON_COMMANDS(name)                                 \
  static void CL_Press_##name() { CL_PressButton(&button_##name); } \
  static void CL_Release_##name() { CL_ReleaseButton(&button_##name); }
KELVO_BUTTON_COMMANDS(moveup)
KELVO_BUTTON_COMMANDS(movedown)
KELVO_BUTTON_COMMANDS(left)
KELVO_BUTTON_COMMANDS(right)
KELVO_BUTTON_COMMANDS(forward)
KELVO_BUTTON_COMMANDS(back)
KELVO_BUTTON_COMMANDS(lookup)
KELVO_BUTTON_COMMANDS(lookdown)
KELVO_BUTTON_COMMANDS(strafe)
KELVO_BUTTON_COMMANDS(moveleft)
KELVO_BUTTON_COMMANDS(moveright)
KELVO_BUTTON_COMMANDS(speed)
KELVO_BUTTON_COMMANDS(attack)
KELVO_BUTTON_COMMANDS(use)
KELVO_BUTTON_COMMANDS(jump)
KELVO_BUTTON_COMMANDS(klook)
#undef KELVO_BUTTON_COMMANDS

static void CL_Press_mlook() { CL_PressButton(&button_mlook); }
// Pitch drift starts only once no key holds mlook and lookspring is nonzero.
static void CL_Release_mlook() {
  CL_ReleaseButton(&button_mlook);
  if (!(button_mlook.state & BUTTON_HELD) && lookspring.value) View_StartPitchDrift();
}

static void CL_Impulse_f() { input_impulse = COM_ParseInt(Cmd_Argument(1)); }

// Each table row adds one press and one release command; klook, mlook and impulse are added after
// it one by one.
void CL_RegisterInputCommands() {
  struct button_commands {
    const char* press;
    const char* release;
    command_function press_function;
    command_function release_function;
  };
  static const button_commands table[] = {
      {"+moveup", "-moveup", CL_Press_moveup, CL_Release_moveup},
      {"+movedown", "-movedown", CL_Press_movedown, CL_Release_movedown},
      {"+left", "-left", CL_Press_left, CL_Release_left},
      {"+right", "-right", CL_Press_right, CL_Release_right},
      {"+forward", "-forward", CL_Press_forward, CL_Release_forward},
      {"+back", "-back", CL_Press_back, CL_Release_back},
      {"+lookup", "-lookup", CL_Press_lookup, CL_Release_lookup},
      {"+lookdown", "-lookdown", CL_Press_lookdown, CL_Release_lookdown},
      {"+strafe", "-strafe", CL_Press_strafe, CL_Release_strafe},
      {"+moveleft", "-moveleft", CL_Press_moveleft, CL_Release_moveleft},
      {"+moveright", "-moveright", CL_Press_moveright, CL_Release_moveright},
      {"+speed", "-speed", CL_Press_speed, CL_Release_speed},
      {"+attack", "-attack", CL_Press_attack, CL_Release_attack},
      {"+use", "-use", CL_Press_use, CL_Release_use},
      {"+jump", "-jump", CL_Press_jump, CL_Release_jump},
  };
  for (const button_commands& entry : table) {
    Cmd_AddCommand(entry.press, entry.press_function);
    Cmd_AddCommand(entry.release, entry.release_function);
  }
  Cmd_AddCommand("impulse", CL_Impulse_f);
  Cmd_AddCommand("+klook", CL_Press_klook);
  Cmd_AddCommand("-klook", CL_Release_klook);
  Cmd_AddCommand("+mlook", CL_Press_mlook);
  Cmd_AddCommand("-mlook", CL_Release_mlook);
}

// Turning is degrees per second times the frame time. Example: frame time 0.02, cl_yawspeed 140,
// right held all frame: yaw falls by 2.8 degrees, or 4.2 with speed held at the default
// cl_anglespeedkey of 1.5.
void CL_AdjustViewAngles() {
  float speed = static_cast<float>(host_globals.frame_time);
  if (button_speed.state & BUTTON_HELD) speed *= cl_anglespeedkey.value;

  // With strafe held, left and right strafe in CL_BuildMoveCommand instead of turning.
  if (!(button_strafe.state & BUTTON_HELD)) {
    const float yaw_speed = speed * cl_yawspeed.value;
    cl.view_angles[1] -= yaw_speed * CL_ButtonFraction(&button_right);
    cl.view_angles[1] += yaw_speed * CL_ButtonFraction(&button_left);
    cl.view_angles[1] = WrapAngle360(cl.view_angles[1]);
  }
  const float pitch_speed = speed * cl_pitchspeed.value;
  // Under klook, forward and back pitch the view; CL_BuildMoveCommand then leaves them out of the
  // movement.
  if (button_klook.state & BUTTON_HELD) {
    View_StopPitchDrift();
    cl.view_angles[0] -= pitch_speed * CL_ButtonFraction(&button_forward);
    cl.view_angles[0] += pitch_speed * CL_ButtonFraction(&button_back);
  }

  // Both fractions are kept so that either look key pressed this frame stops pitch drift.
  const float up = CL_ButtonFraction(&button_lookup);
  const float down = CL_ButtonFraction(&button_lookdown);
  cl.view_angles[0] -= pitch_speed * up;
  cl.view_angles[0] += pitch_speed * down;
  if (up || down) View_StopPitchDrift();

  // Pitch and roll are clamped after every change of this frame; roll is not changed here but is
  // still held to its limit.
  if (cl.view_angles[0] > PITCH_DOWN_LIMIT) cl.view_angles[0] = PITCH_DOWN_LIMIT;
  if (cl.view_angles[0] < PITCH_UP_LIMIT) cl.view_angles[0] = PITCH_UP_LIMIT;
  if (cl.view_angles[2] > ROLL_LIMIT) cl.view_angles[2] = ROLL_LIMIT;
  if (cl.view_angles[2] < -ROLL_LIMIT) cl.view_angles[2] = -ROLL_LIMIT;
}

// Until sign-on is complete the caller's command is left untouched. Otherwise the angles are
// adjusted first, and then the command is zeroed. Each axis then sums its opposing buttons'
// fractions times its speed variable.
void CL_BuildMoveCommand(move_command* command) {
  if (cl_session.signon != CLIENT_SIGNONS) return;

  CL_AdjustViewAngles();
  *command = move_command{};

  const float side_speed = cl_sidespeed.value;
  if (button_strafe.state & BUTTON_HELD) {
    command->side_move += side_speed * CL_ButtonFraction(&button_right);
    command->side_move -= side_speed * CL_ButtonFraction(&button_left);
  }
  command->side_move += side_speed * CL_ButtonFraction(&button_moveright);
  command->side_move -= side_speed * CL_ButtonFraction(&button_moveleft);

  const float up_speed = cl_upspeed.value;
  command->up_move += up_speed * CL_ButtonFraction(&button_moveup);
  command->up_move -= up_speed * CL_ButtonFraction(&button_movedown);

  if (!(button_klook.state & BUTTON_HELD)) {
    command->forward_move += cl_forwardspeed.value * CL_ButtonFraction(&button_forward);
    command->forward_move -= cl_backspeed.value * CL_ButtonFraction(&button_back);
  }

  // Example: forward held all frame at cl_forwardspeed 200 and cl_movespeedkey 2 gives a
  // forward_move of 400.
  if (button_speed.state & BUTTON_HELD) {
    const float scale = cl_movespeedkey.value;
    command->forward_move *= scale;
    command->side_move *= scale;
    command->up_move *= scale;
  }
}

// A move speed as the short the message carries, held to the short's range.
static int CL_MoveShort(float value) {
  // Example: 40000 is held to 32767, and -50000 to -32768.
  const int number = SaturateToInt(static_cast<double>(value));
  return number < -32768 ? -32768 : number > 32767 ? 32767 : number;
}

// Builds the 16-byte message in a local buffer and records the command in cl even when nothing is
// sent.
void CL_SendMove(const move_command* command) {
  byte data[MOVE_BUFFER_SIZE];
  sizebuf message = SZ_OnStorage(data, sizeof(data));

  cl.current_move = *command;

  MSG_WriteByte(&message, clc_move);
  // The time sent is that of the newest server message, not the client's own clock.
  MSG_WriteFloat(&message, static_cast<float>(cl.message_times[0]));
  for (int i = 0; i < 3; i++) MSG_WriteAngle(&message, cl.view_angles[i]);
  MSG_WriteShort(&message, CL_MoveShort(command->forward_move));
  MSG_WriteShort(&message, CL_MoveShort(command->side_move));
  MSG_WriteShort(&message, CL_MoveShort(command->up_move));

  int buttons = 0;
  // Held or pressed both count, so a tap pressed and released within one frame still reaches the
  // server. Clearing the pressed edge afterwards sends the tap only once.
  if (button_attack.state & (BUTTON_HELD | BUTTON_PRESSED)) buttons |= MOVE_BUTTON_ATTACK;
  button_attack.state &= ~BUTTON_PRESSED;
  if (button_jump.state & (BUTTON_HELD | BUTTON_PRESSED)) buttons |= MOVE_BUTTON_JUMP;
  button_jump.state &= ~BUTTON_PRESSED;
  MSG_WriteByte(&message, buttons);
  MSG_WriteByte(&message, input_impulse);
  input_impulse = 0;

  // During demo playback the message is built and its buttons and impulse consumed, but it is not
  // sent and move_count does not advance.
  if (cl_session.demo_playback) return;

  // move_count is zeroed with cl at each level, so the first and second moves return here and the
  // third is the first one sent.
  if (++cl.move_count <= HELD_BACK_MOVES) return;
  // A failed unreliable send drops the connection through CL_DisconnectFromServer instead of
  // raising a host error.
  if (NET_SendUnreliable(cl_session.connection, &message) == -1) {
    Con_PrintFormatted("CL_SendMove: lost server connection\n");
    CL_DisconnectFromServer();
  }
}
