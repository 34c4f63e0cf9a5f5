// The picture archive: lookups by name (case, duplicates, 16-character names), the
// picture headers, an empty archive, and malformed archives that must be refused.
#include "core/wad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fatal.h"
#include "tests/support/files_support.h"

namespace {

// A fresh "mass:" folder whose ov1 holds gfx.wad with these bytes; memory and the
// file system started over it.
void StartWithWad(const std::string& wad_bytes) {
  const std::string folder = TestFiles_MakeMassFolder();
  TestFiles_WriteBytes(folder + "/ov1/gfx.wad", wad_bytes);
  TestFiles_Start(folder);
}

int HostLong(const byte* p) {
  int value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

TEST(Wad, LookupIgnoresCaseAndFindsTheFirstOfDuplicates) {
  StartWithWad(TestFiles_WadBytes({
      {"conchars", 'D', std::string(16, 'c')},
      {"pause", 'B', TestFiles_Picture(3, 2, 'p')},
      {"dup", 'B', TestFiles_Picture(1, 1, '1')},
      {"DUP", 'B', TestFiles_Picture(1, 1, '2')},  // stored in capitals: normalised on load
  }));
  W_LoadWadFile("gfx.wad");
  ASSERT_EQ(wad_numlumps, 4);

  EXPECT_EQ(W_GetLumpinfo("CONCHARS"), W_GetLumpinfo("conchars"));
  EXPECT_EQ(W_LumpDataByName("CONCHARS")[0], 'c');
  EXPECT_EQ(W_GetLumpinfo("CONCHARS")->size, 16);

  // The first of two lumps of the same name wins, whatever case either was stored in.
  EXPECT_EQ(W_LumpDataByName("Dup")[8], '1');
  EXPECT_EQ(W_GetLumpinfo("dup"), &wad_lumps[2]);

  // Picture headers are readable in host order after loading.
  const byte* pause = W_LumpDataByName("pause");
  EXPECT_EQ(HostLong(pause), 3);
  EXPECT_EQ(HostLong(pause + 4), 2);
  EXPECT_EQ(pause[8], 'p');
  EXPECT_EQ(W_GetLumpinfo("pause")->type, TYP_PICTURE);
}

TEST(Wad, SixteenCharacterNamesMatchOnAllSixteen) {
  StartWithWad(TestFiles_WadBytes({
      {"abcdefghijklmnop", 'D', "first"},
      {"abcdefghijklmnoq", 'D', "second"},
      {"abcdefghijklmno", 'D', "third"},
  }));
  W_LoadWadFile("gfx.wad");
  EXPECT_EQ(W_LumpDataByName("abcdefghijklmnoq")[0], 's');
  EXPECT_EQ(W_LumpDataByName("ABCDEFGHIJKLMNOP")[0], 'f');
  EXPECT_EQ(W_LumpDataByName("abcdefghijklmno")[0], 't');
  // Only the first 16 characters of a longer name count.
  EXPECT_EQ(W_LumpDataByName("abcdefghijklmnopXYZ")[0], 'f');
  EXPECT_SYS_ERROR(W_GetLumpinfo("abcdefghijklmn"), "W_GetLumpinfo: abcdefghijklmn not found");
}

TEST(Wad, NormaliseNameWritesExactlySixteenBytes) {
  struct {
    const char* name;
    const char expected[17];
  } const cases[] = {
      {"CONCHARS", "conchars\0\0\0\0\0\0\0\0"},     {"Num_0", "num_0\0\0\0\0\0\0\0\0\0\0\0"},
      {"[]{}@^", "[]{}@^\0\0\0\0\0\0\0\0\0\0"},  // only 'A' to 'Z' change
      {"ABCDEFGHIJKLMNOPQRST", "abcdefghijklmnop"}, {"", "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"},
  };
  for (const auto& c : cases) {
    char out[20];
    std::memset(out, '#', sizeof out);
    W_NormaliseName(c.name, out);
    EXPECT_EQ(std::memcmp(out, c.expected, 16), 0) << c.name;
    EXPECT_EQ(out[16], '#') << c.name;  // nothing past the 16th byte
  }
}

TEST(Wad, SwapPictureHeaderWorksAtAnyAddress) {
  byte bytes[20] = {};
  const std::string header = TestFiles_Long(320) + TestFiles_Long(200);
  std::memcpy(bytes + 1, header.data(), 8);  // deliberately misaligned
  W_SwapPictureHeader(bytes + 1);
  EXPECT_EQ(HostLong(bytes + 1), 320);
  EXPECT_EQ(HostLong(bytes + 5), 200);
}

TEST(WadDeathTest, EmptyArchiveLoadsThenEveryLookupIsFatal) {
  StartWithWad(TestFiles_WadBytes({}));
  W_LoadWadFile("gfx.wad");
  EXPECT_EQ(wad_numlumps, 0);
  EXPECT_SYS_ERROR(W_GetLumpinfo("conchars"), "W_GetLumpinfo: conchars not found");
  EXPECT_SYS_ERROR(W_LumpDataByName("Disc"), "W_GetLumpinfo: Disc not found");
}

TEST(WadDeathTest, MissingArchiveAndWrongIdentifier) {
  const std::string folder = TestFiles_MakeMassFolder();
  TestFiles_WriteBytes(folder + "/ov1/bad.wad", "WAD3" + TestFiles_Long(0) + TestFiles_Long(12));
  TestFiles_WriteBytes(folder + "/ov1/short.wad", "WAD2");
  TestFiles_Start(folder);
  EXPECT_SYS_ERROR(W_LoadWadFile("gfx.wad"), "W_LoadWadFile: couldn't load gfx.wad");
  EXPECT_SYS_ERROR(W_LoadWadFile("bad.wad"), "Wad file bad.wad doesn't have WAD2 id\n");
  EXPECT_SYS_ERROR(W_LoadWadFile("short.wad"), "Wad file short.wad doesn't have WAD2 id\n");
}

// Stored positions and sizes that point outside the file must be refused before
// anything is read or converted through them.
TEST(WadDeathTest, MalformedArchivesAreFatal) {
  const std::string good = TestFiles_WadBytes({
      {"raw", 'D', "0123456789"},
      {"pic", 'B', TestFiles_Picture(2, 2, 'x')},
  });
  // Offsets in the file: data from 12 ("raw" 10 bytes, "pic" 12 bytes), directory at 34.
  const int directory = 12 + 10 + 12;
  ASSERT_EQ(good.size(), static_cast<size_t>(directory + 2 * 32));
  struct {
    const char* what;
    int at;     // byte offset to overwrite
    int value;  // little-endian word written there
    const char* message;
  } const cases[] = {
      {"lump count beyond the file", 4, 3, "W_LoadWadFile: gfx.wad has a directory outside the file"},
      {"negative lump count", 4, -1, "W_LoadWadFile: gfx.wad has a directory outside the file"},
      {"directory beyond the file", 8, directory + 1,
       "W_LoadWadFile: gfx.wad has a directory outside the file"},
      {"negative directory offset", 8, -12, "W_LoadWadFile: gfx.wad has a directory outside the file"},
      {"lump position beyond the file", directory, 1000,
       "W_LoadWadFile: lump raw of gfx.wad lies outside the file"},
      {"negative lump position", directory, -4, "W_LoadWadFile: lump raw of gfx.wad lies outside the file"},
      {"lump size of -1", directory + 8, -1, "W_LoadWadFile: lump raw of gfx.wad lies outside the file"},
      {"lump size past the end", directory + 8, 100,
       "W_LoadWadFile: lump raw of gfx.wad lies outside the file"},
      {"picture wider than its lump", 22, 3, "W_LoadWadFile: picture pic of gfx.wad has a bad size"},
      {"negative picture height", 26, -2, "W_LoadWadFile: picture pic of gfx.wad has a bad size"},
      {"huge picture", 22, 0x40000000, "W_LoadWadFile: picture pic of gfx.wad has a bad size"},
      {"picture lump shorter than its header", directory + 32 + 8, 4,
       "W_LoadWadFile: picture pic of gfx.wad has a bad size"},
      // Names from a damaged directory are printed escaped, or by entry number.
      {"lump name with a line end", directory + 16, 0x000a6172,
       "W_LoadWadFile: lump ra\\x0a of gfx.wad lies outside the file"},
      {"empty lump name", directory + 16, 0, "W_LoadWadFile: lump #0 of gfx.wad lies outside the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    bytes.replace(static_cast<size_t>(c.at), 4, TestFiles_Long(c.value));
    if (c.at == directory + 16) bytes.replace(directory + 8, 4, TestFiles_Long(100));  // and past the end
    EXPECT_SYS_ERROR(
        {
          StartWithWad(bytes);
          W_LoadWadFile("gfx.wad");
        },
        c.message);
  }
}

}  // namespace
