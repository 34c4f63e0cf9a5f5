// Test support for the platform layer in the stand-in.
#include "tests/support/sim_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ps2/sys.h"
#include "platform/sim/calllog.h"
#include "platform/sim/fileio.h"
#include "platform/sim/settings.h"
#include "tests/support/files_support.h"

// Every step runs before the test body, so each test starts with its own folder as the "mass:"
// device, a clock at tick 0 that moves only by hand, no open handles and an empty call log.
void SimTest::SetUp() {
  folder = TestFiles_MakeFolder();
  Sim_SetMassFolder(folder.c_str());
  Sim_SetTimerMode(sim_timer_mode::manual);
  Sys_ResetFileHandles();
  Sys_SetTickCount(0);  // the clock as before the timer starts
  Sim_ClearCallLog();
}

void SimTest::TearDown() {
  std::error_code ignored;
  // The error code keeps a failed removal from throwing during teardown; the folder is then left
  // behind.
  std::filesystem::remove_all(folder, ignored);
}

std::string SimTest::HostPath(const std::string& name) const { return folder + "/" + name; }

void SimTest::WriteHostFile(const std::string& name, const std::string& contents) const {
  TestFiles_WriteBytes(HostPath(name), contents);
}

std::string SimTest::ReadHostFile(const std::string& name) const {
  std::ifstream in(HostPath(name), std::ios::binary);
  // The marker text lets a comparison show an unreadable file instead of failing here.
  if (!in) return "<missing>";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string SimTest_CallLogText() {
  std::string text;
  // Each entry gets its own newline; an empty log gives an empty string.
  for (const std::string& line : Sim_CallLog()) text += line + "\n";
  return text;
}
