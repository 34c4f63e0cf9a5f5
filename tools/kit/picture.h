// Pictures of palette indices, their ".lmp" file form (width and height as
// little-endian int32s, then the pixels row by row), and the few drawing operations
// the kit paints the sample game's pictures with.
#pragma once

#include <string_view>
#include <vector>

#include "tools/kit/bytes.h"

struct kit_picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // width * height, row by row
};

kit_picture Kit_NewPicture(int width, int height, int colour);
kit_bytes Kit_PictureBytes(const kit_picture& picture);
// False when the header is short, a size is negative or the pixels do not match.
bool Kit_ReadPicture(const kit_bytes& data, kit_picture& out);

// Drawing; everything is clipped to the picture.
void Kit_SetPixel(kit_picture& picture, int x, int y, int colour);
int Kit_GetPixel(const kit_picture& picture, int x, int y);  // -1 outside
void Kit_FillRect(kit_picture& picture, int x, int y, int width, int height, int colour);
// A raised panel: light top and left edges, dark bottom and right, face inside.
void Kit_DrawBevel(kit_picture& picture, int x, int y, int width, int height, int light, int face, int dark);
void Kit_DrawFrame(kit_picture& picture, int x, int y, int width, int height, int colour);
void Kit_DrawLine(kit_picture& picture, int x0, int y0, int x1, int y1, int colour);
void Kit_FillCircle(kit_picture& picture, int cx, int cy, int radius, int colour);
// Text in the console font's shapes, each glyph pixel drawn scale x scale, with a
// one-scale shadow down and right when shadow is not negative.
void Kit_DrawText(kit_picture& picture, int x, int y, std::string_view text, int scale, int colour,
                  int shadow);
int Kit_TextWidth(std::string_view text, int scale);
// Copies source into picture at (x, y), skipping the transparent index 255.
void Kit_Blit(kit_picture& picture, int x, int y, const kit_picture& source);
