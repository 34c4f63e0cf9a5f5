// The console on screen: the scroll-back over the background (newest line at the
// bottom, scrolled back, short heights), the edit line with its cursor, and the
// notify lines with their ages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/keys.h"
#include "host/host.h"
#include "platform/ps2/display.h"
#include "render/draw.h"
#include "tests/support/display_support.h"

namespace {

console_variable developer{"developer", "0"};

// 2D over the kit's pictures, then the console, re-laid for the display's width.
void StartConsole() {
  TestDraw_Start();
  Cmd_Init();
  Cvar_RegisterVariable(&developer);
  Con_Init();
  Con_Resize();
}

// True when the glyph's face (its non-zero font bytes) is at (x, y) in the frame.
bool GlyphAt(int glyph, int x, int y) {
  bool any = false;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) {
      int b = TestDraw_FontByte(glyph, c, r);
      if (!b) continue;
      any = true;
      if (y + r < 0) continue;
      if (TestDraw_Pixel(x + c, y + r) != b) return false;
    }
  return any;
}

// The text drawn on the console line at pixel row y, column c at x = (c + 1) x 8.
bool TextAt(const std::string& text, int y) {
  for (std::size_t c = 0; c < text.size(); c++)
    if (text[c] != ' ' && !GlyphAt(static_cast<unsigned char>(text[c]), (static_cast<int>(c) + 1) * 8, y))
      return false;
  return true;
}

}  // namespace

TEST(ConsoleDraw, TakesTheDisplayWidth) {
  StartConsole();
  EXPECT_EQ(con.line_width, 78);
  EXPECT_EQ(con.total_lines, 210);
}

TEST(ConsoleDraw, ScrollbackShowsTheNewestLinesAtTheBottom) {
  StartConsole();
  Con_PrintFormatted("zero\nfirst\nsecond");
  TestDraw_FillFrame(0);
  Con_DrawScrollback(100, 0);
  EXPECT_EQ(con.visible_lines, 100);
  // (100 - 16) / 8 = 10 rows from y = 4; the newest is the tenth, at y = 76.
  EXPECT_TRUE(TextAt("second", 76));
  EXPECT_TRUE(TextAt("first", 68));
  EXPECT_FALSE(TextAt("second", 68));

  con.scroll_offset = 1;
  Con_DrawScrollback(100, 0);
  EXPECT_TRUE(TextAt("first", 76));
  EXPECT_TRUE(TextAt("zero", 68));
}

TEST(ConsoleDraw, ShortAndEmptyHeights) {
  StartConsole();
  Con_PrintFormatted("text");
  TestDraw_FillFrame(0);
  Con_DrawScrollback(0, 1);
  for (int x = 0; x < 640; x++) ASSERT_EQ(TestDraw_Pixel(x, 0), 0);
  EXPECT_EQ(con.visible_lines, 0);

  // Under 16 rows no text line fits; only the background shows.
  Con_DrawScrollback(12, 0);
  EXPECT_EQ(con.visible_lines, 12);
  EXPECT_FALSE(TextAt("text", 4));
  EXPECT_EQ(TestDraw_Pixel(5, 12), 0);

  // 24 rows: one line, at the top; the last 16 rows are kept for the input line.
  Con_DrawScrollback(24, 0);
  EXPECT_TRUE(TextAt("text", 0));
}

TEST(ConsoleDraw, EditLineKeepsTheCursorInView) {
  StartConsole();
  Con_DrawScrollback(120, 0);
  char line[256] = "]abc";
  TestDraw_FillFrame(0);
  Con_DrawEditLine(line, sizeof line, 4);
  EXPECT_TRUE(TextAt("]abc", 104));      // visible lines - 16
  EXPECT_TRUE(GlyphAt(10, 5 * 8, 104));  // the cursor, real time 0
  EXPECT_STREQ(line, "]abc");            // the line ends at the cursor again

  // A cursor at 100 on a 78-wide line: the text starts at 23, the cursor is last.
  std::memset(line, 'x', sizeof line);
  line[0] = ']';
  TestDraw_FillFrame(0);
  Con_DrawEditLine(line, sizeof line, 100);
  EXPECT_TRUE(GlyphAt(10, 78 * 8, 104));
  EXPECT_TRUE(GlyphAt('x', 8, 104));
  EXPECT_FALSE(GlyphAt(']', 8, 104));
  EXPECT_EQ(line[100], 0);
}

TEST(ConsoleDraw, NotifyLinesShowWhileYoung) {
  StartConsole();
  Con_PrintFormatted("one\ntwo\nthree\nfour");
  // The clock reads 0: a line that began at -1 is 1 s old, one at -5 is 5 s old,
  // and 0 means not shown.
  int current = con.current_line;
  con.notify_times[(current - 3) % CON_NUM_NOTIFY] = -1.0f;
  con.notify_times[(current - 2) % CON_NUM_NOTIFY] = -5.0f;
  con.notify_times[(current - 1) % CON_NUM_NOTIFY] = 0.0f;
  con.notify_times[current % CON_NUM_NOTIFY] = -2.0f;
  con.notify_height = 0;
  TestDraw_FillFrame(0);
  Con_DrawNotifyLines();
  EXPECT_TRUE(TextAt("one", 0));
  EXPECT_TRUE(TextAt("four", 8));
  EXPECT_EQ(con.notify_height, 16);

  Cvar_Set("con_notifytime", "1.5");
  TestDraw_FillFrame(0);
  Con_DrawNotifyLines();
  EXPECT_TRUE(TextAt("one", 0));
  EXPECT_FALSE(TextAt("four", 8));
  EXPECT_EQ(con.notify_height, 16);  // only ever grows
}

TEST(ConsoleDraw, InputLineFollowsTheKeyDestination) {
  StartConsole();
  Con_DrawScrollback(120, 0);
  std::strcpy(key_state.edit_lines[key_state.edit_line], "]hi");
  key_state.cursor = 3;

  key_dest = key_game;
  TestDraw_FillFrame(0);
  Con_DrawInputLine();
  EXPECT_FALSE(TextAt("]hi", 104));

  con.forced_up = 1;  // a console that fills the screen always shows the line
  Con_DrawInputLine();
  EXPECT_TRUE(TextAt("]hi", 104));

  con.forced_up = 0;
  key_dest = key_console;
  TestDraw_FillFrame(0);
  Con_DrawScrollback(120, 1);
  EXPECT_TRUE(TextAt("]hi", 104));
  EXPECT_TRUE(GlyphAt(10, 4 * 8, 104));
  EXPECT_STREQ(key_state.edit_lines[key_state.edit_line], "]hi");
}

TEST(ConsoleDraw, ChatLineFollowsTheNotifyLines) {
  StartConsole();
  Con_PrintFormatted("hello");
  con.notify_times[con.current_line % CON_NUM_NOTIFY] = -1.0f;
  std::strcpy(key_state.chat_text, "yo");
  key_dest = key_message;
  TestDraw_FillFrame(0);
  Con_DrawNotifyLines();
  EXPECT_TRUE(TextAt("hello", 0));
  for (int i = 0; i < 4; i++) EXPECT_TRUE(GlyphAt(static_cast<unsigned char>("say:"[i]), 8 + 8 * i, 8));
  EXPECT_TRUE(GlyphAt('y', 40, 8));
  EXPECT_TRUE(GlyphAt('o', 48, 8));
  EXPECT_TRUE(GlyphAt(10, 56, 8));
  EXPECT_EQ(con.notify_height, 16);
}

// A print stamps its new line with the host's real time; the line shows until it
// is older than "con_notifytime", and with 0 it does not show at all once any time
// has passed. "toggleconsole" clears every stamp.
TEST(ConsoleDraw, PrintsStampTheirNotifyTime) {
  StartConsole();
  host_globals.real_time = 12.5;
  Con_PrintFormatted("stamped");
  EXPECT_EQ(con.notify_times[con.current_line % CON_NUM_NOTIFY], 12.5f);

  struct Case {
    const char* notify_time;
    double now;
    bool shown;
  };
  const Case cases[] = {
      {"3", 12.5, true}, {"3", 15.5, true}, {"3", 15.6, false}, {"0", 12.51, false}, {"0.5", 12.9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.notify_time) + " at " + std::to_string(c.now));
    Cvar_Set("con_notifytime", c.notify_time);
    host_globals.real_time = c.now;
    TestDraw_FillFrame(0);
    Con_DrawNotifyLines();
    EXPECT_EQ(TextAt("stamped", 0), c.shown);
  }

  Cvar_Set("con_notifytime", "3");
  host_globals.real_time = 13;
  key_dest = key_game;
  Cmd_ExecuteLine("toggleconsole", COMMAND_FROM_LOCAL);
  for (float time : con.notify_times) EXPECT_EQ(time, 0.0f);
  TestDraw_FillFrame(0);
  Con_DrawNotifyLines();
  EXPECT_FALSE(TextAt("stamped", 0));
}

// The cursor blinks four times a second: glyph 10 in the even quarter seconds,
// 11 in the odd ones.
TEST(ConsoleDraw, CursorBlinksBetweenTwoGlyphs) {
  StartConsole();
  key_dest = key_console;
  Con_DrawScrollback(120, 0);
  std::strcpy(key_state.edit_lines[key_state.edit_line], "]");
  key_state.cursor = 1;
  for (double now : {0.0, 0.25, 0.5, 1.75}) {
    SCOPED_TRACE(now);
    host_globals.real_time = now;
    TestDraw_FillFrame(0);
    Con_DrawInputLine();
    const int glyph = static_cast<int>(now * 4) % 2 ? 11 : 10;
    // The cell over a cleared frame holds exactly the glyph's face.
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++)
        ASSERT_EQ(TestDraw_Pixel(2 * 8 + c, 104 + r), TestDraw_FontByte(glyph, c, r)) << c << "," << r;
  }
}
