// 2D drawing on the kit's pictures and font: glyph clipping at the top edge,
// picture bounds, transparency and remapping, the picture table across cache
// eviction, the console background with its version stamp, the back tile, fills
// and dimming.
#include "render/draw.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cache.h"
#include "platform/ps2/display.h"
#include "tests/support/display_support.h"
#include "tests/support/fatal.h"
#include "tools/kit/gfx.h"
#include "tools/kit/picture.h"
#include "tools/kit/wad_writer.h"

namespace {

constexpr int BACKGROUND = 77;  // a colour no test picture or glyph uses

kit_bytes PictureFile(int width, int height, const std::vector<int>& pixels) {
  kit_picture p = Kit_NewPicture(width, height, 0);
  for (std::size_t i = 0; i < pixels.size(); i++) p.pixels[i] = static_cast<unsigned char>(pixels[i]);
  return Kit_PictureBytes(p);
}

kit_bytes SolidPicture(int width, int height, int colour) {
  return Kit_PictureBytes(Kit_NewPicture(width, height, colour));
}

// The picture's pixel, read through the engine's view of it.
int PicPixel(const pic* p, int x, int y) { return Draw_PicPixels(p)[y * Draw_PicWidth(p) + x]; }

// What the version stamp does to a background pixel: within the stamp, a non-zero
// font byte b becomes b + 0x60.
int Stamped(int original, int x, int y) {
  const char* text = "1.09";
  int column = x - 277, row = y - 186;
  if (column < 0 || column >= 32 || row < 0 || row >= 8) return original;
  int b = TestDraw_FontByte(text[column / 8], column % 8, row);
  return b ? b + 0x60 : original;
}

}  // namespace

TEST(DrawGlyph, IsCutAtTheTopOfTheView) {
  TestDraw_Start();
  const int glyph = 'A';
  for (int y : {-3, -7, -8, 4}) {
    SCOPED_TRACE(y);
    TestDraw_FillFrame(BACKGROUND);
    Draw_Glyph(16, y, glyph);
    int first_row = y < 0 ? -y : 0;  // the glyph's first drawn row
    for (int row = 0; row < 16; row++) {
      for (int x = 16; x < 24; x++) {
        int glyph_row = row - y;
        int expected = BACKGROUND;
        if (glyph_row >= first_row && glyph_row < 8) {
          int b = TestDraw_FontByte(glyph, x - 16, glyph_row);
          if (b) expected = b;
        }
        ASSERT_EQ(TestDraw_Pixel(x, row), expected) << x << "," << row;
      }
    }
  }
  // y = -3 put the glyph's lowest five rows at the top; -8 drew nothing.
}

TEST(DrawGlyph, TextAdvancesEightPixelsAndKeepsHighGlyphs) {
  TestDraw_Start();
  TestDraw_FillFrame(BACKGROUND);
  const char text[] = {'H', static_cast<char>('i' | 128), 0};
  Draw_Text(40, 10, text);
  for (int i = 0; i < 2; i++) {
    int glyph = static_cast<unsigned char>(text[i]);
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++) {
        int b = TestDraw_FontByte(glyph, c, r);
        ASSERT_EQ(TestDraw_Pixel(40 + 8 * i + c, 10 + r), b ? b : BACKGROUND);
      }
  }
}

TEST(DrawPic, TouchingTheEdgesIsDrawn) {
  TestDraw_Start({{"gfx/block.lmp", SolidPicture(20, 10, 9)}});
  TestDraw_FillFrame(BACKGROUND);
  pic* p = Draw_CachePic("gfx/block.lmp");
  Draw_Pic(620, 255, p);
  EXPECT_EQ(TestDraw_Pixel(639, 264), 9);
  EXPECT_EQ(TestDraw_Pixel(620, 255), 9);
  EXPECT_EQ(TestDraw_Pixel(619, 255), BACKGROUND);
  EXPECT_EQ(TestDraw_Pixel(620, 254), BACKGROUND);
}

TEST(DrawPicDeathTest, OnePixelFurtherIsFatal) {
  TestDraw_Start({{"gfx/block.lmp", SolidPicture(20, 10, 9)}});
  pic* p = Draw_CachePic("gfx/block.lmp");
  EXPECT_SYS_ERROR(Draw_Pic(621, 0, p), "Draw_Pic: bad coordinates");
  EXPECT_SYS_ERROR(Draw_Pic(0, 256, p), "Draw_Pic: bad coordinates");
  EXPECT_SYS_ERROR(Draw_Pic(-1, 0, p), "Draw_Pic: bad coordinates");
  EXPECT_SYS_ERROR(Draw_TransPic(621, 0, p), "Draw_TransPic: bad coordinates");
  byte identity[256] = {};
  EXPECT_SYS_ERROR(Draw_TransPicRemapped(0, -1, p, identity), "Draw_TransPic: bad coordinates");
}

TEST(DrawPic, TransparentColourIsSkipped) {
  TestDraw_Start({{"gfx/holes.lmp", PictureFile(4, 1, {1, 255, 5, 255})}});
  pic* p = Draw_CachePic("gfx/holes.lmp");
  byte translation[256];
  for (int i = 0; i < 256; i++) translation[i] = static_cast<byte>(i + 100);
  translation[5] = 255;  // a translated 255 is written: the test is on the source byte

  TestDraw_FillFrame(BACKGROUND);
  Draw_Pic(0, 0, p);
  Draw_TransPic(0, 1, p);
  Draw_TransPicRemapped(0, 2, p, translation);
  EXPECT_THAT((std::vector<int>{TestDraw_Pixel(0, 0), TestDraw_Pixel(1, 0), TestDraw_Pixel(2, 0),
                                TestDraw_Pixel(3, 0)}),
              ::testing::ElementsAre(1, 255, 5, 255));
  EXPECT_THAT((std::vector<int>{TestDraw_Pixel(0, 1), TestDraw_Pixel(1, 1), TestDraw_Pixel(2, 1),
                                TestDraw_Pixel(3, 1)}),
              ::testing::ElementsAre(1, BACKGROUND, 5, BACKGROUND));
  EXPECT_THAT((std::vector<int>{TestDraw_Pixel(0, 2), TestDraw_Pixel(1, 2), TestDraw_Pixel(2, 2),
                                TestDraw_Pixel(3, 2)}),
              ::testing::ElementsAre(101, BACKGROUND, 255, BACKGROUND));
}

TEST(DrawCachePic, ReloadAfterEvictionTakesNoNewEntry) {
  TestDraw_Start({{"gfx/a.lmp", SolidPicture(3, 2, 4)}, {"gfx/b.lmp", SolidPicture(2, 2, 6)}});
  pic* a = Draw_CachePic("gfx/a.lmp");
  EXPECT_EQ(Draw_CachePic("gfx/a.lmp"), a);  // kept by the cache: not loaded again
  Draw_CachePic("gfx/b.lmp");
  EXPECT_EQ(menu_numcachepics, 2);

  Cache_Flush_f();
  EXPECT_EQ(Cache_Lookup(&menu_cachepics[0].cache), nullptr);
  pic* again = Draw_CachePic("gfx/a.lmp");
  EXPECT_EQ(menu_numcachepics, 2);
  EXPECT_NE(Cache_Lookup(&menu_cachepics[0].cache), nullptr);
  EXPECT_EQ(Draw_PicWidth(again), 3);  // the header was converted again
  EXPECT_EQ(Draw_PicHeight(again), 2);
  EXPECT_EQ(PicPixel(again, 2, 1), 4);
}

// The archive pictures the drawing keeps are checked as every picture is: a lump
// of another type has no checked size. The font must hold all its glyphs and the
// back tile must have a size to repeat by.
TEST(DrawSetupDeathTest, ArchivePicturesAreChecked) {
  struct Case {
    const char* lump;
    char type;
    kit_bytes data;
    const char* message;
  };
  const kit_bytes big_but_short = {64, 0, 0, 0, 64, 0, 0, 0};  // claims 64 x 64, holds none
  const Case cases[] = {
      {"disc", KIT_LUMP_RAW, big_but_short, "Draw_Setup: disc is not a picture"},
      {"backtile", KIT_LUMP_RAW, big_but_short, "Draw_Setup: backtile is not a picture"},
      {"backtile", KIT_LUMP_PICTURE, {0, 0, 0, 0, 8, 0, 0, 0}, "Draw_Setup: backtile is empty"},
      {"conchars", KIT_LUMP_RAW, kit_bytes(DRAW_FONT_SIZE - 1, 1), "Draw_Setup: conchars is too small"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    kit_lump_list lumps = Kit_MakeGfxLumps();
    for (kit_lump& lump : lumps)
      if (lump.name == c.lump) {
        lump.type = c.type;
        lump.data = c.data;
      }
    EXPECT_SYS_ERROR(TestDraw_Start({{"gfx.wad", Kit_BuildWad(lumps)}}), c.message);
  }
}

TEST(DrawCachePicDeathTest, FailuresAreFatal) {
  std::vector<TestDrawFile> files;
  for (int i = 0; i < MAX_CACHED_PICS + 1; i++)
    files.push_back({"gfx/p" + std::to_string(i) + ".lmp", SolidPicture(1, 1, 3)});
  files.push_back({"gfx/short.lmp", PictureFile(4, 4, {1, 2})});
  files.back().data.resize(8 + 2);  // a header that promises more pixels than the file holds
  TestDraw_Start(files);
  EXPECT_SYS_ERROR(Draw_CachePic("gfx/none.lmp"), "Draw_CachePic: failed to load gfx/none.lmp");
  EXPECT_SYS_ERROR(Draw_CachePic("gfx/short.lmp"), "Draw_CachePic: bad picture gfx/short.lmp");
  // A name the table entry could not hold whole is refused, not cut.
  const std::string long_name = "gfx/" + std::string(CACHED_PIC_NAME_LENGTH, 'n') + ".lmp";
  EXPECT_SYS_ERROR(Draw_CachePic(long_name.c_str()), "Draw_CachePic: name too long: " + long_name);
  EXPECT_SYS_ERROR(
      {
        for (int i = 0; i < MAX_CACHED_PICS; i++)
          Draw_CachePic(("gfx/p" + std::to_string(i) + ".lmp").c_str());
        Draw_CachePic("gfx/p128.lmp");
      },
      "menu_numcachepics == MAX_CACHED_PICS");
}

TEST(DrawConsoleBackground, StampsTheVersionAndDoublesColumns) {
  TestDraw_Start();
  pic* conback = Draw_CachePic("gfx/conback.lmp");
  std::vector<int> original(320 * 200);
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) original[y * 320 + x] = PicPixel(conback, x, y);

  TestDraw_FillFrame(BACKGROUND);
  Draw_ConsoleBackground(vid.console_height);
  ASSERT_EQ(Draw_CachePic("gfx/conback.lmp"), conback);
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++)
      ASSERT_EQ(PicPixel(conback, x, y), Stamped(original[y * 320 + x], x, y)) << x << "," << y;

  // 640 console columns from 320: every background column twice; rows scaled.
  for (int y : {0, 100, 264}) {
    int v = y * 200 / 265;
    for (int x = 0; x < 640; x++)
      ASSERT_EQ(TestDraw_Pixel(x, y), PicPixel(conback, x / 2, v)) << x << "," << y;
  }
}

TEST(DrawConsoleBackground, PartialHeightShowsTheBottomOfThePicture) {
  TestDraw_Start();
  TestDraw_FillFrame(BACKGROUND);
  Draw_ConsoleBackground(50);
  pic* conback = Draw_CachePic("gfx/conback.lmp");
  // Row y shows picture row (265 - 50 + y) * 200 / 265; rows below are untouched.
  EXPECT_EQ(TestDraw_Pixel(10, 49), PicPixel(conback, 5, (265 - 1) * 200 / 265));
  EXPECT_EQ(TestDraw_Pixel(10, 0), PicPixel(conback, 5, (265 - 50) * 200 / 265));
  EXPECT_EQ(TestDraw_Pixel(10, 50), BACKGROUND);
}

TEST(DrawConsoleBackground, ASmallerPictureIsStampedOnlyInsideItsBounds) {
  // A pack may bring a background of any size: 290 x 190 cuts the stamp at its
  // right and bottom edges; 100 x 60 takes none of it.
  kit_picture small = Kit_NewPicture(290, 190, 0);
  for (int i = 0; i < 290 * 190; i++)
    small.pixels[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i % 7);
  TestDraw_Start({{"gfx/conback.lmp", Kit_PictureBytes(small)}});
  pic* conback = Draw_CachePic("gfx/conback.lmp");
  Draw_ConsoleBackground(vid.console_height);
  for (int y = 0; y < 190; y++)
    for (int x = 0; x < 290; x++)
      ASSERT_EQ(PicPixel(conback, x, y), Stamped(small.pixels[static_cast<std::size_t>(y * 290 + x)], x, y))
          << x << "," << y;
  // Scaled from its own size: the last console row shows the picture's last row.
  EXPECT_EQ(TestDraw_Pixel(639, 264), PicPixel(conback, 639 * 290 / 640, 264 * 190 / 265));
}

TEST(DrawConsoleBackground, ATinyPictureTakesNoStamp) {
  kit_picture tiny = Kit_NewPicture(100, 60, 3);
  TestDraw_Start({{"gfx/conback.lmp", Kit_PictureBytes(tiny)}});
  Draw_ConsoleBackground(100);
  pic* conback = Draw_CachePic("gfx/conback.lmp");
  for (int i = 0; i < 100 * 60; i++) ASSERT_EQ(Draw_PicPixels(conback)[i], 3) << i;
}

TEST(DrawBackTile, RepeatsFromTheFrameOrigin) {
  TestDraw_Start();
  const tile_descriptor& tile = draw_backtile;
  ASSERT_GT(tile.width, 0);
  TestDraw_FillFrame(BACKGROUND);
  Draw_BackTileRect(50, 30, 150, 100);  // starts inside a tile, crosses tile edges both ways
  for (int y = 25; y < 135; y++) {
    for (int x = 45; x < 205; x++) {
      bool inside = x >= 50 && x < 200 && y >= 30 && y < 130;
      int expected = inside ? tile.pixels[(y % tile.height) * tile.row_bytes + x % tile.width] : BACKGROUND;
      ASSERT_EQ(TestDraw_Pixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST(DrawFill, SolidRectAndDimming) {
  TestDraw_Start();
  TestDraw_FillFrame(BACKGROUND);
  Draw_SolidRect(3, 4, 5, 6, 200);
  int filled = 0;
  for (int y = 0; y < vid.height; y++)
    for (int x = 0; x < vid.width; x++) filled += TestDraw_Pixel(x, y) == 200;
  EXPECT_EQ(filled, 30);
  EXPECT_EQ(TestDraw_Pixel(3, 4), 200);
  EXPECT_EQ(TestDraw_Pixel(7, 9), 200);

  TestDraw_FillFrame(BACKGROUND);
  Draw_DimScreen();
  int kept = 0;
  for (int y = 0; y < vid.height; y++)
    for (int x = 0; x < vid.width; x++) {
      int p = TestDraw_Pixel(x, y);
      ASSERT_TRUE(p == 0 || p == BACKGROUND);
      kept += p == BACKGROUND;
    }
  EXPECT_EQ(kept, vid.width * vid.height / 4);
  EXPECT_EQ(TestDraw_Pixel(0, 0), BACKGROUND);
  EXPECT_EQ(TestDraw_Pixel(2, 1), BACKGROUND);
  EXPECT_EQ(TestDraw_Pixel(0, 1), 0);
}

TEST(DrawSetup, FetchesTheArchivePictures) {
  TestDraw_Start();
  ASSERT_NE(draw_disc, nullptr);
  EXPECT_EQ(Draw_PicWidth(draw_disc), DRAW_DISC_SIZE);
  EXPECT_EQ(Draw_PicHeight(draw_disc), DRAW_DISC_SIZE);
  EXPECT_EQ(draw_backtile.pixels, Draw_PicPixels(draw_backtile_pic));
  EXPECT_EQ(draw_backtile.row_bytes, draw_backtile.width);
}
