// The stand-in's file service: device prefixes, descriptors, open flags.
#include "platform/sim/fileio.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/sim/iop.h"
#include "tests/support/sim_support.h"

namespace {

// Each test runs with "mass:" on the fixture's folder, which WriteHostFile and ReadHostFile reach
// by name.
class SimFiles : public SimTest {};

TEST_F(SimFiles, DescriptorsStartAtOne) {
  WriteHostFile("a", "a");
  int first = fioOpen("mass:a", FIO_O_RDONLY);
  int second = fioOpen("mass:a", FIO_O_RDONLY);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(fioClose(first), 0);
  // The lowest free descriptor is handed out again: with 1 closed and 2 still open, the next open
  // gets 1.
  EXPECT_EQ(fioOpen("mass:a", FIO_O_RDONLY), 1);
  // Descriptor 11 was never opened, so closing it fails with a negative result.
  EXPECT_LT(fioClose(first + 10), 0);
}

TEST_F(SimFiles, DevicePrefixesMapToHostFolders) {
  WriteHostFile("in_mass", "mass");
  ASSERT_EQ(::chdir(folder.c_str()), 0);  // relative paths are the working directory's
  struct path_case {
    std::string path;
    bool opens;
  };
  // The "mass:" and "host:" prefixes and bare relative or absolute paths all reach the same file,
  // while other devices and the folder itself refuse.
  const path_case cases[] = {
      {"mass:in_mass", true},      {"mass:/in_mass", true}, {"host:in_mass", true},
      {"in_mass", true},           {"./in_mass", true},     {"host:" + HostPath("in_mass"), true},
      {HostPath("in_mass"), true}, {"mass:missing", false}, {"cdrom0:in_mass", false},
      {"mc0:in_mass", false},      {"mass:", false},  // a folder is not a file
  };
  for (const path_case& c : cases) {
    SCOPED_TRACE(c.path);
    int descriptor = fioOpen(c.path.c_str(), FIO_O_RDONLY);
    if (c.opens) {
      EXPECT_GT(descriptor, 0);
      char buffer[8] = {};
      // The file holds the four bytes of "mass", so a read asking for 8 returns 4.
      EXPECT_EQ(fioRead(descriptor, buffer, 8), 4);
      fioClose(descriptor);
    } else {
      EXPECT_LT(descriptor, 0);
    }
  }
  // Every descriptor opened in the loop was closed, so none remain open.
  EXPECT_EQ(Sim_OpenFileCount(), 0);
}

TEST_F(SimFiles, WriteFlagsCreateAndTruncate) {
  EXPECT_LT(fioOpen("mass:new", FIO_O_WRONLY), 0);  // no create flag
  int d = fioOpen("mass:new", FIO_O_WRONLY | FIO_O_CREAT);
  ASSERT_GT(d, 0);
  EXPECT_EQ(fioWrite(d, "0123456789", 10), 10);
  fioClose(d);
  d = fioOpen("mass:new", FIO_O_WRONLY | FIO_O_CREAT);  // no truncation: the tail stays
  EXPECT_EQ(fioWrite(d, "ab", 2), 2);
  fioClose(d);
  EXPECT_EQ(ReadHostFile("new"), "ab23456789");
  d = fioOpen("mass:new", FIO_O_WRONLY | FIO_O_CREAT | FIO_O_TRUNC);
  EXPECT_EQ(fioWrite(d, "cd", 2), 2);
  // Seeking to the end returns the length, 2, because truncation dropped the old eight-byte tail.
  EXPECT_EQ(fioLseek(d, 0, FIO_SEEK_END), 2);
  fioClose(d);
  EXPECT_EQ(ReadHostFile("new"), "cd");
}

TEST_F(SimFiles, MakeDirectory) {
  EXPECT_EQ(fioMkdir("mass:dir"), 0);
  // Making the same folder again fails, as does a folder whose parent does not exist.
  EXPECT_LT(fioMkdir("mass:dir"), 0);
  EXPECT_LT(fioMkdir("mass:none/dir"), 0);
  // A freshly made folder takes new files at once.
  int d = fioOpen("mass:dir/f", FIO_O_WRONLY | FIO_O_CREAT);
  EXPECT_GT(d, 0);
  fioClose(d);
}

TEST_F(SimFiles, MassFolderComesFromTheRun) {
  EXPECT_EQ(std::string(Sim_MassFolder()), folder);
  Sim_SetMassFolder(".");
  EXPECT_EQ(std::string(Sim_MassFolder()), ".");
}

// A run without its game folder says where "mass:" points, once, on standard error.
TEST_F(SimFiles, AMissingEmptyOrNonFolderMassIsNamed) {
  struct mass_case {
    std::string folder;
    std::string said;
  };
  std::filesystem::create_directory(HostPath("empty"));
  const mass_case cases[] = {
      {HostPath("nowhere"), "Sim: \"mass:\" is the folder " + HostPath("nowhere") +
                                ", which does not exist (KELVO_MASS chooses it)\n"},
      {HostPath("empty"),
       "Sim: \"mass:\" is the folder " + HostPath("empty") + ", which is empty (KELVO_MASS chooses it)\n"},
      {HostPath("a"),
       "Sim: \"mass:\" is " + HostPath("a") + ", which is not a folder (KELVO_MASS chooses it)\n"},
      {folder, ""},
  };
  // Written after the cases are built, this file is what each case opens and, as HostPath("a"),
  // the mass that is not a folder.
  WriteHostFile("a", "a");
  for (const mass_case& c : cases) {
    Sim_SetMassFolder(c.folder.c_str());
    ::testing::internal::CaptureStderr();
    fioClose(fioOpen("mass:a", FIO_O_RDONLY));
    // The second open is captured too, so a repeated folder line would break the match.
    fioClose(fioOpen("mass:a", FIO_O_RDONLY));
    std::string said = ::testing::internal::GetCapturedStderr();
    // Only the text before the per-file message is compared, so each case checks just its folder
    // line.
    EXPECT_EQ(said.substr(0, said.find("Sim: \"mass:a\"")), c.said) << c.folder;
  }
}

TEST_F(SimFiles, AMissingFolderUnderMassIsNamedOnce) {
  ASSERT_EQ(::chdir(folder.c_str()), 0);
  Sim_SetMassFolder(".");
  WriteHostFile("a", "a");
  ::testing::internal::CaptureStderr();
  EXPECT_LT(fioOpen("mass:ov1/pak0.pak", FIO_O_RDONLY), 0);
  EXPECT_LT(fioOpen("mass:ov1/gfx.wad", FIO_O_RDONLY), 0);
  EXPECT_LT(fioOpen("mass:missing", FIO_O_RDONLY), 0);  // the folder is there: nothing to say
  std::string said = ::testing::internal::GetCapturedStderr();
  // Only the first open under the missing ov1 is named, and the message gives the folder as an
  // absolute path although "mass:" was set to ".".
  EXPECT_EQ(said, "Sim: \"mass:ov1/pak0.pak\" cannot open: the folder " + folder +
                      "/ov1 does not exist (\"mass:\" is the folder " + folder +
                      "; KELVO_MASS chooses it)\n");
}

TEST_F(SimFiles, TooManyOpenFilesFail) {
  WriteHostFile("a", "a");
  // Every slot from 1 to FIO_MAX_FILES is filled in order, so the next open has none left.
  for (int i = 1; i <= FIO_MAX_FILES; i++) ASSERT_EQ(fioOpen("mass:a", FIO_O_RDONLY), i);
  EXPECT_LT(fioOpen("mass:a", FIO_O_RDONLY), 0);
  // Closing everything at once frees all the slots.
  Sim_CloseAllFiles();
  EXPECT_EQ(Sim_OpenFileCount(), 0);
}

}  // namespace
