// The status bar's pictures, its drawing in bar coordinates, big numbers, the main
// bar with armour, face, health and ammunition, the inventory bar with weapons,
// ammunition counts, items and sigils, and the "+showscores" commands.
#include "client/statusbar.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/screen.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/maths.h"
#include "platform/ps2/display.h"
#include "render/draw.h"

// Filled once by StatusBar_Initialize; every drawing function reads its pictures from here.
statusbar_pictures statusbar_pics;
int32_t statusbar_show_scores;
// Frames drawn since the bar last changed; StatusBar_Draw skips once this reaches vid.page_count,
// so setting it to 0 redraws the bar on every page.
int32_t statusbar_updates;

namespace {

constexpr int GAME_DEATHMATCH = 1;
constexpr int ITEM_INVULNERABILITY = 0x100000;
constexpr int ITEM_QUAD = 0x400000;
constexpr int VANDU_POWERED_WEAPON = 0x1000;  // the first of the five powered weapons
constexpr double WEAPON_FLASH_STEPS = 10;     // flash phases per second after a pickup
constexpr double ITEM_FLASH_TIME = 2;         // seconds an item keeps the bar redrawing

pic* Picture(const char* format, ...) KELVO_PRINTF(1, 2);

// A picture of the archive by a formatted name.
pic* Picture(const char* format, ...) {
  // Names longer than 31 characters are cut by vsnprintf.
  char name[32];
  va_list args;
  va_start(args, format);
  std::vsnprintf(name, sizeof(name), format, args);
  va_end(args);
  return Draw_WadPicture(name);
}

// Each weapon gets seven rows: 0 owned, 1 selected, and 2 to 6 for flash phases 1 to 5, which
// matches the rows WeaponRow returns.
void LoadWeaponRows(pic* (*rows)[STATUSBAR_WEAPONS], const char* const* names, int count) {
  for (int i = 0; i < count; i++) {
    rows[0][i] = Picture("inv_%s", names[i]);
    rows[1][i] = Picture("inv2_%s", names[i]);
    for (int phase = 1; phase <= 5; phase++) rows[phase + 1][i] = Picture("inva%i_%s", phase, names[i]);
  }
}

// The strip's left edge on the screen: centred, or at the left in deathmatch.
int StripX() { return cl.game_type == GAME_DEATHMATCH ? 0 : (vid.width - STATUSBAR_WIDTH) / 2; }
// Bar y 0 is STATUSBAR_LINES rows above the bottom; negative y reaches up into the inventory rows.
int BarTop() { return vid.height - STATUSBAR_LINES; }

// Shifting the unsigned value makes bit 31 as usable as the rest.
bool Has(int bit) { return (static_cast<uint32_t>(cl.items) >> bit) & 1; }

// The picture row of a weapon: a flash phase for a second after its pickup, then
// selected or owned.
int WeaponRow(int bit) {
  // 0.35 seconds after a pickup the phase is 3, giving row 5; the rows cycle 2 to 6 twice before
  // phase 10 is reached at one second.
  int phase = SaturateToInt((cl.time - cl.item_pickup_times[bit]) * WEAPON_FLASH_STEPS);
  if (phase < 0) phase = 0;  // a pickup stamped ahead of the clock flashes from its start
  // Selected when the active-weapon stat equals this weapon's single bit.
  if (phase >= 10) return cl.stats[STAT_ACTIVEWEAPON] == static_cast<int32_t>(1u << bit) ? 1 : 0;
  return phase % 5 + 2;
}

// An item picked up less than two seconds ago keeps the bar redrawing.
void KeepRedrawingAfterPickup(int bit) {
  const float time = cl.item_pickup_times[bit];
  // A stamp of zero counts as never picked up.
  if (time && time > cl.time - ITEM_FLASH_TIME) statusbar_updates = 0;
}

}  // namespace

void StatusBar_Initialize() {
  statusbar_pictures& p = statusbar_pics;
  for (int i = 0; i < 10; i++) {
    p.numbers[0][i] = Picture("num_%i", i);
    p.numbers[1][i] = Picture("anum_%i", i);
  }
  // The minus sign has its own index after the ten digits in each colour set.
  p.numbers[0][STATUSBAR_MINUS] = Draw_WadPicture("num_minus");
  p.numbers[1][STATUSBAR_MINUS] = Draw_WadPicture("anum_minus");
  p.colon = Draw_WadPicture("num_colon");
  p.slash = Draw_WadPicture("num_slash");

  // Their order follows item bits 0 to 6, since StatusBar_DrawInventory tests Has(i) for index i.
  static const char* const weapons[STATUSBAR_WEAPONS] = {"shotgun", "sshotgun", "nailgun", "snailgun",
                                                         "rlaunch", "srlaunch", "lightng"};
  LoadWeaponRows(p.weapons, weapons, STATUSBAR_WEAPONS);

  static const char* const ammo[4] = {"sb_shells", "sb_nails", "sb_rocket", "sb_cells"};
  for (int i = 0; i < 4; i++) p.ammo[i] = Draw_WadPicture(ammo[i]);
  for (int i = 0; i < 3; i++) p.armour[i] = Picture("sb_armor%i", i + 1);
  static const char* const items[6] = {"sb_key1", "sb_key2", "sb_invis", "sb_invuln", "sb_suit", "sb_quad"};
  for (int i = 0; i < 6; i++) p.items[i] = Draw_WadPicture(items[i]);
  for (int i = 0; i < 4; i++) p.sigils[i] = Picture("sb_sigil%i", i + 1);

  // Step 4 is full health: "face1".
  for (int k = 0; k < 5; k++) {
    // Reversed so a higher index means more health: "face5" goes to step 0. The second index picks
    // the pain picture.
    p.faces[4 - k][0] = Picture("face%i", k + 1);
    p.faces[4 - k][1] = Picture("face_p%i", k + 1);
  }
  p.face_invisible = Draw_WadPicture("face_invis");
  p.face_invulnerable = Draw_WadPicture("face_invul2");
  p.face_invisible_invulnerable = Draw_WadPicture("face_inv2");
  p.face_quad = Draw_WadPicture("face_quad");

  p.main_bar = Draw_WadPicture("sbar");
  p.inventory_bar = Draw_WadPicture("ibar");
  p.score_bar = Draw_WadPicture("scorebar");

  // The extra pictures load only under the matching flag; the drawing code reads them under the
  // same flags.
  if (com_sorbelin) {
    static const char* const extra[STATUSBAR_SORBELIN_WEAPONS] = {"laser", "mjolnir", "gren_prox",
                                                                  "prox_gren", "prox"};
    for (int i = 0; i < STATUSBAR_SORBELIN_WEAPONS; i++) {
      p.sorbelin_weapons[0][i] = Picture("inv_%s", extra[i]);
      p.sorbelin_weapons[1][i] = Picture("inv2_%s", extra[i]);
      for (int phase = 1; phase <= 5; phase++)
        p.sorbelin_weapons[phase + 1][i] = Picture("inva%i_%s", phase, extra[i]);
    }
    p.sorbelin_items[0] = Draw_WadPicture("sb_wsuit");
    p.sorbelin_items[1] = Draw_WadPicture("sb_eshld");
  }

  if (com_vandu) {
    p.vandu_bars[0] = Draw_WadPicture("vd_invbar1");
    p.vandu_bars[1] = Draw_WadPicture("vd_invbar2");
    static const char* const extra[STATUSBAR_VANDU_WEAPONS] = {"vd_lava", "vd_superlava", "vd_gren",
                                                               "vd_multirock", "vd_plasma"};
    for (int i = 0; i < STATUSBAR_VANDU_WEAPONS; i++) p.vandu_weapons[i] = Draw_WadPicture(extra[i]);
    p.vandu_items[0] = Draw_WadPicture("vd_shield1");
    p.vandu_items[1] = Draw_WadPicture("vd_agrav1");
    p.vandu_team_border = Draw_WadPicture("vd_teambord");
    p.vandu_ammo[0] = Draw_WadPicture("vd_ammolava");
    p.vandu_ammo[1] = Draw_WadPicture("vd_ammomulti");
    p.vandu_ammo[2] = Draw_WadPicture("vd_ammoplasma");
  }

  Cmd_AddCommand("+showscores", StatusBar_ShowScores_f);
  Cmd_AddCommand("-showscores", StatusBar_HideScores_f);
}

void StatusBar_MarkChanged() { statusbar_updates = 0; }

void StatusBar_ShowScores_f() {
  // A repeated press does nothing, so the redraw is not forced twice.
  if (statusbar_show_scores) return;
  statusbar_show_scores = 1;
  statusbar_updates = 0;
}

void StatusBar_HideScores_f() {
  statusbar_show_scores = 0;
  statusbar_updates = 0;
}

// ---------------------------------------------------------------------------
// Drawing in bar coordinates

void StatusBar_DrawPicture(int x, int y, pic* picture) { Draw_Pic(x + StripX(), y + BarTop(), picture); }

void StatusBar_DrawTransparentPicture(int x, int y, pic* picture) {
  Draw_TransPic(x + StripX(), y + BarTop(), picture);
}

void StatusBar_DrawCharacter(int x, int y, int character) {
  // Characters are shifted 4 pixels right of the bar coordinate.
  Draw_Glyph(x + 4 + StripX(), y + BarTop(), character);
}

void StatusBar_DrawString(int x, int y, const char* text) { Draw_Text(x + StripX(), y + BarTop(), text); }

// The buffer must hold 12 bytes, enough for the longest int with its sign and NUL; the return is
// the formatted length.
int StatusBar_FormatInteger(int value, char* buffer) { return std::snprintf(buffer, 12, "%d", value); }

int StatusBar_ColourForMap(int colour_range) { return colour_range + 8; }

// The last `digits` characters of the value, right-aligned in fields 24 pixels
// wide, each drawn by `draw`.
template <typename Draw>
static void StatusBar_DrawDigits(int x, int y, int value, int digits, int colour, Draw draw) {
  char text[12];
  const int length = StatusBar_FormatInteger(value, text);
  const char* c = text;
  // 1234 in three digits draws "234"; 5 in three digits moves two fields right and draws "5".
  if (length > digits) c += length - digits;
  if (length < digits) x += (digits - length) * STATUSBAR_DIGIT_WIDTH;
  pic* const* set = statusbar_pics.numbers[colour ? 1 : 0];
  // A '-' uses the minus picture; every other character indexes the digit pictures.
  for (; *c; c++, x += STATUSBAR_DIGIT_WIDTH) draw(x, y, set[*c == '-' ? STATUSBAR_MINUS : *c - '0']);
}

void StatusBar_DrawNumber(int x, int y, int value, int digits, int colour) {
  StatusBar_DrawDigits(x, y, value, digits, colour, StatusBar_DrawTransparentPicture);
}

void StatusBar_DrawIntermissionNumber(int x, int y, int value, int digits, int colour) {
  // Takes screen coordinates, with no strip or bar offset.
  StatusBar_DrawDigits(x, y, value, digits, colour, Draw_TransPic);
}

// ---------------------------------------------------------------------------
// Inventory

void StatusBar_DrawInventory() {
  statusbar_pictures& p = statusbar_pics;
  pic* background = p.inventory_bar;
  // The powered-weapon background is used when the active weapon is at or above the first powered
  // bit.
  if (com_vandu)
    background = cl.stats[STAT_ACTIVEWEAPON] >= VANDU_POWERED_WEAPON ? p.vandu_bars[0] : p.vandu_bars[1];
  StatusBar_DrawPicture(0, -STATUSBAR_LINES, background);

  for (int i = 0; i < STATUSBAR_WEAPONS; i++) {
    if (!Has(i)) continue;
    const int row = WeaponRow(i);
    StatusBar_DrawPicture(i * 24, -16, p.weapons[row][i]);
    // A flashing row keeps the bar redrawing until the flash ends.
    if (row > 1) statusbar_updates = 0;
  }

  if (com_sorbelin) {
    // Index 0 (bit 23) and index 1 (bit 7) get their own places at 176 and 200; indices 2 (bit 4)
    // and 3 (bit 16) both draw over x 96, the place of bit 4 in the standard row.
    static const int bits[4] = {23, 7, 4, 16};
    int grenade_flashing = 0;
    for (int i = 0; i < 4; i++) {
      if (!Has(bits[i])) continue;
      const int row = WeaponRow(bits[i]);
      if (i == 2) {
        // The grenade launcher shares its place with the proximity gun.
        if (Has(16) && row) {
          grenade_flashing = 1;
          StatusBar_DrawPicture(96, -16, p.sorbelin_weapons[row][2]);
        }
      } else if (i == 3) {
        if (Has(4)) {
          if (!grenade_flashing) StatusBar_DrawPicture(96, -16, p.sorbelin_weapons[row][3]);
        } else {
          StatusBar_DrawPicture(96, -16, p.sorbelin_weapons[row][4]);
        }
      } else {
        StatusBar_DrawPicture(176 + i * 24, -16, p.sorbelin_weapons[row][i]);
      }
      if (row > 1) statusbar_updates = 0;
    }
  }

  if (com_vandu) {
    // The powered weapon that is active gets its picture in place of slot k + 2.
    for (int k = 0; k < STATUSBAR_VANDU_WEAPONS; k++)
      if (cl.stats[STAT_ACTIVEWEAPON] == (VANDU_POWERED_WEAPON << k))
        StatusBar_DrawPicture((k + 2) * 24, -16, p.vandu_weapons[k]);
  }

  // Ammunition counts in the font's small digits.
  for (int i = 0; i < 4; i++) {
    char text[12];
    // "%3i" turns 45 into " 45", drawn as glyphs 18 + 4 and 18 + 5; blanks leave gaps, and only
    // the first three characters are drawn.
    std::snprintf(text, sizeof(text), "%3i", cl.stats[STAT_SHELLS + i]);
    for (int j = 0; j < 3; j++)
      if (text[j] != ' ') StatusBar_DrawCharacter(6 + 48 * i + 8 * j, -24, 18 + text[j] - '0');
  }

  for (int i = 0; i < 6; i++) {
    // Item bits 17 to 22 go 16 pixels apart from x 192.
    if (!Has(17 + i)) continue;
    if (com_sorbelin && i < 2) continue;  // the keys are on the main bar
    StatusBar_DrawPicture(192 + 16 * i, -16, p.items[i]);
    KeepRedrawingAfterPickup(17 + i);
  }

  if (com_sorbelin) {
    // These share x 288 and 304 with the powered items below; sigils, bits 28 to 31, sit 8 pixels
    // apart from 288.
    for (int i = 0; i < 2; i++) {
      if (!Has(24 + i)) continue;
      StatusBar_DrawPicture(288 + 16 * i, -16, p.sorbelin_items[i]);
      KeepRedrawingAfterPickup(24 + i);
    }
  }

  if (com_vandu) {
    for (int i = 0; i < 2; i++) {
      if (!Has(29 + i)) continue;
      StatusBar_DrawPicture(288 + 16 * i, -16, p.vandu_items[i]);
      KeepRedrawingAfterPickup(29 + i);
    }
  } else {
    for (int i = 0; i < 4; i++) {
      if (!Has(28 + i)) continue;
      StatusBar_DrawPicture(288 + 8 * i, -16, p.sigils[i]);
      KeepRedrawingAfterPickup(28 + i);
    }
  }
}

// ---------------------------------------------------------------------------
// Face

void StatusBar_DrawFace() {
  statusbar_pictures& p = statusbar_pics;

  const float teamplay = Cvar_GetValue("teamplay");
  // Only in a multiplayer game with teamplay 4, 5 or 6.
  if (com_vandu && cl.maxclients != 1 && teamplay > 3 && teamplay < 7) {
    // The player's own team colours and frags in place of the face.
    const int slot = cl.view_entity - 1;
    // A missing table or an out-of-range slot leaves the face blank.
    if (!cl.scores || slot < 0 || slot >= cl.maxclients || slot >= MAX_SCOREBOARD) return;
    const scoreboard_entry& s = cl.scores[slot];
    // Colours 0x3A give a top of 0x30 + 8 = 56 and a bottom of 0xA0 + 8 = 168.
    const int top = StatusBar_ColourForMap(s.colours & 0xF0);
    const int bottom = StatusBar_ColourForMap((s.colours & 15) << 4);
    StatusBar_DrawPicture(112, 0, p.vandu_team_border);
    Draw_SolidRect(StripX() + 113, vid.height - 21, 22, 9, top);
    Draw_SolidRect(StripX() + 113, vid.height - 12, 22, 9, bottom);
    char text[12];
    std::snprintf(text, sizeof(text), "%3i", s.frags);
    static const int columns[3] = {109, 116, 123};
    for (int j = 0; j < 3; j++) {
      // A top nibble of 0 gives 8: the frags then use the small digit glyphs; any other colour
      // uses plain characters, blanks included.
      if (top == 8) {
        if (text[j] != ' ') StatusBar_DrawCharacter(columns[j], 3, 18 + text[j] - '0');
      } else {
        StatusBar_DrawCharacter(columns[j], 3, static_cast<unsigned char>(text[j]));
      }
    }
    return;
  }

  const int invisible = Has(19), invulnerable = Has(20);
  // Both powers win first, then quad, then each power alone; only then does health choose the
  // face.
  if (invisible && invulnerable) {
    StatusBar_DrawPicture(112, 0, p.face_invisible_invulnerable);
  } else if (cl.items & ITEM_QUAD) {
    StatusBar_DrawPicture(112, 0, p.face_quad);
  } else if (invisible) {
    StatusBar_DrawPicture(112, 0, p.face_invisible);
  } else if (invulnerable) {
    StatusBar_DrawPicture(112, 0, p.face_invulnerable);
  } else {
    const int health = cl.stats[STAT_HEALTH];
    // Health 65 gives step 3, 100 or more step 4, and below 20, including negative values, step 0.
    int step = health >= 100 ? 4 : health / 20;
    if (step < 0) step = 0;
    // The pain face lasts until face_pain_end and keeps the bar redrawing.
    const int pain = cl.time <= cl.face_pain_end ? 1 : 0;
    if (pain) statusbar_updates = 0;
    StatusBar_DrawPicture(112, 0, p.faces[step][pain]);
  }
}

// ---------------------------------------------------------------------------
// Frame

// The main bar: armour, face, health and the current ammunition.
static void StatusBar_DrawMainBar() {
  statusbar_pictures& p = statusbar_pics;
  StatusBar_DrawPicture(0, 0, p.main_bar);

  if (com_sorbelin) {
    if (Has(17)) StatusBar_DrawPicture(209, 3, p.items[0]);
    if (Has(18)) StatusBar_DrawPicture(209, 12, p.items[1]);
  }

  if (cl.items & ITEM_INVULNERABILITY) {
    // Invulnerability shows 666 in the second colour set, with draw_disc where the armour picture
    // goes.
    StatusBar_DrawNumber(24, 0, 666, 3, 1);
    StatusBar_DrawPicture(0, 0, draw_disc);
  } else {
    const int armour = cl.stats[STAT_ARMOR];
    StatusBar_DrawNumber(24, 0, armour, 3, armour <= 25);
    const int first = com_vandu ? 23 : 13;  // armour 1, 2, 3 on three bits from here
    // The highest armour bit owned picks the picture.
    for (int k = 2; k >= 0; k--) {
      if (Has(first + k)) {
        StatusBar_DrawPicture(0, 0, p.armour[k]);
        break;
      }
    }
  }

  StatusBar_DrawFace();

  const int health = cl.stats[STAT_HEALTH];
  StatusBar_DrawNumber(136, 0, health, 3, health <= 25);

  pic* icon = nullptr;
  const int first = com_vandu ? 7 : 8;  // shells, nails, rockets, cells
  // The first ammunition bit owned picks the icon; the powered ammunition is only tried when none
  // of the four is owned.
  for (int i = 0; i < 4 && !icon; i++)
    if (Has(first + i)) icon = p.ammo[i];
  for (int i = 0; i < 3 && !icon && com_vandu; i++)
    if (Has(26 + i)) icon = p.vandu_ammo[i];
  if (icon) StatusBar_DrawPicture(224, 0, icon);

  const int ammo = cl.stats[STAT_AMMO];
  StatusBar_DrawNumber(248, 0, ammo, 3, ammo <= 10);
}

void StatusBar_Draw() {
  // A console pulled fully down hides the bar, so nothing is drawn.
  if (SaturateToInt(console_current_lines) == vid.height) return;
  if (statusbar_updates >= vid.page_count) return;

  screen_copy_everything = 1;
  statusbar_updates++;

  // The backdrop is tiled only when the frame is wider than the bar, to clear the margins beside
  // it.
  if (statusbar_lines && vid.width > STATUSBAR_WIDTH)
    Draw_BackTileRect(0, vid.height - statusbar_lines, vid.width, statusbar_lines);

  // The inventory appears only when the view leaves two bars' worth of rows.
  if (statusbar_lines > STATUSBAR_LINES) {
    StatusBar_DrawInventory();
    if (cl.maxclients != 1) StatusBar_DrawFrags();
  }

  // Scores show while held or while dead, and keep the bar redrawing every frame.
  if (statusbar_show_scores || cl.stats[STAT_HEALTH] <= 0) {
    StatusBar_DrawPicture(0, 0, statusbar_pics.score_bar);
    StatusBar_DrawScoreboard();
    statusbar_updates = 0;
  } else if (statusbar_lines) {
    StatusBar_DrawMainBar();
  }

  // The mini ranking needs room beside the left-aligned strip, so it is drawn only in deathmatch
  // on a frame wider than the bar.
  if (vid.width > STATUSBAR_WIDTH && cl.game_type == GAME_DEATHMATCH) StatusBar_DrawMiniRanking();
}
