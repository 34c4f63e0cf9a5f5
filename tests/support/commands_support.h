// Helpers for the command-language tests: start-up of memory, the command buffer
// and the commands, a recording command, and a look at the queued text.
#pragma once

#include <string>
#include <vector>

// Every run of the command "rec" adds one entry: its arguments after the name,
// joined by single blanks.
extern std::vector<std::string> test_recorded;

// The command buffer and the commands over memory that is already started, plus
// "rec".
void TestCommands_Init();
// Memory (1 MiB) and then TestCommands_Init.
void TestCommands_Start();
// The program's argument list (the program name is added in front); the texts
// stay alive for the whole test.
void TestCommands_SetArguments(const std::vector<std::string>& arguments);
// The text queued in the command buffer.
std::string TestCommands_BufferText();
