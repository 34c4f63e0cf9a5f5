// The options menu, the key-binding menu and the video menu. The options page
// reads its variables every frame and steps them by name; the key-binding page
// binds through "bind" queued in front of the command buffer.
#include "client/menu_options.h"

#include <cstring>

#include "client/menu.h"
#include "core/cbuf.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/maths.h"
#include "core/text.h"
#include "platform/ps2/audio_volume.h"
#include "platform/ps2/sound.h"
#include "render/draw.h"

// Row of the options page under the cursor, from 0 to 12. Row N is drawn at y 32 + 8N, so row 3,
// the screen size, sits at y 56.
int32_t menu_options_cursor;
// Index into menu_bind_actions. Its row is drawn at y 48 + 8 * index.
int32_t menu_keys_cursor;
// Nonzero while the next key pressed is to be bound to the action under the cursor. Menu_KeyKeys
// clears it after any one key.
int32_t menu_keys_capturing;
// A non-null draw hook takes over the video page and also makes the "Video Options" row of the
// options page reachable.
void (*menu_video_draw_hook)();
void (*menu_video_key_hook)(key_number key);

// Each entry pairs the command text searched for in the key bindings with the label shown. The
// order of the entries sets the rows of the key-binding page.
const menu_bind_action menu_bind_actions[MENU_BIND_ACTIONS] = {
    {"+attack", "attack"},       {"impulse 10", "change weapon"},
    {"+jump", "jump / swim up"}, {"+forward", "walk forward"},
    {"+back", "backpedal"},      {"+left", "turn left"},
    {"+right", "turn right"},    {"+speed", "run"},
    {"+moveleft", "step left"},  {"+moveright", "step right"},
    {"+strafe", "sidestep"},     {"+lookup", "look up"},
    {"+lookdown", "look down"},  {"centerview", "center view"},
    {"+mlook", "mouse look"},    {"+klook", "keyboard look"},
    {"+moveup", "swim up"},      {"+movedown", "swim down"},
};

// ---------------------------------------------------------------------------
// Options page

void Menu_Options_f() {
  key_dest = key_menu;
  menu_current = menu_options;
  menu_enter_sound = 1;
}

// Clamps fraction to 0..1, then draws the left end one cell before x, ten track cells, the right
// end at x + 80 and the knob at x + fraction * 72. A full slider therefore puts the knob on the
// last track cell.
void Menu_DrawSlider(int x, int y, float fraction) {
  if (fraction < 0) fraction = 0;
  if (fraction > 1) fraction = 1;
  Menu_DrawCharacter(x - 8, y, 128);
  for (int i = 0; i < MENU_SLIDER_RANGE; i++) Menu_DrawCharacter(x + 8 * i, y, 129);
  Menu_DrawCharacter(x + 8 * MENU_SLIDER_RANGE, y, 130);
  Menu_DrawCharacter(SaturateToInt(x + fraction * 72), y, 131);
}

void Menu_DrawCheckBox(int x, int y, int on) { Menu_PrintBright(x, y, on ? "on" : "off"); }

static float Menu_Value(const char* name) { return Cvar_GetValue(name); }

// The value is truncated through an int, so a value such as 0.5 reads as off.
static int Menu_IntegerOn(const char* name) { return SaturateToInt(Menu_Value(name)) != 0; }

void Menu_DrawOptions() {
  Menu_DrawPlaque();
  Menu_DrawTitle("gfx/p_option.lmp");

  Menu_PrintBright(16, 32, "    Customize controls");
  Menu_PrintBright(16, 40, "         Go to console");
  Menu_PrintBright(16, 48, "     Reset to defaults");

  Menu_PrintBright(16, 56, "           Screen size");
  // Each slider maps its variable's stepped range onto 0..1. Viewsize runs from 30 to 120, so a
  // viewsize of 100 gives (100 - 30) / 90, about 0.78.
  Menu_DrawSlider(220, 56, (Menu_Value("viewsize") - 30) / 90);
  Menu_PrintBright(16, 64, "            Brightness");
  // Gamma runs backwards: a gamma of 1 gives 0, 0.75 gives 0.5 and 0.5 gives a full slider.
  Menu_DrawSlider(220, 64, (1.0f - Menu_Value("gamma")) * 2);
  Menu_PrintBright(16, 72, "           Mouse Speed");
  // Sensitivity runs from 1 to 11, so a sensitivity of 6 gives 0.5.
  Menu_DrawSlider(220, 72, (Menu_Value("sensitivity") - 1) / 10);
  Menu_PrintBright(16, 80, "       CD Music Volume");
  Menu_DrawSlider(220, 80, bgmvolume.value);
  Menu_PrintBright(16, 88, "          Sound Volume");
  Menu_DrawSlider(220, 88, volume.value);

  Menu_PrintBright(16, 96, "            Always Run");
  // Always Run counts as on for any forward speed above 200, which matches the 200 and 400 that
  // Menu_AdjustOption writes.
  Menu_DrawCheckBox(220, 96, Menu_Value("cl_forwardspeed") > 200);
  Menu_PrintBright(16, 104, "          Invert Mouse");
  Menu_DrawCheckBox(220, 104, Menu_Value("m_pitch") < 0);
  Menu_PrintBright(16, 112, "            Lookspring");
  Menu_DrawCheckBox(220, 112, Menu_IntegerOn("lookspring"));
  Menu_PrintBright(16, 120, "            Lookstrafe");
  Menu_DrawCheckBox(220, 120, Menu_IntegerOn("lookstrafe"));

  // This row and its text exist only when the driver supplied a video menu.
  if (menu_video_draw_hook) Menu_PrintBright(16, 128, "         Video Options");

  Menu_DrawBlinkingCursor(200, 32 + 8 * menu_options_cursor);
}

// Steps the variable's value, clamps it (low bound first) and sets it by name.
// The volume records are not registered by their empty services: the set then
// finds no variable and the record keeps the stepped value for its slider.
static void Menu_StepVariable(console_variable* variable, double step, double low, double high) {
  // A null record, meaning no variable of that name, leaves everything unchanged. For example,
  // viewsize 110 stepped by +10 gives 120, and a second step gives 130, which is clamped back to
  // 120.
  if (!variable) return;
  double value = variable->value + step;
  if (value < low) value = low;
  if (value > high) value = high;
  variable->value = static_cast<float>(value);
  Cvar_SetFloat(variable->name, variable->value);
}

static void Menu_ToggleVariable(const char* name) {
  Cvar_SetFloat(name, Menu_Value(name) == 0 ? 1.0f : 0.0f);
}

void Menu_AdjustOption(int direction) {
  // The click plays on every row, including rows 0 to 2 and row 12, where nothing changes.
  Sound_LocalSound("misc/menu3.wav");
  switch (menu_options_cursor) {
    // Rows 3 to 11 follow the order drawn by Menu_DrawOptions. The direction is -1 for LEFTARROW
    // and +1 for RIGHTARROW or ENTER.
    case 3: Menu_StepVariable(Cvar_Find("viewsize"), direction * 10.0, 30, 120); return;
    // The step is negated so that raising the brightness lowers gamma toward 0.5.
    case 4: Menu_StepVariable(Cvar_Find("gamma"), -direction * 0.05, 0.5, 1); return;
    case 5: Menu_StepVariable(Cvar_Find("sensitivity"), direction * 0.5, 1, 11); return;
    case 6: Menu_StepVariable(&bgmvolume, direction * 0.1, 0, 1); return;
    case 7: Menu_StepVariable(&volume, direction * 0.1, 0, 1); return;
    case 8: {
      // Both speeds flip together between 200 and 400 whatever the direction, so either arrow
      // toggles running.
      const float speed = Menu_Value("cl_forwardspeed") > 200 ? 200.0f : 400.0f;
      Cvar_SetFloat("cl_forwardspeed", speed);
      Cvar_SetFloat("cl_backspeed", speed);
      return;
    }
    // Negating the pitch flips the sign that the Invert Mouse box tests. A pitch of zero stays
    // zero and the box stays off.
    case 9: Cvar_SetFloat("m_pitch", -Menu_Value("m_pitch")); return;
    case 10: Menu_ToggleVariable("lookspring"); return;
    case 11: Menu_ToggleVariable("lookstrafe"); return;
    default: return;
  }
}

void Menu_KeyOptions(key_number key) {
  switch (key) {
    case K_ESCAPE: Menu_Main_f(); return;
    case K_ENTER:
      menu_enter_sound = 1;
      switch (menu_options_cursor) {
        case 0: Menu_Keys_f(); return;
        case 1:
          // The menu is closed before the console is toggled.
          menu_current = menu_none;
          Con_ToggleConsole_f();
          return;
        // The command is queued at the end of the buffer, so the defaults apply after anything
        // already queued.
        case 2: Cbuf_AddText("exec default.cfg\n"); return;
        case MENU_OPTIONS_VIDEO_ROW: Menu_Video_f(); return;
        // On rows 3 to 11, ENTER acts like RIGHTARROW.
        default: Menu_AdjustOption(1); return;
      }
    // The arrow cases break rather than return, so the video-row check below sees where they left
    // the cursor. ESCAPE and ENTER return before that check.
    case K_UPARROW:
      Sound_LocalSound("misc/menu1.wav");
      menu_options_cursor = Menu_StepCursor(menu_options_cursor, -1, MENU_OPTIONS_ROWS);
      break;
    case K_DOWNARROW:
      Sound_LocalSound("misc/menu1.wav");
      menu_options_cursor = Menu_StepCursor(menu_options_cursor, 1, MENU_OPTIONS_ROWS);
      break;
    case K_LEFTARROW: Menu_AdjustOption(-1); break;
    case K_RIGHTARROW: Menu_AdjustOption(1); break;
    default: break;
  }
  // Without a video menu its row is passed over.
  if (menu_options_cursor == MENU_OPTIONS_VIDEO_ROW && !menu_video_draw_hook)
    menu_options_cursor = key == K_UPARROW ? MENU_OPTIONS_VIDEO_ROW - 1 : 0;
}

// ---------------------------------------------------------------------------
// Key-binding page

void Menu_Keys_f() {
  key_dest = key_menu;
  menu_current = menu_keys;
  menu_enter_sound = 1;
}

// A binding runs the command when it is the command itself, or the command
// followed by more commands: "impulse 10" is not the binding "impulse 100".
static bool Menu_BindingRuns(const char* binding, const char* command) {
  // A key with no binding runs nothing.
  if (!binding) return false;
  const std::size_t length = std::strlen(command);
  if (std::strncmp(binding, command, length) != 0) return false;
  // For the command "impulse 10", the binding "impulse 100" has '0' at this position and fails.
  // The binding "impulse 10;+jump" has ';' here and matches.
  const char next = binding[length];
  return next == 0 || next == ';' || next == '\n';
}

void Menu_FindKeysForCommand(const char* command, int32_t keys[2]) {
  keys[0] = keys[1] = -1;
  int found = 0;
  // Keys are scanned in ascending number and the search stops at the second match, so a third
  // bound key is never reported.
  for (int key = 0; key < KEY_COUNT && found < 2; key++)
    if (Menu_BindingRuns(key_state.bindings[key], command)) keys[found++] = key;
}

void Menu_UnbindCommand(const char* command) {
  // Clears every key bound to the command, not only the first two that are shown.
  for (int key = 0; key < KEY_COUNT; key++)
    if (Menu_BindingRuns(key_state.bindings[key], command)) Key_SetBinding(key, "");
}

void Menu_DrawKeys() {
  Menu_DrawTitle("gfx/ttl_cstm.lmp");
  if (menu_keys_capturing)
    Menu_PrintBright(12, 32, "Press a key or button for this action");
  else
    Menu_PrintBright(18, 32, "Enter to change, backspace to clear");

  for (int i = 0; i < MENU_BIND_ACTIONS; i++) {
    const int y = 48 + 8 * i;
    Menu_PrintBright(16, y, menu_bind_actions[i].label);
    int32_t keys[2];
    Menu_FindKeysForCommand(menu_bind_actions[i].command, keys);
    // No key was found, so neither slot was filled.
    if (keys[0] == -1) {
      Menu_PrintBright(140, y, "???");
      continue;
    }
    const char* first = Key_NumberToName(keys[0]);
    const int length = static_cast<int>(std::strlen(first));
    Menu_PrintBright(140, y, first);
    if (keys[1] != -1) {
      // The second key follows the first name. With a first name 5 characters long, "or" starts at
      // 140 + 40 + 8 = 188 and the second name starts at 212.
      Menu_PrintBright(140 + 8 * length + 8, y, "or");
      Menu_PrintBright(140 + 8 * length + 32, y, Key_NumberToName(keys[1]));
    }
  }

  const int y = 48 + 8 * menu_keys_cursor;
  // The '=' marks the row that is waiting for a key, in place of the blinking cursor.
  if (menu_keys_capturing)
    Menu_DrawCharacter(130, y, '=');
  else
    Menu_DrawBlinkingCursor(130, y);
}

// The captured key is bound through "bind", run before anything already queued.
// The quote key cannot be named inside a quoted word, so it is bound directly.
static void Menu_BindCapturedKey(key_number key) {
  const char* command = menu_bind_actions[menu_keys_cursor].command;
  if (key == '"') {
    Key_SetBinding(key, command);
    return;
  }
  Cbuf_PrependText(COM_Format("bind \"%s\" \"%s\"\n", Key_NumberToName(key), command));
}

void Menu_KeyKeys(key_number key) {
  if (menu_keys_capturing) {
    Sound_LocalSound("misc/menu1.wav");
    // ESCAPE and '`' end the capture without binding anything. Any other key is bound.
    if (key != K_ESCAPE && key != '`') Menu_BindCapturedKey(key);
    menu_keys_capturing = 0;
    return;
  }

  const char* command = menu_bind_actions[menu_keys_cursor].command;
  switch (key) {
    case K_ESCAPE: Menu_Options_f(); return;
    case K_UPARROW:
    case K_LEFTARROW:
      Sound_LocalSound("misc/menu1.wav");
      menu_keys_cursor = Menu_StepCursor(menu_keys_cursor, -1, MENU_BIND_ACTIONS);
      return;
    case K_DOWNARROW:
    case K_RIGHTARROW:
      Sound_LocalSound("misc/menu1.wav");
      menu_keys_cursor = Menu_StepCursor(menu_keys_cursor, 1, MENU_BIND_ACTIONS);
      return;
    case K_ENTER: {
      int32_t keys[2];
      Menu_FindKeysForCommand(command, keys);
      Sound_LocalSound("misc/menu2.wav");
      // When two keys are already found, every binding of the command is removed first, so the
      // captured key becomes its only one. With fewer than two, the new key is added beside the
      // existing one.
      if (keys[1] != -1) Menu_UnbindCommand(command);
      menu_keys_capturing = 1;
      return;
    }
    case K_BACKSPACE:
    case K_DEL:
      Sound_LocalSound("misc/menu2.wav");
      // Removes every binding of the action under the cursor.
      Menu_UnbindCommand(command);
      return;
    default: return;
  }
}

// ---------------------------------------------------------------------------
// Video menu

void Menu_Video_f() {
  key_dest = key_menu;
  menu_current = menu_video;
  menu_enter_sound = 1;
}

// Without the driver's video menu the page shows a line saying so, and ESCAPE
// goes back to the options.
void Menu_DrawVideo() {
  if (menu_video_draw_hook) {
    menu_video_draw_hook();
    return;
  }
  Menu_DrawPlaque();
  Menu_DrawTitle("gfx/p_option.lmp");
  Menu_PrintBright(48, 48, "No video modes to choose");
}

void Menu_KeyVideo(key_number key) {
  // The driver's key hook receives every key, ESCAPE included, so leaving its page is up to the
  // driver.
  if (menu_video_key_hook) {
    menu_video_key_hook(key);
    return;
  }
  if (key == K_ESCAPE) Menu_Options_f();
}
