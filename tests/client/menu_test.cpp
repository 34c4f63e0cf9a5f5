// The menus on the engine started over the sample game: moves between menus by
// key, the text box and the colour translation, the save slots and their scan,
// the new-game question, the save menu's refusals, the options' steps at their
// ends and their slider knobs, key capture, whole-command matching and the two
// keys of a row, the player setup's fields, entry cursor and colours, help
// paging, the quit confirmation (also after "map" left it behind), and every
// page's layout: its title, its cursor and its text where they belong.
#include "client/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/client.h"
#include "client/menu_game.h"
#include "client/menu_help.h"
#include "client/menu_multi.h"
#include "client/menu_options.h"
#include "client/screen.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/keys.h"
#include "core/sizebuf.h"
#include "host/host.h"
#include "platform/ps2/audio_volume.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sound.h"
#include "platform/sim/keyboard.h"
#include "render/draw.h"
#include "server/server.h"
#include "tests/support/display_support.h"
#include "tests/support/fatal.h"
#include "tests/support/files_support.h"
#include "tests/support/host_support.h"
#include "tools/kit/picture.h"

namespace {

// Pixel checks add this to an x inside the menu area to get the frame's x; y is used unchanged, so
// the area's top is the frame's top.
constexpr int AREA_LEFT = (VID_WIDTH - MENU_AREA_WIDTH) / 2;  // 160 on every build

// Each case starts a fresh host over the sample game, then empties the command buffer, gives the
// keys to the game and marks the client disconnected, so a case sees no menu state or queued text
// from the host's start.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }

  // The optional edit changes the sample game's member list before the host starts; MenuBoxTest
  // uses it to swap the box pictures.
  void Start(const std::function<void(kit_member_list&)>& edit = {}) {
    // The host's start-up printing is captured and thrown away, so it does not fill the test log.
    testing::internal::CaptureStdout();
    TestHost_Init(TestHost_MakeSampleGame(edit));
    testing::internal::GetCapturedStdout();
    // No sound starts here, so the volumes stay unregistered: a fresh process
    // holds them at 0, and a case that stepped them leaves its value behind.
    bgmvolume.value = 0;
    volume.value = 0;
    // Holds the game directory with a trailing slash; save slots are written as game + "sN.sav".
    game = std::string(com_gamedir) + "/";
    // TakeBuffer compares the whole buffer, so anything queued while the host started would spoil
    // those checks.
    SZ_Clear(&command_buffer);
    key_dest = key_game;
    // The menus treat a disconnected and a connected client differently, as the demo-loop test
    // shows, so every case starts disconnected.
    cl_session.state = CONNECTION_DISCONNECTED;
  }

  // Copies the queued bytes by their length, not up to a terminator, then clears the buffer, so
  // each call returns only what was queued since the last one.
  static std::string TakeBuffer() {
    std::string text(reinterpret_cast<const char*>(command_buffer.data), command_buffer.length);
    SZ_Clear(&command_buffer);
    return text;
  }

  // The keys go straight to the menu handler: no release events and no key bindings take part.
  static void Keys(std::initializer_list<key_number> keys) {
    for (key_number key : keys) Menu_HandleKey(key);
  }

  // A running single-player game as far as the menus look at it.
  static void PretendGameRuns() {
    sv.active = 1;
    svs.max_clients = 1;
    cl.intermission = 0;
  }

  std::string game;
};

// ---------------------------------------------------------------------------
// Moving between menus

struct transition {
  const char* name;
  void (*open)();
  std::vector<key_number> keys;
  int32_t menu;
  key_destination destination;
};

void OpenMain() { Menu_Main_f(); }

// Every row starts from the same cursors, so a key list is read from row 0: from the main menu's
// first item one up arrow wraps to its last item, quit.
TEST_F(MenuTest, KeysMoveBetweenMenus) {
  const transition cases[] = {
      {"main: single player", OpenMain, {K_ENTER}, menu_single_player, key_menu},
      {"main: multiplayer", OpenMain, {K_DOWNARROW, K_ENTER}, menu_multi_player, key_menu},
      {"main: options", OpenMain, {K_DOWNARROW, K_DOWNARROW, K_ENTER}, menu_options, key_menu},
      {"main: help", OpenMain, {K_UPARROW, K_UPARROW, K_ENTER}, menu_help, key_menu},
      {"main: quit (up wraps to it)", OpenMain, {K_UPARROW, K_ENTER}, menu_quit, key_menu},
      {"main: down wraps to single player",
       OpenMain,
       {K_UPARROW, K_DOWNARROW, K_ENTER},
       menu_single_player,
       key_menu},
      {"main: escape leaves", OpenMain, {K_ESCAPE}, menu_none, key_game},
      {"single: load", Menu_SinglePlayer_f, {K_DOWNARROW, K_ENTER}, menu_load, key_menu},
      {"single: escape", Menu_SinglePlayer_f, {K_ESCAPE}, menu_main, key_menu},
      {"single: save refused without a game",
       Menu_SinglePlayer_f,
       {K_UPARROW, K_ENTER},
       menu_single_player,
       key_menu},
      {"load: escape", Menu_Load_f, {K_ESCAPE}, menu_single_player, key_menu},
      {"multi: setup", Menu_MultiPlayer_f, {K_UPARROW, K_ENTER}, menu_setup, key_menu},
      {"multi: join does nothing", Menu_MultiPlayer_f, {K_ENTER}, menu_multi_player, key_menu},
      {"multi: new game does nothing",
       Menu_MultiPlayer_f,
       {K_DOWNARROW, K_ENTER},
       menu_multi_player,
       key_menu},
      {"multi: escape", Menu_MultiPlayer_f, {K_ESCAPE}, menu_main, key_menu},
      {"setup: escape", Menu_Setup_f, {K_ESCAPE}, menu_multi_player, key_menu},
      {"setup: accept", Menu_Setup_f, {K_ENTER}, menu_multi_player, key_menu},
      {"options: keys", Menu_Options_f, {K_ENTER}, menu_keys, key_menu},
      {"options: console", Menu_Options_f, {K_DOWNARROW, K_ENTER}, menu_none, key_console},
      {"options: escape", Menu_Options_f, {K_ESCAPE}, menu_main, key_menu},
      {"keys: escape", Menu_Keys_f, {K_ESCAPE}, menu_options, key_menu},
      {"video: escape", Menu_Video_f, {K_ESCAPE}, menu_options, key_menu},
      {"help: escape", Menu_Help_f, {K_ESCAPE}, menu_main, key_menu},
  };
  for (const transition& c : cases) {
    key_dest = key_game;
    menu_current = menu_none;
    menu_main_cursor = menu_single_cursor = menu_multi_cursor = menu_options_cursor = 0;
    // The setup page's last row is Accept Changes, so the "setup: accept" row's Enter accepts and
    // goes back to the multiplayer page.
    menu_setup_cursor = MENU_SETUP_ROWS - 1;
    c.open();
    for (key_number key : c.keys) Menu_HandleKey(key);
    EXPECT_EQ(menu_current, c.menu) << c.name;
    EXPECT_EQ(key_dest, c.destination) << c.name;
  }
}

// togglemenu is run through the command buffer, so it must be a registered command. Opening the
// main menu sets the enter-sound flag, a second toggle closes the menus, and a toggle from a
// deeper page goes back to the main menu rather than closing.
TEST_F(MenuTest, ToggleOpensClosesAndClosesTheConsole) {
  key_dest = key_game;
  Cbuf_AddText("togglemenu\n");
  Cbuf_ExecuteBuffered();
  EXPECT_EQ(key_dest, key_menu);
  EXPECT_EQ(menu_current, menu_main);
  EXPECT_EQ(menu_enter_sound, 1);

  Menu_ToggleMenu_f();
  EXPECT_EQ(key_dest, key_game);
  EXPECT_EQ(menu_current, menu_none);

  Menu_Options_f();
  Menu_ToggleMenu_f();
  EXPECT_EQ(menu_current, menu_main);
  EXPECT_EQ(key_dest, key_menu);

  // With the console down the toggle works the console: disconnected, closing it
  // brings the main menu.
  key_dest = key_console;
  menu_current = menu_none;
  Menu_ToggleMenu_f();
  EXPECT_EQ(key_dest, key_menu);
  EXPECT_EQ(menu_current, menu_main);
}

// Key_HandleEvent is the path the keyboard takes. Escape opens the main menu from the game, down
// moves its cursor, and a later escape press closes the menus without waiting for its release.
TEST_F(MenuTest, EscapeKeyOpensTheMenuAndWorksIt) {
  key_dest = key_game;
  Key_HandleEvent(K_ESCAPE, true);
  Key_HandleEvent(K_ESCAPE, false);
  EXPECT_EQ(key_dest, key_menu);
  EXPECT_EQ(menu_current, menu_main);
  Key_HandleEvent(K_DOWNARROW, true);
  Key_HandleEvent(K_DOWNARROW, false);
  EXPECT_EQ(menu_main_cursor, 1);
  Key_HandleEvent(K_ESCAPE, true);
  EXPECT_EQ(key_dest, key_game);
  EXPECT_EQ(menu_current, menu_none);
}

// Opening the main menu from outside the menus keeps the demo loop's position and stops the loop
// with -1. Leaving while connected puts the position back and plays nothing. Leaving while
// disconnected plays the next demo; with none listed the loop prints so and stays stopped.
TEST_F(MenuTest, MainMenuHoldsTheDemoLoopAndResumesItWhenDisconnected) {
  cl_session.demo_number = 2;
  key_dest = key_game;
  Menu_Main_f();
  EXPECT_EQ(cl_session.demo_number, -1);
  EXPECT_EQ(menu_saved_demo_number, 2);
  Menu_Options_f();
  Menu_Main_f();  // already in the menus: the saved number stays
  EXPECT_EQ(menu_saved_demo_number, 2);

  cl_session.state = CONNECTION_CONNECTED;
  Menu_HandleKey(K_ESCAPE);
  EXPECT_EQ(cl_session.demo_number, 2) << "connected: the loop position comes back, nothing plays";

  // Disconnected, leaving the main menu plays the loop's next demo; with none
  // listed the loop says so and stops.
  cl_session.state = CONNECTION_DISCONNECTED;
  cl_session.demo_number = 0;
  Menu_Main_f();
  testing::internal::CaptureStdout();
  Menu_HandleKey(K_ESCAPE);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("No demos listed with startdemos"),
            std::string::npos);
  EXPECT_EQ(cl_session.demo_number, -1);
}

// ---------------------------------------------------------------------------
// Drawing helpers

// Box pieces of one colour each, so the frame shows which piece lies where; the
// middle pieces are 16 wide.
struct box_piece {
  const char* name;
  int width;
  int colour;
};
const box_piece box_pieces[] = {
    {"box_tl", 8, 1},   {"box_ml", 8, 2},  {"box_bl", 8, 3}, {"box_tm", 16, 4}, {"box_mm", 16, 5},
    {"box_mm2", 16, 6}, {"box_bm", 16, 7}, {"box_tr", 8, 8}, {"box_mr", 8, 9},  {"box_br", 8, 10},
};

// The original member is removed before the flat picture is added, so each path appears once in
// the game.
void PlainBoxPieces(kit_member_list& members) {
  for (const box_piece& piece : box_pieces) {
    const std::string path = std::string("gfx/") + piece.name + ".lmp";
    TestHost_RemoveMember(members, path);
    Kit_AddMember(members, path, Kit_PictureBytes(Kit_NewPicture(piece.width, 8, piece.colour)));
  }
}

// Width 2 gives one 16-pixel middle column, so the right pieces sit at 8 + 16 = 24; width 3 gives
// two, so they sit at 8 + 32 = 40.
struct box_case {
  int width;
  int right;  // x of the right pieces
};

class MenuBoxTest : public MenuTest {
 protected:
  void SetUp() override { Start(PlainBoxPieces); }
};

// With 2 text lines the box is 4 rows of 8 pixels: the top row, a first text row, a later text row
// and the bottom row, each drawn with its own pieces.
TEST_F(MenuBoxTest, TextBoxPlacesItsPiecesForWidthsTwoAndThree) {
  for (const box_case& c : {box_case{2, 24}, box_case{3, 40}}) {
    TestDraw_FillFrame(0);
    const int x = 40, y = 20, lines = 2;
    Menu_DrawTextBox(x, y, c.width, lines);
    // The +1 samples one pixel inside each piece, so a piece drawn one pixel off shows up as the
    // wrong colour.
    auto at = [&](int px, int py) { return TestDraw_Pixel(AREA_LEFT + px + 1, py + 1); };
    // Left edge, then the middle columns 16 pixels apart, then the right edge.
    EXPECT_EQ(at(x, y), 1);
    EXPECT_EQ(at(x, y + 8), 2);
    EXPECT_EQ(at(x, y + 16), 2);
    EXPECT_EQ(at(x, y + 24), 3);
    for (int cx = x + 8; cx < x + c.right; cx += 16) {
      EXPECT_EQ(at(cx, y), 4) << c.width << " " << cx;
      EXPECT_EQ(at(cx, y + 8), 5) << "first text row";
      EXPECT_EQ(at(cx, y + 16), 6) << "later text rows";
      EXPECT_EQ(at(cx, y + 24), 7);
    }
    EXPECT_EQ(at(x + c.right, y), 8) << c.width;
    EXPECT_EQ(at(x + c.right, y + 8), 9);
    EXPECT_EQ(at(x + c.right, y + 16), 9);
    EXPECT_EQ(at(x + c.right, y + 24), 10);
    EXPECT_EQ(at(x + c.right + 8, y), 0) << "nothing past the right edge";
  }
}

// Only indices 16 to 31 (shirt) and 96 to 111 (pants) change. With shirt 160 and pants 32, index
// 16 becomes 175 and 31 becomes 160 (reversed), while 96 becomes 32 and 111 becomes 47.
TEST_F(MenuTest, TranslationTakesRowsIntoTheShirtAndPantsRanges) {
  // Colour 0 is the palette's first row: both ranges take it, the rest is identity.
  Menu_BuildTranslation(0, 0);
  for (int i = 0; i < 256; i++) {
    // For (0, 0) both ranges map onto 0 to 15: index 20 becomes 4 and index 100 becomes 4.
    const int expected = i >= 16 && i < 32 ? i - 16 : i >= 96 && i < 112 ? i - 96 : i;
    ASSERT_EQ(menu_translation_table[i], expected) << i;
  }
  Menu_BuildTranslation(16, 96);
  for (int i = 0; i < 256; i++) ASSERT_EQ(menu_translation_table[i], i) << "their own rows: identity";

  Menu_BuildTranslation(160, 32);
  for (int i = 0; i < 256; i++) {
    int expected = i;
    if (i >= 16 && i < 32) expected = 160 + 15 - (i - 16);  // rows from 128 run reversed
    if (i >= 96 && i < 112) expected = 32 + (i - 96);
    EXPECT_EQ(menu_translation_table[i], expected) << i;
  }
}

// Whole frame rows, top included and bottom excluded, read row by row, so two calls compare as one
// band of pixels.
std::vector<int> FrameRows(int top, int bottom) {
  std::vector<int> pixels;
  for (int y = top; y < bottom; y++)
    for (int x = 0; x < VID_WIDTH; x++) pixels.push_back(TestDraw_Pixel(x, y));
  return pixels;
}

// The times sit halfway through each 0.1 s step, from 1.05 to 1.55, so rounding at a step's edge
// cannot pick the neighbouring picture. Six different bands, with 1.65 matching 1.05, give a cycle
// of 0.6 s.
TEST_F(MenuTest, IconCursorCyclesSixPicturesInSixTenthsOfASecond) {
  auto cursor_at = [](double time) {
    host_globals.host_time = time;
    TestDraw_FillFrame(0);
    Menu_DrawIconCursor(1);
    return FrameRows(52, 72);
  };
  std::vector<std::vector<int>> frames;
  for (int step = 0; step < 6; step++) frames.push_back(cursor_at(1.05 + step * 0.1));
  for (int i = 0; i < 6; i++)
    for (int j = i + 1; j < 6; j++) EXPECT_NE(frames[i], frames[j]) << i << " " << j;
  EXPECT_EQ(cursor_at(1.65), frames[0]) << "one cycle every 0.6 s";
}

// The frame as the dimmed background alone leaves it.
std::vector<int> DimmedRows(int top, int bottom) {
  TestDraw_FillFrame(0);
  Draw_DimScreen();
  std::vector<int> rows = FrameRows(top, bottom);
  TestDraw_FillFrame(0);
  return rows;
}

// What a page shows at a known place of the menu area.
enum mark_kind {
  MARK_TITLE,        // the picture drawn opaque, centred, at y 4
  MARK_PICTURE,      // the picture drawn opaque at (x, y)
  MARK_TRANSPARENT,  // the picture's opaque pixels at (x, y)
  MARK_BRIGHT,       // the text in the font's second set, from (x, y)
  MARK_PLAIN,        // the text in the font's first set
  MARK_GLYPH,        // one glyph, numbered by `glyph`
};

// `what` is null for MARK_GLYPH marks, where only `glyph` counts; MarkName relies on that to name
// them.
struct mark {
  mark_kind kind;
  const char* what;  // picture path or text
  int x, y;
  int glyph;
};

// Every pixel of the picture, or every opaque one, at (x, y) of the menu area.
bool PictureAt(const char* path, int x, int y, bool transparent) {
  const pic* picture = Draw_CachePic(path);
  const int width = Draw_PicWidth(picture), height = Draw_PicHeight(picture);
  const byte* pixels = Draw_PicPixels(picture);
  for (int r = 0; r < height; r++)
    for (int c = 0; c < width; c++) {
      const int pixel = pixels[r * width + c];
      if (transparent && pixel == DRAW_TRANSPARENT) continue;
      if (TestDraw_Pixel(AREA_LEFT + x + c, y + r) != pixel) return false;
    }
  return true;
}

// The glyph's face (its non-zero font bytes) at (x, y) of the menu area.
bool GlyphAt(int glyph, int x, int y) {
  bool any = false;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) {
      const int b = TestDraw_FontByte(glyph, c, r);
      if (!b) continue;
      any = true;
      if (TestDraw_Pixel(AREA_LEFT + x + c, y + r) != b) return false;
    }
  return any;
}

// Each character but the blanks, 8 pixels apart, from the given font set.
bool TextAt(const std::string& text, int x, int y, int set) {
  for (std::size_t i = 0; i < text.size(); i++)
    if (text[i] != ' ' && !GlyphAt(static_cast<unsigned char>(text[i]) + set, x + 8 * static_cast<int>(i), y))
      return false;
  return true;
}

// A title is centred in the menu area: a 96-pixel-wide title in a 320-pixel area would be checked
// at x 112 and y 4.
bool MarkShown(const mark& m) {
  switch (m.kind) {
    case MARK_TITLE:
      return PictureAt(m.what, (MENU_AREA_WIDTH - Draw_PicWidth(Draw_CachePic(m.what))) / 2, 4, false);
    case MARK_PICTURE: return PictureAt(m.what, m.x, m.y, false);
    case MARK_TRANSPARENT: return PictureAt(m.what, m.x, m.y, true);
    case MARK_BRIGHT: return TextAt(m.what, m.x, m.y, 128);
    case MARK_PLAIN: return TextAt(m.what, m.x, m.y, 0);
    case MARK_GLYPH: return GlyphAt(m.glyph, m.x, m.y);
  }
  return false;
}

// Gives the failure message a name such as "gfx/p_load.lmp at 0,0" or "glyph 12 at 8,56".
std::string MarkName(const mark& m) {
  return (m.what ? std::string(m.what) : "glyph " + std::to_string(m.glyph)) + " at " + std::to_string(m.x) +
         "," + std::to_string(m.y);
}

// The blinking cursor and the text-entry cursor at real time 0.
constexpr int BLINK_CURSOR = 12;
constexpr int ENTRY_CURSOR = 10;

// One page of EveryPageDraws: the call that opens it and the marks its drawing must show.
struct page_layout {
  const char* name;
  void (*open)();
  std::vector<mark> marks;
};

// Every page draws its title, its cursor and its text where they belong, over
// the dimmed view or the console.
TEST_F(MenuTest, EveryPageDraws) {
  PretendGameRuns();
  host_globals.host_time = 0.05;  // the first icon cursor picture
  host_globals.real_time = 0;
  Cvar_Set("_cl_name", "player");
  menu_main_cursor = 2;
  menu_single_cursor = 1;
  menu_slot_cursor = 3;
  menu_multi_cursor = 2;
  menu_setup_cursor = 1;
  menu_options_cursor = 3;
  menu_keys_cursor = 2;
  const page_layout pages[] = {
      {"main",
       Menu_Main_f,
       {{MARK_TRANSPARENT, "gfx/kplaque.lmp", 16, 4, 0},
        {MARK_TITLE, "gfx/ttl_main.lmp", 0, 0, 0},
        {MARK_TRANSPARENT, "gfx/mainmenu.lmp", 72, 32, 0},
        {MARK_TRANSPARENT, "gfx/menudot1.lmp", 54, 72, 0}}},
      {"single player",
       Menu_SinglePlayer_f,
       {{MARK_TITLE, "gfx/ttl_sgl.lmp", 0, 0, 0},
        {MARK_TRANSPARENT, "gfx/sp_menu.lmp", 72, 32, 0},
        {MARK_TRANSPARENT, "gfx/menudot1.lmp", 54, 52, 0}}},
      {"load",
       Menu_Load_f,
       {{MARK_TITLE, "gfx/p_load.lmp", 0, 0, 0},
        {MARK_BRIGHT, "--- UNUSED SLOT ---", 16, 32, 0},
        {MARK_BRIGHT, "--- UNUSED SLOT ---", 16, 120, 0},
        {MARK_GLYPH, nullptr, 8, 56, BLINK_CURSOR}}},
      {"save",
       Menu_Save_f,
       {{MARK_TITLE, "gfx/p_save.lmp", 0, 0, 0},
        {MARK_BRIGHT, "--- UNUSED SLOT ---", 16, 56, 0},
        {MARK_GLYPH, nullptr, 8, 56, BLINK_CURSOR}}},
      {"multiplayer",
       Menu_MultiPlayer_f,
       {{MARK_TITLE, "gfx/p_multi.lmp", 0, 0, 0},
        {MARK_TRANSPARENT, "gfx/mp_menu.lmp", 72, 32, 0},
        {MARK_TRANSPARENT, "gfx/menudot1.lmp", 54, 72, 0},
        {MARK_PLAIN, "No Communications Available", 52, 148, 0}}},
      {"setup",
       Menu_Setup_f,
       {{MARK_TITLE, "gfx/p_multi.lmp", 0, 0, 0},
        {MARK_BRIGHT, "Hostname", 64, 40, 0},
        {MARK_BRIGHT, "player", 168, 56, 0},
        {MARK_BRIGHT, "Accept Changes", 72, 140, 0},
        {MARK_GLYPH, nullptr, 56, 56, BLINK_CURSOR},
        {MARK_GLYPH, nullptr, 216, 56, ENTRY_CURSOR}}},
      {"options",
       Menu_Options_f,
       {{MARK_TITLE, "gfx/p_option.lmp", 0, 0, 0},
        {MARK_BRIGHT, "    Customize controls", 16, 32, 0},
        {MARK_BRIGHT, "            Lookstrafe", 16, 120, 0},
        {MARK_GLYPH, nullptr, 200, 56, BLINK_CURSOR}}},
      {"keys",
       Menu_Keys_f,
       {{MARK_TITLE, "gfx/ttl_cstm.lmp", 0, 0, 0},
        {MARK_BRIGHT, "Enter to change, backspace to clear", 18, 32, 0},
        {MARK_BRIGHT, "jump / swim up", 16, 64, 0},
        {MARK_BRIGHT, "swim down", 16, 184, 0},
        {MARK_GLYPH, nullptr, 130, 64, BLINK_CURSOR}}},
      {"video",
       Menu_Video_f,
       {{MARK_TITLE, "gfx/p_option.lmp", 0, 0, 0}, {MARK_BRIGHT, "No video modes to choose", 48, 48, 0}}},
      {"help", Menu_Help_f, {{MARK_PICTURE, "gfx/help0.lmp", 0, 0, 0}}},
      {"quit from the game",
       [] {
         // The quit page is opened from the game, then its message is fixed at 5 so the checked
         // lines are known. Its first and fourth lines are 24 pixels apart, at 84 and 108.
         key_dest = key_game;
         menu_current = menu_none;
         Menu_Quit_f();
         menu_quit_message = 5;
       },
       {{MARK_BRIGHT, menu_quit_messages[5][0], 64, 84, 0},
        {MARK_BRIGHT, menu_quit_messages[5][3], 64, 108, 0}}},
  };
  for (const page_layout& page : pages) {
    // Every page is drawn twice: with the console up (0 lines) over the dimmed view, and with 100
    // console lines.
    for (float console : {0.0f, 100.0f}) {
      SCOPED_TRACE(std::string(page.name) + (console ? " over the console" : " over the view"));
      console_current_lines = console;
      TestDraw_FillFrame(0);
      page.open();
      Menu_Draw();
      // Menu_Draw leaves the enter-sound flag at 0, even though opening the page may have set it.
      EXPECT_EQ(menu_enter_sound, 0);
      for (const mark& m : page.marks) EXPECT_TRUE(MarkShown(m)) << MarkName(m);
    }
  }
  console_current_lines = 0;
  Menu_Help_f();
  // The loop's increment sends a right arrow after each check, so page i is drawn and compared
  // with gfx/help<i>.lmp before the page moves on.
  for (int i = 0; i < MENU_HELP_PAGES; i++, Menu_HandleKey(K_RIGHTARROW)) {
    Menu_Draw();
    EXPECT_TRUE(PictureAt(("gfx/help" + std::to_string(i) + ".lmp").c_str(), 0, 0, false)) << i;
  }
}

// The knob sits along the track in proportion to the value, within its ends.
TEST_F(MenuTest, SliderKnobsSitAlongTheirTrack) {
  struct knob {
    const char* variable;
    const char* value;
    int y;
    int offset;  // from the track's start at 220
  };
  const knob cases[] = {
      {"viewsize", "30", 56, 0},     {"viewsize", "75", 56, 36},     {"viewsize", "120", 56, 72},
      {"gamma", "0.75", 64, 36},     {"sensitivity", "3.5", 72, 18}, {"sensitivity", "0", 72, 0},
      {"sensitivity", "20", 72, 72},
  };
  Menu_Options_f();
  for (const knob& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + " " + c.value);
    Cvar_Set(c.variable, c.value);
    TestDraw_FillFrame(0);
    // This is set again before every draw; the quit test shows a draw can leave it at 0.
    menu_skip_background = 1;
    Menu_Draw();
    EXPECT_TRUE(GlyphAt(131, 220 + c.offset, c.y));
    EXPECT_TRUE(GlyphAt(128, 212, c.y)) << "the left end";
    EXPECT_TRUE(GlyphAt(130, 300, c.y)) << "the right end";
  }
}

// The main page stays current, but with the keys on the game Menu_Draw draws nothing, so the fill
// colour 7 stays.
TEST_F(MenuTest, NothingIsDrawnOutsideTheMenus) {
  TestDraw_FillFrame(7);
  Menu_Main_f();
  key_dest = key_game;
  Menu_Draw();
  EXPECT_EQ(TestDraw_Pixel(AREA_LEFT + 20, 10), 7);
}

// ---------------------------------------------------------------------------
// Single player, load and save

TEST_F(MenuTest, SlotCursorWrapsBothWays) {
  Menu_Load_f();
  menu_slot_cursor = 0;
  Menu_HandleKey(K_UPARROW);
  EXPECT_EQ(menu_slot_cursor, 11);
  Menu_HandleKey(K_RIGHTARROW);
  EXPECT_EQ(menu_slot_cursor, 0);
  Menu_HandleKey(K_LEFTARROW);
  EXPECT_EQ(menu_slot_cursor, 11);
  Menu_HandleKey(K_DOWNARROW);
  EXPECT_EQ(menu_slot_cursor, 0);
}

// A save is read as a version line and then a comment line. Underscores in the comment are shown
// as spaces, and the comment is cut to 39 characters (25 a's and 14 b's). An empty file, a file
// that is not a save and a file cut after its version all show as unused slots and cannot be
// loaded.
TEST_F(MenuTest, SlotScanShowsCommentsAndRefusesWhatItCannotRead) {
  TestFiles_WriteBytes(game + "s0.sav", "5\nstart_kills:_0/3\n1\n");
  TestFiles_WriteBytes(game + "s1.sav", "5\n" + std::string(25, 'a') + std::string(25, 'b') + "\n");
  TestFiles_WriteBytes(game + "s2.sav", "");                 // empty
  TestFiles_WriteBytes(game + "s3.sav", "\x01\x02garbage");  // not a save
  TestFiles_WriteBytes(game + "s4.sav", "5\n");              // cut after its version
  Menu_Load_f();
  EXPECT_STREQ(menu_slot_texts[0], "start kills: 0/3");
  EXPECT_EQ(menu_slot_loadable[0], 1);
  EXPECT_EQ(std::string(menu_slot_texts[1]), std::string(25, 'a') + std::string(14, 'b'));
  EXPECT_EQ(menu_slot_loadable[1], 1);
  for (int i = 2; i < MENU_SAVE_SLOTS; i++) {
    EXPECT_STREQ(menu_slot_texts[i], "--- UNUSED SLOT ---") << i;
    EXPECT_EQ(menu_slot_loadable[i], 0) << i;
  }
}

// Enter on an unused slot queues nothing and stays on the page. Enter on a used slot queues its
// load and closes the menus.
TEST_F(MenuTest, LoadMenuLoadsOnlyAUsedSlot) {
  TestFiles_WriteBytes(game + "s1.sav", "5\nstart\n");
  Menu_Load_f();
  menu_slot_cursor = 0;
  Menu_HandleKey(K_ENTER);
  EXPECT_EQ(menu_current, menu_load) << "an unused slot only plays the sound";
  EXPECT_EQ(TakeBuffer(), "");
  Menu_HandleKey(K_DOWNARROW);
  Menu_HandleKey(K_ENTER);
  EXPECT_EQ(key_dest, key_game);
  EXPECT_EQ(menu_current, menu_none);
  EXPECT_EQ(TakeBuffer(), "load s1\n");
}

// Each case stops the load before its sign-on. The test then runs the queued load itself, with the
// flag set as the menu's loading screen would leave it. Whatever stopped the load, the flag must
// be back at 0.
TEST_F(MenuTest, ALoadThatFailsDoesNotLeaveTheScreenFrozen) {
  struct failed_load {
    const char* why;
    std::string file;
    bool removed;  // the file goes between the slot scan and the load
  };
  std::string header = "5\nstart\n";
  // A version, a comment and 16 lines of zeros, so only the level name that follows should stop
  // the load.
  for (int i = 0; i < 16; i++) header += "0\n";
  const failed_load cases[] = {
      {"another version", "4\nstart\n", false},
      {"a level that is not there", header + "1\nnolevel\n10\n", false},
      {"a file that cannot be opened", "5\nstart\n", true},
  };
  for (const failed_load& c : cases) {
    SCOPED_TRACE(c.why);
    TestFiles_WriteBytes(game + "s0.sav", c.file);
    Menu_Load_f();
    menu_slot_cursor = 0;
    Menu_HandleKey(K_ENTER);
    ASSERT_EQ(TakeBuffer(), "load s0\n");
    if (c.removed) {
      ASSERT_EQ(std::remove((game + "s0.sav").c_str()), 0);
    }
    // In a game the menu's loading screen has frozen the picture until the load's
    // sign-on; a load that stops early never gets there.
    screen_loading_disabled = 1;
    Cbuf_AddText("load s0\n");
    testing::internal::CaptureStdout();
    Cbuf_ExecuteBuffered();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sv.active, 0);
    EXPECT_EQ(screen_loading_disabled, 0) << "the screen would stay as it was for a minute";
  }
}

// menu_save is also a console command. With no server, during an intermission, or with more than
// one client it opens nothing. In a single-player game, down from slot 11 wraps to slot 0, and
// Enter queues its save and gives the keys back to the game.
TEST_F(MenuTest, SaveMenuOpensOnlyInASinglePlayerGame) {
  Cbuf_AddText("menu_save\n");
  Cbuf_ExecuteBuffered();
  EXPECT_EQ(menu_current, menu_none) << "no server";
  EXPECT_EQ(key_dest, key_game);

  PretendGameRuns();
  cl.intermission = 1;
  Menu_Save_f();
  EXPECT_EQ(menu_current, menu_none) << "intermission";
  cl.intermission = 0;
  svs.max_clients = 4;
  Menu_Save_f();
  EXPECT_EQ(menu_current, menu_none) << "several players";

  svs.max_clients = 1;
  Menu_Save_f();
  EXPECT_EQ(menu_current, menu_save);
  EXPECT_EQ(key_dest, key_menu);
  menu_slot_cursor = 11;
  Menu_HandleKey(K_DOWNARROW);
  Menu_HandleKey(K_ENTER);
  EXPECT_EQ(key_dest, key_game);
  EXPECT_EQ(TakeBuffer(), "save s0\n");
}

// Without a running server the new game needs no confirmation: it queues a single-player start at
// once.
TEST_F(MenuTest, NewGameWithoutAServerStartsAtOnce) {
  Menu_SinglePlayer_f();
  menu_single_cursor = 0;
  Menu_HandleKey(K_ENTER);
  EXPECT_EQ(key_dest, key_game);
  EXPECT_EQ(TakeBuffer(), "maxplayers 1\nmap start\n");
}

// With a game running, Enter on the new-game row waits for the queued key to answer the question.
// 'n' keeps the menu and queues nothing; 'y' queues a disconnect before the start.
TEST_F(MenuTest, NewGameDuringAGameAsksFirst) {
  PretendGameRuns();
  Menu_SinglePlayer_f();
  menu_single_cursor = 0;

  // Presses only: a release also answers the question's wait.
  Sim_QueueKeyEvent(0x11, true);  // 'n'
  Menu_HandleKey(K_ENTER);
  EXPECT_EQ(key_dest, key_menu) << "declined: the game and the menu stay";
  EXPECT_EQ(menu_current, menu_single_player);
  EXPECT_EQ(TakeBuffer(), "");

  Sim_QueueKeyEvent(0x1C, true);  // 'y'
  Menu_HandleKey(K_ENTER);
  EXPECT_EQ(key_dest, key_game);
  EXPECT_EQ(TakeBuffer(), "disconnect\nmaxplayers 1\nmap start\n");
}

// ---------------------------------------------------------------------------
// Multiplayer and setup

TEST_F(MenuTest, SetupClampsAnOutOfRangeColour) {
  const std::pair<const char*, std::pair<int, int>> cases[] = {
      {"-5", {0, 0}}, {"1000", {15, 15}}, {"211", {13, 3}}, {"99999999999", {15, 15}}};
  for (const auto& [text, colours] : cases) {
    Cvar_Set("_cl_color", text);
    Menu_Setup_f();
    EXPECT_EQ(menu_setup_top, colours.first) << text;
    EXPECT_EQ(menu_setup_bottom, colours.second) << text;
    TestDraw_FillFrame(0);
    Menu_Draw();  // the player picture through the translation stays inside its table
  }
}

// Each field holds at most 15 characters, and quotes never get into it, from the variable or from
// a key; other punctuation such as ';' does. "player;x" plus 7 z's fills the 15, so the last three
// z's are refused. Accept queues a name command, since the name changed, and sets the hostname
// variable to the field's text.
TEST_F(MenuTest, SetupFieldsRefuseQuotesAndASixteenthCharacter) {
  Cvar_Set("_cl_name", "player");
  Cvar_Set("hostname", "a \"host\" name that is too long");
  Menu_Setup_f();
  EXPECT_STREQ(menu_setup_hostname, "a host name tha") << "cut to the field, quotes left out";

  menu_setup_cursor = 1;
  Keys({'"', ';', 'x'});
  EXPECT_STREQ(menu_setup_name, "player;x");
  for (int i = 0; i < 10; i++) Menu_HandleKey('z');
  EXPECT_EQ(std::string(menu_setup_name), "player;xzzzzzzz");
  Keys({K_BACKSPACE, K_BACKSPACE});
  EXPECT_STREQ(menu_setup_name, "player;xzzzzz");

  menu_setup_cursor = 4;
  Menu_HandleKey(K_ENTER);
  EXPECT_EQ(TakeBuffer(), "name \"player;xzzzzz\"\n");
  EXPECT_STREQ(Cvar_GetString("hostname"), "a host name tha");
}

// The text-entry cursor follows the field being edited; other rows have none.
TEST_F(MenuTest, SetupEntryCursorFollowsTheEditedField) {
  struct entry {
    int row;
    const char* hostname;
    const char* name;
    int x, y;
  };
  const entry cases[] = {
      {0, "", "player", 168, 40},
      {0, "host", "player", 200, 40},
      {1, "host", "player", 216, 56},
      {1, "host", "abcdefghijklmno", 288, 56},
  };
  host_globals.real_time = 0;
  for (const entry& c : cases) {
    Cvar_Set("hostname", c.hostname);
    Cvar_Set("_cl_name", c.name);
    Menu_Setup_f();
    menu_setup_cursor = c.row;
    TestDraw_FillFrame(0);
    menu_skip_background = 1;
    Menu_Draw();
    EXPECT_TRUE(GlyphAt(ENTRY_CURSOR, c.x, c.y)) << c.row << " " << c.hostname << " " << c.name;
  }
  menu_setup_cursor = 2;
  TestDraw_FillFrame(0);
  menu_skip_background = 1;
  Menu_Draw();
  EXPECT_FALSE(GlyphAt(ENTRY_CURSOR, 200, 40)) << "the colour rows edit no text";
  EXPECT_FALSE(GlyphAt(ENTRY_CURSOR, 288, 56));
}

// The rows are hostname 0, name 1, shirt 2, pants 3 and Accept Changes 4. Colours wrap between 0
// and 13: 13 goes right to 0, and 0 goes left to 13. Accept queues only what changed, here the
// colour, and goes back to the multiplayer page. Reopening keeps the last row. Two downs from row
// 4 wrap to the name row, and escape drops the typed 'x'.
TEST_F(MenuTest, SetupColoursWrapAndAcceptSendsOnlyChanges) {
  Cvar_Set("_cl_name", "player");
  Cvar_Set("hostname", "host");
  Cvar_Set("_cl_color", "13");  // shirt 0, pants 13
  Menu_Setup_f();
  EXPECT_EQ(menu_setup_cursor, 4) << "the first time on Accept Changes";
  Menu_HandleKey(K_ENTER);
  EXPECT_EQ(TakeBuffer(), "") << "nothing changed";

  Menu_Setup_f();
  Keys({K_UPARROW, K_RIGHTARROW});  // pants 13 -> 0
  EXPECT_EQ(menu_setup_bottom, 0);
  Keys({K_UPARROW, K_LEFTARROW});  // shirt 0 -> 13
  EXPECT_EQ(menu_setup_top, 13);
  Keys({K_RIGHTARROW, K_DOWNARROW, K_DOWNARROW});
  EXPECT_EQ(menu_setup_top, 0);
  Menu_HandleKey(K_ENTER);
  EXPECT_EQ(TakeBuffer(), "color 0 0\n");
  EXPECT_EQ(menu_current, menu_multi_player);

  Menu_Setup_f();
  EXPECT_EQ(menu_setup_cursor, 4) << "the row last used";
  Keys({K_DOWNARROW, K_DOWNARROW});
  Keys({'x'});
  Menu_HandleKey(K_ESCAPE);
  EXPECT_EQ(TakeBuffer(), "") << "escape drops the changes";
}

// ---------------------------------------------------------------------------
// Options

struct adjustment {
  int row;
  const char* variable;
  const char* start;
  int direction;
  float expected;
};

// Viewsize moves 10 at a time and stays within 30 to 120, so 115 goes up to 120. For gamma, +1
// lowers the value by 0.05 and it stays within 0.5 to 1. Sensitivity moves 0.5 and stays within 1
// to 11. Lookspring and lookstrafe flip, so 0.5 counts as on. Mouse pitch (m_pitch) changes sign.
TEST_F(MenuTest, OptionStepsStopAtTheirEnds) {
  const adjustment cases[] = {
      {3, "viewsize", "120", 1, 120},   {3, "viewsize", "30", -1, 30},       {3, "viewsize", "100", -1, 90},
      {3, "viewsize", "115", 1, 120},   {4, "gamma", "1", 1, 0.95f},         {4, "gamma", "0.5", 1, 0.5f},
      {4, "gamma", "1", -1, 1},         {5, "sensitivity", "11", 1, 11},     {5, "sensitivity", "1", -1, 1},
      {5, "sensitivity", "3", 1, 3.5f}, {10, "lookspring", "0.5", 1, 0},     {10, "lookspring", "0", -1, 1},
      {11, "lookstrafe", "1", 1, 0},    {9, "m_pitch", "0.022", 1, -0.022f},
  };
  for (const adjustment& c : cases) {
    Cvar_Set(c.variable, c.start);
    menu_options_cursor = c.row;
    Menu_AdjustOption(c.direction);
    EXPECT_FLOAT_EQ(Cvar_GetValue(c.variable), c.expected) << c.variable << " from " << c.start;
  }
}

// The always-run row sets forward and back speed together: Enter turns it on at 400, and left
// turns it off at 200.
TEST_F(MenuTest, AlwaysRunTogglesBothSpeeds) {
  Menu_Options_f();
  menu_options_cursor = 8;
  Cvar_Set("cl_forwardspeed", "200");  // exactly 200 is off
  Menu_HandleKey(K_ENTER);
  EXPECT_EQ(Cvar_GetValue("cl_forwardspeed"), 400);
  EXPECT_EQ(Cvar_GetValue("cl_backspeed"), 400);
  Menu_HandleKey(K_LEFTARROW);
  EXPECT_EQ(Cvar_GetValue("cl_forwardspeed"), 200);
  EXPECT_EQ(Cvar_GetValue("cl_backspeed"), 200);
}

// The menu steps the volumes' own values even though Cvar_Set cannot find them and says so. Twelve
// steps up from 0 stop at 1. For the sound volume, one step up and two down end at 0, so the low
// end holds.
TEST_F(MenuTest, UnregisteredVolumesStepFromZeroAndSaySo) {
  EXPECT_EQ(bgmvolume.value, 0);
  menu_options_cursor = 6;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 12; i++) Menu_AdjustOption(1);
  menu_options_cursor = 7;
  Menu_AdjustOption(1);
  Menu_AdjustOption(-1);
  Menu_AdjustOption(-1);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FLOAT_EQ(bgmvolume.value, 1);
  EXPECT_FLOAT_EQ(volume.value, 0);
  EXPECT_NE(printed.find("Cvar_Set: variable bgmvolume not found"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Cvar_Set: variable volume not found"), std::string::npos) << printed;
}

// Down from row 11 wraps to row 0, so no row after lookstrafe can be reached. Going up row by row
// to row 2 and pressing Enter queues the reset to the default configuration.
TEST_F(MenuTest, OptionsPassOverTheMissingVideoRow) {
  Menu_Options_f();
  menu_options_cursor = 11;
  Menu_HandleKey(K_DOWNARROW);
  EXPECT_EQ(menu_options_cursor, 0);
  Menu_HandleKey(K_UPARROW);
  EXPECT_EQ(menu_options_cursor, 11);

  Menu_HandleKey(K_UPARROW);
  Menu_HandleKey(K_UPARROW);  // row 9
  Menu_HandleKey(K_UPARROW);  // row 8
  Menu_HandleKey(K_UPARROW);  // row 7
  Menu_HandleKey(K_UPARROW);  // row 6
  Menu_HandleKey(K_UPARROW);  // row 5
  Menu_HandleKey(K_UPARROW);  // row 4
  Menu_HandleKey(K_UPARROW);  // row 3
  Menu_HandleKey(K_UPARROW);  // row 2
  Menu_HandleKey(K_ENTER);
  EXPECT_EQ(TakeBuffer(), "exec default.cfg\n");
}

// ---------------------------------------------------------------------------
// Key bindings

// A row shows "???", one key, or two keys with "or" between them, placed by the
// length of the first key's name.
TEST_F(MenuTest, KeyRowsPlaceTheSecondKeyByTheFirstName) {
  struct bound {
    std::vector<int> keys;
    std::vector<std::pair<const char*, int>> texts;  // text and its x on the row
  };
  const bound cases[] = {
      {{}, {{"???", 140}}},
      {{'a'}, {{"a", 140}}},
      {{'a', 'b'}, {{"a", 140}, {"or", 156}, {"b", 180}}},
      {{K_TAB, K_UPARROW}, {{"TAB", 140}, {"or", 172}, {"UPARROW", 196}}},
      {{K_SPACE, 'x'}, {{"SPACE", 140}, {"or", 188}, {"x", 212}}},
  };
  Menu_Keys_f();
  for (const bound& c : cases) {
    Key_Unbindall_f();
    for (int key : c.keys) Key_SetBinding(key, "+jump");
    TestDraw_FillFrame(0);
    menu_skip_background = 1;
    Menu_Draw();
    for (const auto& [text, x] : c.texts) EXPECT_TRUE(TextAt(text, x, 64, 128)) << text << " at " << x;
  }
}

// Enter starts a capture. Escape or the grave key ends it with no binding, and escape leaves the
// page open. Any other key queues a bind line ahead of text already queued, but the quote key is
// bound directly, since a bind line cannot name it.
TEST_F(MenuTest, CaptureBindsAKeyAndEscapeOrGraveCancel) {
  Key_Unbindall_f();
  Menu_Keys_f();
  menu_keys_cursor = 2;  // "+jump"
  Menu_HandleKey(K_ENTER);
  EXPECT_EQ(menu_keys_capturing, 1);
  Menu_HandleKey(K_ESCAPE);
  EXPECT_EQ(menu_keys_capturing, 0);
  EXPECT_EQ(menu_current, menu_keys) << "escape ends the capture, not the page";
  Menu_HandleKey(K_ENTER);
  Menu_HandleKey('`');
  EXPECT_EQ(menu_keys_capturing, 0);
  EXPECT_EQ(TakeBuffer(), "");

  Cbuf_AddText("echo later\n");
  Menu_HandleKey(K_ENTER);
  Menu_HandleKey(K_SPACE);
  EXPECT_EQ(TakeBuffer(), "bind \"SPACE\" \"+jump\"\necho later\n") << "the binding runs first";

  Menu_HandleKey(K_ENTER);
  Menu_HandleKey('"');
  EXPECT_STREQ(key_state.bindings['"'], "+jump") << "the quote key cannot be named in a bind line";
}

// When the row has one key, Enter keeps it and adds the captured key. When it has two, Enter
// clears both before the capture. Backspace clears every key of the row.
TEST_F(MenuTest, TwoBoundKeysAreClearedBeforeCaptureAndOneIsKept) {
  Key_Unbindall_f();
  Key_SetBinding('a', "+attack");
  Menu_Keys_f();
  menu_keys_cursor = 0;
  Menu_HandleKey(K_ENTER);
  EXPECT_STREQ(key_state.bindings['a'], "+attack") << "one key: the new one is added";
  Menu_HandleKey(K_ESCAPE);

  Key_SetBinding('b', "+attack");
  Menu_HandleKey(K_ENTER);
  EXPECT_STREQ(key_state.bindings['a'], "");
  EXPECT_STREQ(key_state.bindings['b'], "");

  Key_SetBinding('c', "+attack");
  Menu_HandleKey(K_ESCAPE);
  Menu_HandleKey(K_BACKSPACE);
  EXPECT_STREQ(key_state.bindings['c'], "");
}

// A binding matches when it begins with the command and the command ends there, at the end of the
// binding or at the ';' of '4' but not at the 'x' or '0' of '3' and '1'. Keys are found in key
// order, at most two, with -1 for none. Unbinding clears only the matching keys.
TEST_F(MenuTest, BindingsMatchWholeCommands) {
  Key_Unbindall_f();
  Key_SetBinding('1', "impulse 100");
  Key_SetBinding('2', "impulse 10");
  Key_SetBinding('3', "+attackx");
  Key_SetBinding('4', "+attack; wait");
  Key_SetBinding('5', "+attack");
  int32_t keys[2];
  Menu_FindKeysForCommand("impulse 10", keys);
  EXPECT_EQ(keys[0], '2');
  EXPECT_EQ(keys[1], -1);
  Menu_FindKeysForCommand("+attack", keys);
  EXPECT_EQ(keys[0], '4');
  EXPECT_EQ(keys[1], '5');
  Menu_UnbindCommand("impulse 10");
  EXPECT_STREQ(key_state.bindings['1'], "impulse 100");
  EXPECT_STREQ(key_state.bindings['2'], "");
  Menu_FindKeysForCommand("+jump", keys);
  EXPECT_EQ(keys[0], -1);
}

// ---------------------------------------------------------------------------
// Help and quit

TEST_F(MenuTest, HelpPagesWrap) {
  Cbuf_AddText("help\n");
  Cbuf_ExecuteBuffered();
  EXPECT_EQ(menu_current, menu_help);
  EXPECT_EQ(menu_help_page, 0);
  for (int i = 0; i < 5; i++) Menu_HandleKey(K_UPARROW);
  EXPECT_EQ(menu_help_page, 5);
  Menu_HandleKey(K_UPARROW);
  EXPECT_EQ(menu_help_page, 0);
  Menu_HandleKey(K_LEFTARROW);
  EXPECT_EQ(menu_help_page, 5);
  Menu_HandleKey(K_DOWNARROW);
  EXPECT_EQ(menu_help_page, 4);
}

// A second menu_quit keeps the page saved by the first, so answering no returns to the options and
// not to the quit page. The options are drawn under the box, so the band differs from the dimmed
// view alone. Keys other than yes or no do nothing, and an upper-case 'Y' also quits.
TEST_F(MenuTest, QuitFromTheOptionsDrawsThemAndReturnsToThem) {
  Menu_Options_f();
  Cbuf_AddText("menu_quit\nmenu_quit\n");
  Cbuf_ExecuteBuffered();
  EXPECT_EQ(menu_current, menu_quit);
  EXPECT_EQ(menu_quit_previous, menu_options) << "opened once";
  EXPECT_EQ(menu_quit_from_menu, 1);

  const std::vector<int> dimmed = DimmedRows(4, 60);
  Menu_Draw();
  EXPECT_EQ(menu_current, menu_quit);
  EXPECT_EQ(menu_skip_background, 0);
  EXPECT_NE(FrameRows(4, 60), dimmed) << "the options page lies under the box";

  Menu_HandleKey('n');
  EXPECT_EQ(menu_current, menu_options);
  EXPECT_EQ(key_dest, key_menu);

  Menu_Quit_f();
  Menu_HandleKey('x');
  EXPECT_EQ(menu_current, menu_quit) << "other keys do nothing";
  // The host's "quit" from the console destination leaves the program.
  EXPECT_EXIT_PRINTING(Menu_HandleKey('Y'), 0, "");
}

// From the game the quit box starts at y 76. Every row above it must match the dimmed view alone,
// since no menu page lies under the box. box_top counts pixels, not rows: 72 rows of VID_WIDTH
// each.
TEST_F(MenuTest, QuitFromTheGameDrawsOnlyTheBoxAndEscapeReturns) {
  key_dest = key_game;
  menu_current = menu_none;
  Cbuf_AddText("quit\n");  // with a client and outside the console: the question first
  Cbuf_ExecuteBuffered();
  EXPECT_EQ(menu_current, menu_quit);
  EXPECT_EQ(key_dest, key_menu);
  EXPECT_EQ(menu_quit_from_menu, 0);
  EXPECT_GE(menu_quit_message, 0);
  EXPECT_LT(menu_quit_message, MENU_QUIT_MESSAGES);

  const std::vector<int> dimmed = DimmedRows(4, 124);
  Menu_Draw();
  const std::vector<int> drawn = FrameRows(4, 124);
  const std::size_t box_top = static_cast<std::size_t>(76 - 4) * VID_WIDTH;
  EXPECT_TRUE(std::equal(drawn.begin(), drawn.begin() + box_top, dimmed.begin())) << "no menu under the box";
  EXPECT_NE(drawn, dimmed) << "the box";

  Menu_HandleKey(K_ESCAPE);
  EXPECT_EQ(key_dest, key_game);
  EXPECT_EQ(menu_current, menu_none);

  Menu_Quit_f();
  EXPECT_EXIT_PRINTING(Menu_HandleKey('y'), 0, "");
}

// "map" gives the keys to the game and leaves the unanswered confirmation as the
// current page: "quit" from a key in the game must still ask.
TEST_F(MenuTest, QuitAsksAgainAfterMapLeftTheConfirmationBehind) {
  key_dest = key_game;
  menu_current = menu_none;
  Cbuf_AddText("menu_quit\nmap start\n");
  testing::internal::CaptureStdout();
  Cbuf_ExecuteBuffered();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(sv.active, 1);
  ASSERT_EQ(key_dest, key_game);
  ASSERT_EQ(menu_current, menu_quit);

  Cbuf_AddText("quit\n");
  Cbuf_ExecuteBuffered();
  EXPECT_EQ(key_dest, key_menu) << "the question has the keys again";
  EXPECT_EQ(menu_current, menu_quit);
  EXPECT_EQ(menu_quit_from_menu, 0);
  Menu_HandleKey('n');
  EXPECT_EQ(key_dest, key_game);
  EXPECT_EQ(menu_current, menu_none);

  Cbuf_AddText("quit\n");
  Cbuf_ExecuteBuffered();
  EXPECT_EXIT_PRINTING(Menu_HandleKey('y'), 0, "");
}

// With the keys on the console, "quit" asks nothing and the program exits with code 0.
TEST_F(MenuTest, QuitFromTheConsoleLeavesAtOnce) {
  key_dest = key_console;
  EXPECT_EXIT_PRINTING(Cmd_ExecuteLine("quit", COMMAND_FROM_LOCAL), 0, "");
}

}  // namespace
