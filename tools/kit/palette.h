// The sample game's 256-colour palette and the colour map made from it.
//
// The palette is sixteen ramps of sixteen shades. Ramps 0-7 (indices 0-127) run from
// dark to bright, ramps 8-13 (128-223) from bright to dark: the player-colour
// translation copies a ramp straight when it starts below 128 and reversed above,
// so every ramp lands dark-to-bright in the shirt and pants ranges (16-31, 96-111).
// Index 0 is black. Ramps 14 and 15 (224-255) are fullbright: the colour map leaves
// them unchanged at every light level. Index 255 is the transparent colour of
// pictures and sprites.
//
// The colour map holds 64 rows of 256 bytes. A light level selects a row; row 0 is
// full brightness (every colour but the fullbright ones maps to itself) and each row
// below is darker, down to nearly black at row 63. Each entry is the palette colour
// nearest to the colour scaled to the row's brightness.
#pragma once

#include "tools/kit/bytes.h"

constexpr int KIT_PALETTE_COLOURS = 256;
constexpr int KIT_PALETTE_SIZE = 768;    // red, green, blue of 256 colours
constexpr int KIT_COLORMAP_LEVELS = 64;  // rows of the colour map
constexpr int KIT_COLORMAP_SIZE = KIT_COLORMAP_LEVELS * 256;
constexpr int KIT_FULLBRIGHT_FIRST = 224;  // 224-255 are not darkened by light
constexpr int KIT_TRANSPARENT = 255;       // see-through pixel of pictures
constexpr int KIT_RAMP_SHADES = 16;

// The ramps, by the hue they hold.
enum kit_ramp : int {
  KIT_RAMP_GREY = 0,   // black to white
  KIT_RAMP_BROWN = 1,  // shirt range
  KIT_RAMP_SLATE = 2,  // blue-grey
  KIT_RAMP_GREEN = 3,
  KIT_RAMP_RED = 4,
  KIT_RAMP_SAND = 5,
  KIT_RAMP_FIRE = 6,  // dark orange to yellow; pants range, particle ramps
  KIT_RAMP_ROSE = 7,
  KIT_RAMP_VIOLET = 8,  // ramps 8-13 are stored bright first
  KIT_RAMP_PLUM = 9,
  KIT_RAMP_BEIGE = 10,
  KIT_RAMP_TEAL = 11,
  KIT_RAMP_GOLD = 12,
  KIT_RAMP_BLUE = 13,
  KIT_RAMP_FLAME = 14,  // fullbright: embers to white-hot
  KIT_RAMP_GLOW = 15,   // fullbright: lamps and signs; 255 is transparent
};

// The palette index of a shade of a ramp; shade 0 is the darkest, 15 the brightest
// (for ramp 15, shade 15 would be the transparent index and gives 254 instead).
int Kit_Shade(kit_ramp ramp, int shade);

kit_bytes Kit_MakePalette();
// A palette of another size than 768 bytes gives an empty result.
kit_bytes Kit_MakeColormap(const kit_bytes& palette);
// Perceived brightness of a palette colour, 0 to 255 * 1000 (for tests and tools).
int Kit_Brightness(const kit_bytes& palette, int index);
