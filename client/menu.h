// The menu framework: the current menu, where key presses and drawing go while
// the menus are open, the drawing helpers of the 320-wide menu area, the framed
// text box, the player-colour translation, "togglemenu", the registration of
// every menu command and the main menu.
#pragma once
#include <cstdint>

#include "core/defs.h"
#include "core/keys.h"

struct pic;

// The value of menu_current.
enum menu_state : int32_t {
  menu_none = 0,
  menu_main = 1,
  menu_single_player = 2,
  menu_load = 3,
  menu_save = 4,
  menu_multi_player = 5,
  menu_setup = 6,
  menu_options = 8,
  menu_video = 9,
  menu_keys = 10,
  menu_help = 11,
  menu_quit = 12,
};
constexpr int MENU_STATE_COUNT = 13;

constexpr int MENU_AREA_WIDTH = 320;  // menus address a 320-wide area centred on the frame
constexpr int MENU_MAIN_ITEMS = 5;
constexpr int MENU_ICON_TOP = 32;     // first row of the icon cursor
constexpr int MENU_ICON_STEP = 20;    // rows between items of an item picture
constexpr int MENU_ICON_FRAMES = 6;   // "gfx/menudot1.lmp" .. "gfx/menudot6.lmp"
constexpr int MENU_SHIRT_FIRST = 16;  // palette entries the shirt colour replaces
constexpr int MENU_PANTS_FIRST = 96;  // palette entries the pants colour replaces

extern int32_t menu_current;
extern int32_t menu_enter_sound;
extern int32_t menu_saved_demo_number;
extern int32_t menu_skip_background;
extern int32_t menu_main_cursor;
extern byte menu_identity_table[256];
extern byte menu_translation_table[256];

void Menu_RegisterCommands();

void Menu_Draw();
void Menu_HandleKey(key_number key);
void Menu_ToggleMenu_f();
void Menu_Main_f();

// Drawing in the menu area (x from its left edge, y from the frame's top).
void Menu_DrawCharacter(int x, int y, int character);
void Menu_Print(int x, int y, const char* text);
void Menu_PrintBright(int x, int y, const char* text);
void Menu_DrawPicture(int x, int y, pic* picture);
void Menu_DrawTransparentPicture(int x, int y, pic* picture);
void Menu_DrawTranslatedPicture(int x, int y, pic* picture);
void Menu_DrawTextBox(int x, int y, int width, int lines);
void Menu_BuildTranslation(int top, int bottom);

// The pieces every page shares.
void Menu_DrawPlaque();
void Menu_DrawTitle(const char* path);
void Menu_DrawIconCursor(int cursor);
void Menu_DrawBlinkingCursor(int x, int y);
void Menu_DrawEntryCursor(int x, int y);
// Steps a cursor by one, from the last item to the first and the other way.
int Menu_StepCursor(int cursor, int step, int count);

void Menu_DrawMain();
void Menu_KeyMain(key_number key);
