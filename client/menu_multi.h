// The multiplayer menu (no network transport here: joining and starting a
// networked game are not offered) and the player-setup menu: host name, player
// name and colours, applied by "Accept Changes".
#pragma once
#include <cstdint>

#include "core/keys.h"

constexpr int MENU_MULTI_ITEMS = 3;
constexpr int MENU_SETUP_ROWS = 5;         // host name, name, shirt, pants, accept
constexpr int MENU_SETUP_FIELD_SIZE = 16;  // 15 characters and a terminator
constexpr int MENU_SETUP_COLOURS = 14;     // colours 0 to 13

extern int32_t menu_multi_cursor;
extern int32_t menu_setup_cursor;
extern const int32_t menu_setup_rows[MENU_SETUP_ROWS];
extern char menu_setup_hostname[MENU_SETUP_FIELD_SIZE];
extern char menu_setup_name[MENU_SETUP_FIELD_SIZE];
extern int32_t menu_setup_top, menu_setup_bottom;
extern int32_t menu_setup_old_top, menu_setup_old_bottom;

void Menu_MultiPlayer_f();
void Menu_Setup_f();

void Menu_DrawMultiPlayer();
void Menu_KeyMultiPlayer(key_number key);
void Menu_DrawSetup();
void Menu_KeySetup(key_number key);
