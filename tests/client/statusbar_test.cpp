// The status bar on the kit's pictures in the PAL frame: colour thresholds of the
// three numbers, the face by health step and in pain, the ammunition icon, digit
// cutting and alignment, weapon flash phases, what a narrow frame leaves out, frag
// sorting, the expansion face's player slot, and the score panel of a dead player.
#include "client/statusbar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/screen.h"
#include "core/args.h"
#include "core/cvar.h"
#include "platform/ps2/display.h"
#include "render/draw.h"
#include "tests/support/commands_support.h"
#include "tests/support/display_support.h"

namespace {

constexpr int BACKGROUND = 77;  // a colour no bar picture uses where the tests look

using frame_copy = std::vector<byte>;

// Copies row_bytes × height bytes, including any padding past the visible width, so offsets match
// how ExpectSameRegion indexes.
frame_copy CopyFrame() {
  frame_copy copy(static_cast<std::size_t>(vid.row_bytes) * vid.height);
  std::memcpy(copy.data(), vid.frame_buffer, copy.size());
  return copy;
}

// Compares a screen rectangle of two frames pixel by pixel.
void ExpectSameRegion(const frame_copy& expected, const frame_copy& actual, int x0, int y0, int width,
                      int height) {
  // ASSERT_EQ stops only this helper at the first differing pixel. The test goes on, but the
  // failure is recorded with its coordinates.
  for (int y = y0; y < y0 + height; y++)
    for (int x = x0; x < x0 + width; x++) {
      const std::size_t at = static_cast<std::size_t>(y) * vid.row_bytes + x;
      ASSERT_EQ(expected[at], actual[at]) << "at " << x << "," << y;
    }
}

// Screen position of a bar coordinate in single player on the PAL frame.
int ScreenX(int bar_x) { return bar_x + (vid.width - STATUSBAR_WIDTH) / 2; }
// Bar row 0 is the first of the STATUSBAR_LINES rows at the bottom of the frame. Negative bar
// rows, as the inventory tests use, land above it.
int ScreenY(int bar_y) { return bar_y + vid.height - STATUSBAR_LINES; }

class StatusBarTest : public ::testing::Test {
 protected:
  // Each test starts in single player with health 100, so the main bar is drawn and not the dead
  // player's score panel. The frame is filled with BACKGROUND so unpainted pixels are known.
  void SetUp() override {
    TestDraw_Start();
    TestCommands_Init();
    StatusBar_Initialize();
    cl.maxclients = 1;
    cl.stats[STAT_HEALTH] = 100;
    statusbar_lines = STATUSBAR_LINES;
    TestDraw_FillFrame(BACKGROUND);
  }

  // The main bar as the frame shows it after one draw.
  frame_copy DrawBar() {
    TestDraw_FillFrame(BACKGROUND);
    // Cleared before the draw, so the value afterwards is what the draw left. The tests expect 1
    // for a bar that can be kept and 0 when something must redraw every frame.
    statusbar_updates = 0;
    StatusBar_Draw();
    return CopyFrame();
  }
};

TEST_F(StatusBarTest, NumbersChangeColourAtTheirLowThresholds) {
  struct number_case {
    int stat;
    int bar_x;
    int value;
    int colour;
  };
  // A value becomes colour 1 at 25 or below for armour and health, and at 10 or below for
  // ammunition. One above the threshold keeps colour 0.
  const number_case cases[] = {
      {STAT_ARMOR, 24, 25, 1},   {STAT_ARMOR, 24, 26, 0}, {STAT_HEALTH, 136, 25, 1},
      {STAT_HEALTH, 136, 26, 0}, {STAT_AMMO, 248, 10, 1}, {STAT_AMMO, 248, 11, 0},
  };
  for (const number_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stat " << c.stat << " value " << c.value);
    // All three numbers are reset each case, so only the stat under test carries its case value.
    cl.stats[STAT_HEALTH] = 100;
    cl.stats[STAT_ARMOR] = 0;
    cl.stats[STAT_AMMO] = 0;
    cl.stats[c.stat] = c.value;
    const frame_copy actual = DrawBar();

    TestDraw_FillFrame(BACKGROUND);
    Draw_Pic(ScreenX(0), ScreenY(0), statusbar_pics.main_bar);
    pic* const* digits = statusbar_pics.numbers[c.colour];
    // A two-digit value fills the right two of three 24-pixel fields. For health 25 at bar x 136,
    // '2' lands at 160 and '5' at 184 in colour 1, and only those 48 columns are compared.
    Draw_TransPic(ScreenX(c.bar_x + 24), ScreenY(0), digits[c.value / 10]);
    Draw_TransPic(ScreenX(c.bar_x + 48), ScreenY(0), digits[c.value % 10]);
    ExpectSameRegion(CopyFrame(), actual, ScreenX(c.bar_x + 24), ScreenY(0), 48, STATUSBAR_LINES);
  }
}

// The face picture over the bar is the named one, and the named ones differ.
void ExpectBarPicture(const frame_copy& actual, int bar_x, const char* name, const char* other) {
  // Only the first 24 × 24 bytes are compared. If the two pictures matched there, a passing
  // comparison could not tell the faces apart, so the test stops.
  pic* picture = Draw_WadPicture(name);
  ASSERT_NE(std::memcmp(Draw_PicPixels(picture), Draw_PicPixels(Draw_WadPicture(other)), 24 * 24), 0)
      << name << " and " << other << " look alike";
  TestDraw_FillFrame(BACKGROUND);
  Draw_Pic(ScreenX(bar_x), ScreenY(0), picture);
  ExpectSameRegion(CopyFrame(), actual, ScreenX(bar_x), ScreenY(0), 24, STATUSBAR_LINES);
}

TEST_F(StatusBarTest, TheFaceFollowsHealthInStepsOfTwentyAndShowsPain) {
  struct face_case {
    int health;
    double pain_end;  // the time is 10
    const char* face;
    const char* neighbour;  // the face of the next step, to tell them apart
  };
  // Steps: 80 and above (200 included) give face1, 60 to 79 face2, 40 to 59 face3, 20 to 39 face4,
  // and 1 to 19 face5. With the time at 10, pain shows while face_pain_end is 10 or later and is
  // gone at 9.99. The pain face follows the same health step.
  const face_case cases[] = {
      {200, 0, "face1", "face2"},     {100, 0, "face1", "face2"},     {80, 0, "face1", "face2"},
      {79, 0, "face2", "face1"},      {60, 0, "face2", "face3"},      {59, 0, "face3", "face2"},
      {45, 0, "face3", "face4"},      {40, 0, "face3", "face4"},      {39, 0, "face4", "face3"},
      {20, 0, "face4", "face5"},      {19, 0, "face5", "face4"},      {1, 0, "face5", "face4"},
      {100, 10, "face_p1", "face1"},  {45, 10.1, "face_p3", "face3"}, {19, 10.2, "face_p5", "face5"},
      {79, 9.99, "face2", "face_p2"},
  };
  cl.time = 10;
  for (const face_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.health << " " << c.face);
    cl.stats[STAT_HEALTH] = c.health;
    cl.face_pain_end = static_cast<float>(c.pain_end);
    const frame_copy actual = DrawBar();
    const bool pain = !std::strncmp(c.face, "face_p", 6);
    // A pain face leaves statusbar_updates at 0 so the bar is drawn again next frame.
    EXPECT_EQ(statusbar_updates, pain ? 0 : 1) << "the pain face redraws every frame";
    ExpectBarPicture(actual, 112, c.face, c.neighbour);
  }
}

TEST_F(StatusBarTest, TheAmmunitionIconIsTheFirstAmmunitionHeld) {
  struct icon_case {
    int items;
    const char* icon;  // nullptr: the bar shows through
    const char* other;
  };
  // With several ammunition bits set, the lowest one wins: 0xF00 shows shells and 0xC00 shows
  // rockets. 0x1 has no ammunition bit, so the main bar shows at x 224.
  const icon_case cases[] = {
      {0x100, "sb_shells", "sb_cells"}, {0x200, "sb_nails", "sb_rocket"}, {0x400, "sb_rocket", "sb_nails"},
      {0x800, "sb_cells", "sb_shells"}, {0xF00, "sb_shells", "sb_cells"}, {0xC00, "sb_rocket", "sb_cells"},
      {0x1, nullptr, nullptr},
  };
  for (const icon_case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.items);
    cl.items = c.items;
    const frame_copy actual = DrawBar();
    if (c.icon) {
      ExpectBarPicture(actual, 224, c.icon, c.other);
    } else {
      TestDraw_FillFrame(BACKGROUND);
      Draw_Pic(ScreenX(0), ScreenY(0), statusbar_pics.main_bar);
      ExpectSameRegion(CopyFrame(), actual, ScreenX(224), ScreenY(0), 24, STATUSBAR_LINES);
    }
  }
}

TEST_F(StatusBarTest, InvulnerabilityShowsTheNumberOfTheBeastAndTheDisc) {
  // Item bit 0x100000 with armour 200 shows three colour-1 sixes in the armour fields instead of
  // 200. draw_disc then goes over the bar from its left edge, and the first 96 columns are
  // compared.
  cl.items = 0x100000;
  cl.stats[STAT_ARMOR] = 200;
  const frame_copy actual = DrawBar();

  TestDraw_FillFrame(BACKGROUND);
  Draw_Pic(ScreenX(0), ScreenY(0), statusbar_pics.main_bar);
  for (int i = 0; i < 3; i++) Draw_TransPic(ScreenX(24 + 24 * i), ScreenY(0), statusbar_pics.numbers[1][6]);
  Draw_Pic(ScreenX(0), ScreenY(0), draw_disc);
  ExpectSameRegion(CopyFrame(), actual, ScreenX(0), ScreenY(0), 96, STATUSBAR_LINES);
}

TEST_F(StatusBarTest, NumbersKeepTheirLastDigitsAndAlignRight) {
  struct digits_case {
    int value;
    std::vector<int> pictures;  // per field from the left: digit, 10 the minus sign, -1 empty
  };
  // Three fields in colour 0 from bar x 24. 1000 keeps its last three digits, 000. -5 puts the
  // minus before the 5. -123 has four characters, so only 123 remains and the sign is lost. The
  // whole width is compared, so nothing may be drawn outside the fields.
  const digits_case cases[] = {
      {1000, {0, 0, 0}},
      {5, {-1, -1, 5}},
      {-5, {-1, STATUSBAR_MINUS, 5}},
      {-123, {1, 2, 3}},
  };
  for (const digits_case& c : cases) {
    SCOPED_TRACE(c.value);
    TestDraw_FillFrame(BACKGROUND);
    StatusBar_DrawNumber(24, 0, c.value, 3, 0);
    const frame_copy actual = CopyFrame();

    TestDraw_FillFrame(BACKGROUND);
    for (int field = 0; field < 3; field++)
      if (c.pictures[field] >= 0)
        Draw_TransPic(ScreenX(24 + 24 * field), ScreenY(0), statusbar_pics.numbers[0][c.pictures[field]]);
    ExpectSameRegion(CopyFrame(), actual, 0, ScreenY(0), vid.width, STATUSBAR_LINES);
  }
}

TEST_F(StatusBarTest, APickedUpWeaponFlashesForASecond) {
  struct flash_case {
    double since_pickup;
    int active;  // the active weapon statistic
    const char* picture;
    bool keeps_redrawing;
  };
  const flash_case cases[] = {
      {0.05, 0, "inva1_nailgun", true},                                   // phase 0
      {0.35, 0, "inva4_nailgun", true},                                   // phase 3: row 5
      {0.75, 0, "inva3_nailgun", true},                                   // phase 7: row 4
      {1.0, 0, "inv_nailgun", false},   {1.0, 4, "inv2_nailgun", false},  // the selected weapon
  };
  // Two bar heights, so the inventory bar is on screen above the main bar.
  statusbar_lines = 2 * STATUSBAR_LINES;
  cl.items = 4;  // the nailgun, column 2
  for (const flash_case& c : cases) {
    SCOPED_TRACE(c.picture);
    cl.time = 100;
    // The nailgun is bit 4 and column 2, so its pickup time is element 2. The flash is timed from
    // cl.time minus since_pickup.
    cl.item_pickup_times[2] = static_cast<float>(cl.time - c.since_pickup);
    cl.stats[STAT_ACTIVEWEAPON] = c.active;
    // Preset to 1 so that a 0 afterwards can only come from the inventory draw asking to be
    // redrawn.
    statusbar_updates = 1;
    TestDraw_FillFrame(BACKGROUND);
    StatusBar_DrawInventory();
    EXPECT_EQ(statusbar_updates == 0, c.keeps_redrawing);
    const frame_copy actual = CopyFrame();

    TestDraw_FillFrame(BACKGROUND);
    // The inventory bar sits 24 rows above the main bar; the weapon icon is the 24 × 16 area at
    // bar x 48 and row −16.
    Draw_Pic(ScreenX(0), ScreenY(-24), statusbar_pics.inventory_bar);
    Draw_Pic(ScreenX(48), ScreenY(-16), Draw_WadPicture(c.picture));
    ExpectSameRegion(CopyFrame(), actual, ScreenX(48), ScreenY(-16), 24, 16);
  }
}

TEST_F(StatusBarTest, ANarrowFrameGetsNeitherBackTileNorMiniRanking) {
  std::vector<scoreboard_entry> scores(2);
  std::strcpy(scores[0].name, "first");
  std::strcpy(scores[1].name, "second");
  // The test takes 0x48 as the colour these colours give inside a ranking box.
  scores[0].colours = scores[1].colours = 0x40;  // top colour 0x48
  cl.scores = scores.data();
  cl.maxclients = 2;
  cl.view_entity = 0;  // no own entry: no markers over the boxes
  cl.game_type = 1;    // deathmatch: the strip starts at x 0
  statusbar_lines = 2 * STATUSBAR_LINES;

  struct width_case {
    int width;
    bool back_tile;
    bool mini_ranking;
  };
  // At 320 wide nothing is drawn beside the bar. From 511 the back tile fills the side, and from
  // 512 the mini ranking covers the probe.
  const width_case cases[] = {{320, false, false}, {511, true, false}, {512, true, true}, {640, true, true}};
  // The probe sits one row into the two-bar-high area at x 330, which is past a 320-wide bar.
  const int probe_x = 330, probe_y = vid.height - statusbar_lines + 1;  // inside the mini ranking's box
  // The tile is expected to repeat from the frame origin, so the probe's colour is found by
  // wrapping its coordinates in the tile's size.
  const int tile =
      draw_backtile
          .pixels[(probe_y % draw_backtile.height) * draw_backtile.row_bytes + probe_x % draw_backtile.width];
  // The three results must differ, or the probe could not tell which one was drawn.
  ASSERT_NE(tile, 0x48);
  ASSERT_NE(tile, BACKGROUND);
  for (const width_case& c : cases) {
    SCOPED_TRACE(c.width);
    vid.width = c.width;
    DrawBar();
    const int expected = c.mini_ranking ? 0x48 : c.back_tile ? tile : BACKGROUND;
    EXPECT_EQ(TestDraw_Pixel(probe_x, probe_y), expected);
    if (c.width == 320) {
      // At 320 wide, every column from 320 to VID_WIDTH must keep the background in every row.
      for (int y = 0; y < vid.height; y++)
        for (int x = 320; x < VID_WIDTH; x++) ASSERT_EQ(TestDraw_Pixel(x, y), BACKGROUND) << x << "," << y;
    }
  }
}

TEST_F(StatusBarTest, EqualFragsKeepSlotOrderAndEmptySlotsAreLeftOut) {
  std::vector<scoreboard_entry> scores(5);
  const char* names[5] = {"a", "b", "", "d", "e"};
  // Sorted by frags from highest: b (7) and d (7) keep slot order 1 then 3, then a (5) and e (−1).
  // Slot 2 has no name and is left out despite having 9, so four remain.
  const int frags[5] = {5, 7, 9, 7, -1};
  for (int i = 0; i < 5; i++) {
    std::strcpy(scores[i].name, names[i]);
    scores[i].frags = frags[i];
  }
  cl.scores = scores.data();
  cl.maxclients = 5;
  StatusBar_SortFrags();
  ASSERT_EQ(frag_order_count, 4);
  EXPECT_EQ(std::vector<int>(frag_order, frag_order + 4), (std::vector<int>{1, 3, 0, 4}));
}

TEST_F(StatusBarTest, DeadPlayerSeesTheScorePanelInsteadOfTheBar) {
  cl.stats[STAT_HEALTH] = 0;
  const frame_copy actual = DrawBar();
  EXPECT_EQ(statusbar_updates, 0);  // the panel redraws every frame

  // The two pictures must differ at their first pixel, so matching the corner below proves the
  // score panel was drawn.
  ASSERT_NE(Draw_PicPixels(statusbar_pics.score_bar)[0], Draw_PicPixels(statusbar_pics.main_bar)[0]);
  TestDraw_FillFrame(BACKGROUND);
  Draw_Pic(ScreenX(0), ScreenY(0), statusbar_pics.score_bar);
  // The panel's corner above and left of its text.
  ExpectSameRegion(CopyFrame(), actual, ScreenX(0), ScreenY(0), 8, 4);
}

TEST_F(StatusBarTest, IntermissionShowsTheTimeAndTheCounts) {
  // 125 seconds are 2 minutes and 5 seconds; the seconds are drawn as two digits, 0 and 5.
  cl.completed_time = 125;  // 2:05
  cl.stats[STAT_SECRETS] = 3;
  cl.stats[STAT_TOTALSECRETS] = 7;
  cl.stats[STAT_MONSTERS] = 12;
  cl.stats[STAT_TOTALMONSTERS] = 40;
  StatusBar_DrawIntermission();
  const frame_copy actual = CopyFrame();
  EXPECT_EQ(screen_copy_everything, 1);

  // Each number in colour 0, right-aligned in three fields from x 160 or 240.
  pic* const* digits = statusbar_pics.numbers[0];
  struct place {
    int x, y, digit;
  };
  // Right-aligned in three 24-pixel fields from 160: the 2 of the minutes lands at 208, the
  // secrets' 3 at 208, and 12 at 184 and 208. Fields from 240 end at 288: 7 and the 0 of 40 land
  // there. The seconds' digits at 246 and 266 sit past the colon at 234.
  const place places[] = {{208, 64, 2},  {246, 64, 0},  {266, 64, 5},  {208, 104, 3}, {288, 104, 7},
                          {184, 144, 1}, {208, 144, 2}, {264, 144, 4}, {288, 144, 0}};
  TestDraw_FillFrame(BACKGROUND);
  Draw_Pic(64, 24, Draw_CachePic("gfx/complete.lmp"));
  Draw_TransPic(0, 56, Draw_CachePic("gfx/inter.lmp"));
  for (const place& p : places) Draw_TransPic(p.x, p.y, digits[p.digit]);
  Draw_TransPic(234, 64, statusbar_pics.colon);
  Draw_TransPic(232, 104, statusbar_pics.slash);
  Draw_TransPic(232, 144, statusbar_pics.slash);
  // The whole frame is compared, so nothing else may be drawn.
  ExpectSameRegion(CopyFrame(), actual, 0, 0, vid.width, vid.height);
}

// The expansion's team face reads the player's slot from the view entity; a slot
// outside the scoreboard draws nothing.
TEST(StatusBarVandu, TeamFaceChecksThePlayerSlot) {
  TestDraw_Start();
  TestCommands_Init();
  com_vandu = 1;
  StatusBar_Initialize();
  // Kept static, since its address is handed to Cvar_RegisterVariable.
  static console_variable teamplay{"teamplay", "4"};
  Cvar_RegisterVariable(&teamplay);

  std::vector<scoreboard_entry> scores(2);
  cl.scores = scores.data();
  cl.maxclients = 2;
  cl.stats[STAT_HEALTH] = 100;
  statusbar_lines = STATUSBAR_LINES;
  // The face's 24-pixel box at bar x 112 in single-player placement, with its rows at the bottom
  // of the frame.
  const int x = 112 + (vid.width - STATUSBAR_WIDTH) / 2, y = vid.height - STATUSBAR_LINES;

  // With two scoreboard slots, view entities 0, 3 and 100 fall outside them, and the face box
  // keeps the background.
  for (int entity : {0, 3, 100}) {
    SCOPED_TRACE(entity);
    cl.view_entity = entity;
    TestDraw_FillFrame(BACKGROUND);
    StatusBar_DrawFace();
    for (int row = y; row < vid.height; row++)
      for (int column = x; column < x + 24; column++) ASSERT_EQ(TestDraw_Pixel(column, row), BACKGROUND);
  }

  cl.view_entity = 2;
  // Entity 2 reads slot 1. Its colours 0x4C give a top half drawn with map colour 0x40 (row 3) and
  // a bottom half with 0xC0 (row 12).
  scores[1].colours = 0x4C;
  TestDraw_FillFrame(BACKGROUND);
  StatusBar_DrawFace();
  EXPECT_EQ(TestDraw_Pixel(x + 1, y + 3), StatusBar_ColourForMap(0x40));
  EXPECT_EQ(TestDraw_Pixel(x + 1, y + 12), StatusBar_ColourForMap(0xC0));
}

}  // namespace
