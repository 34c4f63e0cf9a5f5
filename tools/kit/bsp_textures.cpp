// Brush-world textures drawn from small formulas over the sample palette's ramps.
#include "tools/kit/bsp_textures.h"

#include "tools/kit/palette.h"

namespace {

// A small integer hash: the same noise on every machine.
int Noise(int x, int y, int seed) {
  // Mixes the coordinates and seed with 32-bit wrapping multiplies, then keeps the low 8 bits, so
  // results lie in 0..255.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<int>((h ^ (h >> 16)) & 0xFF);
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Bricks are 32 by 16 texels, and every odd row is shifted by 16. Mortar lines (y a multiple of
// 16, or bx = 0) get shade 3. Brick faces get shades 4 to 12, slightly darker on some rows.
int StoneWall(int x, int y, int seed) {
  int row = y / 16;
  int bx = (x + (row & 1) * 16) % 32;
  if (y % 16 == 0 || bx == 0) return Kit_Shade(KIT_RAMP_GREY, 3);
  return Kit_Shade(KIT_RAMP_GREY, Clamp(8 + Noise(x, y, seed) % 4 - (row % 3), 4, 12));
}

int FloorTile(int x, int y, int seed) {
  // Grout lines every 32 texels. The cells alternate base shades 9 and 11 like a checkerboard,
  // each with noise of -1 to +1.
  if (x % 32 == 0 || y % 32 == 0) return Kit_Shade(KIT_RAMP_SAND, 4);
  int base = ((x / 32) + (y / 32)) % 2 ? 9 : 11;
  return Kit_Shade(KIT_RAMP_SAND, Clamp(base + Noise(x, y, seed) % 3 - 1, 0, 15));
}

int CeilingPlank(int x, int y, int seed) {
  // Planks are 16 texels tall. The noise changes per 8 by 16 block, so each block is flat. Every
  // 8th column is 2 shades darker as a seam.
  if (y % 16 == 0) return Kit_Shade(KIT_RAMP_BROWN, 2);
  return Kit_Shade(KIT_RAMP_BROWN,
                   Clamp(7 + (Noise(x / 8, y / 16, seed) % 4) + (x % 8 == 0 ? -2 : 0), 0, 15));
}

int MetalPlate(int x, int y, int seed) {
  int mx = x % 32, my = y % 32;
  // Four rivets per 32-texel plate, at offsets 3 and 28 on each axis. The rivet test comes before
  // the seam test, but the two never overlap.
  if ((mx == 3 || mx == 28) && (my == 3 || my == 28)) return Kit_Shade(KIT_RAMP_SLATE, 14);
  if (mx == 0 || my == 0) return Kit_Shade(KIT_RAMP_SLATE, 3);
  return Kit_Shade(KIT_RAMP_SLATE, Clamp(9 + Noise(x, y, seed) % 2, 0, 15));
}

// Left half: the front layer, clouds over see-through 0; right half: the back layer,
// a blue sky darkening upwards.
int SkyClouds(int x, int y, int seed) {
  // Both layers are 128 texels wide in a 256-wide texture. Cloud texels need averaged noise above
  // 150, and the rest stay index 0.
  if (x < 128) {
    int n = (Noise(x / 8, y / 8, seed) + Noise(x / 4, y / 4, seed + 1)) / 2;
    return n > 150 ? Kit_Shade(KIT_RAMP_GREY, Clamp(10 + n % 6, 0, 15)) : 0;
  }
  return Kit_Shade(KIT_RAMP_BLUE, Clamp(4 + y / 16 + Noise(x, y, seed) % 2, 0, 15));
}

int WaterPool(int x, int y, int seed) {
  // Diagonal bands 4 texels wide repeat every 6 steps. Shades 5 to 10 are jittered by blocky
  // noise.
  int wave = ((x + y) / 4 + Noise(x / 8, y / 8, seed) % 3) % 6;
  return Kit_Shade(KIT_RAMP_TEAL, 5 + wave);
}

int PanelFrame(int x, int y, int seed) {
  // A 4-texel border, sized for a 64 by 64 texture. Inside it, the seed (0 or 1) picks which
  // 8-texel checker cells glow, so the two panel textures are inverses.
  if (x < 4 || y < 4 || x >= 60 || y >= 60) return Kit_Shade(KIT_RAMP_SLATE, 5);
  bool lit = ((x / 8 + y / 8) & 1) == seed;
  return lit ? Kit_Shade(KIT_RAMP_GLOW, 12) : Kit_Shade(KIT_RAMP_SLATE, 8);
}

}  // namespace

kit_bsp_texture Kit_MakeTexture(const std::string& name, int width, int height, kit_texel_function pixel,
                                int seed) {
  kit_bsp_texture t;
  t.name = name;
  t.width = width;
  t.height = height;
  // Smaller levels point-sample the formula at x << level and y << level instead of averaging.
  // Example: level 2 of a 64x64 texture takes 16 by 16 samples at multiples of 4.
  for (int level = 0; level < 4; level++) {
    int w = width >> level, h = height >> level;
    kit_bytes& out = t.levels[static_cast<std::size_t>(level)];
    out.reserve(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        out.push_back(static_cast<unsigned char>(pixel(x << level, y << level, seed)));
  }
  return t;
}

std::vector<kit_bsp_texture> Kit_SampleWorldTextures() {
  // Each texture gets its own seed, so textures that share a formula, such as the two panels,
  // differ.
  return {
      Kit_MakeTexture(KIT_TEX_WALL, 64, 64, StoneWall, 1),
      Kit_MakeTexture(KIT_TEX_FLOOR, 64, 64, FloorTile, 2),
      Kit_MakeTexture(KIT_TEX_CEILING, 64, 64, CeilingPlank, 3),
      Kit_MakeTexture(KIT_TEX_METAL, 64, 64, MetalPlate, 4),
      Kit_MakeTexture(KIT_TEX_SKY, 256, 128, SkyClouds, 5),
      Kit_MakeTexture(KIT_TEX_WATER, 64, 64, WaterPool, 6),
      Kit_MakeTexture(KIT_TEX_PANEL0, 64, 64, PanelFrame, 0),
      Kit_MakeTexture(KIT_TEX_PANEL1, 64, 64, PanelFrame, 1),
  };
}
