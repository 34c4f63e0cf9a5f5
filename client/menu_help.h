// The help pages and the quit confirmation drawn over the menu it was opened from.
#pragma once
#include <cstdint>

#include "core/keys.h"

constexpr int MENU_HELP_PAGES = 6;  // "gfx/help0.lmp" .. "gfx/help5.lmp"
constexpr int MENU_QUIT_MESSAGES = 8;
constexpr int MENU_QUIT_LINES = 4;
constexpr int MENU_QUIT_LINE_CHARS = 24;  // every line exactly this wide

extern int32_t menu_help_page;
extern int32_t menu_quit_previous;
extern int32_t menu_quit_from_menu;
extern int32_t menu_quit_message;
extern const char* const menu_quit_messages[MENU_QUIT_MESSAGES][MENU_QUIT_LINES];

void Menu_Help_f();
void Menu_Quit_f();

void Menu_DrawHelp();
void Menu_KeyHelp(key_number key);
void Menu_DrawQuit();
void Menu_KeyQuit(key_number key);
