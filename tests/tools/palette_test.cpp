// The generated palette, colour map and console font: the special indices, the
// colour map's rows as the renderer uses them, and the glyphs the engine draws by
// number.
#include <gtest/gtest.h>

#include <set>

#include "tools/kit/font.h"
#include "tools/kit/palette.h"

namespace {

class Palette : public ::testing::Test {
 protected:
  kit_bytes palette = Kit_MakePalette();
  kit_bytes colormap = Kit_MakeColormap(palette);
  int Brightness(int index) const { return Kit_Brightness(palette, index); }
};

TEST_F(Palette, SizesAndSpecialIndices) {
  ASSERT_EQ(palette.size(), 768u);
  ASSERT_EQ(colormap.size(), 64u * 256u);
  EXPECT_EQ(palette[0] + palette[1] + palette[2], 0) << "index 0 is black";
  EXPECT_TRUE(Kit_MakeColormap(kit_bytes(767)).empty());
}

TEST_F(Palette, RowZeroIsIdentityAndFullbrightColoursNeverChange) {
  for (int c = 0; c < 256; c++) EXPECT_EQ(colormap[c], c) << "colour " << c;
  for (int row = 0; row < 64; row++)
    for (int c = KIT_FULLBRIGHT_FIRST; c < 256; c++)
      ASSERT_EQ(colormap[row * 256 + c], c) << "row " << row << " colour " << c;
}

TEST_F(Palette, RowsDarkenSteadilyToNearlyBlack) {
  for (int c = 0; c < KIT_FULLBRIGHT_FIRST; c++) {
    for (int row = 1; row < 64; row++) {
      const int now = colormap[row * 256 + c], above = colormap[(row - 1) * 256 + c];
      ASSERT_LE(Brightness(now), Brightness(above)) << "colour " << c << " row " << row;
      ASSERT_LT(now, KIT_FULLBRIGHT_FIRST) << "lit colours never turn fullbright";
    }
    EXPECT_LE(Brightness(colormap[63 * 256 + c]), 20 * 1000) << "colour " << c;
  }
  // Half light is clearly darker than full light for a bright colour.
  const int white = Kit_Shade(KIT_RAMP_GREY, 15);
  EXPECT_LT(Brightness(colormap[32 * 256 + white]), Brightness(white) * 6 / 10);
  EXPECT_GT(Brightness(colormap[32 * 256 + white]), Brightness(white) * 3 / 10);
}

TEST_F(Palette, RampsReadDarkToBrightThroughThePlayerTranslation) {
  // The translation copies a ramp straight when it starts below 128 and reversed
  // above: either way the shirt range must run from dark to bright.
  for (int colour = 0; colour < 14; colour++) {
    const int top = colour * 16;
    for (int k = 1; k < 16; k++) {
      const int prev = top < 128 ? top + k - 1 : top + 15 - (k - 1);
      const int next = top < 128 ? top + k : top + 15 - k;
      EXPECT_LT(Brightness(prev), Brightness(next)) << "colour " << colour << " step " << k;
    }
  }
  // Every shading ramp (the last one holds unrelated lamp colours).
  for (int ramp = 0; ramp < KIT_RAMP_GLOW; ramp++)
    for (int s = 1; s < 16; s++)
      EXPECT_LE(Brightness(Kit_Shade(static_cast<kit_ramp>(ramp), s - 1)),
                Brightness(Kit_Shade(static_cast<kit_ramp>(ramp), s)));
}

TEST_F(Palette, ParticleRampsFadeFromBright) {
  const int ramps[][8] = {{111, 109, 107, 105, 103, 101, 99, 97}, {111, 110, 109, 108, 107, 106, 104, 102}};
  for (const auto& ramp : ramps)
    for (int i = 1; i < 8; i++) EXPECT_LT(Brightness(ramp[i]), Brightness(ramp[i - 1]));
}

TEST(Font, LayoutColoursAndTransparency) {
  const kit_bytes font = Kit_MakeFont();
  ASSERT_EQ(font.size(), 128u * 128u);
  auto pixel = [&](int glyph, int x, int y) {
    return font[(glyph >> 4) * 1024 + (glyph & 15) * 8 + y * 128 + x];
  };
  std::set<int> plain, bright;
  for (int glyph = 0; glyph < 256; glyph++)
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        const int c = pixel(glyph, x, y);
        EXPECT_EQ(c != 0, Kit_GlyphBit(glyph, x, y) || Kit_GlyphBit(glyph, x - 1, y - 1))
            << "glyph " << glyph;
        if (c) (glyph < 128 ? plain : bright).insert(c);
      }
  for (int glyph : {0, 32, 128 + 32})
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) EXPECT_EQ(pixel(glyph, x, y), 0) << "glyph " << glyph;
  EXPECT_TRUE(plain.count(Kit_FontFaceColour(false)));
  EXPECT_TRUE(bright.count(Kit_FontFaceColour(true)));
  for (int c : plain) EXPECT_FALSE(bright.count(c)) << "the bright half has its own colours";
  for (int c : plain) EXPECT_LT(c + 96, 256) << "the version stamp adds 96 to font bytes";
}

TEST(Font, EveryGlyphTheEngineDrawsIsDistinct) {
  auto shape = [](int glyph) {
    std::string s;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) s += Kit_GlyphBit(glyph, x, y) ? '#' : '.';
    return s;
  };
  const std::string blank = shape(0);
  std::set<std::string> seen;
  std::vector<int> drawn;
  for (int g = 33; g <= 126; g++) drawn.push_back(g);
  for (int g : {10, 11, 12, 13, 16, 17, 29, 30, 31, 128, 129, 130, 131}) drawn.push_back(g);
  for (int d = 0; d < 10; d++) drawn.push_back(KIT_GLYPH_SMALL_DIGITS + d);
  for (int g : drawn) {
    EXPECT_NE(shape(g), blank) << "glyph " << g << " is empty";
    EXPECT_TRUE(seen.insert(shape(g)).second) << "glyph " << g << " repeats another";
  }
  // The bright half repeats the plain shapes, the slider glyphs excepted.
  for (int g = 4; g < 128; g++) EXPECT_EQ(shape(g + 128), shape(g)) << "glyph " << g;
  // The horizontal bar joins up: its middle covers the whole cell width.
  for (int x = 0; x < 8; x++) EXPECT_TRUE(Kit_GlyphBit(KIT_GLYPH_BAR_MIDDLE, x, 3));
}

}  // namespace
