// The file system: search order over directories and pack archives, whole-file
// loads into every memory kind, writing, the cache directory, archive limits and
// malformed archives, and names that would leave the game directory.
#include "core/files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cache.h"
#include "core/hunk.h"
#include "core/memory.h"
#include "platform/ps2/sys.h"
#include "platform/sim/fileio.h"
#include "tests/support/fatal.h"
#include "tests/support/files_support.h"

namespace {

// Turns a loaded, zero-ended buffer into a string, and a failed load into "<null>", so lookups
// compare in one expression.
std::string Text(const byte* data) { return data ? reinterpret_cast<const char*>(data) : "<null>"; }

std::string MakeMass() { return TestFiles_MakeMassFolder(); }

// Which copy of "a.txt" each place holds; the lookup must find the right one.
TEST(FilesSearch, NewestArchiveBeatsOlderOnesAndTheLooseFile) {
  // Each case states which of the three places hold "a.txt" and which copy the lookup must return.
  struct {
    bool loose, pak0, pak1;
    const char* expected;
  } const cases[] = {
      {true, true, true, "pak1"},
      {true, true, false, "pak0"},
      {false, true, true, "pak1"},
      {true, false, false, "loose"},
      // Without pak0 the series stops: pak1 is never opened.
      {true, false, true, "loose"},
      {false, false, true, "<null>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.loose << c.pak0 << c.pak1);
    // Each case runs in its own child process, so the file system started for one case never
    // carries into the next. The child exits 0 only when both the contents and last_file_size
    // match, where a miss must leave the size at -1.
    EXPECT_EXIT(
        {
          const std::string mass = MakeMass();
          if (c.loose) TestFiles_WriteBytes(mass + "/ov1/a.txt", "loose");
          if (c.pak0)
            TestFiles_WriteBytes(mass + "/ov1/pak0.pak",
                                 TestFiles_PackBytes({{"a.txt", "pak0"}, {"b", "0"}}));
          if (c.pak1) TestFiles_WriteBytes(mass + "/ov1/pak1.pak", TestFiles_PackBytes({{"a.txt", "pak1"}}));
          TestFiles_Start(mass);
          const std::string got = Text(COM_LoadToHunk("a.txt"));
          const int expected_size = got == "<null>" ? -1 : static_cast<int>(got.size());
          std::exit(got == c.expected && last_file_size == expected_size ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST(FilesSearch, GameAndPathDirectoriesComeFirst) {
  const std::string mass = MakeMass();
  const std::string base = TestFiles_MakeFolder();
  TestFiles_WriteBytes(mass + "/ov1/a.txt", "base");
  TestFiles_WriteBytes(mass + "/ov1/only-base.txt", "ov1");
  TestFiles_MakeDirectories(base + "/mod");
  TestFiles_WriteBytes(base + "/mod/a.txt", "mod");
  TestFiles_WriteBytes(base + "/x.pak", TestFiles_PackBytes({{"a.txt", "x.pak"}, {"p.txt", "from x"}}));
  for (const char* variant : {"vandu", "sorbelin"}) {
    TestFiles_MakeDirectories(base + "/" + variant);
    TestFiles_WriteBytes(base + "/" + variant + "/a.txt", variant);
  }
  TestFiles_MakeDirectories(base + "/data");
  TestFiles_WriteBytes(base + "/data/a.txt", "data");

  // A trailing slash on -basedir still gives a single separator before "mod". "-sorbelin" wins
  // over "-vandu" whatever their order. "-game" without -basedir is taken under ".", giving
  // "./mod".
  struct {
    std::vector<std::string> arguments;
    const char* a_txt;
    const char* only_base;
    std::string game_directory;
  } const cases[] = {
      {{}, "base", "ov1", "mass:/ov1"},
      {{"-basedir", base + "/", "-game", "mod"}, "mod", "ov1", base + "/mod"},
      {{"-basedir", base, "-game"}, "base", "ov1", "mass:/ov1"},  // "-game" last: ignored
      {{"-basedir", base, "-vandu"}, "vandu", "ov1", base + "/vandu"},
      {{"-sorbelin", "-basedir", base, "-vandu"}, "sorbelin", "ov1", base + "/sorbelin"},
      // "-path": data first, then the archive; the base game is no longer searched,
      // but stays the game directory.
      {{"-path", base + "/x.pak", base + "/data", "+map", "start"}, "data", "<null>", "mass:/ov1"},
      {{"-path", base + "/x.pak", "-game", "mod"}, "x.pak", "<null>", "./mod"},
  };
  for (const auto& c : cases) {
    // The trace names a case by its first and last argument, which is enough to tell these cases
    // apart.
    SCOPED_TRACE(c.arguments.empty() ? "" : c.arguments[0] + " " + c.arguments.back());
    EXPECT_EXIT(
        {
          TestFiles_Start(mass, c.arguments);
          const bool ok = Text(COM_LoadToHunk("a.txt")) == c.a_txt &&
                          Text(COM_LoadToHunk("only-base.txt")) == c.only_base &&
                          com_gamedir == c.game_directory;
          std::exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
  }
}

// Names that do not fit are refused whole and said, never cut to a folder that
// is somewhere else: the base game alone is searched.
TEST(FilesSearch, OverLongGameFoldersAreRefusedAndSaid) {
  // A base of exactly MAX_OSPATH characters leaves no room for the terminator, so it cannot be
  // kept.
  const std::string too_long_base(MAX_OSPATH, 'b');
  // "./" plus MAX_OSPATH-2 characters is MAX_OSPATH characters before the terminator, one too
  // many.
  const std::string long_game(MAX_OSPATH - 2, 'g');  // fits alone, not under "."
  struct {
    std::vector<std::string> arguments;
    std::string printed;
  } const cases[] = {
      {{"-basedir", too_long_base, "-game", "mod"}, "Base directory too long: " + too_long_base + "\n"},
      {{"-game", long_game}, "Search path too long: ./" + long_game + "\n"},
  };
  for (const auto& c : cases) {
    // EXPECT_EXIT matches its pattern against the child's standard error, so the prints are sent
    // there before the file system starts.
    EXPECT_EXIT(
        {
          KELVO_TO_STDERR();
          TestFiles_Start(MakeMass(), c.arguments);
          std::exit(std::string(com_gamedir) == "mass:/ov1" ? 0 : 2);
        },
        testing::ExitedWithCode(0), testing::HasSubstr(c.printed));
  }
}

TEST(FilesSearch, PathClosesTheArchivesItDrops) {
  const std::string mass = MakeMass();
  TestFiles_WriteBytes(mass + "/ov1/pak0.pak", TestFiles_PackBytes({{"a", "0"}}));
  TestFiles_WriteBytes(mass + "/ov1/pak1.pak", TestFiles_PackBytes({{"a", "1"}}));
  const std::string base = TestFiles_MakeFolder();
  TestFiles_WriteBytes(base + "/x.pak", TestFiles_PackBytes({{"a", "x"}}));
  // The base game's pak0 and pak1 are opened at start-up and then dropped when "-path" replaces
  // the search list.
  TestFiles_Start(mass, {"-path", base + "/x.pak", base});
  // Only x.pak stays open: eight handles are free, and a ninth open is too many.
  EXPECT_EQ(Sim_OpenFileCount(), 1);
  // With x.pak the only file still open, eight more opens succeed and the ninth handle request
  // fails. That shows both dropped archives were closed rather than merely unlinked.
  int handles[8];
  for (int& handle : handles) {
    Sys_OpenForRead((base + "/x.pak").c_str(), &handle);
    ASSERT_NE(handle, -1);
  }
  EXPECT_SYS_ERROR(Sys_AllocFileHandle(), "out of handles");
}

TEST(FilesSearch, MissingFilesAndLookupOutputs) {
  const std::string mass = MakeMass();
  TestFiles_WriteBytes(mass + "/ov1/pak0.pak", TestFiles_PackBytes({{"dir/m.txt", "member"}}));
  TestFiles_Start(mass);

  // Preset to a value the call would never give, so the -1 written on a miss can be seen.
  int handle = 123;
  EXPECT_EQ(COM_OpenFileHandle("nothing.txt", &handle), -1);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(last_file_size, -1);
  EXPECT_EQ(COM_LoadToHunk("nothing.txt"), nullptr);
  EXPECT_EQ(last_file_size, -1);

  // Members match exactly, case included.
  EXPECT_EQ(COM_OpenFileHandle("DIR/m.txt", &handle), -1);
  // For a member the call returns the member's length, six for "member", and also leaves it in
  // last_file_size.
  EXPECT_EQ(COM_OpenFileHandle("dir/m.txt", &handle), 6);
  EXPECT_EQ(last_file_size, 6);
  // A member's handle is the archive's own and is not closed by its reader.
  COM_CloseFileHandle(handle);
  char bytes[6];
  EXPECT_EQ(Sys_ReadHandle(handle, bytes, 6), 6);
  EXPECT_EQ(std::string(bytes, 6), "member");

  // COM_FindFile requires exactly one of the handle and stream outputs; passing both, or neither,
  // is a fatal error.
  EXPECT_SYS_ERROR(
      {
        std::FILE* f;
        COM_FindFile("a", &handle, &f);
      },
      "COM_FindFile: both handle and file set");
  EXPECT_SYS_ERROR(COM_FindFile("a", nullptr, nullptr), "COM_FindFile: neither handle or file set");
}

TEST(FilesSearch, StreamsStartAtTheFilesFirstByte) {
  const std::string mass = MakeMass();
  const std::string base = TestFiles_MakeFolder();
  TestFiles_WriteBytes(base + "/x.pak", TestFiles_PackBytes({{"first", "11111"}, {"second", "22"}}));
  TestFiles_WriteBytes(base + "/loose.txt", "loose");
  // The search list becomes x.pak first, then the loose folder.
  TestFiles_Start(mass, {"-path", base + "/x.pak", base});
  struct {
    const char* name;
    const char* contents;
  } const cases[] = {{"second", "22"}, {"loose.txt", "loose"}, {"first", "11111"}};
  for (const auto& c : cases) {
    std::FILE* file = nullptr;
    const int length = COM_OpenFileStream(c.name, &file);
    ASSERT_NE(file, nullptr) << c.name;
    std::string read(static_cast<size_t>(length), '\0');
    EXPECT_EQ(std::fread(read.data(), 1, read.size(), file), read.size());
    EXPECT_EQ(read, c.contents);
    std::fclose(file);
  }
  // The output starts with a value that is not null, so the null written on a miss can be seen.
  std::FILE* file = reinterpret_cast<std::FILE*>(1);
  EXPECT_EQ(COM_OpenFileStream("none", &file), -1);
  EXPECT_EQ(file, nullptr);
}

TEST(FilesSearch, ProghackSkipsTheNewestEntryForTheGameProgramOnly) {
  const std::string mass = MakeMass();
  TestFiles_WriteBytes(mass + "/ov1/progs.dat", "loose");
  TestFiles_WriteBytes(mass + "/ov1/other", "loose");
  TestFiles_WriteBytes(mass + "/ov1/pak0.pak",
                       TestFiles_PackBytes({{"progs.dat", "packed"}, {"other", "packed"}}));
  // With "-proghack", "progs.dat" skips the newest search entry (pak0 here) and is found in the
  // folder below. "other" is still taken from pak0.
  TestFiles_Start(mass, {"-proghack"});
  EXPECT_EQ(Text(COM_LoadToHunk("progs.dat")), "loose");
  EXPECT_EQ(Text(COM_LoadToHunk("other")), "packed");
}

// Names from commands or data must not reach outside the game directory.
TEST(FilesSearch, NamesThatLeaveTheGameDirectoryAreNeverFound) {
  const std::string mass = MakeMass();
  TestFiles_WriteBytes(mass + "/secret.txt", "secret");
  TestFiles_MakeDirectories(mass + "/ov1/sub");
  TestFiles_WriteBytes(mass + "/ov1/sub/ok..txt", "ok");
  TestFiles_Start(mass);
  const std::string absolute = mass + "/secret.txt";
  // Each name is refused for a different way out: a parent step, including the backslash form, an
  // absolute path, a device prefix with a colon, the empty name, and a leading backslash.
  const char* refused[] = {"../secret.txt",
                           "sub/../../secret.txt",
                           "..\\secret.txt",
                           absolute.c_str(),
                           "mass:secret.txt",
                           "host:",
                           "",
                           "\\secret.txt"};
  for (const char* name : refused) {
    int handle;
    EXPECT_EQ(COM_OpenFileHandle(name, &handle), -1) << name;
    EXPECT_EQ(COM_IsSafeName(name), 0) << name;
  }
  // Two dots inside a name part are not a parent step; only a part that is exactly ".." is
  // refused.
  EXPECT_EQ(Text(COM_LoadToHunk("sub/ok..txt")), "ok");
  // MAX_OSPATH characters leave no room for the terminator, so the name is refused even though it
  // is otherwise plain.
  EXPECT_EQ(COM_IsSafeName(std::string(MAX_OSPATH, 'a').c_str()), 0);
}

// A refused name is refused for the first of its faults, in the order of the list,
// so that a command can say why.
TEST(FilesSearch, ANameIsRefusedForItsFirstFault) {
  const std::string longest(MAX_OSPATH - 1, 'a');
  const std::string too_long(MAX_OSPATH, 'a');
  const std::string long_absolute = "/" + too_long;
  const std::string long_parent = too_long + "/..";
  // The faults are checked in the order empty, parent, absolute, device, then length. So "/../x"
  // reports PARENT rather than ABSOLUTE, "/mass:x" reports ABSOLUTE rather than DEVICE, and the
  // over-long parent and absolute names report those faults before TOO_LONG.
  const struct {
    const char* name;
    name_fault fault;
  } cases[] = {
      {"", NAME_EMPTY},
      {"..", NAME_PARENT},
      {"sub/../../x", NAME_PARENT},
      {"..\\x", NAME_PARENT},
      {"/../x", NAME_PARENT},
      {long_parent.c_str(), NAME_PARENT},
      {"/x", NAME_ABSOLUTE},
      {"\\x", NAME_ABSOLUTE},
      {"/mass:x", NAME_ABSOLUTE},
      {long_absolute.c_str(), NAME_ABSOLUTE},
      {"mass:x", NAME_DEVICE},
      {"sub/host:", NAME_DEVICE},
      {too_long.c_str(), NAME_TOO_LONG},
      {longest.c_str(), NAME_SAFE},
      {"sub/ok..txt", NAME_SAFE},
      {"...", NAME_SAFE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(COM_NameFault(c.name), c.fault) << c.name;
    EXPECT_EQ(COM_IsSafeName(c.name), c.fault == NAME_SAFE ? 1 : 0) << c.name;
  }
  // A null name counts as empty rather than being read.
  EXPECT_EQ(COM_NameFault(nullptr), NAME_EMPTY);
}

// The file a command names: always of its extension, measured with it, and any
// ".." refused. The game directory "mass:/ov1" leaves 117 characters for the name
// and its extension.
TEST(FilesSearch, ACommandsFileIsOfItsExtensionAndFitsWhole) {
  TestFiles_Start(MakeMass());
  ASSERT_STREQ(com_gamedir, "mass:/ov1");
  // "mass:/ov1" and the separator take 10 characters, which leaves 117. 113 characters plus ".dem"
  // fill that exactly, and 114 plus ".dem" makes 118.
  const std::string fits(113, 'k');
  const std::string one_over(114, 'k');
  const std::string with_extension = std::string(113, 'k') + ".dem";
  const std::string over_with_extension = std::string(114, 'k') + ".dem";
  const std::string too_long(MAX_OSPATH, 'k');
  const struct {
    std::string name;
    std::string path;     // empty when refused
    std::string printed;  // the reason
  } cases[] = {
      {"demo1", "mass:/ov1/demo1.dem", ""},
      {"pak0.pak", "mass:/ov1/pak0.pak.dem", ""},
      {"sub/a.DEM", "mass:/ov1/sub/a.DEM", ""},
      {"a.dem.txt", "mass:/ov1/a.dem.txt.dem", ""},
      {fits, "mass:/ov1/" + fits + ".dem", ""},
      {with_extension, "mass:/ov1/" + with_extension, ""},
      {one_over, "", "too long\n"},
      {over_with_extension, "", "too long\n"},
      {too_long, "", "too long\n"},
      {"a..b", "", "Relative pathnames are not allowed.\n"},
      {"sub/../x", "", "Relative pathnames are not allowed.\n"},
      {"/x", "", "Absolute pathnames are not allowed.\n"},
      {"\\x", "", "Absolute pathnames are not allowed.\n"},
      {"mass:x", "", "Device pathnames are not allowed.\n"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    char path[MAX_OSPATH];
    // The output is filled with '#' so that a missing terminator or a stray write would show in
    // the comparison.
    std::memset(path, '#', sizeof(path));
    testing::internal::CaptureStdout();
    // The last argument is the message printed when the path does not fit.
    const int result = COM_CommandFilePath(path, c.name.c_str(), ".dem", "too long\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.name;
    EXPECT_EQ(result, c.path.empty() ? 0 : 1) << c.name;
    if (result) {
      EXPECT_EQ(std::string(path), c.path) << c.name;
    }
  }
}

// ---------------------------------------------------------------------------
// Loading

TEST(FilesLoad, EveryMemoryKindHoldsTheFileAndATerminator) {
  // Every memory kind is tried with a five-byte file and an empty one, each in its own child,
  // since some kinds change allocator state that the next case would otherwise see.
  for (const std::string& contents : {std::string("hello"), std::string()}) {
    for (int kind = LOAD_ZONE; kind <= LOAD_BUFFER; kind++) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " size " << contents.size());
      EXPECT_EXIT(
          {
            const std::string mass = MakeMass();
            TestFiles_MakeDirectories(mass + "/ov1/maps");
            TestFiles_WriteBytes(mass + "/ov1/maps/x.txt", contents);
            TestFiles_Start(mass);
            const int low = Hunk_GetLowMark();
            cache_user user{};
            byte buffer[64];
            byte* data = nullptr;
            bool where = false;
            switch (kind) {
              case LOAD_CACHE:
                // The cache entry is named after the file's base name, without folder or
                // extension.
                data = COM_LoadToCache("maps/x.txt", &user);
                where = data == user.data && Cache_HeaderOf(&user)->name == std::string("x");
                break;
              case LOAD_BUFFER:
                data = COM_LoadToBuffer("maps/x.txt", buffer, sizeof buffer);
                where = data == buffer;
                break;
              default:
                data = COM_LoadFile("maps/x.txt", kind);
                // A hunk block has its header just before the data, with the same base name, and
                // it raises the low mark.
                if (kind == LOAD_HUNK) {
                  const hunk_header* header = reinterpret_cast<const hunk_header*>(data) - 1;
                  where = Hunk_GetLowMark() > low && std::strncmp(header->name, "x", HUNK_NAME_LENGTH) == 0;
                } else if (kind == LOAD_TEMPORARY) {
                  where = memory_state.temporary_active && Hunk_GetLowMark() == low;
                } else {
                  where = Hunk_GetLowMark() == low && !memory_state.temporary_active;
                }
            }
            const bool ok = data && where && std::memcmp(data, contents.data(), contents.size()) == 0 &&
                            data[contents.size()] == 0 && last_file_size == static_cast<int>(contents.size());
            std::exit(ok ? 0 : 2);
          },
          testing::ExitedWithCode(0), "");
    }
  }
}

TEST(FilesLoad, BufferIsUsedOnlyWhenTheTerminatorFits) {
  const std::string mass = MakeMass();
  TestFiles_WriteBytes(mass + "/ov1/ten.txt", "0123456789");
  TestFiles_Start(mass);
  byte buffer[11];
  std::memset(buffer, '#', sizeof buffer);
  // Eleven bytes hold the ten characters plus the terminator, so the caller's buffer is used.
  EXPECT_EQ(COM_LoadToBuffer("ten.txt", buffer, 11), buffer);
  EXPECT_EQ(buffer[10], 0);
  std::memset(buffer, '#', sizeof buffer);
  // One byte short: the buffer is not written at all, and the file goes to the temporary block
  // instead.
  byte* data = COM_LoadToBuffer("ten.txt", buffer, 10);
  EXPECT_NE(data, buffer);
  EXPECT_EQ(buffer[0], '#');  // the short buffer is untouched
  EXPECT_EQ(Text(data), "0123456789");
  EXPECT_TRUE(memory_state.temporary_active);
}

TEST(FilesLoadDeathTest, BadKindsAndShortReadsAreFatal) {
  // Each case starts in its own child: a child's seeks would move the position of
  // the archive's descriptor, which it shares with its parent.
  const auto start = [] {
    const std::string mass = MakeMass();
    // The archive is a 12-byte header followed by the five member bytes, so cutting it to 14 bytes
    // leaves 2 of them, the count the third case reports.
    TestFiles_WriteBytes(mass + "/ov1/pak0.pak", TestFiles_PackBytes({{"a.txt", "abcde"}}));
    TestFiles_Start(mass);
    return mass;
  };
  // Kinds 5 and -1 both fall outside the accepted kinds and stop the program before any read.
  EXPECT_SYS_ERROR(
      {
        start();
        COM_LoadFile("a.txt", 5);
      },
      "COM_LoadFile: bad usehunk");
  EXPECT_SYS_ERROR(
      {
        start();
        COM_LoadFile("a.txt", -1);
      },
      "COM_LoadFile: bad usehunk");
  // The archive shrinks while it is open: the member's bytes are no longer there.
  EXPECT_SYS_ERROR(
      {
        const std::string mass = start();
        std::filesystem::resize_file(mass + "/ov1/pak0.pak", 14);
        COM_LoadToHunk("a.txt");
      },
      "COM_LoadFile: read 2 of 5 bytes of a.txt");
  // The device stops answering seeks: reading on would give the wrong bytes.
  EXPECT_SYS_ERROR(
      {
        start();
        Sim_FailSeeksOn("mass:/ov1/pak0.pak");
        COM_LoadToHunk("a.txt");
      },
      "COM_FindFile: couldn't seek to a.txt in mass:/ov1/pak0.pak");
}

TEST(FilesLoadDeathTest, TemporaryBlockThatDoesNotFitIsFatal) {
  const std::string mass = MakeMass();
  // A 5 MiB file does not fit the temporary space here, and the load ends in a fatal error rather
  // than returning null.
  TestFiles_WriteBytes(mass + "/ov1/big", std::string(5 << 20, 'b'));
  TestFiles_Start(mass);
  EXPECT_SYS_ERROR(COM_LoadFile("big", LOAD_TEMPORARY), "COM_LoadFile: not enough space for big");
}

// ---------------------------------------------------------------------------
// Writing and the cache directory

TEST(FilesWrite, WriteThenReadBack) {
  const std::string mass = MakeMass();
  TestFiles_Start(mass);
  testing::internal::CaptureStdout();
  // The data holds a zero byte; it is written by its length, not as a string, so all four bytes
  // must arrive.
  EXPECT_EQ(COM_WriteFile("out.bin", "\x01\x02\x00\x03", 4), 1);
  // The missing folder is not created, so opening fails and is reported with the full path.
  EXPECT_EQ(COM_WriteFile("missing/out.bin", "x", 1), 0);
  // Names that would leave the game directory are refused before any path is built, and nothing is
  // written outside it.
  EXPECT_EQ(COM_WriteFile("../escape.bin", "x", 1), 0);
  EXPECT_EQ(COM_WriteFile("/tmp/escape.bin", "x", 1), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed,
            "COM_WriteFile: mass:/ov1/out.bin\n"
            "COM_WriteFile: failed on mass:/ov1/missing/out.bin\n"
            "COM_WriteFile: refused ../escape.bin\n"
            "COM_WriteFile: refused /tmp/escape.bin\n");
  EXPECT_FALSE(TestFiles_Exists(mass + "/escape.bin"));
  EXPECT_EQ(TestFiles_ReadBytes(mass + "/ov1/out.bin"), std::string("\x01\x02\x00\x03", 4));
  byte* data = COM_LoadToHunk("out.bin");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::memcmp(data, "\x01\x02\x00\x03", 4), 0);
}

TEST(FilesWrite, AFailedWriteIsReportedAsAFailure) {
  if (!TestFiles_Exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TestFiles_Start(MakeMass());
  // With the game directory set to "/dev", "full" resolves to /dev/full, where opening succeeds
  // but the write fails. The result must still be 0.
  std::strcpy(com_gamedir, "/dev");  // every write to /dev/full fails for want of space
  testing::internal::CaptureStdout();
  EXPECT_EQ(COM_WriteFile("full", "abc", 3), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "COM_WriteFile: failed on /dev/full\n");
}

TEST(FilesWrite, MakeDirectoriesCreatesEveryFolderOfThePath) {
  const std::string folder = TestFiles_MakeFolder();
  TestFiles_Start(MakeMass());
  // Everything after the last slash is taken as a file name, so only the folders before it are
  // made.
  COM_MakeDirectories((folder + "/a/b/c/file.txt").c_str());
  EXPECT_TRUE(TestFiles_Exists(folder + "/a/b/c"));
  EXPECT_FALSE(TestFiles_Exists(folder + "/a/b/c/file.txt"));
}

TEST(FilesWrite, CacheCopyIsMadeWhenMissingAndUsedWhileItExists) {
  const std::string mass = MakeMass();
  const std::string cache = TestFiles_MakeFolder();
  const std::string big(9000, 'z');  // more than two copy blocks
  TestFiles_MakeDirectories(mass + "/ov1/maps");
  TestFiles_WriteBytes(mass + "/ov1/maps/a.txt", "first");
  TestFiles_WriteBytes(mass + "/ov1/big", big);
  TestFiles_Start(mass, {"-cachedir", cache + "/"});
  // The copy sits under the cache directory at the full source path, device prefix included.
  const std::string copy = cache + "/mass:/ov1/maps/a.txt";

  EXPECT_EQ(Text(COM_LoadToHunk("maps/a.txt")), "first");
  EXPECT_EQ(TestFiles_ReadBytes(copy), "first");
  // Both exist: the stamps are equal, so the copy is used as it is.
  TestFiles_WriteBytes(mass + "/ov1/maps/a.txt", "second");
  EXPECT_EQ(Text(COM_LoadToHunk("maps/a.txt")), "first");
  // The copy is gone: its stamp is lower, so it is made again.
  std::remove(copy.c_str());
  EXPECT_EQ(Text(COM_LoadToHunk("maps/a.txt")), "second");
  EXPECT_EQ(TestFiles_ReadBytes(copy), "second");

  // A 9000-byte file must come through whole both in the loaded data and in the copy.
  EXPECT_EQ(Text(COM_LoadToHunk("big")), big);
  EXPECT_EQ(TestFiles_ReadBytes(cache + "/mass:/ov1/big"), big);
}

TEST(FilesWrite, CacheDirectoryFromTheSwitch) {
  const std::string longest(MAX_OSPATH - 1, 'c');
  const std::string too_long(MAX_OSPATH, 'c');
  struct {
    std::vector<std::string> arguments;
    std::string cache_directory;
    std::string printed;
  } const cases[] = {
      {{}, "", ""},
      {{"-cachedir", "/c"}, "/c", ""},
      {{"-cachedir", "-game"}, "", ""},  // a switch is not a directory
      {{"-cachedir"}, "", ""},           // last argument: no value
      {{"-cachedir", longest}, longest, ""},
      // Refused whole, never cut to a name that points somewhere else.
      {{"-cachedir", too_long}, "", "Cache directory too long: " + too_long + "\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          KELVO_TO_STDERR();
          TestFiles_Start(MakeMass(), c.arguments);
          std::exit(std::string(com_cachedir) == c.cache_directory ? 0 : 2);
        },
        testing::ExitedWithCode(0), testing::HasSubstr(c.printed));
  }
}

TEST(FilesWrite, PathCommandListsTheSearchPathNewestFirst) {
  const std::string mass = MakeMass();
  TestFiles_WriteBytes(mass + "/ov1/pak0.pak", TestFiles_PackBytes({{"a", "1"}, {"b", "2"}}));
  TestFiles_Start(mass);
  testing::internal::CaptureStdout();
  // Entries print newest first, so pak0, added after its folder, comes above it with its member
  // count.
  COM_Path_f();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Current search path:\n"
            "mass:/ov1/pak0.pak (2 files)\n"
            "mass:/ov1\n");
}

// ---------------------------------------------------------------------------
// Pack archives

TEST(FilesPack, AFullDirectoryLoadsAndTheFirstOfDuplicateNamesWins) {
  // MAX_FILES_IN_PACK-2 distinct members plus the two "same" entries fill the directory exactly,
  // which the start-up message counts as 2048.
  std::vector<TestPackMember> members;
  for (int i = 0; i < MAX_FILES_IN_PACK - 2; i++)
    members.push_back({"m" + std::to_string(i), std::to_string(i)});
  members.push_back({"same", "first"});
  members.push_back({"same", "second"});
  const std::string mass = MakeMass();
  TestFiles_WriteBytes(mass + "/ov1/pak0.pak", TestFiles_PackBytes(members));
  testing::internal::CaptureStdout();
  TestFiles_Start(mass);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::HasSubstr("Added packfile mass:/ov1/pak0.pak (2048 files)\n"));
  // The lookup takes the first directory entry with a matching name, so the earlier "same" wins.
  EXPECT_EQ(Text(COM_LoadToHunk("same")), "first");
  // m2045 is the last distinct member, which checks the far end of a full directory.
  EXPECT_EQ(Text(COM_LoadToHunk("m2045")), "2045");
  EXPECT_EQ(Text(COM_LoadToHunk("m0")), "0");
}

TEST(FilesPack, LongMemberNamesAreCutAtTheirField) {
  const std::string long_name(60, 'n');
  const std::string mass = MakeMass();
  TestFiles_WriteBytes(mass + "/ov1/pak0.pak", TestFiles_PackBytes({{long_name, "long"}}));
  TestFiles_Start(mass);
  // The stored name is cut to PACK_NAME_LENGTH characters, so only the cut name finds the member.
  EXPECT_EQ(Text(COM_LoadToHunk(long_name.substr(0, PACK_NAME_LENGTH).c_str())), "long");
}

TEST(FilesPackDeathTest, MalformedArchivesAreFatal) {
  const std::string good = TestFiles_PackBytes({{"a", "abc"}, {"b", "defg"}});
  // 12 header bytes, then "abc" and "defg", put the directory at offset 19.
  const int directory = 12 + 7;  // the directory follows the data
  const std::string too_many =
      TestFiles_PackBytes(std::vector<TestPackMember>(MAX_FILES_IN_PACK + 1, {"x", ""}));
  struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"bad identifier", "PACX" + good.substr(4), "mass:/ov1/pak0.pak is not a packfile"},
      {"shorter than a header", "PACK", "mass:/ov1/pak0.pak is not a packfile"},
      {"2049 entries", too_many, "mass:/ov1/pak0.pak has 2049 files"},
      {"negative directory length", good,
       "COM_OpenPack: mass:/ov1/pak0.pak has a directory outside the file"},
      {"directory past the end", good, "COM_OpenPack: mass:/ov1/pak0.pak has a directory outside the file"},
      {"negative directory offset", good,
       "COM_OpenPack: mass:/ov1/pak0.pak has a directory outside the file"},
      {"member past the end", good, "COM_OpenPack: b in mass:/ov1/pak0.pak lies outside the file"},
      {"member length of -1", good, "COM_OpenPack: a in mass:/ov1/pak0.pak lies outside the file"},
      {"negative member position", good, "COM_OpenPack: a in mass:/ov1/pak0.pak lies outside the file"},
      // Names from a damaged directory are printed escaped, or by entry number.
      {"member name with control bytes",
       TestFiles_PackBytes({{"a", "abc"}, {std::string("b\n\x01\\"), "defg"}}),
       "COM_OpenPack: b\\x0a\\x01\\x5c in mass:/ov1/pak0.pak lies outside the file"},
      {"empty member name", TestFiles_PackBytes({{"a", "abc"}, {"", "defg"}}),
       "COM_OpenPack: #1 in mass:/ov1/pak0.pak lies outside the file"},
  };
  // The header holds the directory offset at byte 4 and its length at byte 8. Each 64-byte
  // directory entry holds the member's position at byte 56 and its length at byte 60, which the
  // following replacements use.
  cases[3].bytes.replace(8, 4, TestFiles_Long(-64));
  // Moving the directory one byte later makes its two entries run past the end of the file.
  cases[4].bytes.replace(4, 4, TestFiles_Long(directory + 1));
  cases[5].bytes.replace(4, 4, TestFiles_Long(-1));
  // The second member now starts exactly at the file's end, so its four bytes lie outside.
  cases[6].bytes.replace(directory + 64 + 56, 4, TestFiles_Long(static_cast<int>(good.size())));
  cases[7].bytes.replace(directory + 60, 4, TestFiles_Long(-1));
  cases[8].bytes.replace(directory + 56, 4, TestFiles_Long(-2));
  // The name cases get the same out-of-range position, so the error is reached and shows how each
  // damaged name is printed.
  cases[9].bytes.replace(directory + 64 + 56, 4, TestFiles_Long(static_cast<int>(good.size())));
  cases[10].bytes.replace(directory + 64 + 56, 4, TestFiles_Long(static_cast<int>(good.size())));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each malformed archive is started in its own child, since opening it is fatal.
    EXPECT_SYS_ERROR(
        {
          const std::string mass = MakeMass();
          TestFiles_WriteBytes(mass + "/ov1/pak0.pak", c.bytes);
          TestFiles_Start(mass);
        },
        c.message);
  }
}

TEST(FilesPackDeathTest, APathArchiveThatDoesNotOpenIsFatal) {
  const std::string base = TestFiles_MakeFolder();
  // An archive named by "-path" that cannot be opened is fatal, whereas a missing archive in the
  // base game folder only ends the series.
  EXPECT_SYS_ERROR(TestFiles_Start(MakeMass(), {"-path", base + "/none.pak"}),
                   "Couldn't load packfile: " + base + "/none.pak");
}

}  // namespace
