// Commands and aliases: tokenizing, what a line runs, the registry's rules, the
// built-in commands, and the bound on runaway alias expansion.
#include "core/cmd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/args.h"
#include "core/cbuf.h"
#include "core/cvar.h"
#include "core/hunk.h"
#include "core/sizebuf.h"
#include "host/host.h"
#include "tests/support/commands_support.h"
#include "tests/support/fatal.h"
#include "tests/support/files_support.h"

namespace {

using Lines = std::vector<std::string>;

Lines Arguments() {
  Lines result;
  for (int i = 0; i < Cmd_ArgCount(); i++) result.push_back(Cmd_Argument(i));
  return result;
}

// Runs a line and returns what it printed.
std::string RunLine(const std::string& line) {
  testing::internal::CaptureStdout();
  Cmd_ExecuteLine(line.c_str(), COMMAND_FROM_LOCAL);
  return testing::internal::GetCapturedStdout();
}

// Runs queued text to its end (over as many frames as it waits) and returns what
// it printed.
std::string RunBuffered(const std::string& text) {
  testing::internal::CaptureStdout();
  Cbuf_AddText(text.c_str());
  for (int frame = 0; frame < 1000 && command_buffer.length; frame++) Cbuf_ExecuteBuffered();
  return testing::internal::GetCapturedStdout();
}

struct TokenCase {
  const char* line;
  Lines arguments;
  const char* args_text;  // null: none
};

TEST(Commands, TokenizesQuotesCommentsAndSingleCharacterTokens) {
  TestCommands_Start();
  const TokenCase cases[] = {
      {"map \"two words\" // the rest", {"map", "two words"}, "\"two words\" // the rest"},
      {"  echo   a  ", {"echo", "a"}, "a  "},
      {"bind x{y}", {"bind", "x", "{", "y", "}"}, "x{y}"},
      {"\x01\x80say\xff\x7f it", {"say", "\x7f", "it"}, "\x7f it"},
      {"first\nsecond", {"first"}, nullptr},
      {"alone", {"alone"}, nullptr},
      {"   ", {}, nullptr},
      {"// only a comment", {}, nullptr},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.line);
    Cmd_Tokenize(c.line);
    EXPECT_EQ(Arguments(), c.arguments);
    if (c.args_text)
      EXPECT_STREQ(Cmd_ArgsText(), c.args_text);
    else
      EXPECT_EQ(Cmd_ArgsText(), nullptr);
  }
}

TEST(Commands, KeepsEightyArgumentsAndAnswersEmptyBeyondTheCount) {
  TestCommands_Start();
  std::string line;
  for (int i = 0; i < 81; i++) line += "a" + std::to_string(i) + " ";
  Cmd_Tokenize(line.c_str());
  EXPECT_EQ(Cmd_ArgCount(), MAX_ARGS);
  EXPECT_STREQ(Cmd_Argument(79), "a79");
  EXPECT_STREQ(Cmd_Argument(80), "");

  Cmd_Tokenize("two args");
  for (int index : {2, 5, -1, -2147483647 - 1}) EXPECT_STREQ(Cmd_Argument(index), "") << index;
}

TEST(Commands, NamesIgnoreCaseAliasesIgnoreCaseOnLookUpAndVariablesNever) {
  TestCommands_Start();
  static console_variable volume{"volume", "0.5"};
  Cvar_RegisterVariable(&volume);

  EXPECT_EQ(RunLine("REC upper"), "");
  EXPECT_EQ(test_recorded, (Lines{"upper"}));
  EXPECT_EQ(Cmd_IsCommand("REC"), 0);
  EXPECT_EQ(Cmd_IsCommand("rec"), 1);

  EXPECT_EQ(RunLine("volume"), "\"volume\" is \"0.5\"\n");
  EXPECT_EQ(RunLine("Volume"), "Unknown command \"Volume\"\n");

  // An alias named go holds "echo one \n"; GO finds it.
  RunLine("alias go rec one");
  ASSERT_NE(alias_list, nullptr);
  EXPECT_STREQ(alias_list->name, "go");
  EXPECT_STREQ(alias_list->value, "rec one \n");
  RunBuffered("GO\n");
  EXPECT_EQ(test_recorded, (Lines{"upper", "one"}));

  // Defining GO makes a second alias; the newest is found first.
  RunLine("alias GO rec two");
  ASSERT_NE(alias_list->next, nullptr);
  EXPECT_STREQ(alias_list->name, "GO");
  EXPECT_STREQ(alias_list->next->name, "go");
  RunBuffered("go\n");
  EXPECT_EQ(test_recorded, (Lines{"upper", "one", "two"}));

  // Redefining with exactly the same name replaces the value.
  RunLine("alias go");
  EXPECT_STREQ(alias_list->next->value, "\n");

  // A command wins over an alias, an alias over a variable.
  RunLine("alias rec echo shadowed");
  RunLine("alias volume rec from-alias");
  RunBuffered("rec direct\nvolume\n");
  EXPECT_EQ(test_recorded, (Lines{"upper", "one", "two", "direct", "from-alias"}));
}

TEST(Commands, AliasNamesOfThirtyTwoCharactersAreRefused) {
  TestCommands_Start();
  EXPECT_EQ(RunLine("alias " + std::string(32, 'n') + " rec x"), "Alias name is too long\n");
  EXPECT_EQ(alias_list, nullptr);
  EXPECT_EQ(RunLine("alias " + std::string(31, 'n') + " rec x"), "");
  EXPECT_STREQ(alias_list->name, std::string(31, 'n').c_str());

  EXPECT_EQ(RunLine("alias"), "Current alias commands:\n" + std::string(31, 'n') + " : rec x \n\n");
}

TEST(Commands, AnAliasValueTooLongForItsBufferIsCutKeepingItsNewline) {
  TestCommands_Start();
  RunLine("alias long rec " + std::string(2000, 'v'));
  std::string value = alias_list->value;
  EXPECT_EQ(value.size(), static_cast<std::size_t>(MAX_ALIAS_VALUE - 1));
  EXPECT_EQ(value, "rec " + std::string(MAX_ALIAS_VALUE - 2 - 4, 'v') + "\n");
}

TEST(Commands, RegistryRulesAndCompletion) {
  TestCommands_Start();
  // The memory manager registered "flush" before Cmd_Init; it is still there.
  EXPECT_EQ(Cmd_IsCommand("flush"), 1);

  static console_variable named{"named", "1"};
  static console_variable empty{"empty", ""};
  Cvar_RegisterVariable(&named);
  Cvar_RegisterVariable(&empty);
  auto nothing = [] {};

  testing::internal::CaptureStdout();
  Cmd_AddCommand("named", nothing);
  Cmd_AddCommand("echo", nothing);
  Cmd_AddCommand("empty", nothing);  // a variable with empty text does not block it
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Cmd_AddCommand: named already defined as a var\n"
            "Cmd_AddCommand: echo already defined\n");
  EXPECT_EQ(Cmd_IsCommand("named"), 0);
  EXPECT_EQ(Cmd_IsCommand("empty"), 1);

  Cmd_AddCommand("ECHO", nothing);  // registration compares exactly
  EXPECT_EQ(Cmd_IsCommand("ECHO"), 1);

  // Completion: newest first, exact case, nothing for an empty text.
  EXPECT_STREQ(Cmd_CompleteName("e"), "empty");
  EXPECT_STREQ(Cmd_CompleteName("ec"), "echo");
  EXPECT_STREQ(Cmd_CompleteName("EC"), "ECHO");
  EXPECT_EQ(Cmd_CompleteName("zz"), nullptr);
  EXPECT_EQ(Cmd_CompleteName(""), nullptr);
}

TEST(CommandsDeathTest, RegistrationAfterStartUpIsFatal) {
  TestCommands_Start();
  host_initialized = 1;
  EXPECT_SYS_ERROR(Cmd_AddCommand("late", [] {}), "Cmd_AddCommand after host_initialized");
}

TEST(Commands, StuffCmdsQueuesThePlusCommandsInFront) {
  struct Case {
    Lines arguments;
    std::string queued;
  };
  const Case cases[] = {
      {{"-game", "x", "+map", "e1", "+skill", "2"}, "map e1 \nskill 2\n"},
      {{"+map", "start", "-zone", "512"}, "map start \n"},
      {{"+map", "e1-m1"}, "map e1\n"},
      {{"-zone", "512"}, ""},
      {{}, ""},
  };
  TestCommands_Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queued);
    TestCommands_SetArguments(c.arguments);
    SZ_Clear(&command_buffer);
    Cbuf_AddText("rec later\n");
    EXPECT_EQ(RunLine("stuffcmds"), "");
    EXPECT_EQ(TestCommands_BufferText(), c.queued + "rec later\n");
  }
  EXPECT_EQ(RunLine("stuffcmds now"), "stuffcmds : execute command line parameters\n");
}

TEST(Commands, EchoWaitAndCmd) {
  TestCommands_Start();
  EXPECT_EQ(RunLine("echo a \"b c\" 100%s"), "a b c 100%s \n");
  EXPECT_EQ(RunLine("echo"), "\n");

  RunLine("wait");
  EXPECT_EQ(command_wait, 1);

  // Nothing is connected in a bare command test.
  EXPECT_EQ(RunLine("cmd say hi"), "Can't \"cmd\", not connected\n");
  EXPECT_EQ(RunLine("nosuch thing"), "Unknown command \"nosuch\"\n");
}

TEST(Commands, ExecPutsTheScriptInFrontAndGivesTheHunkBack) {
  std::string folder = TestFiles_MakeMassFolder();
  TestFiles_WriteBytes(folder + "/ov1/test.cfg", "rec one\nrec \"two;three\"\n");
  TestFiles_Start(folder);
  TestCommands_Init();

  Cbuf_AddText("rec after\n");
  int mark = Hunk_GetLowMark();
  std::string printed = RunLine("exec test.cfg");
  EXPECT_NE(printed.find("execing test.cfg\n"), std::string::npos) << printed;
  EXPECT_EQ(Hunk_GetLowMark(), mark);
  RunBuffered("");
  EXPECT_EQ(test_recorded, (Lines{"one", "two;three", "after"}));

  printed = RunLine("exec missing.cfg");
  EXPECT_NE(printed.find("couldn't exec missing.cfg\n"), std::string::npos) << printed;
  EXPECT_EQ(RunLine("exec"), "exec <filename> : execute a script file\n");
  EXPECT_EQ(RunLine("exec a b"), "exec <filename> : execute a script file\n");
}

// A script whose file has no final line end (as many editors save it), or a binary
// file whose text ends at its first NUL, still ends its last line: the caller's
// next line runs as a line of its own.
TEST(Commands, AScriptWithoutAFinalLineEndKeepsTheCallersNextLineApart) {
  struct Case {
    std::string contents;
    Lines recorded;
  };
  const Case cases[] = {
      {"rec aaa", {"aaa", "after"}},
      {"rec one\nrec two", {"one", "two", "after"}},
      {"rec one;rec two", {"one", "two", "after"}},
      {std::string("rec bin\0\x01\x02rec junk", 18), {"bin", "after"}},
      {"rec \"open", {"open", "after"}},
      {"", {"after"}},
  };
  std::string folder = TestFiles_MakeMassFolder();
  for (std::size_t i = 0; i < std::size(cases); i++)
    TestFiles_WriteBytes(folder + "/ov1/s" + std::to_string(i) + ".cfg", cases[i].contents);
  TestFiles_WriteBytes(folder + "/ov1/caller.cfg", "exec s0.cfg\nrec after\n");
  TestFiles_Start(folder);
  TestCommands_Init();

  for (std::size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(i);
    test_recorded.clear();
    RunBuffered("exec s" + std::to_string(i) + ".cfg\nrec after\n");
    EXPECT_EQ(test_recorded, cases[i].recorded);
  }

  // Nested: the inner script's last line ends before the outer script's next one.
  test_recorded.clear();
  RunBuffered("exec caller.cfg\n");
  EXPECT_EQ(test_recorded, (Lines{"aaa", "after"}));
}

// The line end a script lacks takes a byte of the buffer. A script that fills the
// buffer with it runs whole (what was queued behind gives way, as for any large
// script); one that would fill it only without it is refused as too long, and what
// was queued stays.
TEST(Commands, AScriptThatFillsTheBufferOnlyWithoutItsLineEndIsRefusedWhole) {
  auto script = [](int length) {
    std::string text;
    while (static_cast<int>(text.size()) + 20 < length) text += "rec s0000\n";
    return text + "rec " + std::string(length - text.size() - 4, 'x');
  };
  const std::string fills = script(CBUF_SIZE - 2);
  std::string folder = TestFiles_MakeMassFolder();
  TestFiles_WriteBytes(folder + "/ov1/fills.cfg", fills);
  TestFiles_WriteBytes(folder + "/ov1/over.cfg", script(CBUF_SIZE - 1));
  TestFiles_Start(folder);
  TestCommands_Init();

  std::string printed = RunBuffered("exec fills.cfg\nrec after\n");
  EXPECT_NE(printed.find("Cbuf_PrependText: buffer full, 10 characters dropped\n"), std::string::npos)
      << printed;
  ASSERT_FALSE(test_recorded.empty());
  EXPECT_EQ(test_recorded.front(), "s0000");
  EXPECT_EQ("rec " + test_recorded.back(), fills.substr(fills.rfind('\n') + 1));

  test_recorded.clear();
  printed = RunBuffered("exec over.cfg\nrec after\n");
  EXPECT_NE(printed.find("Cbuf_AddText: overflow\n"), std::string::npos) << printed;
  EXPECT_EQ(test_recorded, (Lines{"after"}));
}

// A script that execs itself, or two that exec each other, nest like a runaway
// alias: the same count stops them with the same message, within the frame.
TEST(Commands, ExecCyclesStopWithTheNestingMessage) {
  std::string folder = TestFiles_MakeMassFolder();
  TestFiles_WriteBytes(folder + "/ov1/self.cfg", "rec self\nexec self.cfg\n");
  TestFiles_WriteBytes(folder + "/ov1/ping.cfg", "rec ping\nexec pong.cfg\n");
  TestFiles_WriteBytes(folder + "/ov1/pong.cfg", "rec pong\nexec ping.cfg\n");
  TestFiles_Start(folder);
  TestCommands_Init();

  struct Case {
    const char* script;
    Lines recorded;
  };
  Lines self(MAX_ALIAS_DEPTH, "self");
  Lines ping_pong;
  for (int i = 0; i < MAX_ALIAS_DEPTH; i++) ping_pong.push_back(i % 2 ? "pong" : "ping");
  const Case cases[] = {{"self.cfg", self}, {"ping.cfg", ping_pong}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    test_recorded.clear();
    Cbuf_AddText((std::string("exec ") + c.script + "\n").c_str());
    Cbuf_AddText("rec after\n");
    testing::internal::CaptureStdout();
    Cbuf_ExecuteBuffered();  // one frame runs it all: no hang, nothing left queued
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("nested more than 32 deep, expansion dropped\n"), std::string::npos) << printed;
    Lines expected = c.recorded;
    expected.push_back("after");
    EXPECT_EQ(test_recorded, expected);
    EXPECT_EQ(command_buffer.length, 0);
  }
}

TEST(Commands, ExecOfALargeScriptIntoAFullBufferDropsTheOverflowInsteadOfEnding) {
  std::string folder = TestFiles_MakeMassFolder();
  std::string script;
  for (int i = 0; i < 300; i++) script += "rec s" + std::to_string(i) + "\n";
  TestFiles_WriteBytes(folder + "/ov1/big.cfg", script);
  TestFiles_Start(folder);
  TestCommands_Init();

  // The buffer is nearly full of queued lines behind the "exec".
  std::string queued = "exec big.cfg\n";
  while (queued.size() + 10 < 8000) queued += "rec q0000\n";
  testing::internal::CaptureStdout();
  Cbuf_AddText(queued.c_str());
  Cbuf_ExecuteBuffered();
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Cbuf_PrependText: buffer full,"), std::string::npos) << printed;

  // The whole script ran, then as many whole queued lines as fitted.
  ASSERT_GE(test_recorded.size(), 300u);
  EXPECT_EQ(test_recorded[0], "s0");
  EXPECT_EQ(test_recorded[299], "s299");
  for (std::size_t i = 300; i < test_recorded.size(); i++) ASSERT_EQ(test_recorded[i], "q0000");
  EXPECT_LT(test_recorded.size(), 300u + (queued.size() - 13) / 10);
}

struct RunawayCase {
  const char* definitions;
  const char* alias;
  int recorded_x;
};

TEST(Commands, RunawayAliasExpansionStopsWithAMessage) {
  const RunawayCase cases[] = {
      {"alias a a\n", "a", 0},
      {"alias a b\nalias b a\n", "a", 0},
      {"alias a \"rec x;a\"\n", "a", MAX_ALIAS_DEPTH},
      {"alias a \"a;a;a;a;rec x\"\n", "a", 0},
  };
  TestCommands_Start();
  for (const RunawayCase& c : cases) {
    SCOPED_TRACE(c.definitions);
    RunBuffered(c.definitions);
    test_recorded.clear();
    std::string printed = RunBuffered(std::string(c.alias) + "\nrec after\n");
    EXPECT_NE(printed.find("nested more than 32 deep, expansion dropped\n"), std::string::npos);
    // Runaway text is thrown away; what was queued behind it still runs.
    Lines expected(c.recorded_x, "x");
    expected.push_back("after");
    EXPECT_EQ(test_recorded, expected);
    EXPECT_EQ(command_buffer.length, 0);
  }
}

// The lines printed that report a runaway, each with its name.
Lines RunawayMessages(const std::string& printed) {
  Lines messages;
  const std::string tail = " nested more than 32 deep, expansion dropped\n";
  std::size_t line_start = 0;
  for (std::size_t end; (end = printed.find('\n', line_start)) != std::string::npos; line_start = end + 1) {
    std::string line = printed.substr(line_start, end + 1 - line_start);
    if (line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
      messages.push_back(line.substr(0, line.size() - tail.size()));
  }
  return messages;
}

Lines Repeated(const std::string& entry, int count) { return Lines(count, entry); }

Lines Joined(std::initializer_list<Lines> parts) {
  Lines result;
  for (const Lines& part : parts) result.insert(result.end(), part.begin(), part.end());
  return result;
}

// A runaway is stopped where it starts: only its own text is thrown away, and
// whatever expanded it (a script, an alias, the console line) goes on with its
// next line, in the same frame.
TEST(Commands, ARunawayDropsOnlyItsOwnTextAndItsCallerGoesOn) {
  std::string folder = TestFiles_MakeMassFolder();
  TestFiles_WriteBytes(folder + "/ov1/loop.cfg", "rec loop\nexec loop.cfg\n");
  TestFiles_WriteBytes(folder + "/ov1/caller.cfg", "rec c1\nexec loop.cfg\nrec c2\n");
  TestFiles_WriteBytes(folder + "/ov1/spinner.cfg", "rec s1\nspin\nrec s2\n");
  TestFiles_WriteBytes(folder + "/ov1/outer.cfg", "rec s1\nexec caller.cfg\nrec s2\n");

  struct Case {
    const char* definitions;
    const char* typed;
    Lines recorded;  // before "after", which the typed text queues last
    const char* runaway;
  };
  const int inner = MAX_ALIAS_DEPTH - 1;  // the caller takes one level
  // A chain of distinct aliases one deeper than the limit, each with lines after
  // its call: nothing in it repeats, so only the call too deep is refused.
  std::string chain;
  Lines chain_back;
  for (int i = 0; i <= MAX_ALIAS_DEPTH; i++) {
    chain += "alias c" + std::to_string(i) + " \"c" + std::to_string(i + 1) + ";rec back" +
             std::to_string(i) + "\"\n";
    if (i < MAX_ALIAS_DEPTH) chain_back.insert(chain_back.begin(), "back" + std::to_string(i));
  }
  const Case cases[] = {
      {"", "alias a a;a;rec typed", {"typed"}, "a"},
      {"", "exec caller.cfg", Joined({{"c1"}, Repeated("loop", inner), {"c2"}}), "loop.cfg"},
      {"", "exec outer.cfg", Joined({{"s1", "c1"}, Repeated("loop", inner - 1), {"c2", "s2"}}), "loop.cfg"},
      {"alias spin \"rec x;spin\"", "exec spinner.cfg", Joined({{"s1"}, Repeated("x", inner), {"s2"}}),
       "spin"},
      {"alias outer \"rec o1;in;rec o2\";alias in \"rec i;in\"", "outer",
       Joined({{"o1"}, Repeated("i", inner), {"o2"}}), "in"},
      {"alias outer \"rec o1;exec loop.cfg;rec o2\"", "outer",
       Joined({{"o1"}, Repeated("loop", inner), {"o2"}}), "loop.cfg"},
      {"alias outer \"rec o1;ping;rec o2\";alias ping pong;alias pong ping", "outer", {"o1", "o2"}, "pong"},
      {"alias outer \"rec o1;in;rec o2\";alias in \"in;in;in;rec x\"", "outer", {"o1", "o2"}, "in"},
      // The cycle starts at a, though b is the name refused.
      {"alias outer \"rec o1;a;rec o2\";alias a \"b;rec a-tail\";alias b c;alias c a",
       "outer",
       {"o1", "o2"},
       "b"},
      // An alias and a script of the same name are not the same expansion.
      {"alias loop.cfg \"rec o1;exec loop.cfg;rec o2\"", "loop.cfg",
       Joined({{"o1"}, Repeated("loop", inner), {"o2"}}), "loop.cfg"},
      {chain.c_str(), "c0", chain_back, "c32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TestFiles_Start(folder);
    TestCommands_Init();
    RunBuffered(std::string(c.definitions) + "\n");
    test_recorded.clear();
    Cbuf_AddText((std::string(c.typed) + "\nrec after\n").c_str());
    testing::internal::CaptureStdout();
    Cbuf_ExecuteBuffered();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(RunawayMessages(printed), (Lines{std::string("\"") + c.runaway + "\""})) << printed;
    EXPECT_EQ(test_recorded, Joined({c.recorded, {"after"}}));
    EXPECT_EQ(command_buffer.length, 0);
  }
}

// The start-up script runs the command line's "+" commands in its own text: a
// runaway among them leaves the words after it, and the script's rest, to run.
TEST(Commands, TheCommandLineGoesOnAfterARunawayAlias) {
  std::string folder = TestFiles_MakeMassFolder();
  TestFiles_WriteBytes(folder + "/ov1/start.rc", "rec rc1\nstuffcmds\nrec rc2\n");
  const Lines arguments = {"+alias a a", "+a", "+rec survived", "+rec started"};
  for (const char* typed : {"exec start.rc", "stuffcmds"}) {
    SCOPED_TRACE(typed);
    TestFiles_Start(folder, arguments);
    TestCommands_Init();
    Cbuf_AddText((std::string(typed) + "\nrec after\n").c_str());
    testing::internal::CaptureStdout();
    Cbuf_ExecuteBuffered();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(RunawayMessages(printed), (Lines{"\"a\""})) << printed;
    if (typed == std::string("stuffcmds"))
      EXPECT_EQ(test_recorded, (Lines{"survived", "started", "after"}));
    else
      EXPECT_EQ(test_recorded, (Lines{"rc1", "survived", "started", "rc2", "after"}));
  }
}

TEST(Commands, DeepButFiniteAliasesAndWaitLoopsStillRun) {
  TestCommands_Start();
  // A chain of 20 aliases, each calling the next after a command of its own.
  std::string definitions;
  for (int i = 0; i < 20; i++)
    definitions +=
        "alias c" + std::to_string(i) + " \"rec " + std::to_string(i) + ";c" + std::to_string(i + 1) + "\"\n";
  definitions += "alias c20 rec end\n";
  RunBuffered(definitions);
  EXPECT_EQ(RunBuffered("c0\n"), "");
  ASSERT_EQ(test_recorded.size(), 21u);
  EXPECT_EQ(test_recorded.back(), "end");

  // A loop that waits a frame between rounds is not runaway: it runs once a frame.
  test_recorded.clear();
  RunBuffered("alias loop \"rec tick;wait;loop\"\n");
  testing::internal::CaptureStdout();
  Cbuf_AddText("loop\n");
  for (int frame = 0; frame < 100; frame++) Cbuf_ExecuteBuffered();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(test_recorded.size(), 100u);
}

TEST(Commands, AnAliasIntoAFullBufferDropsTheOverflowInsteadOfEnding) {
  TestCommands_Start();
  RunLine("alias big \"rec " + std::string(900, 'b') + "\"");
  std::string queued = "big\n";
  while (queued.size() + 10 < CBUF_SIZE) queued += "rec q0000\n";
  std::string printed = RunBuffered(queued);
  EXPECT_NE(printed.find("Cbuf_PrependText: buffer full,"), std::string::npos) << printed;
  ASSERT_FALSE(test_recorded.empty());
  EXPECT_EQ(test_recorded[0], std::string(900, 'b'));
}

}  // namespace
