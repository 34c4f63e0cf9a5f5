// The 8x8 console font: 256 glyphs in a 128x128 byte image, 16 glyphs a row, with
// colour 0 transparent. Glyphs 32-126 are ASCII; the others are the engine's marks
// (cursors, brackets, small digits, the console bar and the menu slider).
// Glyphs 128-255 repeat 0-127 in the second, brighter colour, except the slider.
#pragma once

#include <string_view>

#include "tools/kit/bytes.h"
#include "tools/kit/picture.h"

constexpr int KIT_FONT_WIDTH = 128;
constexpr int KIT_FONT_SIZE = KIT_FONT_WIDTH * KIT_FONT_WIDTH;

// Marks the engine draws by number.
constexpr int KIT_GLYPH_TEXT_CURSOR = 10;   // 10 and 11 blink in turn: block, bar
constexpr int KIT_GLYPH_MENU_CURSOR = 12;   // 12 and 13 blink in turn: pointing arrows
constexpr int KIT_GLYPH_LEFT_BRACKET = 16;  // frames the player's own frag count
constexpr int KIT_GLYPH_RIGHT_BRACKET = 17;
constexpr int KIT_GLYPH_SMALL_DIGITS = 18;  // 18-27: small digits 0-9
constexpr int KIT_GLYPH_BAR_LEFT = 29;      // 29, 30..., 31: a horizontal bar
constexpr int KIT_GLYPH_BAR_MIDDLE = 30;
constexpr int KIT_GLYPH_BAR_RIGHT = 31;
constexpr int KIT_GLYPH_SLIDER_LEFT = 128;  // 128, 129 x 10, 130: the slider track
constexpr int KIT_GLYPH_SLIDER_TRACK = 129;
constexpr int KIT_GLYPH_SLIDER_RIGHT = 130;
constexpr int KIT_GLYPH_SLIDER_KNOB = 131;

// The font's colours: the face and shadow of the plain and the bright half.
int Kit_FontFaceColour(bool bright);

kit_bytes Kit_MakeFont();
// The 8x8 shape of a glyph (true where the glyph has its face colour).
bool Kit_GlyphBit(int glyph, int x, int y);
