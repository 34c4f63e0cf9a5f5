// The sample game's 2D pictures: every lump of "gfx.wad" and every loose "gfx/*.lmp"
// picture the engine loads by name, drawn here with the kit's palette and font.
#pragma once

#include "tools/kit/pack_writer.h"
#include "tools/kit/wad_writer.h"

// Every lump of "gfx.wad": "conchars" (the font, raw) and the pictures of the 2D
// layer, the screen icons and the status bar, the expansion sets included.
kit_lump_list Kit_MakeGfxLumps();
// The loose pictures as members named "gfx/....lmp".
kit_member_list Kit_MakeLoosePictures();
// Adds "gfx.wad", "gfx/palette.lmp", "gfx/colormap.lmp" and the loose pictures.
void Kit_AddSampleGraphics(kit_member_list& members);
