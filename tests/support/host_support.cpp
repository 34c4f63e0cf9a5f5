// Support for the host's tests.
#include "tests/support/host_support.h"

#include <cstdarg>
#include <cstdlib>

#include "core/args.h"
#include "host/host.h"
#include "platform/sim/settings.h"
#include "tests/support/commands_support.h"
#include "tests/support/files_support.h"
#include "tests/support/reset_support.h"
#include "tools/kit/sample.h"

void TestHost_StartVariables(const std::vector<std::string>& arguments) {
  TestCommands_Start();
  TestCommands_SetArguments(arguments);
  Host_InitVariables();
}

void TestHost_Error(const char* format, ...) {
  va_list args;
  // The list goes straight to Host_ErrorV. The helper is declared [[noreturn]], so control must
  // not come back here.
  va_start(args, format);
  Host_ErrorV(format, args);
}

bool TestHost_RemoveMember(kit_member_list& members, const std::string& name) {
  // Only the first match is removed, and it returns at once so the erased iterator is never
  // stepped.
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it->name == name) {
      members.erase(it);
      return true;
    }
  }
  return false;
}

std::string TestHost_MakeSampleGame(const std::function<void(kit_member_list&)>& edit) {
  const std::string mass = TestFiles_MakeMassFolder();
  kit_member_list members = Kit_BuildSampleGame();
  if (edit) edit(members);
  // Aborts when the pack cannot be written.
  if (!Kit_WritePak(mass + "/ov1/pak0.pak", members)) std::abort();
  return mass;
}

void TestHost_Init(const std::string& mass_folder, const std::vector<std::string>& arguments,
                   int memory_size) {
  // Reset comes first, then the arguments, the manual timer and the mass folder; Host_Init comes
  // last.
  TestEngine_Reset();
  TestCommands_SetArguments(arguments);
  Sim_SetTimerMode(sim_timer_mode::manual);
  TestFiles_UseMassFolder(mass_folder);

  // Static, so the parameters outlive this call. The argument fields come from
  // TestCommands_SetArguments, whose texts are static too.
  static host_parameters parameters;
  parameters.base_directory = ".";
  parameters.cache_directory = nullptr;
  parameters.argument_count = com_argc;
  parameters.arguments = com_argv;
  parameters.memory_base = TestEngine_NewBlock(memory_size);
  parameters.memory_size = memory_size;
  Host_Init(&parameters);
}
