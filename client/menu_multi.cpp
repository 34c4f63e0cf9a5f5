// The multiplayer menu and the player setup. The setup edits copies of "hostname",
// "_cl_name" and "_cl_color" and applies them only on "Accept Changes": the name
// and colours through the "name" and "color" commands, the host name directly.
#include "client/menu_multi.h"

#include <cstring>

#include "client/menu.h"
#include "core/cbuf.h"
#include "core/cvar.h"
#include "core/maths.h"
#include "core/text.h"
#include "platform/ps2/sound.h"
#include "render/draw.h"

int32_t menu_multi_cursor;
int32_t menu_setup_cursor = MENU_SETUP_ROWS - 1;
const int32_t menu_setup_rows[MENU_SETUP_ROWS] = {40, 56, 80, 104, 140};
char menu_setup_hostname[MENU_SETUP_FIELD_SIZE];
char menu_setup_name[MENU_SETUP_FIELD_SIZE];
int32_t menu_setup_top, menu_setup_bottom;
int32_t menu_setup_old_top, menu_setup_old_bottom;

// ---------------------------------------------------------------------------
// Multiplayer menu

void Menu_MultiPlayer_f() {
  key_dest = key_menu;
  menu_current = menu_multi_player;
  menu_enter_sound = 1;
}

void Menu_DrawMultiPlayer() {
  Menu_DrawPlaque();
  Menu_DrawTitle("gfx/p_multi.lmp");
  Menu_DrawTransparentPicture(72, 32, Draw_CachePic("gfx/mp_menu.lmp"));
  Menu_DrawIconCursor(menu_multi_cursor);
  Menu_Print(52, 148, "No Communications Available");
}

void Menu_KeyMultiPlayer(key_number key) {
  switch (key) {
    case K_ESCAPE: Menu_Main_f(); return;
    case K_DOWNARROW:
      Sound_LocalSound("misc/menu1.wav");
      menu_multi_cursor = Menu_StepCursor(menu_multi_cursor, 1, MENU_MULTI_ITEMS);
      return;
    case K_UPARROW:
      Sound_LocalSound("misc/menu1.wav");
      menu_multi_cursor = Menu_StepCursor(menu_multi_cursor, -1, MENU_MULTI_ITEMS);
      return;
    case K_ENTER:
      // Joining and starting a networked game need a transport this system lacks.
      menu_enter_sound = 1;
      if (menu_multi_cursor == 2) Menu_Setup_f();
      return;
    default: return;
  }
}

// ---------------------------------------------------------------------------
// Player setup

// A field may hold what could be typed into it: printable characters but '"',
// which would end the quoted name of the "name" command and let the rest of the
// text run as commands. A longer variable text is cut to the field.
static bool Menu_FieldCharacter(int c) { return c >= 32 && c <= 126 && c != '"'; }

static void Menu_LoadField(char* field, const char* text) {
  int length = 0;
  for (; *text && length < MENU_SETUP_FIELD_SIZE - 1; text++)
    if (Menu_FieldCharacter(static_cast<unsigned char>(*text))) field[length++] = *text;
  field[length] = 0;
}

void Menu_Setup_f() {
  key_dest = key_menu;
  menu_current = menu_setup;
  menu_enter_sound = 1;
  Menu_LoadField(menu_setup_name, Cvar_GetString("_cl_name"));
  Menu_LoadField(menu_setup_hostname, Cvar_GetString("hostname"));
  // Out of range values would pick rows outside the palette.
  int colour = SaturateToInt(Cvar_GetValue("_cl_color"));
  if (colour < 0) colour = 0;
  if (colour > 255) colour = 255;
  menu_setup_top = menu_setup_old_top = colour >> 4;
  menu_setup_bottom = menu_setup_old_bottom = colour & 15;
}

void Menu_DrawSetup() {
  Menu_DrawPlaque();
  Menu_DrawTitle("gfx/p_multi.lmp");

  Menu_PrintBright(64, 40, "Hostname");
  Menu_DrawTextBox(160, 32, 16, 1);
  Menu_PrintBright(168, 40, menu_setup_hostname);

  Menu_PrintBright(64, 56, "Your name");
  Menu_DrawTextBox(160, 48, 16, 1);
  Menu_PrintBright(168, 56, menu_setup_name);

  Menu_PrintBright(64, 80, "Shirt color");
  Menu_PrintBright(64, 104, "Pants color");

  Menu_DrawTextBox(64, 132, 14, 1);
  Menu_PrintBright(72, 140, "Accept Changes");

  Menu_DrawTransparentPicture(160, 64, Draw_CachePic("gfx/bigbox.lmp"));
  Menu_BuildTranslation(menu_setup_top * 16, menu_setup_bottom * 16);
  Menu_DrawTranslatedPicture(172, 72, Draw_CachePic("gfx/menuplyr.lmp"));

  Menu_DrawBlinkingCursor(56, menu_setup_rows[menu_setup_cursor]);
  if (menu_setup_cursor == 0)
    Menu_DrawEntryCursor(168 + 8 * static_cast<int>(std::strlen(menu_setup_hostname)), 40);
  if (menu_setup_cursor == 1)
    Menu_DrawEntryCursor(168 + 8 * static_cast<int>(std::strlen(menu_setup_name)), 56);
}

static char* Menu_SetupField() {
  if (menu_setup_cursor == 0) return menu_setup_hostname;
  if (menu_setup_cursor == 1) return menu_setup_name;
  return nullptr;
}

// LEFTARROW (-1) or RIGHTARROW (+1) on the colour rows and "Accept Changes".
static void Menu_StepColour(int step) {
  if (menu_setup_cursor < 2) return;
  Sound_LocalSound("misc/menu3.wav");
  if (menu_setup_cursor == 2) menu_setup_top += step;
  if (menu_setup_cursor == 3) menu_setup_bottom += step;
}

static void Menu_AcceptSetup() {
  if (std::strcmp(Cvar_GetString("_cl_name"), menu_setup_name) != 0)
    Cbuf_AddText(COM_Format("name \"%s\"\n", menu_setup_name));
  if (std::strcmp(Cvar_GetString("hostname"), menu_setup_hostname) != 0)
    Cvar_Set("hostname", menu_setup_hostname);
  if (menu_setup_top != menu_setup_old_top || menu_setup_bottom != menu_setup_old_bottom)
    Cbuf_AddText(
        COM_Format("color %i %i\n", static_cast<int>(menu_setup_top), static_cast<int>(menu_setup_bottom)));
  menu_enter_sound = 1;
  Menu_MultiPlayer_f();
}

static void Menu_EditSetup(key_number key) {
  switch (key) {
    case K_ESCAPE:
      Menu_MultiPlayer_f();  // changes are dropped
      return;
    case K_UPARROW:
      Sound_LocalSound("misc/menu1.wav");
      menu_setup_cursor = Menu_StepCursor(menu_setup_cursor, -1, MENU_SETUP_ROWS);
      return;
    case K_DOWNARROW:
      Sound_LocalSound("misc/menu1.wav");
      menu_setup_cursor = Menu_StepCursor(menu_setup_cursor, 1, MENU_SETUP_ROWS);
      return;
    case K_LEFTARROW: Menu_StepColour(-1); return;
    case K_RIGHTARROW: Menu_StepColour(1); return;
    case K_ENTER:
      if (menu_setup_cursor == 2 || menu_setup_cursor == 3) Menu_StepColour(1);
      if (menu_setup_cursor == 4) Menu_AcceptSetup();
      return;
    case K_BACKSPACE: {
      char* field = Menu_SetupField();
      if (field && field[0]) field[std::strlen(field) - 1] = 0;
      return;
    }
    default: {
      char* field = Menu_SetupField();
      if (!field || !Menu_FieldCharacter(key)) return;
      const std::size_t length = std::strlen(field);
      if (length >= MENU_SETUP_FIELD_SIZE - 1) return;
      field[length] = static_cast<char>(key);
      field[length + 1] = 0;
      return;
    }
  }
}

void Menu_KeySetup(key_number key) {
  Menu_EditSetup(key);
  // Colours wrap between 0 and 13.
  if (menu_setup_top >= MENU_SETUP_COLOURS) menu_setup_top = 0;
  if (menu_setup_top < 0) menu_setup_top = MENU_SETUP_COLOURS - 1;
  if (menu_setup_bottom >= MENU_SETUP_COLOURS) menu_setup_bottom = 0;
  if (menu_setup_bottom < 0) menu_setup_bottom = MENU_SETUP_COLOURS - 1;
}
