// Pictures of palette indices, their ".lmp" form, and simple painting.
#include "tools/kit/picture.h"

#include <cstdlib>

#include "tools/kit/font.h"
#include "tools/kit/palette.h"

// Each pixel starts as colour cast to a byte, so 256 wraps to 0; pixels run row by row from the
// top, with (x, y) at index y * width + x.
kit_picture Kit_NewPicture(int width, int height, int colour) {
  kit_picture p;
  p.width = width;
  p.height = height;
  p.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                  static_cast<unsigned char>(colour));
  return p;
}

// Width goes at byte 0 and height at byte 4, then the pixels, so a 2x3 picture gives 8 + 6 = 14
// bytes, the exact size Kit_ReadPicture demands.
kit_bytes Kit_PictureBytes(const kit_picture& picture) {
  kit_bytes out;
  Kit_PutLong(out, picture.width);
  Kit_PutLong(out, picture.height);
  out.insert(out.end(), picture.pixels.begin(), picture.pixels.end());
  return out;
}

// The sizes are 64-bit, so the product of two large 32-bit sizes cannot wrap before it is
// compared; a 2x3 header needs exactly 14 bytes, and 13 or 15 fail, leaving out untouched.
bool Kit_ReadPicture(const kit_bytes& data, kit_picture& out) {
  bool bad = false;
  const int64_t width = Kit_GetLong(data, 0, &bad);
  const int64_t height = Kit_GetLong(data, 4, &bad);
  if (bad || width < 0 || height < 0) return false;
  if (static_cast<int64_t>(data.size()) - 8 != width * height) return false;
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.pixels.assign(data.begin() + 8, data.end());
  return true;
}

// Coordinates outside the picture are dropped here, which lets every other drawing call run partly
// off the edge without its own clipping.
void Kit_SetPixel(kit_picture& picture, int x, int y, int colour) {
  if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
  picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = static_cast<unsigned char>(colour);
}

// -1 cannot be confused with a pixel, since stored pixels are 0 to 255.
int Kit_GetPixel(const kit_picture& picture, int x, int y) {
  if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return -1;
  return picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
}

// A zero or negative width or height draws nothing, because the loop bounds never open.
void Kit_FillRect(kit_picture& picture, int x, int y, int width, int height, int colour) {
  for (int j = y; j < y + height; j++)
    for (int i = x; i < x + width; i++) Kit_SetPixel(picture, i, j, colour);
}

// Four one-pixel strips along the edges; corners are painted twice, and a width or height of 1
// gives a single line.
void Kit_DrawFrame(kit_picture& picture, int x, int y, int width, int height, int colour) {
  Kit_FillRect(picture, x, y, width, 1, colour);
  Kit_FillRect(picture, x, y + height - 1, width, 1, colour);
  Kit_FillRect(picture, x, y, 1, height, colour);
  Kit_FillRect(picture, x + width - 1, y, 1, height, colour);
}

// Order matters: face first, then light, then dark, so dark overwrites the top-right and
// bottom-left corner pixels and only the top-left corner stays light.
void Kit_DrawBevel(kit_picture& picture, int x, int y, int width, int height, int light, int face, int dark) {
  Kit_FillRect(picture, x, y, width, height, face);
  Kit_FillRect(picture, x, y, width, 1, light);
  Kit_FillRect(picture, x, y, 1, height, light);
  Kit_FillRect(picture, x, y + height - 1, width, 1, dark);
  Kit_FillRect(picture, x + width - 1, y, 1, height, dark);
}

void Kit_DrawLine(kit_picture& picture, int x0, int y0, int x1, int y1, int colour) {
  // Bresenham: integer steps, so every build draws the same pixels.
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // Example, (0,0) to (2,1): dx 2, dy -1, error 1; the steps give (0,0), (1,1), (2,1), and both
  // endpoints are drawn.
  int error = dx + dy;
  for (;;) {
    Kit_SetPixel(picture, x0, y0, colour);
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * error;
    // When e2 passes both tests, x and y both step, which draws a diagonal move.
    if (e2 >= dy) error += dy, x0 += sx;
    if (e2 <= dx) error += dx, y0 += sy;
  }
}

// The extra + radius widens the test so the edge looks rounder: radius 1 fills the whole 3x3
// square, and radius 2 takes (2,1) (5 <= 6) but not (2,2) (8); radius 0 is one pixel.
void Kit_FillCircle(kit_picture& picture, int cx, int cy, int radius, int colour) {
  for (int y = -radius; y <= radius; y++)
    for (int x = -radius; x <= radius; x++)
      if (x * x + y * y <= radius * radius + radius) Kit_SetPixel(picture, cx + x, cy + y, colour);
}

// Only the 8 * scale advance per character is counted; the shadow's extra scale pixels to the
// right are not.
int Kit_TextWidth(std::string_view text, int scale) { return static_cast<int>(text.size()) * 8 * scale; }

void Kit_DrawText(kit_picture& picture, int x, int y, std::string_view text, int scale, int colour,
                  int shadow) {
  for (std::size_t n = 0; n < text.size(); n++) {
    // The unsigned char cast makes bytes above 127 select glyphs 128-255 instead of negative
    // numbers.
    const int glyph = static_cast<unsigned char>(text[n]);
    const int left = x + static_cast<int>(n) * 8 * scale;
    // Pass 0 draws the shadow shifted by scale, and pass 1 draws the colour over it; a negative
    // shadow starts at pass 1 and skips the shadow.
    for (int pass = shadow >= 0 ? 0 : 1; pass < 2; pass++) {
      const int offset = pass == 0 ? scale : 0;
      for (int gy = 0; gy < 8; gy++)
        for (int gx = 0; gx < 8; gx++)
          if (Kit_GlyphBit(glyph, gx, gy))
            Kit_FillRect(picture, left + gx * scale + offset, y + gy * scale + offset, scale, scale,
                         pass == 0 ? shadow : colour);
    }
  }
}

void Kit_Blit(kit_picture& picture, int x, int y, const kit_picture& source) {
  for (int j = 0; j < source.height; j++)
    for (int i = 0; i < source.width; i++) {
      // Source pixels are copied as they are; the destination is clipped by Kit_SetPixel.
      const int c = source.pixels[static_cast<std::size_t>(j) * source.width + i];
      if (c != KIT_TRANSPARENT) Kit_SetPixel(picture, x + i, y + j, c);
    }
}
