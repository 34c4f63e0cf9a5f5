// Textures for brush worlds, drawn here: walls, floors, a sky (256x128, front
// layer on the left with 0 for see-through, back layer on the right), a liquid
// ("*" name, 64x64) and a two-frame animated panel ("+0"/"+1"). Every texture
// carries its four mip levels, each level taken by sampling the one above.
#pragma once

#include <string>
#include <vector>

#include "tools/kit/bsp_file.h"

// A texture of the given size whose level-0 texel (x, y) is pixel(x, y); the lower
// levels take every 2^n-th texel.
using kit_texel_function = int (*)(int x, int y, int seed);
kit_bsp_texture Kit_MakeTexture(const std::string& name, int width, int height, kit_texel_function pixel,
                                int seed = 0);

// Names of the sample textures.
constexpr const char* KIT_TEX_WALL = "wall_stone";
constexpr const char* KIT_TEX_FLOOR = "floor_tile";
constexpr const char* KIT_TEX_CEILING = "ceil_plank";
constexpr const char* KIT_TEX_METAL = "metal_plate";
constexpr const char* KIT_TEX_SKY = "sky_clouds";
constexpr const char* KIT_TEX_WATER = "*water_pool";
constexpr const char* KIT_TEX_PANEL0 = "+0panel";
constexpr const char* KIT_TEX_PANEL1 = "+1panel";

// Every sample texture, in a fixed order.
std::vector<kit_bsp_texture> Kit_SampleWorldTextures();
