// The default texture for faces without one: a 16x16 checker of 255 and 0 quarters
// in all four mip levels, on the hunk as "notexture".
#include "render/default_texture.h"

#include "core/hunk.h"
#include "render/model_brush.h"

texture* r_default_texture;

void R_MakeDefaultTexture() {
  constexpr int size = 16;
  constexpr int pixels =
      size * size + (size / 2) * (size / 2) + (size / 4) * (size / 4) + (size / 8) * (size / 8);
  texture* t = static_cast<texture*>(Hunk_Alloc(static_cast<int>(sizeof(texture)) + pixels, "notexture"));
  t->width = size;
  t->height = size;
  uint32_t offset = sizeof(texture);
  for (int m = 0; m < MIP_LEVELS; m++) {
    t->offsets[m] = offset;
    const int side = size >> m;
    byte* dest = Texture_Pixels(t, m);
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++) dest[y * side + x] = (y < side / 2) == (x < side / 2) ? 255 : 0;
    offset += static_cast<uint32_t>(side * side);
  }
  r_default_texture = t;
}
