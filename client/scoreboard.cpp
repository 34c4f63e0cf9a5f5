// The status bar's score side: frags sorted best first, the frag boxes above the
// bar, the score panels, the deathmatch and mini rankings, and the full-screen
// intermission and finale pictures.
#include <cstdio>
#include <cstring>

#include "client/menu.h"
#include "client/screen.h"
#include "client/statusbar.h"
#include "core/maths.h"
#include "platform/ps2/display.h"
#include "render/draw.h"

// Slot numbers into cl.scores, in rank order. Only the first frag_order_count entries are valid,
// and each drawing function rebuilds them through StatusBar_SortFrags.
int32_t frag_order[MAX_SCOREBOARD];
int32_t frag_order_count;

namespace {

constexpr int GAME_DEATHMATCH = 1;

// The view entity number is one above the player's scoreboard slot, so entity 1 is slot 0.
int OwnSlot() { return cl.view_entity - 1; }

// Maps a rank to its entry. sorted must be below frag_order_count.
const scoreboard_entry& Entry(int sorted) { return cl.scores[frag_order[sorted]]; }

// Both colours come out as a multiple of 16: colours 0x4B give 0x40 for the top and 0xB0 for the
// bottom.
int TopColour(const scoreboard_entry& s) { return StatusBar_ColourForMap(s.colours & 0xF0); }
int BottomColour(const scoreboard_entry& s) { return StatusBar_ColourForMap((s.colours & 15) << 4); }

// The first three characters of the frags as "%3i".
void FragText(const scoreboard_entry& s, char (&text)[12]) {
  // The padding gives at least three characters: 7 gives "  7". A frag count of 1234 gives "1234",
  // of which the callers draw only "123".
  std::snprintf(text, sizeof(text), "%3i", s.frags);
}

// A player's name, which fills its field without a guaranteed end, on the screen.
void DrawName(int x, int y, const scoreboard_entry& s) {
  char name[SCOREBOARD_NAME_LENGTH + 1];
  // Exactly SCOREBOARD_NAME_LENGTH bytes are copied, and the terminator is added after them.
  std::memcpy(name, s.name, SCOREBOARD_NAME_LENGTH);
  name[SCOREBOARD_NAME_LENGTH] = 0;
  Draw_Text(x, y, name);
}

}  // namespace

void StatusBar_SortFrags() {
  frag_order_count = 0;
  // Without a scores array, no one is ranked.
  if (!cl.scores) return;
  // Capping the slot count keeps frag_order from overflowing. Slots with an empty name are
  // skipped.
  const int slots = cl.maxclients < MAX_SCOREBOARD ? cl.maxclients : MAX_SCOREBOARD;
  for (int i = 0; i < slots; i++)
    if (cl.scores[i].name[0]) frag_order[frag_order_count++] = i;

  // Bubble sort, higher frags first; only a strict difference swaps, so equal
  // frags keep slot order.
  for (int i = 0; i < frag_order_count; i++) {
    for (int j = 0; j < frag_order_count - 1 - i; j++) {
      if (cl.scores[frag_order[j]].frags < cl.scores[frag_order[j + 1]].frags) {
        const int32_t k = frag_order[j];
        frag_order[j] = frag_order[j + 1];
        frag_order[j + 1] = k;
      }
    }
  }
}

void StatusBar_DrawFrags() {
  StatusBar_SortFrags();
  // At most four boxes are drawn.
  const int count = frag_order_count < 4 ? frag_order_count : 4;
  // Outside deathmatch, the boxes shift by the margin that centres the bar. In deathmatch they
  // start at the left.
  const int strip = cl.game_type == GAME_DEATHMATCH ? 0 : (vid.width - STATUSBAR_WIDTH) / 2;
  const int y = vid.height - 47;
  int x = 23;
  // x counts 8-pixel columns, so box i starts at pixel (23 + 4i) * 8 + 10. That puts the four
  // boxes at 194, 226, 258 and 290, before the shift.
  for (int i = 0; i < count; i++, x += 4) {
    const scoreboard_entry& s = Entry(i);
    Draw_SolidRect(x * 8 + 10 + strip, y, 28, 4, TopColour(s));
    Draw_SolidRect(x * 8 + 10 + strip, y + 4, 28, 3, BottomColour(s));
    char text[12];
    FragText(s, text);
    for (int j = 0; j < 3; j++)
      StatusBar_DrawCharacter((x + 1 + j) * 8, -24, static_cast<unsigned char>(text[j]));
    // The player's own box is bracketed by glyphs 16 and 17.
    if (frag_order[i] == OwnSlot()) {
      StatusBar_DrawCharacter(x * 8 + 2, -24, 16);
      StatusBar_DrawCharacter((x + 4) * 8 - 4, -24, 17);
    }
  }
}

void StatusBar_DrawSoloScoreboard() {
  char text[64];
  std::snprintf(text, sizeof(text), "Monsters:%3i /%3i", cl.stats[STAT_MONSTERS],
                cl.stats[STAT_TOTALMONSTERS]);
  StatusBar_DrawString(8, 4, text);
  std::snprintf(text, sizeof(text), "Secrets :%3i /%3i", cl.stats[STAT_SECRETS], cl.stats[STAT_TOTALSECRETS]);
  StatusBar_DrawString(8, 12, text);

  // For example, 125 seconds gives 2 minutes, 5 seconds and tens of 0, printed as "Time :  2:05".
  const int minutes = SaturateToInt(cl.time / 60);
  const int seconds = SaturateToInt(cl.time - 60.0 * minutes);
  const int tens = seconds / 10;
  std::snprintf(text, sizeof(text), "Time :%3i:%i%i", minutes, tens, seconds - tens * 10);
  StatusBar_DrawString(184, 4, text);

  char name[LEVEL_NAME_LENGTH + 1];
  std::memcpy(name, cl.level_name, LEVEL_NAME_LENGTH);
  name[LEVEL_NAME_LENGTH] = 0;
  // Moving back half a character (4 pixels) per letter centres the name on x 232, so a 10-letter
  // name starts at 192.
  StatusBar_DrawString(232 - 4 * static_cast<int>(std::strlen(name)), 12, name);
}

void StatusBar_DrawScoreboard() {
  StatusBar_DrawSoloScoreboard();
  if (cl.game_type == GAME_DEATHMATCH) StatusBar_DrawDeathmatchRanking();
}

void StatusBar_DrawDeathmatchRanking() {
  screen_copy_everything = 1;
  screen_full_updates = 0;

  pic* title = Draw_CachePic("gfx/ranking.lmp");
  // The title is centred across the menu area.
  Menu_DrawPicture((MENU_AREA_WIDTH - Draw_PicWidth(title)) / 2, 8, title);

  StatusBar_SortFrags();
  const int x = (vid.width - STATUSBAR_WIDTH) / 2 + 80;
  int y = 40;
  // One 10-pixel row is drawn per ranked player, starting at y 40, with no cap on the count.
  for (int i = 0; i < frag_order_count; i++, y += 10) {
    const scoreboard_entry& s = Entry(i);
    Draw_SolidRect(x, y, 40, 4, TopColour(s));
    Draw_SolidRect(x, y + 4, 40, 4, BottomColour(s));
    char text[12];
    FragText(s, text);
    for (int j = 0; j < 3; j++) Draw_Glyph(x + 8 + 8 * j, y, static_cast<unsigned char>(text[j]));
    if (frag_order[i] == OwnSlot()) Draw_Glyph(x - 8, y, 12);
    DrawName(x + 64, y, s);
  }
}

void StatusBar_DrawMiniRanking() {
  // The list is drawn only on a display at least 512 pixels wide, and only while the status bar
  // has lines.
  if (vid.width < 512 || !statusbar_lines) return;
  screen_copy_everything = 1;
  screen_full_updates = 0;

  StatusBar_SortFrags();
  const int lines = statusbar_lines / 8;
  // Fewer than three 8-pixel lines leave no room for the list.
  if (lines < 3) return;

  // Centre the list on the player's own entry.
  int first = 0;
  for (int i = 0; i < frag_order_count; i++) {
    if (frag_order[i] == OwnSlot()) {
      first = i;
      break;
    }
  }
  // Take 10 players, with the player at index 8 and 3 lines: first = 8 - 1 = 7, which is also the
  // last start that fills every line (10 - 3). With fewer players than lines, the start falls
  // below 0 and is set to 0.
  first -= lines / 2;
  if (first > frag_order_count - lines) first = frag_order_count - lines;
  if (first < 0) first = 0;

  const int x = 324;
  int y = vid.height - statusbar_lines;
  // Rows stop before the bottom 8 pixels of the screen.
  for (int i = first; i < frag_order_count && y < vid.height - 8; i++, y += 8) {
    const scoreboard_entry& s = Entry(i);
    Draw_SolidRect(x, y + 1, 40, 3, TopColour(s));
    Draw_SolidRect(x, y + 4, 40, 4, BottomColour(s));
    char text[12];
    FragText(s, text);
    for (int j = 0; j < 3; j++) Draw_Glyph(x + 8 + 8 * j, y, static_cast<unsigned char>(text[j]));
    if (frag_order[i] == OwnSlot()) {
      Draw_Glyph(x, y, 16);
      Draw_Glyph(x + 32, y, 17);
    }
    DrawName(x + 48, y, s);
  }
}

void StatusBar_DrawIntermission() {
  screen_copy_everything = 1;
  screen_full_updates = 0;
  // A deathmatch intermission shows the ranking in place of the level totals.
  if (cl.game_type == GAME_DEATHMATCH) {
    StatusBar_DrawDeathmatchRanking();
    return;
  }

  statusbar_pictures& p = statusbar_pics;
  Draw_Pic(64, 24, Draw_CachePic("gfx/complete.lmp"));
  Draw_TransPic(0, 56, Draw_CachePic("gfx/inter.lmp"));

  // 125 seconds gives 2 minutes and 5 seconds, drawn as the pictures for 0 and 5 after the colon.
  const int minutes = cl.completed_time / 60;
  int seconds = cl.completed_time - minutes * 60;
  if (seconds < 0) seconds = 0;  // the digits index the digit pictures
  StatusBar_DrawIntermissionNumber(160, 64, minutes, 3, 0);
  Draw_TransPic(234, 64, p.colon);
  Draw_TransPic(246, 64, p.numbers[0][seconds / 10]);
  Draw_TransPic(266, 64, p.numbers[0][seconds % 10]);

  StatusBar_DrawIntermissionNumber(160, 104, cl.stats[STAT_SECRETS], 3, 0);
  Draw_TransPic(232, 104, p.slash);
  StatusBar_DrawIntermissionNumber(240, 104, cl.stats[STAT_TOTALSECRETS], 3, 0);

  StatusBar_DrawIntermissionNumber(160, 144, cl.stats[STAT_MONSTERS], 3, 0);
  Draw_TransPic(232, 144, p.slash);
  StatusBar_DrawIntermissionNumber(240, 144, cl.stats[STAT_TOTALMONSTERS], 3, 0);
}

void StatusBar_DrawFinale() {
  screen_copy_everything = 1;
  pic* finale = Draw_CachePic("gfx/finale.lmp");
  // The picture is centred horizontally, 16 pixels from the top.
  Draw_TransPic((vid.width - Draw_PicWidth(finale)) / 2, 16, finale);
}
