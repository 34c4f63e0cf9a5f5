// Screen composition on the engine started over the sample game: the PCX file's
// escapes and length, screenshot names and names that leave the game directory,
// the view-size and field-of-view bounds with the status-bar rows they give,
// centred text placement and bounds, the loading screen's freeze with its time
// limit, and the net icon of a silent server.
#include "client/screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cbuf.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/keys.h"
#include "host/host.h"
#include "platform/ps2/display.h"
#include "platform/sim/frames.h"
#include "render/draw.h"
#include "render/model.h"
#include "server/protocol.h"
#include "tests/support/display_support.h"
#include "tests/support/fatal.h"
#include "tests/support/files_support.h"
#include "tests/support/host_support.h"

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  // Each test builds a fresh sample game and starts the host on it. The value
  // TestHost_MakeSampleGame returns is kept in mass and passed to TestHost_Init, so the game must
  // exist before the host starts.
  void SetUp() override {
    mass = TestHost_MakeSampleGame();
    TestHost_Init(mass);
    // game ends in a slash, so a bare file name appended to it gives a path inside the game
    // directory.
    game = std::string(com_gamedir) + "/";
  }

  // The newline ends the command line for the command buffer. Cbuf_ExecuteBuffered then runs it at
  // once, so the test can check its effect on the next line.
  void Run(const std::string& line) {
    Cbuf_AddText((line + "\n").c_str());
    Cbuf_ExecuteBuffered();
  }

  // Standard output is captured only around this one command, so earlier prints never reach the
  // result.
  std::string Printed(const std::string& line) {
    testing::internal::CaptureStdout();
    Run(line);
    return testing::internal::GetCapturedStdout();
  }

  std::string mass;
  std::string game;
};

// Reads a little-endian 16-bit field: bytes 0x03, 0x00 give 3. Each byte is cast to unsigned char
// first, so a byte of 0x80 or more is not sign-extended into the high bits.
int Word(const std::string& file, int at) {
  return static_cast<unsigned char>(file[at]) | static_cast<unsigned char>(file[at + 1]) << 8;
}

// The rows (top and bottom) that hold ink, and the ink's left and right columns.
struct ink_box {
  // Bounds start past their extremes (top and left at INT_MAX, bottom and right at -1), so the
  // first ink pixel sets all four. A frame with no ink leaves pixels at 0 and the bounds
  // untouched, so tests check pixels before trusting them.
  int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1, pixels = 0;
};

// Any nonzero pixel counts as ink, which is why every caller fills the frame with 0 first. Rows
// run to vid.height and columns to VID_WIDTH.
ink_box FindInk() {
  ink_box box;
  for (int y = 0; y < vid.height; y++)
    for (int x = 0; x < VID_WIDTH; x++) {
      if (!TestDraw_Pixel(x, y)) continue;
      box.pixels++;
      if (y < box.top) box.top = y;
      if (y > box.bottom) box.bottom = y;
      if (x < box.left) box.left = x;
      if (x > box.right) box.right = x;
    }
  return box;
}

// Width 4, height 2 and row stride 6: row 0 is bytes 0 to 3 and row 1 is bytes 6 to 9, so the two
// 9s after each row must never be written.
TEST_F(ScreenTest, PcxEscapesHighBytesAndEndsWithThePalette) {
  // Two rows of four pixels taken from rows six bytes apart.
  const byte pixels[12] = {0x00, 0xBF, 0xC0, 0xFF, 9, 9, 0x41, 0xC1, 0x3F, 0xE7, 9, 9};
  byte palette[VID_PALETTE_SIZE];
  // Multiplying by 7 wraps within a byte and gives a varied palette, so a shifted or truncated
  // palette fails the comparison below.
  for (int i = 0; i < VID_PALETTE_SIZE; i++) palette[i] = static_cast<byte>(i * 7);
  SCR_WritePCX("test.pcx", pixels, 4, 2, 6, palette);

  const std::string file = TestFiles_ReadBytes(game + "test.pcx");
  // Each pixel of 0xC0 or more is written as 0xC1 (a run of one) followed by the pixel. 0xBF, 0x41
  // and 0x3F stay single bytes. Traced: 00, BF, C1 C0, C1 FF, 41, C1 C1, 3F, C1 E7 gives 12 bytes.
  const std::string image("\x00\xBF\xC1\xC0\xC1\xFF\x41\xC1\xC1\x3F\xC1\xE7", 12);
  // 128 header bytes, the 12 image bytes, then one marker byte and the palette. The palette starts
  // at byte 141 and runs to the end, so it takes the last 768 bytes.
  ASSERT_EQ(file.size(), 128u + image.size() + 769u);
  EXPECT_EQ(file[0], 0x0A);
  EXPECT_EQ(file[1], 5);
  EXPECT_EQ(file[2], 1);
  EXPECT_EQ(file[3], 8);
  EXPECT_EQ(Word(file, 4), 0);
  // Offsets 8 and 10 hold width minus 1 and height minus 1 (3 and 1). Offsets 12, 14 and 66 hold
  // the width and height themselves.
  EXPECT_EQ(Word(file, 8), 3);
  EXPECT_EQ(Word(file, 10), 1);
  EXPECT_EQ(Word(file, 12), 4);
  EXPECT_EQ(Word(file, 14), 2);
  EXPECT_EQ(file[65], 1);
  EXPECT_EQ(Word(file, 66), 4);
  EXPECT_EQ(Word(file, 68), 2);
  // Apart from the plane count at 65 and the words at 66 and 68, the header from byte 16 onward
  // must be zero.
  for (int i = 16; i < 128; i++) {
    if (i != 65 && (i < 66 || i > 69)) {
      ASSERT_EQ(file[i], 0) << i;
    }
  }
  EXPECT_EQ(file.substr(128, 12), image);
  EXPECT_EQ(static_cast<unsigned char>(file[140]), 0x0C);
  EXPECT_EQ(file.substr(141), std::string(reinterpret_cast<const char*>(palette), VID_PALETTE_SIZE));
}

TEST_F(ScreenTest, ScreenshotOfABlackFrameTakesTheNextFreeName) {
  // kelvo00 to kelvo04 already exist, so the screenshot must skip them and take kelvo05.
  for (int i = 0; i < 5; i++) TestFiles_WriteBytes(game + "kelvo0" + std::to_string(i) + ".pcx", "x");
  TestDraw_FillFrame(0);
  testing::internal::CaptureStdout();
  SCR_ScreenShot_f();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Wrote kelvo05.pcx\n"), std::string::npos);
  const std::string file = TestFiles_ReadBytes(game + "kelvo05.pcx");
  // Zero pixels need no escape byte, so a black frame encodes as exactly one byte per pixel: 128 +
  // width × height + 769.
  EXPECT_EQ(file.size(), static_cast<std::size_t>(128 + vid.width * vid.height + 769));
  // Only one file is written, so the name after the chosen one stays free.
  EXPECT_FALSE(TestFiles_Exists(game + "kelvo06.pcx"));
}

TEST_F(ScreenTest, ScreenshotWithEveryNameTakenWritesNothing) {
  // All hundred two-digit names from kelvo00 to kelvo99 are taken.
  for (int i = 0; i < 100; i++) {
    char name[32];
    std::snprintf(name, sizeof(name), "kelvo%02i.pcx", i);
    TestFiles_WriteBytes(game + name, "x");
  }
  const std::string printed = Printed("screenshot");
  EXPECT_NE(printed.find("SCR_ScreenShot_f: Couldn't create a PCX file\n"), std::string::npos);
  EXPECT_EQ(printed.find("Wrote"), std::string::npos);
  // An existing file keeps its content, so no name was overwritten when none was free.
  EXPECT_EQ(TestFiles_ReadBytes(game + "kelvo00.pcx"), "x");
}

TEST_F(ScreenTest, PcxNamesStayInsideTheGameDirectory) {
  const byte pixels[1] = {0};
  byte palette[VID_PALETTE_SIZE] = {};
  // An absolute name, made unique to this run, and a name that climbs out.
  const std::string absolute = testing::TempDir() + "outside-" + std::to_string(std::rand()) + ".pcx";
  // The check below reads name[0] to find the absolute case, so that case must really start with a
  // slash.
  ASSERT_EQ(absolute[0], '/');
  for (const std::string& name : {std::string("../outside.pcx"), absolute}) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStdout();
    SCR_WritePCX(name.c_str(), pixels, 1, 1, 1, palette);
    // The refusal prints exactly one line with the name as given and writes nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "COM_WriteFile: refused " + name + "\n");
    EXPECT_FALSE(TestFiles_Exists(game + name));
    if (name[0] == '/') {
      EXPECT_FALSE(TestFiles_Exists(name));
    }
  }
}

// Cvar_Set alone does not bound the value; the check comes after SCR_RedrawScreen. View size is
// kept in 30 to 120 and field of view in 10 to 170, and values inside these ranges are left as
// set.
TEST_F(ScreenTest, ViewSizeAndFieldOfViewAreBoundedAtTheNextFrame) {
  struct bound_case {
    const char* variable;
    const char* set;
    float kept;
  };
  const bound_case cases[] = {
      {"viewsize", "200", 120}, {"viewsize", "10", 30}, {"viewsize", "75", 75},
      {"fov", "5", 10},         {"fov", "175", 170},    {"fov", "100", 100},
  };
  for (const bound_case& c : cases) {
    SCOPED_TRACE(c.set);
    Cvar_Set(c.variable, c.set);
    SCR_RedrawScreen();
    EXPECT_EQ(Cvar_GetValue(c.variable), c.kept);
  }
  // sizeup at the top of the range leaves view size at 120 once the next frame bounds it.
  Run("viewsize 120");
  Run("sizeup");
  SCR_RedrawScreen();
  EXPECT_EQ(Cvar_GetValue("viewsize"), 120);
}

TEST_F(ScreenTest, ViewSizeChoosesTheStatusBarRows) {
  struct rows_case {
    const char* size;
    int intermission;
    int rows;
  };
  // A view size of 120 gives no bar rows, 110 gives 24 and 100 or less gives 48; 30 still gives
  // 48. During intermission there are no rows at any size.
  const rows_case cases[] = {{"120", 0, 0}, {"110", 0, 24}, {"100", 0, 48}, {"30", 0, 48}, {"100", 1, 0}};
  for (const rows_case& c : cases) {
    SCOPED_TRACE(c.size);
    cl.intermission = c.intermission;
    Cvar_Set("viewsize", c.size);
    SCR_RecalculateViewDefinition();
    EXPECT_EQ(statusbar_lines, c.rows);
    // In every case the view rectangle ends above the bar's rows, so the 3D view never covers the
    // bar.
    EXPECT_EQ(screen_view_rectangle.y + screen_view_rectangle.height <= vid.height - c.rows, true);
  }
}

TEST_F(ScreenTest, ConsoleSlidesToItsTargetAtAnySpeed) {
  // A game in progress: the console is not forced down.
  static model world{};
  cl.world_model = &world;
  cl_session.signon = SIGNONS;
  host_globals.frame_time = 0.1;
  const float half = static_cast<float>(vid.height / 2);
  struct slide_case {
    const char* speed;
    int destination;  // key_dest for the frames
    float from, to;
  };
  // Each speed (positive, zero, negative, and a huge negative starting from full height) must
  // still reach the target within 100 frames of 0.1 s. The console height must never leave 0 to
  // vid.height on the way.
  const slide_case cases[] = {
      {"300", key_game, half, 0},
      {"300", key_console, 0, half},
      {"0", key_game, half, 0},
      {"0", key_console, 0, half},
      {"-300", key_game, half, 0},
      {"-300", key_console, 0, half},
      {"-1000000000", key_game, static_cast<float>(vid.height), 0},
  };
  for (const slide_case& c : cases) {
    SCOPED_TRACE(std::string(c.speed) + (c.destination == key_game ? " closing" : " opening"));
    Cvar_Set("scr_conspeed", c.speed);
    key_dest = static_cast<key_destination>(c.destination);
    console_current_lines = c.from;
    for (int frame = 0; frame < 100; frame++) {
      SCR_SlideConsole();
      ASSERT_GE(console_current_lines, 0);
      ASSERT_LE(console_current_lines, static_cast<float>(vid.height));
    }
    EXPECT_EQ(console_current_lines, c.to);
  }
  cl.world_model = nullptr;
}

TEST(ScreenFov, VerticalFieldFollowsTheAspectAndBadValuesAreFatal) {
  EXPECT_NEAR(SCR_ComputeFovY(90, 320, 320), 90, 1e-4);
  // With a 640 by 480 frame, 2·atan(tan 45° × 480/640) = 2·atan(0.75) ≈ 73.74 degrees. A square
  // frame keeps 90.
  EXPECT_NEAR(SCR_ComputeFovY(90, 640, 480), 73.7398, 1e-3);
  // Both ends are fatal: 0.5 and 180 each stop with a message that prints the value with six
  // decimals.
  EXPECT_SYS_ERROR(SCR_ComputeFovY(0.5f, 320, 200), "Bad fov: 0.500000");
  EXPECT_SYS_ERROR(SCR_ComputeFovY(180, 320, 200), "Bad fov: 180.000000");
}

TEST_F(ScreenTest, CentredTextStartsByItsLineCountAndCutsLongLines) {
  key_dest = key_game;
  struct centre_case {
    const char* text;
    int top_row;  // the first text row
  };
  // Truncated to an int, as the first text row of a short message is expected at 35% of the frame
  // height.
  const int row35 = static_cast<int>(vid.height * 0.35f);
  // Up to four lines start at the 35% row; five lines start at row 48. Each case allows up to 8
  // rows between the expected row and the first ink.
  const centre_case cases[] = {{"one", row35}, {"1\n2\n3\n4", row35}, {"1\n2\n3\n4\n5", 48}};
  for (const centre_case& c : cases) {
    SCOPED_TRACE(c.text);
    SCR_StartCenterPrint(c.text);
    TestDraw_FillFrame(0);
    SCR_DrawCenterText();
    const ink_box box = FindInk();
    ASSERT_GT(box.pixels, 0);
    EXPECT_GE(box.top, c.top_row);
    EXPECT_LT(box.top, c.top_row + 8);
  }

  // A line of 50 characters shows its first 40, centred; the next line follows.
  SCR_StartCenterPrint("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\nM");
  TestDraw_FillFrame(0);
  SCR_DrawCenterText();
  const ink_box box = FindInk();
  EXPECT_GE(box.left, (vid.width - 320) / 2);
  EXPECT_LT(box.right, (vid.width + 320) / 2);
  EXPECT_LT(box.bottom, row35 + 16);
  EXPECT_GE(box.bottom, row35 + 8);
}

TEST_F(ScreenTest, CentredTextStopsAtTheBottomOfTheFrame) {
  std::string text;
  for (int i = 0; i < 120; i++) text += "line\n";
  SCR_StartCenterPrint(text.c_str());
  // 120 lines each ending in a newline count as 121 lines; the empty text after the last newline
  // is a line too.
  EXPECT_EQ(center_lines, 121);
  TestDraw_FillFrame(0);
  SCR_DrawCenterText();
  const ink_box box = FindInk();
  // A long message starts at row 48 and draws rows until the next would pass the bottom of the
  // frame.
  EXPECT_EQ(box.top >= 48 && box.top < 56, true);
  EXPECT_LT(box.bottom, vid.height);
  EXPECT_GE(box.bottom, vid.height - 16);  // the last whole row was used
}

TEST_F(ScreenTest, IntermissionTextComesOutAtThePrintSpeed) {
  cl.intermission = 1;
  cl.time = 10;
  SCR_StartCenterPrint("ABCDEFGHIJ");
  struct speed_case {
    double elapsed;
    int characters;
  };
  // Shown characters by time since the print started: 1 at 0 and 0.1 s, 5 at 0.5 s, 9 at 1 s, and
  // all 10 by 5 s.
  const speed_case cases[] = {{0, 1}, {0.1, 1}, {0.5, 5}, {1.0, 9}, {5, 10}};
  for (const speed_case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    cl.time = 10 + c.elapsed;
    TestDraw_FillFrame(0);
    SCR_DrawCenterText();
    const ink_box box = FindInk();
    // Ten characters 8 pixels wide make an 80-pixel line centred in the frame. The right edge then
    // shows that exactly c.characters glyphs were drawn.
    const int first = (vid.width - 80) / 2;
    EXPECT_GE(box.left, first);
    EXPECT_LT(box.right, first + 8 * c.characters);
    EXPECT_GE(box.right, first + 8 * (c.characters - 1));
  }
}

TEST_F(ScreenTest, LoadingFreezesTheScreenForAtMostSixtySeconds) {
  SCR_RedrawScreen();  // not signed on: the console covers the screen, no 3D view
  cl_session.state = CONNECTION_CONNECTED;
  cl_session.signon = SIGNONS;
  // Sim_FramesShown counts presented frames; every later check is relative to this count.
  const int shown = Sim_FramesShown();
  SCR_BeginLoadingScreen();
  EXPECT_EQ(Sim_FramesShown(), shown + 1);  // the loading picture
  EXPECT_EQ(screen_loading_disabled, 1);
  EXPECT_EQ(screen_loading_picture, 0);

  // A load that never ends: host frames of half a second each show nothing for
  // sixty seconds, prints included.
  cl_session.state = CONNECTION_DISCONNECTED;
  cl_session.signon = 0;
  testing::internal::CaptureStdout();
  for (int frame = 0; frame < 120; frame++) {
    Host_ProfiledFrame(0.5f);
    if (frame == 10) Con_PrintFormatted("loading...\n");
  }
  EXPECT_EQ(Sim_FramesShown(), shown + 1);
  EXPECT_EQ(screen_loading_disabled, 1);

  // The 121st half-second frame passes sixty seconds. It prints the failure and clears the freeze.
  Host_ProfiledFrame(0.5f);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("load failed.\n"), std::string::npos);
  EXPECT_EQ(screen_loading_disabled, 0);
  // The failure's print shows itself (no sign-on), then the frame goes on.
  EXPECT_EQ(Sim_FramesShown(), shown + 3);

  // The end of a load lifts the freeze at once.
  cl_session.state = CONNECTION_CONNECTED;
  cl_session.signon = SIGNONS;
  SCR_BeginLoadingScreen();
  SCR_EndLoadingScreen();
  SCR_RedrawScreen();
  // Counted from shown + 3: SCR_BeginLoadingScreen shows the loading picture, then
  // SCR_RedrawScreen shows a normal frame once the freeze is lifted.
  EXPECT_EQ(Sim_FramesShown(), shown + 5);
}

TEST_F(ScreenTest, TheNetIconShowsASilentServerButNeverADemo) {
  struct icon_case {
    double silence;  // seconds since the last message
    int playback;
    bool drawn;
  };
  // The icon shows from 0.3 s of silence and stays at 5 s. Demo playback hides it even after 5 s
  // of silence.
  const icon_case cases[] = {{0.1, 0, false}, {0.29, 0, false}, {0.3, 0, true}, {5, 0, true}, {5, 1, false}};
  // With the view at x 40 and y 30, the icon's ink must start 64 pixels right of the view's left
  // edge and no higher than its top.
  screen_view_rectangle = {40, 30, 200, 100, nullptr};
  for (const icon_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.silence << " playback " << c.playback);
    host_globals.real_time = 100;
    cl.last_message_time = static_cast<float>(100 - c.silence);
    cl_session.demo_playback = c.playback;
    TestDraw_FillFrame(0);
    SCR_DrawNetIcon();
    const ink_box box = FindInk();
    if (!c.drawn) {
      EXPECT_EQ(box.pixels, 0);
      continue;
    }
    ASSERT_GT(box.pixels, 0);
    EXPECT_GE(box.left, 40 + 64);
    EXPECT_GE(box.top, 30);
    EXPECT_LT(box.right, 40 + 64 + Draw_PicWidth(screen_net_icon));
  }
  // Demo playback is cleared so later tests do not inherit it.
  cl_session.demo_playback = 0;
}

TEST_F(ScreenTest, TheModalQuestionOnADedicatedServerIsYes) {
  cl_session.state = CONNECTION_DEDICATED;
  const int shown = Sim_FramesShown();
  // A dedicated server answers yes at once without presenting any frame.
  EXPECT_EQ(SCR_AskYesNo("Are you sure?"), 1);
  EXPECT_EQ(Sim_FramesShown(), shown);
}

}  // namespace
