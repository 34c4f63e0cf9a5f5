// The loading disc around whole-file loads: this program stands in for the disc's
// two calls and notes, at each, whether the file is open and what the caller's
// buffer holds, so the read is seen to happen between them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "platform/sim/fileio.h"
#include "render/loading_disc.h"
#include "tests/support/files_support.h"

namespace {

std::vector<std::string> disc_calls;
byte buffer[64];

void NoteDiscCall(const char* what) {
  disc_calls.push_back(std::string(what) + " open " + std::to_string(Sim_OpenFileCount()) + " buffer \"" +
                       reinterpret_cast<const char*>(buffer) + "\"");
}

}  // namespace

void Draw_LoadingDiscOn() { NoteDiscCall("on"); }
void Draw_LoadingDiscOff() { NoteDiscCall("off"); }

TEST(FilesLoadingDisc, IsShownWhileEachWholeFileIsRead) {
  const std::string mass = TestFiles_MakeMassFolder();
  TestFiles_WriteBytes(mass + "/ov1/a.txt", "hello");
  TestFiles_Start(mass);
  disc_calls.clear();
  std::memset(buffer, 0, sizeof buffer);
  const int open_before = Sim_OpenFileCount();

  ASSERT_EQ(COM_LoadToBuffer("a.txt", buffer, sizeof buffer), buffer);
  const std::string before = std::to_string(open_before + 1);
  const std::string after = std::to_string(open_before);
  EXPECT_EQ(disc_calls, (std::vector<std::string>{"on open " + before + " buffer \"\"",
                                                  "off open " + after + " buffer \"hello\""}));

  // Nothing to read, no disc.
  disc_calls.clear();
  EXPECT_EQ(COM_LoadToBuffer("missing.txt", buffer, sizeof buffer), nullptr);
  EXPECT_TRUE(disc_calls.empty());
}
