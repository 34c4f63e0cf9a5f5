// Helpers for the command-language tests.
#include "tests/support/commands_support.h"

#include "core/args.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/sizebuf.h"
#include "tests/support/memory_support.h"

// Cleared by TestCommands_Init, so entries from an earlier test do not carry over.
std::vector<std::string> test_recorded;

// Argument 0 is the command name and is skipped: "rec a b" records "a b", and "rec" alone records
// an empty string.
static void TestCommands_Record_f() {
  std::string entry;
  for (int i = 1; i < Cmd_ArgCount(); i++) {
    if (i > 1) entry += ' ';
    entry += Cmd_Argument(i);
  }
  test_recorded.push_back(entry);
}

void TestCommands_Init() {
  test_recorded.clear();
  Cbuf_Init();
  Cmd_Init();
  Cmd_AddCommand("rec", TestCommands_Record_f);
}

void TestCommands_Start() {
  TestMemory_Start(1 << 20);
  TestCommands_Init();
}

void TestCommands_SetArguments(const std::vector<std::string>& arguments) {
  // Both vectors are static, so the pointers handed to COM_SetupArguments outlive this call. Each
  // call rebuilds them, which ends the previous call's pointers.
  static std::vector<std::string> texts;
  static std::vector<const char*> vector;
  // "kelvo" stands as argument 0, the program name.
  texts.assign(1, "kelvo");
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  vector.clear();
  for (const std::string& text : texts) vector.push_back(text.c_str());
  // The game-variant flags follow this command line alone, as in a fresh process.
  com_standard_game = 1;
  com_vandu = 0;
  com_sorbelin = 0;
  COM_SetupArguments(static_cast<int>(vector.size()), vector.data());
}

// Takes exactly length bytes and needs no terminator in the buffer.
std::string TestCommands_BufferText() {
  return std::string(reinterpret_cast<const char*>(command_buffer.data),
                     static_cast<std::size_t>(command_buffer.length));
}
