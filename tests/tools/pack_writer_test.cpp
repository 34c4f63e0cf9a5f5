// The kit's pack and picture-archive writers: exact header and directory bytes of
// tiny archives, member replacement, and the checked readers.
#include <gtest/gtest.h>

#include "tools/kit/pack_writer.h"
#include "tools/kit/picture.h"
#include "tools/kit/wad_writer.h"

namespace {

// Each int is cut to one byte, which lets the tables below write 255 directly.
kit_bytes Bytes(std::initializer_list<int> values) {
  kit_bytes out;
  for (int v : values) out.push_back(static_cast<unsigned char>(v));
  return out;
}

// Writes the name into a fixed-width field of size bytes through Kit_PutFixedString, matching how
// the writers lay out names.
void AppendName(kit_bytes& out, const char* name, int size) { Kit_PutFixedString(out, name, size); }

// Expected layout: the header is "PACK", directory offset 14 (12 header bytes + 2 data bytes) and
// directory length 128 (two 64-byte entries: 56 name bytes, then position and length). "hi" starts
// at 12.
TEST(PackWriter, TinyArchiveHasTheExactLayout) {
  kit_member_list members;
  Kit_AddTextMember(members, "a.txt", "hi");
  Kit_AddMember(members, "gfx/e", {});
  const kit_bytes pak = Kit_BuildPak(members);

  kit_bytes expected = Bytes({'P', 'A', 'C', 'K', 14, 0, 0, 0, 128, 0, 0, 0, 'h', 'i'});
  AppendName(expected, "a.txt", 56);
  Kit_PutLong(expected, 12);  // position
  Kit_PutLong(expected, 2);   // length
  AppendName(expected, "gfx/e", 56);
  Kit_PutLong(expected, 14);  // an empty member sits where the previous one ended
  Kit_PutLong(expected, 0);
  EXPECT_EQ(pak, expected);
}

// With no members, the directory starts right after the 12-byte header and has length 0.
TEST(PackWriter, EmptyArchiveIsAHeaderOnly) {
  EXPECT_EQ(Kit_BuildPak({}), Bytes({'P', 'A', 'C', 'K', 12, 0, 0, 0, 0, 0, 0, 0}));
}

// A name of exactly 56 characters fills its field with no terminator. The file is 12 header bytes
// + 1 data byte + one 64-byte entry, the name sits at offset 13, and the position read after it is
// 12.
TEST(PackWriter, FiftySixCharacterNameFillsTheFieldUnterminated) {
  const std::string name(56, 'n');
  kit_member_list members;
  Kit_AddTextMember(members, name, "x");
  const kit_bytes pak = Kit_BuildPak(members);
  ASSERT_EQ(pak.size(), 12u + 1u + 64u);
  EXPECT_EQ(std::string(pak.begin() + 13, pak.begin() + 13 + 56), name);
  EXPECT_EQ(Kit_GetLong(pak, 13 + 56), 12);

  kit_member_list back;
  ASSERT_TRUE(Kit_ReadPak(pak, back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, name);
}

// Adding a name that already exists replaces its data but keeps its place: kelvo.rc stays at index
// 0 even though it was added last.
TEST(PackWriter, LaterMemberReplacesAnEarlierOneInPlace) {
  kit_member_list members;
  Kit_AddTextMember(members, "kelvo.rc", "old");
  Kit_AddTextMember(members, "default.cfg", "cfg");
  Kit_AddTextMember(members, "kelvo.rc", "new");
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].name, "kelvo.rc");
  EXPECT_EQ(members[0].data, Kit_TextBytes("new"));
}

// Each case patches one field of a valid archive. The length of the second entry lies at
// directory+64+60 (after its 56-byte name and 4-byte position) and the first entry's position at
// directory+56. A directory length of 192 claims three entries where only two fit, and 100 is not
// a multiple of 64.
TEST(PackWriter, ReaderRoundTripsAndRefusesMembersOutsideTheFile) {
  kit_member_list members;
  Kit_AddTextMember(members, "one", "first");
  Kit_AddTextMember(members, "two", "second");
  kit_bytes pak = Kit_BuildPak(members);
  kit_member_list back;
  ASSERT_TRUE(Kit_ReadPak(pak, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].name, "two");
  EXPECT_EQ(back[1].data, Kit_TextBytes("second"));

  struct bad_case {
    const char* what;
    std::size_t at;
    int32_t value;
  };
  const std::size_t directory = static_cast<std::size_t>(Kit_GetLong(pak, 4));
  const bad_case cases[] = {
      {"length past the end", directory + 64 + 60, 1000}, {"length of -1", directory + 64 + 60, -1},
      {"negative position", directory + 56, -4},          {"directory past the end", 8, 64 * 3},
      {"directory length not whole entries", 8, 100},
  };
  for (const bad_case& c : cases) {
    kit_bytes broken = pak;
    Kit_SetLong(broken, c.at, c.value);
    EXPECT_FALSE(Kit_ReadPak(broken, back)) << c.what;
  }
  // Changing the first identifier byte alone is enough for the reader to refuse the file.
  kit_bytes wrong_id = pak;
  wrong_id[0] = 'K';
  EXPECT_FALSE(Kit_ReadPak(wrong_id, back));
}

// Each lump's data starts on a 4-byte boundary. The 3-byte raw lump is padded to 4, the 10-byte
// picture (width 1, height 2, pixels 7 and 255) starts at 16 and is padded to 28, which is where
// the directory begins. Each 32-byte directory entry holds position, size twice, a type byte with
// three zero bytes, and a 16-byte name; the sizes are the unpadded ones.
TEST(WadWriter, TinyArchiveHasTheExactLayout) {
  kit_picture picture = Kit_NewPicture(1, 2, 7);
  picture.pixels[1] = 255;
  kit_lump_list lumps;
  Kit_AddLump(lumps, "conchars", KIT_LUMP_RAW, Bytes({1, 2, 3}));
  Kit_AddLump(lumps, "sixteen_chars_ab", KIT_LUMP_PICTURE, Kit_PictureBytes(picture));
  const kit_bytes wad = Kit_BuildWad(lumps);

  kit_bytes expected = Bytes({'W', 'A', 'D', '2', 2, 0, 0, 0, 28, 0, 0, 0});
  Kit_PutBytes(expected, Bytes({1, 2, 3, 0}));                      // raw lump, padded
  Kit_PutBytes(expected, Bytes({1, 0, 0, 0, 2, 0, 0, 0, 7, 255}));  // picture at 16
  Kit_PutBytes(expected, Bytes({0, 0}));                            // pad to 28
  Kit_PutBytes(expected, Bytes({12, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 'D', 0, 0, 0}));
  AppendName(expected, "conchars", 16);
  Kit_PutBytes(expected, Bytes({16, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 'B', 0, 0, 0}));
  AppendName(expected, "sixteen_chars_ab", 16);  // no terminator
  EXPECT_EQ(wad, expected);

  // The 16-character name comes back complete even though it has no terminator, and the picture
  // lump parses back to the same size and pixels.
  kit_lump_list back;
  ASSERT_TRUE(Kit_ReadWad(wad, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].name, "sixteen_chars_ab");
  EXPECT_EQ(back[1].type, 'B');
  kit_picture read;
  ASSERT_TRUE(Kit_ReadPicture(back[1].data, read));
  EXPECT_EQ(read.width, 1);
  EXPECT_EQ(read.height, 2);
  EXPECT_EQ(read.pixels, picture.pixels);
}

// An empty archive is just the header with count 0 and directory offset 12. Raising the count to 2
// over a one-entry directory makes the reader refuse the file.
TEST(WadWriter, ZeroLumpsAndCheckedReads) {
  const kit_bytes empty = Kit_BuildWad({});
  EXPECT_EQ(empty, Bytes({'W', 'A', 'D', '2', 0, 0, 0, 0, 12, 0, 0, 0}));
  kit_lump_list back;
  EXPECT_TRUE(Kit_ReadWad(empty, back));
  EXPECT_TRUE(back.empty());

  kit_lump_list lumps;
  Kit_AddLump(lumps, "a", KIT_LUMP_PICTURE, Bytes({0, 0, 0, 0, 0, 0, 0, 0}));
  kit_bytes wad = Kit_BuildWad(lumps);
  Kit_SetLong(wad, 4, 2);  // one lump more than the directory holds
  EXPECT_FALSE(Kit_ReadWad(wad, back));
}

// A loose picture is width and height as 4-byte values followed by width×height pixels: 3×1 gives
// 8+3 = 11 bytes. The refused inputs are one pixel short, a width of all 0xFF bytes, and three
// bytes, which is shorter than the header.
TEST(PictureFile, LoosePictureFormAndCheckedRead) {
  kit_picture p = Kit_NewPicture(3, 1, 9);
  EXPECT_EQ(Kit_PictureBytes(p), Bytes({3, 0, 0, 0, 1, 0, 0, 0, 9, 9, 9}));
  kit_picture back;
  EXPECT_FALSE(Kit_ReadPicture(Bytes({3, 0, 0, 0, 1, 0, 0, 0, 9, 9}), back));  // short
  EXPECT_FALSE(Kit_ReadPicture(Bytes({255, 255, 255, 255, 0, 0, 0, 0}), back));
  EXPECT_FALSE(Kit_ReadPicture(Bytes({1, 0, 0}), back));
}

}  // namespace
