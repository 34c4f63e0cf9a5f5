// Support for the host's tests: the host variables over fresh memory and commands,
// a game-ending failure raised from a test, and the whole engine started on a
// generated sample game in a fresh "mass:" folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/kit/pack_writer.h"

// Memory, the command buffer and commands (with "rec", see commands_support.h),
// the arguments (the program name is added in front), then Host_InitVariables.
void TestHost_StartVariables(const std::vector<std::string>& arguments = {});

// Host_Error with a printf-style message. Tests raise the failure through this
// helper so that they reach the host's own Host_Error body (Host_ErrorV).
[[noreturn]] void TestHost_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A fresh "mass:" folder holding the sample game as ov1/pak0.pak; edit may change
// the members first (for example remove the palette).
std::string TestHost_MakeSampleGame(const std::function<void(kit_member_list&)>& edit = {});
// Removes the member of that name; true when there was one.
bool TestHost_RemoveMember(kit_member_list& members, const std::string& name);

// The parameters that main hands over: base ".", no cache directory, the
// arguments (the program name in front) and a fresh block of the given size.
// Then Host_Init, with the working directory at the mass folder's parent.
void TestHost_Init(const std::string& mass_folder, const std::vector<std::string>& arguments = {},
                   int memory_size = 0x1800000);
