// The status bar: the main bar (armour, face, health, ammunition), the inventory
// bar above it, the frag boxes, the score panels and deathmatch rankings, and the
// full-screen intermission and finale, for the base game and both expansions. It
// redraws only as many frames as the display has pages after a change.
#pragma once

#include <cstdint>

#include "client/client.h"
#include "server/server.h"

struct pic;

constexpr int STATUSBAR_LINES = 24;   // rows of the main bar (and of the inventory bar)
constexpr int STATUSBAR_WIDTH = 320;  // the strip the bar coordinates measure from
constexpr int STATUSBAR_WEAPONS = 7;
constexpr int STATUSBAR_WEAPON_ROWS = 7;  // owned, selected, then five flash phases
constexpr int STATUSBAR_SORBELIN_WEAPONS = 5;
constexpr int STATUSBAR_VANDU_WEAPONS = 5;
constexpr int STATUSBAR_DIGIT_WIDTH = 24;
constexpr int STATUSBAR_MINUS = 10;  // the minus sign's entry in a digit set

// Every picture the bar draws, loaded once.
struct statusbar_pictures {
  pic* numbers[2][11];  // colour 0 and 1: digits 0-9, then the minus sign
  pic* colon;
  pic* slash;
  pic* weapons[STATUSBAR_WEAPON_ROWS][STATUSBAR_WEAPONS];
  pic* ammo[4];
  pic* armour[3];
  pic* items[6];
  pic* sigils[4];
  pic* faces[5][2];  // by health step 0-4 (4 full health); plain, in pain
  pic *face_invisible, *face_invulnerable, *face_invisible_invulnerable, *face_quad;
  pic *main_bar, *inventory_bar, *score_bar;
  pic* sorbelin_weapons[STATUSBAR_WEAPON_ROWS][STATUSBAR_SORBELIN_WEAPONS];
  pic* sorbelin_items[2];
  pic* vandu_bars[2];
  pic* vandu_weapons[STATUSBAR_VANDU_WEAPONS];
  pic* vandu_items[2];
  pic* vandu_team_border;
  pic* vandu_ammo[3];
};

extern statusbar_pictures statusbar_pics;
extern int32_t statusbar_show_scores;
extern int32_t statusbar_updates;
extern int32_t frag_order[MAX_SCOREBOARD];
extern int32_t frag_order_count;

void StatusBar_Initialize();
void StatusBar_MarkChanged();
void StatusBar_Draw();
void StatusBar_DrawIntermission();
void StatusBar_DrawFinale();

// Drawing in bar coordinates: x from the strip's left edge, y from the main bar's top.
void StatusBar_DrawPicture(int x, int y, pic* picture);
void StatusBar_DrawTransparentPicture(int x, int y, pic* picture);
void StatusBar_DrawCharacter(int x, int y, int character);
void StatusBar_DrawString(int x, int y, const char* text);
void StatusBar_DrawNumber(int x, int y, int value, int digits, int colour);
// The decimal text of value into buffer (at least 12 bytes); returns its length.
int StatusBar_FormatInteger(int value, char* buffer);
int StatusBar_ColourForMap(int colour_range);
void StatusBar_SortFrags();

void StatusBar_DrawInventory();
void StatusBar_DrawFrags();
void StatusBar_DrawFace();
void StatusBar_DrawScoreboard();
void StatusBar_DrawSoloScoreboard();
void StatusBar_DrawDeathmatchRanking();
void StatusBar_DrawMiniRanking();
void StatusBar_DrawIntermissionNumber(int x, int y, int value, int digits, int colour);

void StatusBar_ShowScores_f();
void StatusBar_HideScores_f();
