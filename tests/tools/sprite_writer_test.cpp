// Sprite files written by the kit: header fields, frames and groups in order, the
// round trip through the kit's reader, and the sample spark.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/kit/models_sample.h"
#include "tools/kit/sprite_writer.h"

namespace {

kit_sprite_picture Picture(int x, int y, int w, int h, unsigned char fill) {
  // Every one of the w * h pixels gets the same fill index, so the pixel bytes written equal the
  // area.
  return {x, y, w, h, kit_bytes(static_cast<std::size_t>(w * h), fill)};
}

TEST(SpriteWriter, LaysOutHeaderFramesAndGroups) {
  kit_sprite s;
  s.type = KIT_SPRITE_ORIENTED;
  s.offset_length = 2.5f;
  s.sync_type = 1;
  s.frames.push_back({false, {Picture(-2, 3, 5, 7, 9)}, {}});
  // The second frame is a group of two pictures with one interval each.
  s.frames.push_back({true, {Picture(0, 0, 2, 2, 4), Picture(1, 1, 3, 1, 5)}, {0.1f, 0.2f}});
  kit_bytes f = Kit_WriteSprite(s);
  // Header words: magic at 0, version at 4, orientation type at 8, largest width and height at 16
  // and 20 (5 and 7, from the first frame), frame count at 24, offset length as float bits at 28,
  // sync type at 32.
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "OVSP");
  EXPECT_EQ(Kit_GetLong(f, 4), 1);
  EXPECT_EQ(Kit_GetLong(f, 8), KIT_SPRITE_ORIENTED);
  EXPECT_EQ(Kit_GetLong(f, 16), 5) << "largest width";
  EXPECT_EQ(Kit_GetLong(f, 20), 7) << "largest height";
  EXPECT_EQ(Kit_GetLong(f, 24), 2);
  float offset;
  int32_t bits = Kit_GetLong(f, 28);
  // The word at 28 is copied into a float bit for bit, without any numeric conversion.
  std::memcpy(&offset, &bits, sizeof offset);
  EXPECT_EQ(offset, 2.5f);
  EXPECT_EQ(Kit_GetLong(f, 32), 1);
  std::size_t at = KIT_SPRITE_HEADER_SIZE;
  // The frames start after the header. A single frame's type word is 0, followed by its origin x
  // (-2) and origin y (3).
  EXPECT_EQ(Kit_GetLong(f, at), 0);
  EXPECT_EQ(Kit_GetLong(f, at + 4), -2);
  EXPECT_EQ(Kit_GetLong(f, at + 8), 3);
  // Skip the type word, the 16-byte picture header (origin x and y, width, height) and the 5 x 7 =
  // 35 pixels: 55 bytes, with no padding before the next word.
  at += 4 + 16 + 35;
  EXPECT_EQ(Kit_GetLong(f, at), 1) << "a group, unaligned after 35 pixels";
  EXPECT_EQ(Kit_GetLong(f, at + 4), 2);
  // The group word and the member count (8 bytes), then one 4-byte interval for each of the two
  // members (8 bytes).
  at += 8 + 8;
  EXPECT_EQ(Kit_GetLong(f, at + 8), 2) << "first member's width, no type word";
  // The members follow: 16 + 2 * 2 bytes, then 16 + 3 * 1 bytes. They end exactly at the file's
  // size, so nothing trails the last picture.
  at += 16 + 4;
  at += 16 + 3;
  EXPECT_EQ(at, f.size());

  kit_sprite back;
  std::string error;
  ASSERT_TRUE(Kit_ReadSprite(f, back, &error)) << error;
  // Writing the sprite that was read back must reproduce the same bytes.
  EXPECT_EQ(Kit_WriteSprite(back), f);
}

TEST(SpriteWriter, ReaderRefusesBadFiles) {
  kit_sprite s;
  s.frames.push_back({false, {Picture(0, 0, 4, 4, 1)}, {}});
  kit_bytes good = Kit_WriteSprite(s);
  kit_sprite out;
  EXPECT_TRUE(Kit_ReadSprite(good, out));
  // Dropping only the final byte must already make the read fail.
  kit_bytes cut(good.begin(), good.end() - 1);
  EXPECT_FALSE(Kit_ReadSprite(cut, out));
  s.type = 5;
  EXPECT_FALSE(Kit_ReadSprite(Kit_WriteSprite(s), out)) << "orientation types run 0 to 4";
  s.type = 0;
  // A negative width is written as given, and the reader must refuse it.
  s.frames[0].pictures[0].width = -1;
  EXPECT_FALSE(Kit_ReadSprite(Kit_WriteSprite(s), out));
}

TEST(SampleSprite, SparkHasSinglesAndAGroup) {
  kit_sprite s;
  ASSERT_TRUE(Kit_ReadSprite(Kit_WriteSprite(Kit_SparkSprite()), s));
  EXPECT_EQ(s.max_width, 16);
  EXPECT_EQ(s.max_height, 16);
  ASSERT_EQ(s.frames.size(), 4u);
  EXPECT_TRUE(s.frames[2].group);
  EXPECT_EQ(s.frames[2].intervals, (std::vector<float>{0.1f, 0.2f}));
  const kit_sprite_picture& p = s.frames[0].pictures[0];
  // The origin puts the picture's centre on the sprite's position: x runs from -width/2 and y
  // counts down from height/2.
  EXPECT_EQ(p.origin_x, -p.width / 2) << "hot spot in the middle";
  EXPECT_EQ(p.origin_y, p.height / 2);
  EXPECT_EQ(p.pixels[0], 255) << "corners see-through";
  // Index 8 * 16 + 8 is row 8, column 8 of a 16-wide picture, near its centre.
  EXPECT_NE(p.pixels[8 * 16 + 8], 255);
}

}  // namespace
