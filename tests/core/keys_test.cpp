// Keys: what each press and release does by destination (bindings, repeat rules,
// the console editor with completion and history, the chat line, shift), the
// key names, "bind"/"unbind"/"unbindall" and the bindings written to a config.
#include "core/keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/sizebuf.h"
#include "tests/support/fatal.h"
#include "tests/support/input_support.h"

namespace {

// One key press or release, sent in order to Key_HandleEvent.
struct KeyEvent {
  key_number key;
  bool down;
};

// One scenario: the state set before the events, the events themselves, and what must be queued
// and shown afterwards.
struct KeyCase {
  const char* what;
  key_destination destination;
  bool forced_up;     // the console fills the screen
  bool team;          // the chat line goes to say_team
  const char* typed;  // pressed and released one by one first (no shift)
  bool shift;         // SHIFT held around the events
  std::vector<KeyEvent> events;
  const char* commands;  // command text queued by the events
  const char* line;      // console edit line after, or null
  const char* chat;      // chat text after, or null
  // Where key_dest must end up. Chat ENTER and ESCAPE move it back to key_game.
  key_destination destination_after;
};

// Sends a press and a release for each character. The cast through unsigned char keeps bytes above
// 127 from becoming negative key numbers.
void Type(const char* text) {
  for (const char* p = text; *p; p++) {
    Key_HandleEvent(static_cast<unsigned char>(*p), true);
    Key_HandleEvent(static_cast<unsigned char>(*p), false);
  }
}

// Registered under "changelevel" only so that TAB completion has a command to find.
void NoOp() {}

class Keys : public ::testing::Test {
 protected:
  // These bindings give the table cases what they need: a button that queues +/- commands, PAUSE,
  // HOME, backquote, a letter, a key bound for menus, and '!', the shifted form of '1'.
  void SetUp() override {
    TestKeys_Start();
    Cmd_AddCommand("changelevel", NoOp);
    Key_SetBinding(K_MOUSE1, "+attack");
    Key_SetBinding(K_PAUSE, "pause");
    Key_SetBinding(K_HOME, "echo home");
    Key_SetBinding('`', "toggleconsole");
    Key_SetBinding('a', "+moveleft");
    Key_SetBinding(K_F1, "help");
    Key_SetBinding('!', "+jump");
  }
};

TEST_F(Keys, EventsGoByDestination) {
  // Short names keep the table rows on few lines.
  constexpr key_destination G = key_game, C = key_console, M = key_message, U = key_menu;
  // clang-format off
  const KeyCase cases[] = {
      {"button press", G, false, false, "", false, {{K_MOUSE1, true}}, "+attack 200\n", nullptr, nullptr, G},
      {"button press and release", G, false, false, "", false, {{K_MOUSE1, true}, {K_MOUSE1, false}},
       "+attack 200\n-attack 200\n", nullptr, nullptr, G},
      {"auto-repeat of a button dropped", G, false, false, "", false,
       {{K_MOUSE1, true}, {K_MOUSE1, true}, {K_MOUSE1, true}, {K_MOUSE1, false}}, "+attack 200\n-attack 200\n",
       nullptr, nullptr, G},
      {"PAUSE repeats", G, false, false, "", false, {{K_PAUSE, true}, {K_PAUSE, true}, {K_PAUSE, true}},
       "pause\npause\npause\n", nullptr, nullptr, G},
      {"letter in the game runs its binding once", G, false, false, "", false,
       {{'a', true}, {'a', true}, {'a', false}}, "+moveleft 97\n-moveleft 97\n", nullptr, nullptr, G},
      {"letter while the console is forced up types", G, true, false, "", false, {{'a', true}}, "", "]a", nullptr,
       G},
      {"HOME while forced up runs its binding", G, true, false, "", false, {{K_HOME, true}}, "echo home\n", "]",
       nullptr, G},
      {"held BACKSPACE keeps deleting", C, false, false, "abc", false,
       {{K_BACKSPACE, true}, {K_BACKSPACE, true}}, "", "]a", nullptr, C},
      {"held letter types once", C, false, false, "", false, {{'x', true}, {'x', true}, {'x', true}}, "", "]x",
       nullptr, C},
      {"HOME in the console runs its binding", C, false, false, "", false, {{K_HOME, true}, {K_END, true}},
       "echo home\n", "]", nullptr, C},
      {"backquote in the console runs its binding", C, false, false, "ab", false, {{'`', true}},
       "toggleconsole\n", "]ab", nullptr, C},
      {"RIGHTARROW does nothing", C, false, false, "ab", false, {{K_RIGHTARROW, true}}, "", "]ab", nullptr, C},
      {"mouse button in the console runs its binding", C, false, false, "", false, {{K_MOUSE1, true}},
       "+attack 200\n", "]", nullptr, C},
      {"TAB completes a command", C, false, false, "chan", false, {{K_TAB, true}}, "", "]changelevel ", nullptr,
       C},
      {"ENTER sends the line", C, false, false, "echo hi", false, {{K_ENTER, true}}, "echo hi\n", "]", nullptr, C},
      {"BACKSPACE then ENTER sends what is shown", C, false, false, "echo hix", false,
       {{K_BACKSPACE, true}, {K_ENTER, true}}, "echo hi\n", "]", nullptr, C},
      {"shifted digit", C, false, false, "", true, {{'1', true}}, "", "]!", nullptr, C},
      {"shifted letter", C, false, false, "", true, {{'a', true}}, "", "]A", nullptr, C},
      {"release also releases the shifted form's button", C, false, false, "", false, {{'1', false}},
       "-jump 49\n", "]", nullptr, C},
      {"chat ENTER says", M, false, false, "hi", false, {{K_ENTER, true}}, "say \"hi\"\n", nullptr, "", G},
      {"empty team chat still says", M, false, true, "", false, {{K_ENTER, true}}, "say_team \"\"\n", nullptr, "",
       G},
      {"chat ESCAPE leaves", M, false, false, "hi", false, {{K_ESCAPE, true}}, "", nullptr, "", G},
      {"chat BACKSPACE", M, false, false, "abc", false, {{K_BACKSPACE, true}}, "", nullptr, "ab", M},
      {"shifted chat", M, false, false, "", true, {{'h', true}, {'1', true}}, "", nullptr, "H!", M},
      {"menu-bound key in a menu", U, false, false, "", false, {{K_F1, true}}, "help\n", "]", nullptr, U},
      {"other keys in a menu run nothing", U, false, false, "", false, {{'a', true}, {K_MOUSE1, true}}, "", "]",
       nullptr, U},
  };
  // clang-format on

  for (const KeyCase& c : cases) {
    // A + binding gets the key number appended, 200 for MOUSE1 and 97 for 'a', and its release
    // queues the matching - command. Repeated presses of such keys are dropped, while PAUSE and
    // console BACKSPACE act on every repeat.
    SCOPED_TRACE(c.what);
    key_dest = c.destination;
    con.forced_up = c.forced_up;
    key_state.team_chat = c.team;
    // The prefix is typed before the buffer is emptied, so only the commands queued by the events
    // are compared.
    Type(c.typed);
    TestKeys_TakeBuffer();
    if (c.shift) Key_HandleEvent(K_SHIFT, true);
    // A bare release of '1' still queues the release of the '!' binding, carrying the key number
    // 49 of '1'.
    for (const KeyEvent& e : c.events) Key_HandleEvent(e.key, e.down);
    if (c.shift) Key_HandleEvent(K_SHIFT, false);

    EXPECT_EQ(TestKeys_TakeBuffer(), c.commands);
    if (c.line) {
      EXPECT_EQ(TestKeys_EditLine(), c.line);
      // In these cases the cursor sits at the end of the line, prompt included.
      EXPECT_EQ(key_state.cursor, static_cast<int>(std::string(c.line).size()));
    }
    if (c.chat) {
      EXPECT_EQ(std::string(key_state.chat_text), c.chat);
      EXPECT_EQ(key_state.chat_length, static_cast<int>(std::string(c.chat).size()));
    }
    EXPECT_EQ(key_dest, c.destination_after);

    // Next case from a clean line, chat and key state.
    for (int key = 0; key < KEY_COUNT; key++) key_state.repeats[key] = 0;
    key_state.shift_held = false;
    key_dest = key_console;
    // ENTER in the console sends and clears whatever the case left on the edit line. The text this
    // queues is thrown away a few lines below.
    Key_HandleEvent(K_ENTER, true);
    Key_HandleEvent(K_ENTER, false);
    // The chat line is reset directly, since a chat ENTER would queue a say.
    key_state.chat_text[0] = 0;
    key_state.chat_length = 0;
    TestKeys_TakeBuffer();
  }
}

// Only unbound mouse keys print a hint. MOUSE2 prints once for its first press and nothing for its
// repeat or release, 'q' prints nothing, and the wheel counts as a mouse key.
TEST_F(Keys, UnboundMouseKeysSaySoOthersDoNot) {
  testing::internal::CaptureStdout();
  Key_HandleEvent(K_MOUSE2, true);
  Key_HandleEvent(K_MOUSE2, true);  // a repeat says nothing more
  Key_HandleEvent(K_MOUSE2, false);
  Key_HandleEvent('q', true);
  Key_HandleEvent(K_MWHEELUP, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "MOUSE2 is unbound, hit F4 to set.\nMWHEELUP is unbound, hit F4 to set.\n");
}

TEST_F(Keys, ModalWaitCapturesTheNextKey) {
  // A negative event count makes the handler wait. The next press is stored in last_key and runs
  // nothing.
  key_state.event_count = -1;
  Key_HandleEvent(K_MOUSE1, true);
  EXPECT_EQ(key_state.last_key, K_MOUSE1);
  EXPECT_EQ(TestKeys_TakeBuffer(), "");
  Key_HandleEvent(K_MOUSE1, false);  // the wait is over: the release acts
  EXPECT_EQ(TestKeys_TakeBuffer(), "-attack 200\n");
}

TEST_F(Keys, HistoryStepsThroughEnteredLines) {
  key_dest = key_console;
  Key_HandleEvent(K_UPARROW, true);
  EXPECT_EQ(TestKeys_EditLine(), "]");  // fresh history: the prompt alone
  EXPECT_EQ(key_state.cursor, 1);
  Key_HandleEvent(K_UPARROW, false);

  // Each line sent with ENTER joins the history.
  for (const char* line : {"one", "two"}) {
    Type(line);
    Key_HandleEvent(K_ENTER, true);
    Key_HandleEvent(K_ENTER, false);
  }
  struct Step {
    key_number key;
    const char* line;
  };
  // UP walks back from the newest line. DOWN walks forward, and past the newest line it shows the
  // bare prompt, which stays on a further press.
  const Step steps[] = {
      {K_UPARROW, "]two"}, {K_UPARROW, "]one"}, {K_DOWNARROW, "]two"}, {K_DOWNARROW, "]"}, {K_DOWNARROW, "]"},
  };
  for (const Step& s : steps) {
    Key_HandleEvent(s.key, true);
    Key_HandleEvent(s.key, false);
    EXPECT_EQ(TestKeys_EditLine(), s.line);
    EXPECT_EQ(key_state.cursor, static_cast<int>(std::string(s.line).size()));
  }
  // A line taken from the history is sent as it stands.
  Key_HandleEvent(K_UPARROW, true);
  Key_HandleEvent(K_UPARROW, false);
  // Drops what the earlier ENTER presses queued, so only the line taken from the history is
  // compared.
  TestKeys_TakeBuffer();
  Key_HandleEvent(K_ENTER, true);
  EXPECT_EQ(TestKeys_TakeBuffer(), "two\n");
}

// TAB completes a command name, else a variable name; aliases are not completed,
// even where one would match before the variable.
TEST_F(Keys, CompletionFindsCommandsThenVariables) {
  key_dest = key_console;
  // These alias names would match "zoo" and "con_n"; completion must choose neither.
  Cmd_ExecuteLine("alias zoomin \"echo z\"", COMMAND_FROM_LOCAL);
  Cmd_ExecuteLine("alias con_nalias \"echo n\"", COMMAND_FROM_LOCAL);
  struct Completion {
    const char* typed;
    const char* line;
  };
  // A match is filled in with a trailing space. With no match, or with nothing typed, the line
  // stays as typed.
  const Completion cases[] = {
      {"chan", "]changelevel "}, {"zoo", "]zoo"}, {"con_n", "]con_notifytime "},
      {"nosuch", "]nosuch"},     {"", "]"},
  };
  for (const Completion& c : cases) {
    SCOPED_TRACE(c.typed);
    Type(c.typed);
    Key_HandleEvent(K_TAB, true);
    Key_HandleEvent(K_TAB, false);
    EXPECT_EQ(TestKeys_EditLine(), c.line);
    EXPECT_EQ(key_state.cursor, static_cast<int>(std::string(c.line).size()));
    // Sends and clears the line before the next case types.
    Key_HandleEvent(K_ENTER, true);
    Key_HandleEvent(K_ENTER, false);
  }
}

TEST_F(Keys, LinesStopAtTheirLimits) {
  key_dest = key_console;
  // The edit line stops at 255 characters, prompt included. So 300 presses leave 254 x's with the
  // cursor at 255.
  for (int i = 0; i < 300; i++) Type("x");
  EXPECT_EQ(TestKeys_EditLine(), "]" + std::string(254, 'x'));
  EXPECT_EQ(key_state.cursor, 255);

  key_dest = key_message;
  // The chat line keeps at most 31 characters; the rest are dropped.
  for (int i = 0; i < 40; i++) Type("y");
  EXPECT_EQ(std::string(key_state.chat_text), std::string(31, 'y'));
  Key_HandleEvent(K_ENTER, true);
  EXPECT_EQ(TestKeys_TakeBuffer(), "say \"" + std::string(31, 'y') + "\"\n");
}

TEST_F(Keys, PageKeysScrollTheConsoleWithinItsText) {
  key_dest = key_console;
  // Bound, so that no "unbound" print (which scrolls back to the bottom) comes in.
  Key_SetBinding(K_MWHEELDOWN, "impulse 12");
  const int highest = con.total_lines - 1;  // no display yet: height 0
  // The offset is expected to stop at the highest line however many presses arrive, with as many
  // presses as there are lines.
  for (int i = 0; i < con.total_lines; i++) {
    Key_HandleEvent(K_PGUP, true);
    Key_HandleEvent(K_PGUP, false);
  }
  EXPECT_EQ(con.scroll_offset, highest);
  // In the console the wheel scrolls down by two lines instead of only running its binding.
  Key_HandleEvent(K_MWHEELDOWN, true);
  Key_HandleEvent(K_MWHEELDOWN, false);
  EXPECT_EQ(con.scroll_offset, highest - 2);
  // From 1, PGDN stops at the bottom, 0, rather than going below it.
  con.scroll_offset = 1;
  Key_HandleEvent(K_PGDN, true);
  EXPECT_EQ(con.scroll_offset, 0);
}

TEST_F(Keys, NamesAndNumbers) {
  int named = 0;
  // The table ends at an entry with a null name. Every name must map to its number.
  for (const key_name_entry* e = key_names; e->name; e++, named++) {
    SCOPED_TRACE(e->name);
    EXPECT_EQ(Key_NameToNumber(e->name), e->number);
    // Key_NumberToName gives ";" for this key rather than the table name, so the reverse check
    // skips it.
    if (e->number != K_SEMICOLON) {
      EXPECT_STREQ(Key_NumberToName(e->number), e->name);
    }
  }
  EXPECT_EQ(named, KEY_NAME_COUNT);

  // Single characters are matched by case, while table names match in any case.
  EXPECT_EQ(Key_NameToNumber("a"), 'a');
  EXPECT_EQ(Key_NameToNumber("A"), 'A');
  EXPECT_EQ(Key_NameToNumber("tab"), K_TAB);
  EXPECT_EQ(Key_NameToNumber("mWheelDown"), K_MWHEELDOWN);
  EXPECT_EQ(Key_NameToNumber("F13"), -1);
  EXPECT_EQ(Key_NameToNumber(""), -1);
  EXPECT_EQ(Key_NameToNumber(nullptr), -1);
  // -1 and a number with neither a character nor a table name get different placeholder strings.
  EXPECT_STREQ(Key_NumberToName(-1), "<KEY NOT FOUND>");
  EXPECT_STREQ(Key_NumberToName(';'), ";");
  EXPECT_STREQ(Key_NumberToName(' '), "SPACE");
  EXPECT_STREQ(Key_NumberToName(1), "<UNKNOWN KEYNUM>");
}

TEST_F(Keys, BindCommands) {
  struct Run {
    const char* line;
    const char* printed;
  };
  // Upper and lower case letters are separate keys, and named keys are echoed as typed. unbind and
  // unbindall leave an empty binding, printed as "" rather than "is not bound". No arguments, or
  // too many, print the usage line.
  const Run runs[] = {
      {"bind a +forward", ""},
      {"bind a", "\"a\" = \"+forward\"\n"},
      {"bind A", "\"A\" is not bound\n"},
      {"bind A \"say big a\"", ""},
      {"bind a", "\"a\" = \"+forward\"\n"},
      {"bind A", "\"A\" = \"say big a\"\n"},
      {"bind Tab +showscores", ""},
      {"bind TAB", "\"TAB\" = \"+showscores\"\n"},
      {"bind nosuchkey x", "\"nosuchkey\" isn't a valid key\n"},
      {"bind", "bind <key> [command] : attach a command to a key\n"},
      {"bind a b c", "bind <key> [command] : attach a command to a key\n"},
      {"unbind a", ""},
      {"bind a", "\"a\" = \"\"\n"},
      {"unbind", "unbind <key> : remove commands from a key\n"},
      {"unbind nosuchkey", "\"nosuchkey\" isn't a valid key\n"},
      {"unbindall", ""},
      {"bind A", "\"A\" = \"\"\n"},
      {"bind MOUSE1", "\"MOUSE1\" = \"\"\n"},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.line);
    testing::internal::CaptureStdout();
    Cmd_ExecuteLine(r.line, COMMAND_FROM_LOCAL);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.printed);
  }
  // An emptied binding runs nothing.
  Key_HandleEvent(K_MOUSE1, true);
  Key_HandleEvent(K_MOUSE1, false);
  // The emptied MOUSE1 binding still queues an empty line on the press; the release adds nothing.
  EXPECT_EQ(TestKeys_TakeBuffer(), "\n");
}

// Captures what Key_WriteBindings prints, through a temporary file that fclose removes.
std::string WrittenBindings() {
  std::FILE* stream = std::tmpfile();
  Key_WriteBindings(stream);
  std::rewind(stream);
  std::string text;
  for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
  std::fclose(stream);
  return text;
}

TEST_F(Keys, WrittenBindingsReadBackTheSame) {
  Cmd_ExecuteLine("unbindall", COMMAND_FROM_LOCAL);
  Cmd_ExecuteLine("bind TAB +showscores", COMMAND_FROM_LOCAL);
  Cmd_ExecuteLine("bind SEMICOLON \"say a; say b\"", COMMAND_FROM_LOCAL);
  Cmd_ExecuteLine("bind a +moveleft", COMMAND_FROM_LOCAL);
  Cmd_ExecuteLine("bind A \"impulse 1\"", COMMAND_FROM_LOCAL);
  Cmd_ExecuteLine("bind MWHEELUP \"impulse 10\"", COMMAND_FROM_LOCAL);
  Cmd_ExecuteLine("bind F1 x", COMMAND_FROM_LOCAL);
  Cmd_ExecuteLine("unbind F1", COMMAND_FROM_LOCAL);

  // Keys with an empty binding, such as F1 after unbind, are not written. The ';' key is written
  // as its character in quotes, so each binding reads back as one bind command.
  const std::string written = WrittenBindings();
  EXPECT_EQ(written,
            "bind \"TAB\" \"+showscores\"\n"
            "bind \";\" \"say a; say b\"\n"
            "bind \"A\" \"impulse 1\"\n"
            "bind \"a\" \"+moveleft\"\n"
            "bind \"MWHEELUP\" \"impulse 10\"\n");

  // unbindall leaves nothing to write. Running the saved text through the command buffer must then
  // restore exactly the same set.
  Cmd_ExecuteLine("unbindall", COMMAND_FROM_LOCAL);
  EXPECT_EQ(WrittenBindings(), "");
  Cbuf_AddText(written.c_str());
  Cbuf_ExecuteBuffered();
  EXPECT_EQ(WrittenBindings(), written);
}

TEST_F(Keys, UnknownDestinationIsFatal) {
  // A destination value the handler has no branch for ends in a fatal error.
  key_dest = static_cast<key_destination>(4);
  EXPECT_SYS_ERROR(Key_HandleEvent('q', true), "Bad key_dest");
}

}  // namespace

namespace {

TEST_F(Keys, ConsoleCommandsOpenTheConsoleAndTheChatLine) {
  // toggleconsole opens the console, messagemode2 opens the chat line for say_team, and
  // messagemode opens it for say.
  Cmd_ExecuteLine("toggleconsole", COMMAND_FROM_LOCAL);
  EXPECT_EQ(key_dest, key_console);
  Cmd_ExecuteLine("messagemode2", COMMAND_FROM_LOCAL);
  EXPECT_EQ(key_dest, key_message);
  Type("go");
  Key_HandleEvent(K_ENTER, true);
  EXPECT_EQ(TestKeys_TakeBuffer(), "say_team \"go\"\n");
  Cmd_ExecuteLine("messagemode", COMMAND_FROM_LOCAL);
  Type("hi");
  Key_HandleEvent(K_ENTER, false);  // releases never reach the chat line
  Key_HandleEvent(K_ENTER, true);
  EXPECT_EQ(TestKeys_TakeBuffer(), "say \"hi\"\n");
  // Sending the chat line returns key input to the game.
  EXPECT_EQ(key_dest, key_game);
}

}  // namespace
