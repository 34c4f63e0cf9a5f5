// The single-player menu (new game, load, save) and the load and save menus over
// the twelve save slots of the game directory.
#pragma once
#include <cstdint>

#include "core/keys.h"

constexpr int MENU_SINGLE_ITEMS = 3;
constexpr int MENU_SAVE_SLOTS = 12;          // "s0.sav" .. "s11.sav"
constexpr int MENU_SLOT_TEXT_SIZE = 40;      // 39 characters and a terminator
constexpr int MENU_SLOT_COMMENT_CHARS = 79;  // the longest comment word read from a file

extern int32_t menu_single_cursor;
extern int32_t menu_slot_cursor;
extern char menu_slot_texts[MENU_SAVE_SLOTS][MENU_SLOT_TEXT_SIZE];
extern int32_t menu_slot_loadable[MENU_SAVE_SLOTS];

void Menu_SinglePlayer_f();
void Menu_Load_f();
void Menu_Save_f();
void Menu_ScanSaveSlots();

void Menu_DrawSinglePlayer();
void Menu_KeySinglePlayer(key_number key);
void Menu_DrawLoad();
void Menu_KeyLoad(key_number key);
void Menu_DrawSave();
void Menu_KeySave(key_number key);
