// The sample game's palette and colour map, computed in integers so that every
// build writes the same bytes.
#include "tools/kit/palette.h"

namespace {

struct rgb {
  int r, g, b;
};

// The colour each ramp reaches at its brightest before it turns towards white.
constexpr rgb ramp_keys[16] = {
    {255, 255, 255},  // grey (made separately)
    {176, 112, 64},   // brown
    {120, 136, 168},  // slate
    {96, 176, 72},    // green
    {216, 48, 40},    // red
    {200, 176, 120},  // sand
    {255, 168, 40},   // fire
    {224, 120, 160},  // rose
    {152, 112, 224},  // violet
    {176, 64, 112},   // plum
    {208, 192, 160},  // beige
    {64, 176, 176},   // teal
    {240, 208, 64},   // gold
    {64, 96, 224},    // blue
    {255, 136, 24},   // flame (fullbright)
    {0, 0, 0},        // glow (fullbright, made separately)
};

// Fullbright lamp colours of the last ramp, shade by shade; the last entry is the
// transparent index, kept a loud magenta so a stray one shows at once.
constexpr rgb glow_colours[16] = {
    {96, 160, 255}, {128, 192, 255}, {176, 224, 255}, {224, 240, 255}, {64, 255, 96},   {160, 255, 160},
    {255, 64, 64},  {255, 128, 128}, {255, 224, 64},  {255, 255, 128}, {255, 255, 200}, {255, 96, 255},
    {96, 255, 255}, {240, 240, 240}, {255, 255, 255}, {255, 0, 255},
};

// Shade s (0 darkest .. 15 brightest) of a ramp: a straight ramp from near black
// up to the key colour, turning part of the way to white over the top shades. Every
// channel grows with s, so brightness does too.
rgb RampShade(const rgb& key, int s) {
  const int t = s + 1;
  auto channel = [t](int k) {
    int value = k * t / 16;
    if (t > 10) value += (t - 10) * (255 - k) / 16;
    return value;
  };
  return rgb{channel(key.r), channel(key.g), channel(key.b)};
}

int Weighted(const rgb& a, const rgb& b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

rgb PaletteColour(const kit_bytes& palette, int index) {
  return rgb{palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]};
}

}  // namespace

int Kit_Shade(kit_ramp ramp, int shade) {
  if (shade < 0) shade = 0;
  if (shade > 15) shade = 15;
  const int base = 16 * static_cast<int>(ramp);
  if (ramp >= KIT_RAMP_VIOLET && ramp <= KIT_RAMP_BLUE) return base + 15 - shade;
  if (ramp == KIT_RAMP_GLOW && shade == 15) return 254;
  return base + shade;
}

kit_bytes Kit_MakePalette() {
  kit_bytes palette(KIT_PALETTE_SIZE, 0);
  for (int ramp = 0; ramp < 16; ramp++) {
    for (int shade = 0; shade < 16; shade++) {
      rgb c;
      if (ramp == KIT_RAMP_GREY)
        c = rgb{shade * 17, shade * 17, shade * 17};
      else if (ramp == KIT_RAMP_GLOW)
        c = glow_colours[shade];
      else
        c = RampShade(ramp_keys[ramp], shade);
      // The glow ramp is stored in table order so that 255 stays the magenta one.
      const int index = ramp == KIT_RAMP_GLOW ? 240 + shade : Kit_Shade(static_cast<kit_ramp>(ramp), shade);
      palette[3 * index] = static_cast<unsigned char>(c.r);
      palette[3 * index + 1] = static_cast<unsigned char>(c.g);
      palette[3 * index + 2] = static_cast<unsigned char>(c.b);
    }
  }
  return palette;
}

int Kit_Brightness(const kit_bytes& palette, int index) {
  const rgb c = PaletteColour(palette, index);
  return 299 * c.r + 587 * c.g + 114 * c.b;
}

kit_bytes Kit_MakeColormap(const kit_bytes& palette) {
  if (palette.size() != static_cast<std::size_t>(KIT_PALETTE_SIZE)) return {};
  kit_bytes map(KIT_COLORMAP_SIZE, 0);
  const int last = KIT_COLORMAP_LEVELS - 1;
  for (int row = 0; row < KIT_COLORMAP_LEVELS; row++) {
    unsigned char* out = &map[row * 256];
    for (int c = 0; c < 256; c++) {
      if (row == 0 || c >= KIT_FULLBRIGHT_FIRST) {
        out[c] = static_cast<unsigned char>(c);
        continue;
      }
      const rgb source = PaletteColour(palette, c);
      const int level = last - row;  // 63 at row 0 .. 0 at row 63
      const rgb target{(source.r * level + last / 2) / last, (source.g * level + last / 2) / last,
                       (source.b * level + last / 2) / last};
      int best = 0, best_distance = Weighted(target, PaletteColour(palette, 0));
      for (int k = 1; k < KIT_FULLBRIGHT_FIRST; k++) {
        const int d = Weighted(target, PaletteColour(palette, k));
        if (d < best_distance) best = k, best_distance = d;
      }
      // Never brighter than the row above: light must fall off steadily.
      const int above = map[(row - 1) * 256 + c];
      if (Kit_Brightness(palette, best) > Kit_Brightness(palette, above)) best = above;
      out[c] = static_cast<unsigned char>(best);
    }
  }
  return map;
}
