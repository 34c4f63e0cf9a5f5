// Pixel sizes: the skin and sprite loaders copy palette indices at one byte a
// pixel, widen them through the 16-bit table at two and refuse any other size;
// the turbulent and sky tiles that the frame does not use.
#include <gtest/gtest.h>

#include <cstring>

#include "core/cvar.h"
#include "render/model.h"
#include "render/model_sprite.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "render/sky.h"
#include "render/surface_cache.h"
#include "tests/support/fatal.h"
#include "tests/support/models_support.h"
#include "tests/support/render_support.h"
#include "tools/kit/bsp_textures.h"

namespace {

TEST(PixelSize, LoadersRefuseSizesOtherThanOneAndTwo) {
  const std::string game = TestModels_Start();
  TestModels_WriteFile(game, "progs/m.mdl", TestModels_MeshBytes(TestMesh{}));
  TestModels_WriteFile(game, "sprites/s.spr", TestModels_SpriteBytes(TestSprite{}));
  // A size of 3 is neither one nor two bytes, so each loader stops with its own fatal error: first
  // the mesh skin, then the sprite frame.
  r_pixbytes = 3;
  EXPECT_SYS_ERROR(Mod_FindAndLoad("progs/m.mdl", 1),
                   "Mod_LoadAliasSkin: driver set invalid r_pixbytes: 3\n");
  EXPECT_SYS_ERROR(Mod_FindAndLoad("sprites/s.spr", 1),
                   "Mod_LoadSpriteFrame: driver set invalid r_pixbytes: 3\n");
}

TEST(PixelSize, SpriteFramesAreWidenedThroughTheTableAtTwoBytes) {
  const std::string game = TestModels_Start();
  TestModels_WriteFile(game, "sprites/s.spr", TestModels_SpriteBytes(TestSprite{}));
  // The check below expects every pixel to be 0xBEEF, so it holds only if every pixel of the
  // default test sprite's first frame has palette index 5.
  palette_16bit_table[5] = 0xBEEF;
  r_pixbytes = 2;
  model* m = Mod_FindAndLoad("sprites/s.spr", 1);
  sprite_header* h = static_cast<sprite_header*>(m->cache.data);
  sprite_frame* f = static_cast<sprite_frame*>(Sprite_Frames(h)[0].frame);
  const byte* pixels = Sprite_FramePixels(f);
  for (int i = 0; i < f->width * f->height; i++) {
    uint16_t v;
    // Each pixel is two bytes, so it is copied out with memcpy instead of read through a cast
    // pointer that might not be aligned.
    std::memcpy(&v, pixels + 2 * i, 2);
    ASSERT_EQ(v, 0xBEEF) << i;
  }
  // The size is set back to one byte so that later tests load at one byte a pixel.
  r_pixbytes = 1;
}

TEST(Tiles, TurbulentAndSkyTilesAndOtherSurfacesAreFatal) {
  TestRender_Start();
  kit_world_desc d;
  kit_world_box pool = TestRender_Room(0, 0, 0, 256, 256, 48, KIT_TEX_WATER, KIT_CONTENTS_WATER);
  kit_world_box sky = TestRender_Room(0, 0, 128, 256, 256, 192, KIT_TEX_SKY, KIT_CONTENTS_SKY);
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128), pool, sky};
  model* world = TestRender_LoadWorld(TestRender_BuildWorld(d));
  surface *water = nullptr, *sky_face = nullptr, *wall = nullptr;
  // Any surface with neither flag counts as a wall, and the last surface of each kind is the one
  // kept.
  for (int i = 0; i < world->surface_count; i++) {
    surface* s = &world->surfaces[i];
    if (s->flags & SURF_DRAWTURB)
      water = s;
    else if (s->flags & SURF_DRAWSKY)
      sky_face = s;
    else
      wall = s;
  }
  // The room, the pool and the sky box must each give at least one surface, or the checks below
  // would dereference null.
  ASSERT_TRUE(water && sky_face && wall);

  cl.time = 0.3;  // the table starts at entry 6
  static byte tile[128 * 128];
  R_TileForSurface(water, tile);
  const byte* pixels = Texture_Pixels(water->mapping->texture, 0);
  // Tile pixel (i, j) reads source row i + (w[j] >> 16) and column j + (w[i] >> 16), both wrapped
  // into 64 with & 63; only every fifth row and third column is sampled.
  const int32_t* w = turbulence_sine + 6;
  for (int i = 0; i < 128; i += 5)
    for (int j = 0; j < 128; j += 3)
      ASSERT_EQ(tile[i * 128 + j],
                pixels[((i + (w[j & 127] >> 16)) & 63) * 64 + ((j + (w[i & 127] >> 16)) & 63)]);

  static byte sky8[128 * 128];
  static uint16_t sky16[128 * 128];
  // Index i maps to 0x100 + i, so each 16-bit sky pixel can be checked against its 8-bit one.
  for (int i = 0; i < 256; i++) palette_16bit_table[i] = static_cast<uint16_t>(0x100 + i);
  R_TileForSurface(sky_face, sky8);
  r_pixbytes = 2;
  R_TileForSurface(sky_face, sky16);
  for (int i = 0; i < 128 * 128; i++) ASSERT_EQ(sky16[i], 0x100 + sky8[i]);
  r_pixbytes = 1;
  // The wall has neither the turbulent flag nor the sky flag, so tiling it is fatal.
  EXPECT_SYS_ERROR(R_TileForSurface(wall, tile), "Unknown tile type");
}

}  // namespace
