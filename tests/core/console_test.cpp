// The console's text: line breaking, carriage returns, word wrapping, re-laying
// for a new width, highlighting, and printing to standard output and the debug log.
#include "core/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "tests/support/memory_support.h"
#include "tests/support/reset_support.h"

namespace {

console_variable developer{"developer", "0"};

void StartConsole(std::vector<const char*> arguments = {"kelvo"}) {
  COM_SetupArguments(static_cast<int>(arguments.size()), arguments.data());
  TestMemory_Start(4 << 20);
  Cmd_Init();
  Cvar_RegisterVariable(&developer);
  Con_Init();
}

// The line `back` lines before the current one, as stored (bit 7 included).
std::string Line(int back = 0) {
  int row = (con.current_line - back) % con.total_lines;
  return std::string(reinterpret_cast<const char*>(con.text) + row * con.line_width,
                     static_cast<size_t>(con.line_width));
}

std::string Padded(const std::string& text) {
  return text + std::string(static_cast<size_t>(con.line_width) - text.size(), ' ');
}

}  // namespace

TEST(ConsoleText, NewlinesAndCarriageReturns) {
  StartConsole();
  EXPECT_EQ(con.line_width, CON_DEFAULT_WIDTH);
  EXPECT_EQ(con.total_lines, 431);

  Con_PrintFormatted("a\nb");
  EXPECT_EQ(Line(1), Padded("a"));
  EXPECT_EQ(Line(0), Padded("b"));

  // The newline takes effect when the next character arrives.
  int line = con.current_line;
  Con_PrintFormatted("c\n");
  EXPECT_EQ(con.current_line, line);
  EXPECT_EQ(Line(0), Padded("bc"));
  Con_PrintFormatted("abc\rxy");
  EXPECT_EQ(con.current_line, line + 1);
  EXPECT_EQ(Line(0), Padded("xy"));
  EXPECT_EQ(Line(1), Padded("bc"));

  // A carriage return then a newline leaves the line as it was.
  Con_PrintFormatted("\rnext");
  EXPECT_EQ(Line(0), Padded("next"));
  EXPECT_EQ(Line(1), Padded("bc"));
}

TEST(ConsoleText, WordWrapping) {
  StartConsole();
  Con_ResizeForDisplayWidth(640);
  ASSERT_EQ(con.line_width, 78);
  ASSERT_EQ(con.total_lines, 210);

  // A word as long as a line is broken at the line's end.
  std::string long_word;
  for (int i = 0; i < 78; i++) long_word += static_cast<char>('a' + i % 26);
  Con_PrintFormatted("\n1234 %s", long_word.c_str());
  EXPECT_EQ(Line(1), "1234 " + long_word.substr(0, 73));
  EXPECT_EQ(Line(0), Padded(long_word.substr(73)));

  // A shorter word that does not fit moves whole to the next line.
  std::string start(69, 's');
  Con_PrintFormatted("\n%s 0123456789", start.c_str());
  EXPECT_EQ(Line(1), Padded(start + " "));
  EXPECT_EQ(Line(0), Padded("0123456789"));

  // One that just fits stays.
  Con_PrintFormatted("\n%s 01234567", start.c_str());
  EXPECT_EQ(Line(0), start + " 01234567");
}

TEST(ConsoleText, ResizeKeepsTheNewestLines) {
  StartConsole();
  const std::string filler(30, '.');
  for (int i = 0; i < 500; i++) Con_PrintFormatted("n%03d%s\n", i, filler.c_str());
  Con_ResizeForDisplayWidth(640);

  ASSERT_EQ(con.line_width, 78);
  ASSERT_EQ(con.current_line, 209);
  EXPECT_EQ(con.scroll_offset, 0);
  const std::string blanks(44, ' ');
  for (int i = 0; i < 210; i++) {
    char expected[16];
    std::snprintf(expected, sizeof(expected), "n%03d", 290 + i);
    EXPECT_EQ(Line(209 - i), expected + filler + blanks) << i;
  }
  // Printing goes on below the newest line, in the first row.
  Con_PrintFormatted("more");
  EXPECT_EQ(con.current_line, 210);
  EXPECT_EQ(Line(0), Padded("more"));
  EXPECT_EQ(Line(1), "n499" + filler + blanks);

  // No display: back to 38 columns on a blank text.
  Con_ResizeForDisplayWidth(0);
  EXPECT_EQ(con.line_width, 38);
  EXPECT_EQ(con.total_lines, 431);
  EXPECT_EQ(Line(0), std::string(38, ' '));
}

TEST(ConsoleText, LeadingByteTwoHighlightsTheLine) {
  StartConsole();
  // The whole text is highlighted, blanks included; the leading byte is not stored.
  Con_PrintFormatted("\x02hi there\nyou");
  Con_PrintFormatted("\nplain");
  std::string highlighted = "hi there";
  for (char& c : highlighted) c = static_cast<char>(c | 0x80);
  EXPECT_EQ(Line(2), Padded(highlighted));
  EXPECT_EQ(Line(1), Padded("\xf9\xef\xf5"));
  EXPECT_EQ(Line(0), Padded("plain"));

  // A leading byte 1 highlights too (and sounds the chat tone).
  Con_PrintFormatted("\n");
  Con_PrintFormatted(
      "\x01"
      "a");
  EXPECT_EQ(Line(0), Padded("\xe1"));

  // A byte 2 anywhere else is stored as it is.
  Con_PrintFormatted("\nx\x02");
  EXPECT_EQ(Line(0), Padded("x\x02"));
}

TEST(ConsolePrint, PercentSignsAndTheDebugLog) {
  StartConsole({"kelvo", "-condebug"});
  Cvar_Set("developer", "1");

  testing::internal::CaptureStdout();
  Con_PrintFormatted("%s", "50%d %s\n");
  Con_DeveloperPrint("%s", "dev 100%\n");
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "50%d %s\n"
            "Con_DebugLog: 50%d %s\n\n"
            "dev 100%\n"
            "Con_DebugLog: dev 100%\n\n");
  EXPECT_EQ(Line(1), Padded("50%d %s"));
  EXPECT_EQ(Line(0), Padded("dev 100%"));

  // "developer" 0: nothing at all.
  Cvar_Set("developer", "0");
  testing::internal::CaptureStdout();
  Con_DeveloperPrint("hidden\n");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ConsolePrint, LongTextIsCutAndEarlyPrintsReachStandardOutputOnly) {
  // Before Con_Init a print reaches standard output only.
  TestEngine_Reset();
  testing::internal::CaptureStdout();
  Con_PrintFormatted("early %d\n", 1);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "early 1\n");

  StartConsole();
  std::string long_text(5000, 'x');
  testing::internal::CaptureStdout();
  Con_PrintFormatted("%s", long_text.c_str());
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(CON_PRINT_CHARS - 1, 'x'));
  EXPECT_EQ(con.column, (CON_PRINT_CHARS - 1) % con.line_width);
}

// A dedicated server has no client to show a console: prints reach standard
// output only, and the ring stays blank.
TEST(ConsolePrint, DedicatedServerPrintsToStandardOutputOnly) {
  StartConsole({"kelvo", "-dedicated"});
  cl_session.state = CONNECTION_DEDICATED;  // as the host's start-up sets it for "-dedicated"
  const std::string blank = Line();
  testing::internal::CaptureStdout();
  Con_PrintFormatted("served\n");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "served\n");
  EXPECT_EQ(Line(), blank);
  EXPECT_EQ(Line(1), blank);
}

TEST(ConsoleCommands, ClearAndNotifyTime) {
  StartConsole();
  EXPECT_STREQ(Cvar_GetString("con_notifytime"), "3");
  Con_PrintFormatted("text");
  Cmd_ExecuteLine("clear", COMMAND_FROM_LOCAL);
  EXPECT_EQ(Line(0), std::string(38, ' '));
  for (const char* name : {"toggleconsole", "messagemode", "messagemode2", "clear"})
    EXPECT_TRUE(Cmd_IsCommand(name)) << name;
}
