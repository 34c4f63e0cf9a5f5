// The surface cache: one circular area of lit texture blocks, one per visible face
// and mip level, carved by a rover that evicts whatever lies in its way; the block
// builders that tile a face's texture (its current animation frame) and shade it
// through the colour map by its light map, light styles and dynamic lights.
#pragma once

#include <cstdint>

#include "core/defs.h"

struct surface;
struct texture;

// A block: this header, then width x height texels.
struct surface_cache_block {
  surface_cache_block* next;    // the following block in address order; null for the last
  surface_cache_block** owner;  // the surface's cache_blocks slot; null when free
  int32_t light_values[4];      // the style values it was built with
  int32_t dynamic_lit;          // 1 when dynamic lights were added
  int32_t size;                 // whole block, header included, a multiple of 4
  int32_t width;                // texels per row (0 for a free block)
  int32_t height;
  float mip_scale;
  ::texture* texture;  // the animation frame it shows
};
constexpr int SURFACE_BLOCK_HEADER = static_cast<int>(sizeof(surface_cache_block));

inline byte* Surface_BlockPixels(surface_cache_block* b) {
  return reinterpret_cast<byte*>(b) + SURFACE_BLOCK_HEADER;
}

// Blocks are carved back to back, so every block size keeps the header's alignment.
constexpr int SURFACE_CACHE_ALIGN = static_cast<int>(alignof(surface_cache_block));
constexpr int SURFACE_CACHE_GUARD = 4;       // bytes 0, 1, 2, 3 after the usable area
constexpr int SURFACE_CACHE_LEFTOVER = 256;  // leftovers this small stay in the block
constexpr int LIGHT_BLOCK_SIZE = 18 * 18;

// The block being built.
struct surface_build_state {
  byte* pixels;
  int32_t row_bytes;
  ::surface* surface;
  int32_t light_values[4];
  ::texture* texture;
  int32_t mip_level;
  int32_t width, height;
};

extern surface_cache_block* surface_cache_base;
extern int32_t surface_cache_size;
extern surface_cache_block* surface_cache_rover;
extern surface_cache_block* surface_cache_initial_rover;
extern int32_t surface_cache_wrapped;
extern int32_t surface_cache_thrash;
extern surface_build_state surface_build;
extern int32_t light_block[LIGHT_BLOCK_SIZE];
extern int32_t light_width;

int D_CacheSizeForResolution(int width, int height);
void D_SetupSurfaceCache(void* memory, int size);
void D_EmptySurfaceCache();
surface_cache_block* D_SCAlloc(int width, int texel_count);
void D_CheckCacheGuard();
surface_cache_block* D_FetchSurfaceBlock(surface* face, int mip);
texture* R_TextureAnimation(texture* base);
void R_ComposeLightMap();
void R_ApplyDynamicLights();
void R_RenderSurfaceBlock();
void R_SurfaceBlockMip0();
void R_SurfaceBlockMip1();
void R_SurfaceBlockMip2();
void R_SurfaceBlockMip3();
// A 128 x 128 tile of a turbulent or sky surface (two bytes a texel at pixel
// size 2); any other surface is fatal.
void R_TileForSurface(surface* face, void* destination);
void R_TurbulentTile8(const byte* pixels, byte* destination);
void R_TurbulentTile16(const byte* pixels, uint16_t* destination);
void D_ListCacheBlocks();
int D_RoundToMask(int size);
