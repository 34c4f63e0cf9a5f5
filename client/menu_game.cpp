// The single-player menu and the load and save menus: a new game (asking first
// when one runs), and the twelve save slots with the comment each file holds,
// loaded or saved through the host's "load" and "save" commands.
#include "client/menu_game.h"

#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/menu.h"
#include "client/screen.h"
#include "core/cbuf.h"
#include "core/files.h"
#include "core/text.h"
#include "platform/ps2/sound.h"
#include "platform/ps2/sys.h"
#include "render/draw.h"
#include "server/server.h"

int32_t menu_single_cursor;
int32_t menu_slot_cursor;
char menu_slot_texts[MENU_SAVE_SLOTS][MENU_SLOT_TEXT_SIZE];
int32_t menu_slot_loadable[MENU_SAVE_SLOTS];

// ---------------------------------------------------------------------------
// Single-player menu

void Menu_SinglePlayer_f() {
  key_dest = key_menu;
  menu_current = menu_single_player;
  menu_enter_sound = 1;
}

void Menu_DrawSinglePlayer() {
  Menu_DrawPlaque();
  Menu_DrawTitle("gfx/ttl_sgl.lmp");
  Menu_DrawTransparentPicture(72, 32, Draw_CachePic("gfx/sp_menu.lmp"));
  Menu_DrawIconCursor(menu_single_cursor);
}

static void Menu_NewGame() {
  if (sv.active && !SCR_AskYesNo("Are you sure you want to\nstart a new game?\n")) return;
  key_dest = key_game;
  if (sv.active) Cbuf_AddText("disconnect\n");
  Cbuf_AddText("maxplayers 1\n");
  Cbuf_AddText("map start\n");
}

void Menu_KeySinglePlayer(key_number key) {
  switch (key) {
    case K_ESCAPE: Menu_Main_f(); return;
    case K_DOWNARROW:
      Sound_LocalSound("misc/menu1.wav");
      menu_single_cursor = Menu_StepCursor(menu_single_cursor, 1, MENU_SINGLE_ITEMS);
      return;
    case K_UPARROW:
      Sound_LocalSound("misc/menu1.wav");
      menu_single_cursor = Menu_StepCursor(menu_single_cursor, -1, MENU_SINGLE_ITEMS);
      return;
    case K_ENTER:
      menu_enter_sound = 1;
      switch (menu_single_cursor) {
        case 0: Menu_NewGame(); return;
        case 1: Menu_Load_f(); return;
        case 2: Menu_Save_f(); return;
      }
      return;
    default: return;
  }
}

// ---------------------------------------------------------------------------
// Save slots

// Reads one slot's file: its version line, then the comment word (spaces stored
// as '_'). A file that cannot be opened, or whose two reads fail (empty, cut
// short or not a save), leaves the slot unused.
static void Menu_ReadSaveSlot(int slot) {
  std::snprintf(menu_slot_texts[slot], MENU_SLOT_TEXT_SIZE, "--- UNUSED SLOT ---");
  menu_slot_loadable[slot] = 0;

  char path[MAX_OSPATH + 32];  // the folder, "/s", the number and ".sav"
  std::snprintf(path, sizeof(path), "%s/s%i.sav", com_gamedir, slot);
  std::FILE* file = Sys_OpenStream(path, "r");
  if (!file) return;

  int version = 0;
  char comment[MENU_SLOT_COMMENT_CHARS + 1];
  const bool read = std::fscanf(file, "%i\n", &version) == 1 && std::fscanf(file, "%79s\n", comment) == 1;
  std::fclose(file);
  if (!read) return;

  char* text = menu_slot_texts[slot];
  std::memset(text, 0, MENU_SLOT_TEXT_SIZE);
  std::memcpy(text, comment, strnlen(comment, MENU_SLOT_TEXT_SIZE - 1));
  for (int i = 0; i < MENU_SLOT_TEXT_SIZE - 1; i++)
    if (text[i] == '_') text[i] = ' ';
  menu_slot_loadable[slot] = 1;
}

void Menu_ScanSaveSlots() {
  for (int i = 0; i < MENU_SAVE_SLOTS; i++) Menu_ReadSaveSlot(i);
}

static void Menu_DrawSlots(const char* title) {
  Menu_DrawTitle(title);
  for (int i = 0; i < MENU_SAVE_SLOTS; i++) Menu_PrintBright(16, 32 + 8 * i, menu_slot_texts[i]);
  Menu_DrawBlinkingCursor(8, 32 + 8 * menu_slot_cursor);
}

// The arrows and ESCAPE, shared by both slot menus; false for other keys.
static bool Menu_KeySlots(key_number key) {
  switch (key) {
    case K_ESCAPE: Menu_SinglePlayer_f(); return true;
    case K_UPARROW:
    case K_LEFTARROW:
      Sound_LocalSound("misc/menu1.wav");
      menu_slot_cursor = Menu_StepCursor(menu_slot_cursor, -1, MENU_SAVE_SLOTS);
      return true;
    case K_DOWNARROW:
    case K_RIGHTARROW:
      Sound_LocalSound("misc/menu1.wav");
      menu_slot_cursor = Menu_StepCursor(menu_slot_cursor, 1, MENU_SAVE_SLOTS);
      return true;
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// Load menu

void Menu_Load_f() {
  menu_enter_sound = 1;
  key_dest = key_menu;
  menu_current = menu_load;
  Menu_ScanSaveSlots();
}

void Menu_DrawLoad() { Menu_DrawSlots("gfx/p_load.lmp"); }

void Menu_KeyLoad(key_number key) {
  if (Menu_KeySlots(key) || key != K_ENTER) return;
  Sound_LocalSound("misc/menu2.wav");
  if (!menu_slot_loadable[menu_slot_cursor]) return;
  key_dest = key_game;
  menu_current = menu_none;
  SCR_BeginLoadingScreen();
  Cbuf_AddText(COM_Format("load s%i\n", menu_slot_cursor));
}

// ---------------------------------------------------------------------------
// Save menu

// Only a running single-player game outside an intermission can be saved.
void Menu_Save_f() {
  if (!sv.active || cl.intermission || svs.max_clients != 1) return;
  menu_enter_sound = 1;
  menu_current = menu_save;
  key_dest = key_menu;
  Menu_ScanSaveSlots();
}

void Menu_DrawSave() { Menu_DrawSlots("gfx/p_save.lmp"); }

void Menu_KeySave(key_number key) {
  if (Menu_KeySlots(key) || key != K_ENTER) return;
  key_dest = key_game;
  menu_current = menu_none;
  Cbuf_AddText(COM_Format("save s%i\n", menu_slot_cursor));
}
