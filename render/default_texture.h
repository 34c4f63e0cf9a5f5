// The texture that faces without one of their own use: 16x16, four mip levels, a
// checker of 255 and 0 quarters. Made once at start-up, on the hunk.
#pragma once

struct texture;

extern texture* r_default_texture;

void R_MakeDefaultTexture();
