// The menu framework: the current menu and its draw and key functions, the
// drawing helpers of the 320-wide menu area, the text box, the colour translation
// of the setup menu's player, "togglemenu", the menu commands and the main menu.
#include "client/menu.h"

#include "client/client.h"
#include "client/client_main.h"
#include "client/menu_game.h"
#include "client/menu_help.h"
#include "client/menu_multi.h"
#include "client/menu_options.h"
#include "client/screen.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/maths.h"
#include "core/text.h"
#include "host/host.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sound.h"
#include "render/draw.h"

// An index into menu_pages. Any value outside 0..MENU_STATE_COUNT-1 gives no page, so nothing is
// drawn and keys are ignored.
int32_t menu_current;
// When set, the next Menu_Draw plays the enter sound once and clears the flag.
int32_t menu_enter_sound;
// The attract loop's demo number saved on entry to the menus. Escape from the main menu puts it
// back.
int32_t menu_saved_demo_number;
// When set, the next Menu_Draw leaves the background undimmed and clears the flag, so it affects
// only one frame.
int32_t menu_skip_background;
int32_t menu_main_cursor;
byte menu_identity_table[256];
byte menu_translation_table[256];

// ---------------------------------------------------------------------------
// The menus by state

struct menu_page {
  // Null in a page means nothing is drawn for that state.
  void (*draw)();
  // Null means key presses in that state are ignored.
  void (*key)(key_number key);
};

// Indexed by menu_state; state 7 has no menu.
static const menu_page menu_pages[MENU_STATE_COUNT] = {
    {nullptr, nullptr},
    {Menu_DrawMain, Menu_KeyMain},
    {Menu_DrawSinglePlayer, Menu_KeySinglePlayer},
    {Menu_DrawLoad, Menu_KeyLoad},
    {Menu_DrawSave, Menu_KeySave},
    {Menu_DrawMultiPlayer, Menu_KeyMultiPlayer},
    {Menu_DrawSetup, Menu_KeySetup},
    {nullptr, nullptr},
    {Menu_DrawOptions, Menu_KeyOptions},
    {Menu_DrawVideo, Menu_KeyVideo},
    {Menu_DrawKeys, Menu_KeyKeys},
    {Menu_DrawHelp, Menu_KeyHelp},
    {Menu_DrawQuit, Menu_KeyQuit},
};

// The bounds check keeps a stray menu_current from indexing past the table.
static const menu_page* Menu_CurrentPage() {
  if (menu_current < 0 || menu_current >= MENU_STATE_COUNT) return nullptr;
  return &menu_pages[menu_current];
}

// ---------------------------------------------------------------------------
// Drawing in the menu area

// The menu area's left edge in the frame; the difference is taken unsigned.
static int Menu_AreaLeft() {
  // With a frame 640 wide the area starts at (640-320)>>1 = 160, so every menu x is shifted by
  // 160.
  return static_cast<int>((static_cast<unsigned>(vid.width) - MENU_AREA_WIDTH) >> 1);
}

void Menu_DrawCharacter(int x, int y, int character) { Draw_Glyph(x + Menu_AreaLeft(), y, character); }

void Menu_Print(int x, int y, const char* text) {
  // Each character advances 8 pixels.
  for (; *text; text++, x += 8) Menu_DrawCharacter(x, y, static_cast<unsigned char>(*text));
}

// The font's second set: the same characters in their bright colour.
void Menu_PrintBright(int x, int y, const char* text) {
  for (; *text; text++, x += 8) Menu_DrawCharacter(x, y, static_cast<unsigned char>(*text) + 128);
}

void Menu_DrawPicture(int x, int y, pic* picture) { Draw_Pic(x + Menu_AreaLeft(), y, picture); }

void Menu_DrawTransparentPicture(int x, int y, pic* picture) {
  Draw_TransPic(x + Menu_AreaLeft(), y, picture);
}

void Menu_DrawTranslatedPicture(int x, int y, pic* picture) {
  Draw_TransPicRemapped(x + Menu_AreaLeft(), y, picture, menu_translation_table);
}

static void Menu_DrawBoxPiece(int x, int y, const char* path) {
  Menu_DrawTransparentPicture(x, y, Draw_CachePic(path));
}

// A frame of box pictures around `lines` rows of text `width` characters wide;
// the middle pieces are 16 pixels wide, so each column covers two characters.
void Menu_DrawTextBox(int x, int y, int width, int lines) {
  // The left column has a top corner, one middle piece per line and a bottom corner, each 8 pixels
  // tall.
  Menu_DrawBoxPiece(x, y, "gfx/box_tl.lmp");
  for (int k = 1; k <= lines; k++) Menu_DrawBoxPiece(x, y + 8 * k, "gfx/box_ml.lmp");
  Menu_DrawBoxPiece(x, y + 8 * (lines + 1), "gfx/box_bl.lmp");

  int cx = x + 8;
  // Widths step by two characters per column, so odd widths round up. A width of 3 places columns
  // at x+8 and x+24, and the right edge lands at x+40.
  for (; width > 0; width -= 2, cx += 16) {
    Menu_DrawBoxPiece(cx, y, "gfx/box_tm.lmp");
    for (int k = 0; k < lines; k++)
      Menu_DrawBoxPiece(cx, y + 8 * (k + 1), k == 0 ? "gfx/box_mm.lmp" : "gfx/box_mm2.lmp");
    Menu_DrawBoxPiece(cx, y + 8 * (lines + 1), "gfx/box_bm.lmp");
  }

  Menu_DrawBoxPiece(cx, y, "gfx/box_tr.lmp");
  for (int k = 1; k <= lines; k++) Menu_DrawBoxPiece(cx, y + 8 * k, "gfx/box_mr.lmp");
  Menu_DrawBoxPiece(cx, y + 8 * (lines + 1), "gfx/box_br.lmp");
}

// The shirt and pants ranges of the palette replaced by the rows starting at top
// and bottom; rows from 128 up run dark to light, so they are taken reversed.
static void Menu_TranslateRange(int first, int row) {
  // With row 32, entries 16..31 become 32..47. With row 128, they become 143 down to 128. The &
  // 255 keeps the index inside the 256-entry table.
  for (int k = 0; k < 16; k++)
    menu_translation_table[first + k] =
        row < 128 ? menu_identity_table[(row + k) & 255] : menu_identity_table[(row + 15 - k) & 255];
}

void Menu_BuildTranslation(int top, int bottom) {
  // The identity table is refilled on every call, so the translation always starts from a plain
  // copy before the two ranges are replaced.
  for (int i = 0; i < 256; i++) menu_identity_table[i] = static_cast<byte>(i);
  for (int i = 0; i < 256; i++) menu_translation_table[i] = menu_identity_table[i];
  // The shirt range 16..31 and the pants range 96..111 do not overlap, so the order of these calls
  // does not matter.
  Menu_TranslateRange(MENU_SHIRT_FIRST, top);
  Menu_TranslateRange(MENU_PANTS_FIRST, bottom);
}

// ---------------------------------------------------------------------------
// Page elements

void Menu_DrawPlaque() { Menu_DrawTransparentPicture(16, 4, Draw_CachePic("gfx/kplaque.lmp")); }

void Menu_DrawTitle(const char* path) {
  pic* title = Draw_CachePic(path);
  // Centred in the 320-wide area: a title 160 wide is drawn at x 80.
  Menu_DrawPicture((MENU_AREA_WIDTH - Draw_PicWidth(title)) / 2, 4, title);
}

void Menu_DrawIconCursor(int cursor) {
  // The icon advances ten frames a second through frames 1..6. At host time 1.25, the value 12 % 6
  // + 1 gives frame 1.
  const int frame = SaturateToInt(host_globals.host_time * 10) % MENU_ICON_FRAMES + 1;
  // Item rows are 20 apart from row 32, so cursor 2 is drawn at row 72.
  Menu_DrawTransparentPicture(54, MENU_ICON_TOP + MENU_ICON_STEP * cursor,
                              Draw_CachePic(COM_Format("gfx/menudot%i.lmp", frame)));
}

void Menu_DrawBlinkingCursor(int x, int y) {
  // The glyph alternates between 12 and 13 every quarter second of real time.
  Menu_DrawCharacter(x, y, 12 + (SaturateToInt(host_globals.real_time * 4) & 1));
}

void Menu_DrawEntryCursor(int x, int y) {
  // Like the blinking cursor, but alternating between glyphs 10 and 11.
  Menu_DrawCharacter(x, y, 10 + (SaturateToInt(host_globals.real_time * 4) & 1));
}

int Menu_StepCursor(int cursor, int step, int count) {
  cursor += step;
  // Only a single step wraps. With count 5, cursor 4 plus 1 gives 0, and cursor 0 minus 1 gives 4.
  if (cursor < 0) return count - 1;
  if (cursor >= count) return 0;
  return cursor;
}

// ---------------------------------------------------------------------------
// Entry, toggle, drawing and keys

void Menu_Main_f() {
  // The demo number is saved only when entering from outside the menus. Going back to the main
  // menu from a submenu would otherwise overwrite the saved value with -1.
  if (key_dest != key_menu) {
    menu_saved_demo_number = cl_session.demo_number;
    cl_session.demo_number = -1;  // the attract loop waits while the menus are open
  }
  key_dest = key_menu;
  menu_enter_sound = 1;
  menu_current = menu_main;
}

void Menu_ToggleMenu_f() {
  menu_enter_sound = 1;
  if (key_dest == key_menu) {
    // In a submenu the toggle returns to the main menu; only on the main menu does it close.
    if (menu_current != menu_main) {
      Menu_Main_f();
      return;
    }
    key_dest = key_game;
    menu_current = menu_none;
    return;
  }
  if (key_dest == key_console) {
    Con_ToggleConsole_f();
    return;
  }
  Menu_Main_f();
}

void Menu_Draw() {
  if (menu_current == menu_none || key_dest != key_menu) return;

  // The skip flag lasts one frame. Otherwise the game view is dimmed, or the console background is
  // drawn at full height while the console is down.
  if (menu_skip_background) {
    menu_skip_background = 0;
  } else {
    screen_copy_everything = 1;
    if (console_current_lines == 0) {
      Draw_DimScreen();
    } else {
      Draw_ConsoleBackground(vid.height);
      Sound_ExtraUpdate();
    }
    screen_full_updates = 0;
  }

  const menu_page* page = Menu_CurrentPage();
  // The page is drawn before the enter sound, so the sound belongs to the page now showing.
  if (page && page->draw) page->draw();

  if (menu_enter_sound) {
    Sound_LocalSound("misc/menu2.wav");
    menu_enter_sound = 0;
  }
  Sound_ExtraUpdate();
}

void Menu_HandleKey(key_number key) {
  const menu_page* page = Menu_CurrentPage();
  if (page && page->key) page->key(key);
}

// ---------------------------------------------------------------------------
// Main menu

void Menu_DrawMain() {
  Menu_DrawPlaque();
  Menu_DrawTitle("gfx/ttl_main.lmp");
  Menu_DrawTransparentPicture(72, 32, Draw_CachePic("gfx/mainmenu.lmp"));
  Menu_DrawIconCursor(menu_main_cursor);
}

void Menu_KeyMain(key_number key) {
  switch (key) {
    case K_ESCAPE:
      key_dest = key_game;
      menu_current = menu_none;
      cl_session.demo_number = menu_saved_demo_number;
      // The attract loop resumes only if one was running when the menus opened, no demo is playing
      // and no server is connected.
      if (cl_session.demo_number != -1 && !cl_session.demo_playback &&
          cl_session.state != CONNECTION_CONNECTED)
        CL_PlayNextDemo();
      return;
    case K_DOWNARROW:
      Sound_LocalSound("misc/menu1.wav");
      menu_main_cursor = Menu_StepCursor(menu_main_cursor, 1, MENU_MAIN_ITEMS);
      return;
    case K_UPARROW:
      Sound_LocalSound("misc/menu1.wav");
      menu_main_cursor = Menu_StepCursor(menu_main_cursor, -1, MENU_MAIN_ITEMS);
      return;
    case K_ENTER:
      // Set before the switch, so the submenu opened below plays the enter sound on its first
      // frame.
      menu_enter_sound = 1;
      switch (menu_main_cursor) {
        // Cases 0..4 match the order of the five items in the main menu picture. Any other cursor
        // value does nothing.
        case 0: Menu_SinglePlayer_f(); return;
        case 1: Menu_MultiPlayer_f(); return;
        case 2: Menu_Options_f(); return;
        case 3: Menu_Help_f(); return;
        case 4: Menu_Quit_f(); return;
      }
      return;
    default: return;
  }
}

// ---------------------------------------------------------------------------
// Commands

void Menu_RegisterCommands() {
  Cmd_AddCommand("togglemenu", Menu_ToggleMenu_f);
  Cmd_AddCommand("menu_main", Menu_Main_f);
  Cmd_AddCommand("menu_singleplayer", Menu_SinglePlayer_f);
  Cmd_AddCommand("menu_load", Menu_Load_f);
  Cmd_AddCommand("menu_save", Menu_Save_f);
  Cmd_AddCommand("menu_multiplayer", Menu_MultiPlayer_f);
  Cmd_AddCommand("menu_setup", Menu_Setup_f);
  Cmd_AddCommand("menu_options", Menu_Options_f);
  Cmd_AddCommand("menu_keys", Menu_Keys_f);
  Cmd_AddCommand("menu_video", Menu_Video_f);
  // This command is registered as "help", not "menu_help".
  Cmd_AddCommand("help", Menu_Help_f);
  Cmd_AddCommand("menu_quit", Menu_Quit_f);
}
