// The sky: layer split, the sky clock, composition once per shift, and a new sky
// composing afresh.
#include "render/sky.h"

#include <vector>

#include "render/model_brush.h"
#include "tests/support/fatal.h"

namespace {

// A 256x128 texture record with its mip-0 pixels: the front half holds `front`
// where (x + y) is odd and 0 elsewhere, the back half `back` + the row number.
struct test_sky {
  std::vector<uint64_t> storage;
  texture* t;
  test_sky(int front, int back) : storage((sizeof(texture) + 256 * 128) / 8 + 1) {
    t = reinterpret_cast<texture*>(storage.data());
    t->width = 256;
    t->height = 128;
    t->offsets[0] = sizeof(texture);
    byte* p = Texture_Pixels(t, 0);
    for (int y = 0; y < 128; y++)
      for (int x = 0; x < 256; x++)
        p[y * 256 + x] = static_cast<byte>(x < 128 ? (((x + y) & 1) ? front : 0) : back + y);
  }
};

// What the composed picture must hold at (x, y) for a shift.
int Expected(int front, int back, int x, int y, int shift) {
  const int fx = (x + shift) & 127, fy = (y + shift) & 127;
  return ((fx + fy) & 1) ? front : back + y;
}

TEST(Sky, LayersSplitWithTheFrontMaskAndRepeatedColumns) {
  test_sky sky(7, 20);
  R_PrepareSkyLayers(sky.t);
  EXPECT_EQ(sky_pixels, &sky_buffer[0][0]);
  EXPECT_EQ(sky_buffer[5][128], 25);
  EXPECT_EQ(sky_buffer[5][255], 25);
  EXPECT_EQ(sky_front[5 * SKY_FRONT_ROW + 0], 7);
  EXPECT_EQ(sky_front_mask[5 * SKY_FRONT_ROW + 0], 0);
  EXPECT_EQ(sky_front[5 * SKY_FRONT_ROW + 1], 0);
  EXPECT_EQ(sky_front_mask[5 * SKY_FRONT_ROW + 1], 0xff);
  for (int j = 128; j < 131; j++)
    EXPECT_EQ(sky_front[5 * SKY_FRONT_ROW + j], sky_front[5 * SKY_FRONT_ROW + j - 128]);
}

TEST(Sky, ClockAndShiftAtTimeZeroAndSixHundred) {
  test_sky sky(7, 20);
  R_PrepareSkyLayers(sky.t);
  R_AdvanceSky(0);
  R_ComposeSky();
  EXPECT_EQ(sky_last_shift, 0);
  EXPECT_EQ(sky_buffer[3][4], Expected(7, 20, 4, 3, 0));
  EXPECT_EQ(sky_buffer[3][5], Expected(7, 20, 5, 3, 0));

  R_AdvanceSky(600);
  EXPECT_EQ(sky_composed, 0);
  R_ComposeSky();
  EXPECT_EQ(sky_composed, 1);
  EXPECT_EQ(sky_last_shift, 704);
  EXPECT_EQ(sky_last_shift_2, 704);
  for (int y = 0; y < 128; y += 7)
    for (int x = 0; x < 128; x += 5) ASSERT_EQ(sky_buffer[y][x], Expected(7, 20, x, y, 704)) << x << " " << y;
}

TEST(Sky, TwoFramesWithTheSameShiftComposeOnce) {
  test_sky sky(7, 20);
  R_PrepareSkyLayers(sky.t);
  R_AdvanceSky(10.0);  // shift 80
  R_ComposeSky();
  ASSERT_EQ(sky_composed, 1);
  sky_buffer[0][0] = 99;  // a recomposition would overwrite it

  R_AdvanceSky(10.1);  // shift 80 still
  EXPECT_EQ(sky_composed, 0);
  R_ComposeSky();
  EXPECT_EQ(sky_composed, 0);
  EXPECT_EQ(sky_buffer[0][0], 99);

  R_AdvanceSky(10.2);  // shift 81
  R_ComposeSky();
  EXPECT_EQ(sky_composed, 1);
  EXPECT_EQ(sky_last_shift, 81);
  EXPECT_EQ(sky_buffer[0][0], Expected(7, 20, 0, 0, 81));
}

TEST(Sky, ANewSkyComposesEvenWithTheSameShift) {
  test_sky first(7, 20);
  test_sky second(3, 40);
  R_PrepareSkyLayers(first.t);
  R_AdvanceSky(0);
  R_ComposeSky();
  EXPECT_EQ(sky_buffer[0][0], Expected(7, 20, 0, 0, 0));

  R_PrepareSkyLayers(second.t);  // the next map's sky, same clock
  R_AdvanceSky(0);
  R_ComposeSky();
  EXPECT_EQ(sky_composed, 1);
  for (int y = 0; y < 128; y += 9)
    for (int x = 0; x < 128; x += 3) ASSERT_EQ(sky_buffer[y][x], Expected(3, 40, x, y, 0)) << x << " " << y;
}

TEST(Sky, TileComposesIntoItsOwnBufferAndLeavesTheFrameAlone) {
  test_sky sky(7, 20);
  R_PrepareSkyLayers(sky.t);
  R_AdvanceSky(600);
  std::vector<byte> tile(128 * 128);
  R_SkyTile8(tile.data());
  EXPECT_EQ(sky_last_shift, -1);
  EXPECT_EQ(sky_composed, 0);
  for (int y = 0; y < 128; y += 11)
    for (int x = 0; x < 128; x += 13)
      ASSERT_EQ(tile[static_cast<std::size_t>(y * 128 + x)], Expected(7, 20, x, y, 704));
}

}  // namespace
