// Console variables: registration, reading texts as numbers, setting by text and
// number, the console syntax, server announcements and the archived lines.
#include "core/cvar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "tests/support/commands_support.h"

namespace {

// Runs one console line as if typed locally and returns everything it printed, so a test can check
// both the effect and the exact message; capture starts before the line runs so that any echo is
// caught.
std::string RunLine(const std::string& line) {
  testing::internal::CaptureStdout();
  Cmd_ExecuteLine(line.c_str(), COMMAND_FROM_LOCAL);
  return testing::internal::GetCapturedStdout();
}

// Each set parses the text again into value. The cases show a hex form with a sign, a plain
// decimal, texts that are not numbers reading as 0, and a leading quote giving the character's
// code ('A' gives 65).
TEST(ConsoleVariables, TextsReadAsNumbers) {
  TestCommands_Start();
  static console_variable number{"number", "0x10"};
  Cvar_RegisterVariable(&number);
  EXPECT_EQ(number.value, 16.0f);
  EXPECT_STREQ(number.text, "0x10");

  struct Case {
    const char* text;
    float value;
  };
  // A leading blank is not skipped: " 7" reads as 0, just as "abc" and the empty text do.
  const Case cases[] = {
      {"0x10", 16.0f}, {"-0x1F", -31.0f}, {"1.5", 1.5f}, {"-2", -2.0f},
      {"abc", 0.0f},   {" 7", 0.0f},      {"", 0.0f},    {"'A", 65.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Cvar_Set("number", c.text);
    EXPECT_STREQ(number.text, c.text);
    EXPECT_EQ(number.value, c.value);
    EXPECT_EQ(Cvar_GetValue("number"), c.value);
  }

  // GetValue reads the text, not the stored value.
  number.value = 99.0f;
  // The last case left the text "'A", so the value read back is 65 even though the field was
  // overwritten with 99 just above.
  EXPECT_EQ(Cvar_GetValue("number"), 65.0f);
  // An unknown name is not an error for the getters: 0 for the value and an empty text rather than
  // null.
  EXPECT_EQ(Cvar_GetValue("missing"), 0.0f);
  EXPECT_STREQ(Cvar_GetString("missing"), "");
}

TEST(ConsoleVariables, SetFloatWritesSixDecimalsWithoutCuttingLargeNumbers) {
  TestCommands_Start();
  static console_variable number{"number", "0"};
  Cvar_RegisterVariable(&number);

  Cvar_SetFloat("number", 1.0f);
  EXPECT_STREQ(number.text, "1.000000");
  Cvar_SetFloat("number", -0.25f);
  EXPECT_STREQ(number.text, "-0.250000");

  // 3.0e38 printed with "%f" has 39 integer digits. With the point and six decimals that makes 46
  // characters, so the text must not live in a short fixed buffer.
  Cvar_SetFloat("number", 3.0e38f);
  std::string text = number.text;
  EXPECT_EQ(text.size(), 39u + 7u) << text;
  EXPECT_FLOAT_EQ(number.value, 3.0e38f);
}

TEST(ConsoleVariables, SettingByNameAndTheConsoleSyntax) {
  TestCommands_Start();
  static console_variable skill{"skill", "1"};
  Cvar_RegisterVariable(&skill);

  EXPECT_EQ(RunLine("skill"), "\"skill\" is \"1\"\n");
  // Words after the value are dropped without a message; only "3" is stored.
  EXPECT_EQ(RunLine("skill 3 ignored"), "");
  EXPECT_STREQ(Cvar_GetString("skill"), "3");
  // Names are matched with case, so "SKILL" is neither a variable nor a command and falls through
  // to the unknown-command message.
  EXPECT_EQ(RunLine("SKILL 2"), "Unknown command \"SKILL\"\n");
  EXPECT_EQ(Cvar_Find("SKILL"), nullptr);

  // Setting a variable to its own text must copy it before freeing the old one.
  Cvar_Set("skill", skill.text);
  // The value is passed in as the variable's own text pointer; the text must still read "3"
  // afterwards.
  EXPECT_STREQ(skill.text, "3");

  testing::internal::CaptureStdout();
  // Setting a name that was never registered only prints a message; nothing is created.
  Cvar_Set("nope", "1");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cvar_Set: variable nope not found\n");
}

TEST(ConsoleVariables, RegistrationRefusesDuplicatesAndCommandNames) {
  TestCommands_Start();
  static console_variable first{"dup", "1"};
  static console_variable second{"dup", "2"};
  static console_variable command{"echo", "3"};
  Cvar_RegisterVariable(&first);

  testing::internal::CaptureStdout();
  // Both calls are refused: one because the name is taken, the other because it names an existing
  // command.
  Cvar_RegisterVariable(&second);
  Cvar_RegisterVariable(&command);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Can't register variable dup, allready defined\n"
            "Cvar_RegisterVariable: echo is a command\n");
  EXPECT_EQ(Cvar_Find("dup"), &first);
  // The list head is the newest accepted variable, so "dup" from the first registration is still
  // the head and the refused ones were never linked in.
  EXPECT_EQ(cvar_list, &first);
  EXPECT_EQ(second.next, nullptr);
  EXPECT_EQ(command.next, nullptr);

  // Completion: newest first, exact case.
  static console_variable dupe{"dupe", "0"};
  Cvar_RegisterVariable(&dupe);
  // Completion walks the list from its head, so "dupe", registered after "dup", is found first
  // even for the exact prefix "dup".
  EXPECT_STREQ(Cvar_CompleteName("du"), "dupe");
  EXPECT_STREQ(Cvar_CompleteName("dup"), "dupe");
  EXPECT_EQ(Cvar_CompleteName("DU"), nullptr);
  EXPECT_EQ(Cvar_CompleteName(""), nullptr);
}

// Collects "name=text" for each call of the server-change hook, in call order.
std::vector<std::string> announced;

void RecordAnnouncement(const console_variable* variable) {
  announced.push_back(std::string(variable->name) + "=" + variable->text);
}

TEST(ConsoleVariables, OnlyRealChangesOfServerVariablesAreAnnounced) {
  TestCommands_Start();
  // The fourth field set to 1 is what separates gravity from local in this test; only gravity's
  // changes reach the hook.
  static console_variable gravity{"gravity", "800", 0, 1};
  static console_variable local{"local", "1"};
  Cvar_RegisterVariable(&gravity);
  Cvar_RegisterVariable(&local);
  cvar_server_changed = RecordAnnouncement;
  announced.clear();

  // Setting the current text again, either through the API or through the console syntax,
  // announces nothing.
  Cvar_Set("gravity", "800");
  RunLine("gravity 800");
  EXPECT_TRUE(announced.empty());

  Cvar_Set("gravity", "100");
  Cvar_SetFloat("gravity", 100.0f);  // "100.000000" is a different text
  Cvar_Set("local", "2");
  // Both gravity sets are announced because each changes the text, while the change to local is
  // not.
  EXPECT_EQ(announced, (std::vector<std::string>{"gravity=100", "gravity=100.000000"}));
}

TEST(ConsoleVariables, ArchivedVariablesWriteAsConfigurationLines) {
  TestCommands_Start();
  // The third field set to 1 marks a variable for writing out; "hidden" leaves it 0 and is not
  // written.
  static console_variable name{"_cl_name", "player", 1};
  static console_variable hidden{"hidden", "x"};
  static console_variable sensitivity{"sensitivity", "3", 1};
  Cvar_RegisterVariable(&name);
  Cvar_RegisterVariable(&hidden);
  Cvar_RegisterVariable(&sensitivity);
  Cvar_Set("_cl_name", "a b");

  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  Cvar_WriteArchived(stream);
  std::rewind(stream);
  std::string written;
  for (int c; (c = std::fgetc(stream)) != EOF;) written += static_cast<char>(c);
  std::fclose(stream);

  // The lines come out newest registration first. Quoting keeps "a b" as one argument when the
  // line is executed again.
  EXPECT_EQ(written, "sensitivity \"3\"\n_cl_name \"a b\"\n");
}

}  // namespace
