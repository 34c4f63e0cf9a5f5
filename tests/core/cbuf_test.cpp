// The command buffer: how queued text is cut into lines, "wait", the capacity
// limit, text put in front, and text that no longer fits after it.
#include "core/cbuf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/sizebuf.h"
#include "tests/support/commands_support.h"

namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
  const char* text;
  Lines recorded;
};

TEST(CommandBuffer, CutsLinesAtSemicolonsOutsideQuotesAndAtEveryNewline) {
  const SplitCase cases[] = {
      {"rec a;rec b", {"a", "b"}},
      {"rec \"a;b\";rec c", {"a;b", "c"}},
      {"rec \"x\" \"y;z\" w;rec v\n", {"x y;z w", "v"}},
      // A newline ends the line even inside quotes; the quote runs to the line's end.
      {"rec \"a\nrec b\"", {"a", "b\""}},
      // A comment does not hide the rest of the buffer's line from the cutting.
      {"rec a // note;rec b", {"a", "b"}},
      {";;\n\nrec last", {"last"}},
      {"rec unterminated", {"unterminated"}},
  };
  TestCommands_Start();
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.text);
    test_recorded.clear();
    Cbuf_AddText(c.text);
    Cbuf_ExecuteBuffered();
    EXPECT_EQ(test_recorded, c.recorded);
    EXPECT_EQ(command_buffer.length, 0);
  }
}

TEST(CommandBuffer, WaitDefersTheRestByExactlyOneFrame) {
  TestCommands_Start();
  Cbuf_AddText("rec a;wait;rec b\nwait\nrec c\n");

  Cbuf_ExecuteBuffered();
  EXPECT_EQ(test_recorded, (Lines{"a"}));
  EXPECT_EQ(TestCommands_BufferText(), "rec b\nwait\nrec c\n");

  Cbuf_ExecuteBuffered();
  EXPECT_EQ(test_recorded, (Lines{"a", "b"}));

  Cbuf_ExecuteBuffered();
  EXPECT_EQ(test_recorded, (Lines{"a", "b", "c"}));
  EXPECT_EQ(command_wait, 0);
}

TEST(CommandBuffer, HoldsAtMostOneByteLessThanItsSize) {
  TestCommands_Start();
  for (int n : {0, 1, 4000, CBUF_SIZE - 2, CBUF_SIZE - 1}) {
    SCOPED_TRACE(n);
    SZ_Clear(&command_buffer);
    Cbuf_AddText(std::string(n, 'x').c_str());
    ASSERT_EQ(command_buffer.length, n);

    // 8192 - n characters are refused whole, with a message.
    testing::internal::CaptureStdout();
    Cbuf_AddText(std::string(CBUF_SIZE - n, 'y').c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cbuf_AddText: overflow\n");
    EXPECT_EQ(command_buffer.length, n);

    // 8191 - n fit.
    testing::internal::CaptureStdout();
    Cbuf_AddText(std::string(CBUF_SIZE - 1 - n, 'y').c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(command_buffer.length, CBUF_SIZE - 1);
  }
}

TEST(CommandBuffer, PrependedTextRunsFirst) {
  TestCommands_Start();
  Cbuf_AddText("rec c\n");
  Cbuf_PrependText("rec b\n");
  Cbuf_PrependText("rec a;");
  EXPECT_EQ(TestCommands_BufferText(), "rec a;rec b\nrec c\n");
  Cbuf_ExecuteBuffered();
  EXPECT_EQ(test_recorded, (Lines{"a", "b", "c"}));

  // Into an empty buffer.
  Cbuf_PrependText("rec d\n");
  Cbuf_ExecuteBuffered();
  EXPECT_EQ(test_recorded, (Lines{"a", "b", "c", "d"}));
}

TEST(CommandBuffer, APrependThatCrowdsOutQueuedTextDropsWholeLinesInsteadOfEnding) {
  TestCommands_Start();
  // 8000 bytes queued: 800 lines of "rec 00000\n"-like text.
  std::string queued;
  for (int i = 0; i < 800; i++) {
    std::string number = std::to_string(i);
    queued += "rec " + std::string(5 - number.size(), '0') + number + "\n";
  }
  Cbuf_AddText(queued.c_str());
  ASSERT_EQ(command_buffer.length, 8000);

  // 300 bytes in front leave room for 7891 bytes: 789 whole lines stay.
  std::string front = "rec front " + std::string(289, 'f') + "\n";
  ASSERT_EQ(front.size(), 300u);
  testing::internal::CaptureStdout();
  Cbuf_PrependText(front.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Cbuf_PrependText: buffer full, 110 characters dropped\n");
  EXPECT_EQ(TestCommands_BufferText(), front + queued.substr(0, 7890));

  Cbuf_ExecuteBuffered();
  ASSERT_EQ(test_recorded.size(), 790u);
  EXPECT_EQ(test_recorded.front(), "front " + std::string(289, 'f'));
  EXPECT_EQ(test_recorded.back(), "00788");

  // A front text too long by itself is refused; what was queued stays whole.
  Cbuf_AddText(queued.c_str());
  testing::internal::CaptureStdout();
  Cbuf_PrependText(std::string(CBUF_SIZE, 'z').c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cbuf_AddText: overflow\n");
  EXPECT_EQ(TestCommands_BufferText(), queued);
}

// Expansions nest within each other's text. A runaway is cut at the outermost
// open expansion of a name that repeats (among the open ones, or as the one being
// refused); the expansions outside it keep their text. Names count with their
// kind: an alias and a script may share one.
TEST(CommandBuffer, ARunawayIsCutAtTheOutermostExpansionOfARepeatedName) {
  struct Case {
    expansion_kind kind;
    const char* name;
    bool repeat_inside;  // a fourth expansion, of the alias x, is open within the rest
    std::string left;
    int depth;
  };
  const Case cases[] = {
      {EXPANSION_ALIAS, "x", false, "rec o\nrec queued\n", 1},
      {EXPANSION_SCRIPT, "x", false, "rec x1\nrec o\nrec queued\n", 2},
      {EXPANSION_SCRIPT, "outer.cfg", false, "rec queued\n", 0},
      {EXPANSION_ALIAS, "y", false, "rec x2\nrec x1\nrec o\nrec queued\n", 3},
      {EXPANSION_ALIAS, "y", true, "rec o\nrec queued\n", 1},
  };
  TestCommands_Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SZ_Clear(&command_buffer);
    cbuf_expansions.count = 0;
    Cbuf_AddText("rec queued\n");
    Cbuf_PrependExpansion(EXPANSION_SCRIPT, "outer.cfg", "rec o");
    Cbuf_PrependExpansion(EXPANSION_ALIAS, "x", "rec x1\n");
    Cbuf_PrependExpansion(EXPANSION_SCRIPT, "x", "rec x2\n");
    if (c.repeat_inside) Cbuf_PrependExpansion(EXPANSION_ALIAS, "x", "rec x3\n");
    Cbuf_DropRunaway(c.kind, c.name);
    EXPECT_EQ(TestCommands_BufferText(), c.left);
    EXPECT_EQ(Cbuf_ExpansionDepth(), c.depth);
  }

  // What is left runs, and the frame's end closes every expansion.
  Cbuf_ExecuteBuffered();
  EXPECT_EQ(test_recorded, (Lines{"o", "queued"}));
  EXPECT_EQ(Cbuf_ExpansionDepth(), 0);
}

TEST(CommandBuffer, ALineLongerThanTheLineBufferIsCutAndItsRestDropped) {
  TestCommands_Start();
  std::string text = "rec " + std::string(2000, 'x') + ";rec next";
  Cbuf_AddText(text.c_str());
  Cbuf_ExecuteBuffered();
  EXPECT_EQ(test_recorded, (Lines{std::string(CBUF_LINE_SIZE - 1 - 4, 'x'), "next"}));
}

}  // namespace
