// The surface cache: allocator, flush, guard, block fetch, texture animation,
// light-map composition and the block builders.
#include "render/surface_cache.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "client/client.h"
#include "core/args.h"
#include "core/console.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sys.h"
#include "render/light.h"
#include "render/model.h"
#include "render/model_brush.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "render/sky.h"

// The area's start and the header of its first block. Blocks follow one another in address order
// through their next links.
surface_cache_block* surface_cache_base;
// Usable bytes, which exclude the guard bytes that follow them.
int32_t surface_cache_size;
// The block the next allocation starts carving from. When it is null, the next allocation restarts
// at the base without counting a wrap.
surface_cache_block* surface_cache_rover;
surface_cache_block* surface_cache_initial_rover;
int32_t surface_cache_wrapped;
// Set by D_SCAlloc once, after a first wrap, the rover wraps again or reaches
// surface_cache_initial_rover.
int32_t surface_cache_thrash;
surface_build_state surface_build;
// Light samples of the face being built, light_width to a row, with the inverted values that the
// block drawer reads.
int32_t light_block[LIGHT_BLOCK_SIZE];
int32_t light_width;

namespace {

inline int D_BlockSize(int texel_count) {
  // Header plus texels, rounded up to the header's alignment. With an alignment of 8, a total of
  // 141 becomes 144.
  return (SURFACE_BLOCK_HEADER + texel_count + SURFACE_CACHE_ALIGN - 1) & ~(SURFACE_CACHE_ALIGN - 1);
}

inline std::ptrdiff_t D_Offset(const surface_cache_block* b) {
  return reinterpret_cast<const byte*>(b) - reinterpret_cast<const byte*>(surface_cache_base);
}

// State of the block drawer: one column of 16 >> mip texels per call.
const int32_t* block_light;  // the column's light samples (light_width apart)
const byte* block_source;    // texel row start plus the column
byte* block_dest;
int block_texture_width;
int block_vertical_blocks;
const byte* block_source_start;  // the mip level's pixels and their end
const byte* block_source_end;

template <int MIP>
void R_SurfaceBlockDrawer() {
  constexpr int size = 16 >> MIP;
  constexpr int shift = 4 - MIP;
  const byte* colour_map = vid.colour_map;
  const int32_t* light = block_light;
  const byte* source = block_source;
  byte* dest = block_dest;
  const int row_bytes = surface_build.row_bytes;
  const int tw = block_texture_width;
  // Bytes in one mip level of the texture, subtracted when the source runs past its end so that
  // the texture repeats vertically.
  const std::ptrdiff_t wrap = block_source_end - block_source_start;
  for (int v = 0; v < block_vertical_blocks; v++) {
    int32_t left = light[0];
    int32_t right = light[1];
    // The light pointer moves to the next sample row first, so that each side's step is that row's
    // difference spread over size texel rows. At mip 0, a left side going from 1600 to 2400 steps
    // by 50 per row.
    light += light_width;
    const int32_t left_step = (light[0] - left) >> shift;
    const int32_t right_step = (light[1] - right) >> shift;
    for (int i = 0; i < size; i++) {
      // Across a row the light runs from the right sample (column size-1) toward the left one.
      // Masking with 0xFF00 selects one 256-entry row of the colour map.
      const int32_t step = (left - right) >> shift;
      int32_t value = right;
      // A row of at most 16 texels, unrolled; the masked light is never negative,
      // so the index needs no widening.
#pragma GCC unroll 16
      for (int j = size - 1; j >= 0; j--) {
        dest[j] = colour_map[static_cast<uint32_t>(value & 0xFF00) + source[j]];
        value += step;
      }
      source += tw;
      dest += row_bytes;
      left += left_step;
      right += right_step;
    }
    // Wrapping is checked once per vertical block.
    if (source >= block_source_end) source -= wrap;
  }
}

// Indexed by mip level in R_RenderSurfaceBlock.
void (*const surface_block_drawers[MIP_LEVELS])() = {R_SurfaceBlockMip0, R_SurfaceBlockMip1,
                                                     R_SurfaceBlockMip2, R_SurfaceBlockMip3};

// |(int)value|, truncating toward zero.
inline int D_AbsTruncate(float value) {
  const int i = SaturateToInt(static_cast<double>(value));
  if (i >= 0) return i;
  // INT_MIN cannot be negated in an int, so it saturates to INT_MAX.
  return i == INT_MIN ? INT_MAX : -i;
}

}  // namespace

void R_SurfaceBlockMip0() { R_SurfaceBlockDrawer<0>(); }
void R_SurfaceBlockMip1() { R_SurfaceBlockDrawer<1>(); }
void R_SurfaceBlockMip2() { R_SurfaceBlockDrawer<2>(); }
void R_SurfaceBlockMip3() { R_SurfaceBlockDrawer<3>(); }

// ---------------------------------------------------------------------------
// The cache area

int D_CacheSizeForResolution(int width, int height) {
  const int at = COM_FindParm("-surfcachesize");
  if (at && at + 1 < com_argc) {
    // A size that is not a positive number of kilobytes within the int range is
    // ignored: the default below serves.
    const long long kilobytes = std::atoll(com_argv[at + 1]);
    // The value is read in kilobytes, so "-surfcachesize 2048" gives 2097152 bytes.
    if (kilobytes > 0 && kilobytes <= INT_MAX / 1024) return static_cast<int>(kilobytes * 1024);
  }
  // 320 x 200 = 64000 still takes the fixed 614400. 640 x 480 gives 307200 * 3 + 422400 = 1344000.
  if (width * height < 64001) return 614400;
  return width * height * 3 + 422400;
}

void D_SetupSurfaceCache(void* memory, int size) {
  Con_PrintFormatted("%ik surface cache\n", size / 1024);
  if (size < SURFACE_BLOCK_HEADER + SURFACE_CACHE_GUARD)
    Sys_Error("D_SetupSurfaceCache: %i bytes are too few", size);
  // The guard bytes 0, 1, 2, 3 sit just past the usable area. D_CheckCacheGuard tests them after
  // every allocation, so a write beyond the last block is caught.
  surface_cache_size = size - SURFACE_CACHE_GUARD;
  surface_cache_base = static_cast<surface_cache_block*>(memory);
  byte* guard = static_cast<byte*>(memory) + surface_cache_size;
  for (int i = 0; i < SURFACE_CACHE_GUARD; i++) guard[i] = static_cast<byte>(i);
  // Cleared before D_EmptySurfaceCache, which walks next links and clears owners. On fresh memory
  // that walk would otherwise follow whatever bytes were there.
  surface_cache_base->next = nullptr;
  surface_cache_base->owner = nullptr;
  D_EmptySurfaceCache();
}

void D_EmptySurfaceCache() {
  if (!surface_cache_base) return;
  for (surface_cache_block* b = surface_cache_base; b; b = b->next)
    if (b->owner) *b->owner = nullptr;
  surface_cache_block* all = surface_cache_base;
  all->next = nullptr;
  all->owner = nullptr;
  all->size = surface_cache_size;
  all->width = 0;
  // One free block now spans the whole area, and the rover starts at its head.
  surface_cache_rover = all;
}

void D_CheckCacheGuard() {
  const byte* guard = reinterpret_cast<const byte*>(surface_cache_base) + surface_cache_size;
  for (int i = 0; i < SURFACE_CACHE_GUARD; i++)
    if (guard[i] != static_cast<byte>(i)) Sys_Error("D_CheckCacheGuard: failed");
}

surface_cache_block* D_SCAlloc(int width, int texel_count) {
  if (width < 0 || width > 256) Sys_Error("D_SCAlloc: bad cache width %d\n", width);
  if (texel_count <= 0 || texel_count > 0x10000) Sys_Error("D_SCAlloc: bad cache size %d\n", texel_count);
  const int size = D_BlockSize(texel_count);
  if (size > surface_cache_size) Sys_Error("D_SCAlloc: %i > cache size", size);

  bool wrapped = false;
  // The rover restarts at the base when the block would not fit before the end. With 1000 usable
  // bytes, a rover at 900 and a need of 200, 900 > 800, so the rover wraps.
  if (!surface_cache_rover || D_Offset(surface_cache_rover) > surface_cache_size - size) {
    if (surface_cache_rover) wrapped = true;
    surface_cache_rover = surface_cache_base;
  }

  surface_cache_block* block = surface_cache_rover;
  // Evicting a block nulls its surface's slot, so that surface rebuilds on its next fetch.
  if (block->owner) *block->owner = nullptr;
  // Following blocks are absorbed, and each one evicted, until the block is large enough. Running
  // off the chain is fatal.
  while (block->size < size) {
    surface_cache_rover = surface_cache_rover->next;
    if (!surface_cache_rover) Sys_Error("D_SCAlloc: hit the end of memory");
    if (surface_cache_rover->owner) *surface_cache_rover->owner = nullptr;
    block->size += surface_cache_rover->size;
    block->next = surface_cache_rover->next;
  }

  // A leftover of more than 256 bytes becomes a free block of its own and the next rover. A
  // smaller leftover stays inside the returned block.
  if (block->size - size > SURFACE_CACHE_LEFTOVER) {
    auto* rest = reinterpret_cast<surface_cache_block*>(reinterpret_cast<byte*>(block) + size);
    rest->size = block->size - size;
    rest->next = block->next;
    rest->width = 0;
    rest->owner = nullptr;
    block->next = rest;
    block->size = size;
    surface_cache_rover = rest;
  } else {
    surface_cache_rover = block->next;
  }

  block->width = width;
  // Rows are whatever the block's texel bytes hold at this width. A kept leftover can give more
  // rows than were asked for.
  block->height = width ? (block->size - SURFACE_BLOCK_HEADER) / width : 0;
  // The caller records the owner after the call.
  block->owner = nullptr;

  if (surface_cache_wrapped) {
    // After a first wrap, a second wrap, or passing the initial rover, means blocks are being
    // evicted within one cycle. That sets the thrash flag.
    if (wrapped || reinterpret_cast<uintptr_t>(surface_cache_rover) >=
                       reinterpret_cast<uintptr_t>(surface_cache_initial_rover))
      surface_cache_thrash = 1;
  } else if (wrapped) {
    surface_cache_wrapped = 1;
  }
  D_CheckCacheGuard();
  return block;
}

namespace {

constexpr int TILE_SIZE = 128;

// Texel (i, j) of the warped 64 x 64 texture for this moment.
template <typename Store>
void R_TurbulentTile(const byte* pixels, Store store) {
  // The phase advances 20 steps per second through a 128-entry sine table. Row i is shifted by the
  // sine at column j, and column j by the sine at row i. The & 63 masks tile the 64 x 64 source
  // across the 128 x 128 tile.
  const int32_t* w = turbulence_sine + (SaturateToInt(cl.time * 20) & 127);
  for (int i = 0; i < TILE_SIZE; i++)
    for (int j = 0; j < TILE_SIZE; j++)
      store(i * TILE_SIZE + j,
            pixels[((i + (w[j & 127] >> 16)) & 63) * 64 + ((j + (w[i & 127] >> 16)) & 63)]);
}

}  // namespace

void R_TurbulentTile8(const byte* pixels, byte* destination) {
  R_TurbulentTile(pixels, [destination](int at, byte texel) { destination[at] = texel; });
}

void R_TurbulentTile16(const byte* pixels, uint16_t* destination) {
  R_TurbulentTile(pixels,
                  [destination](int at, byte texel) { destination[at] = palette_16bit_table[texel]; });
}

void R_TileForSurface(surface* face, void* destination) {
  // At pixel size 2 the tile holds 16-bit texels taken through palette_16bit_table.
  const bool wide = r_pixbytes == 2;
  if (face->flags & SURF_DRAWTURB) {
    const byte* pixels = Texture_Pixels(face->mapping->texture, 0);
    if (wide)
      R_TurbulentTile16(pixels, static_cast<uint16_t*>(destination));
    else
      R_TurbulentTile8(pixels, static_cast<byte*>(destination));
  } else if (face->flags & SURF_DRAWSKY) {
    if (wide)
      R_SkyTile16(static_cast<uint16_t*>(destination));
    else
      R_SkyTile8(static_cast<byte*>(destination));
  } else {
    Sys_Error("Unknown tile type");
  }
}

void D_ListCacheBlocks() {
  for (surface_cache_block* b = surface_cache_base; b; b = b->next) {
    // A marker line before the block the rover points at.
    if (b == surface_cache_rover) Sys_PrintFormatted("ROVER:\n");
    Sys_PrintFormatted("%p : %i bytes     %i width\n", static_cast<void*>(b), b->size, b->width);
  }
}

int D_RoundToMask(int size) {
  switch (size) {
    case 16: return 15;
    case 32: return 31;
    case 64: return 63;
    case 128: return 127;
    // Only 16, 32, 64 and 128 give size - 1. Any other size, such as 100 or 256, gives 255.
    default: return 255;
  }
}

// ---------------------------------------------------------------------------
// Building blocks

texture* R_TextureAnimation(texture* base) {
  // An entity with a non-zero frame uses the alternate texture set.
  if (currententity && currententity->frame && base->alternate) base = base->alternate;
  if (base->cycle_length <= 0) return base;
  // A demo's clock may run below zero: the remainder is kept non-negative.
  int t = SaturateToInt(cl.time * 10) % base->cycle_length;
  // Time is counted in tenths of a second. For example, a cycle of 4 at time -0.5 gives -5 % 4 =
  // -1, which becomes 3.
  if (t < 0) t += base->cycle_length;
  int links = 0;
  // The chain is followed until a frame's [start, end) range holds t. More than 100 links is
  // fatal.
  while (base->cycle_start > t || base->cycle_end <= t) {
    base = base->next_frame;
    if (!base) Sys_Error("R_TextureAnimation: broken cycle");
    if (++links > 100) Sys_Error("R_TextureAnimation: infinite cycle");
  }
  return base;
}

surface_cache_block* D_FetchSurfaceBlock(surface* face, int mip) {
  // The light block holds 18 x 18 samples: faces wider than 256 texels (only
  // special faces may be) cannot be built.
  if (face->extents[0] > MAX_SURFACE_EXTENT || face->extents[1] > MAX_SURFACE_EXTENT ||
      face->extents[0] < 0 || face->extents[1] < 0)
    Sys_Error("D_FetchSurfaceBlock: bad surface extents %i x %i", face->extents[0], face->extents[1]);

  surface_build.texture = R_TextureAnimation(face->mapping->texture);
  // Style values are captured so they can be compared with the block's and used for composing.
  for (int i = 0; i < MAX_LIGHTSTYLES_PER_FACE; i++)
    surface_build.light_values[i] = light_style_values[face->styles[i]];

  surface_cache_block* block = face->cache_blocks[mip];
  // The face was touched by a dynamic light this frame.
  const int lit_now = face->light_frame == frame_count ? 1 : 0;
  // The block is reused only if it matches on texture frame and all four style values, with no
  // dynamic light now or at its last build. A dynamically lit block is therefore rebuilt once
  // after the light leaves.
  if (block && !block->dynamic_lit && !lit_now && block->texture == surface_build.texture &&
      block->light_values[0] == surface_build.light_values[0] &&
      block->light_values[1] == surface_build.light_values[1] &&
      block->light_values[2] == surface_build.light_values[2] &&
      block->light_values[3] == surface_build.light_values[3])
    return block;

  surface_build.mip_level = mip;
  // Halves per mip level, so mip 2 gives 0.25.
  const float scale = static_cast<float>(1.0 / static_cast<double>(1 << mip));
  // An extent of 128 at mip 1 gives 64 texels.
  surface_build.width = face->extents[0] >> mip;
  surface_build.height = face->extents[1] >> mip;
  surface_build.row_bytes = surface_build.width;
  // Only a missing block is allocated. An existing one is rebuilt in place, since the same face
  // and mip level need the same size. The owner is set after D_SCAlloc, which clears it.
  if (!block) {
    block = D_SCAlloc(surface_build.width, surface_build.width * surface_build.height);
    face->cache_blocks[mip] = block;
    block->owner = &face->cache_blocks[mip];
    block->mip_scale = scale;
  }
  block->dynamic_lit = lit_now;
  block->texture = surface_build.texture;
  for (int i = 0; i < MAX_LIGHTSTYLES_PER_FACE; i++) block->light_values[i] = surface_build.light_values[i];

  surface_build.pixels = Surface_BlockPixels(block);
  surface_build.surface = face;
  cache_blocks_built++;
  R_RenderSurfaceBlock();
  return face->cache_blocks[mip];
}

void R_ComposeLightMap() {
  const surface* face = surface_build.surface;
  // One sample per 16 texels plus one at the far edge. An extent of 64 gives 5 samples per row.
  light_width = (face->extents[0] >> 4) + 1;
  const int size = light_width * ((face->extents[1] >> 4) + 1);

  if (r_fullbright.value != 0 || !cl.world_model->light_data) {
    for (int i = 0; i < size; i++) light_block[i] = 0;
    // Returns before the inversion below, leaving every sample at 0.
    return;
  }

  // Every sample starts from the view's ambient light scaled by 256.
  const uint32_t ambient = static_cast<uint32_t>(r_view.ambient_light) << 8;
  for (int i = 0; i < size; i++) light_block[i] = static_cast<int32_t>(ambient);
  if (face->samples) {
    const byte* sample = face->samples;
    // Up to four styles, ending at a style of 255. Each style's samples follow the previous
    // style's, size bytes apart, and each is scaled by its style value.
    for (int k = 0; k < MAX_LIGHTSTYLES_PER_FACE && face->styles[k] != 255; k++) {
      const uint32_t scale = static_cast<uint32_t>(surface_build.light_values[k]);
      for (int i = 0; i < size; i++)
        light_block[i] = static_cast<int32_t>(static_cast<uint32_t>(light_block[i]) + sample[i] * scale);
      sample += size;
    }
  }
  // Dynamic light is added before the inversion so that it brightens the result.
  if (face->light_frame == frame_count) R_ApplyDynamicLights();

  for (int i = 0; i < size; i++) {
    // Inverted into a colour-map value with a floor of 64. A sample of 0 gives 16320 (row 63),
    // 32768 gives 8128 (row 31), and 65280 or more gives 64 (row 0).
    int64_t t = (65280 - static_cast<int64_t>(light_block[i])) >> 2;
    if (t < 64) t = 64;
    light_block[i] = static_cast<int32_t>(t);
  }
}

void R_ApplyDynamicLights() {
  const surface* face = surface_build.surface;
  const int smax = (face->extents[0] >> 4) + 1;
  const int tmax = (face->extents[1] >> 4) + 1;
  const texture_mapping* mapping = face->mapping;
  const vector3 s_axis{mapping->axes[0][0], mapping->axes[0][1], mapping->axes[0][2]};
  const vector3 t_axis{mapping->axes[1][0], mapping->axes[1][1], mapping->axes[1][2]};

  for (int n = 0; n < MAX_DYNAMIC_LIGHTS; n++) {
    // Only lights whose bit is set in the face's light_bits are applied.
    if (!(static_cast<uint32_t>(face->light_bits) & (1u << n))) continue;
    const dynamic_light* light = &client_dynamic_lights[n];
    // Distance from the light to the face's plane. rad is the radius left at the plane, and reach
    // is how far it spreads before falling to minimum_light.
    const float dist = VectorDot(light->origin, face->plane->normal) - face->plane->distance;
    const float rad =
        static_cast<float>(static_cast<double>(light->radius) - std::fabs(static_cast<double>(dist)));
    if (rad < light->minimum_light) continue;
    const float reach = rad - light->minimum_light;

    vector3 impact;
    // The light's foot on the plane, in texture coordinates relative to the face's texture mins.
    VectorMultiplyAdd(light->origin, -dist, face->plane->normal, impact);
    const float local_s = VectorDot(impact, s_axis) + mapping->axes[0][3] - face->texture_mins[0];
    const float local_t = VectorDot(impact, t_axis) + mapping->axes[1][3] - face->texture_mins[1];

    int32_t* entry = light_block;
    for (int t = 0; t < tmax; t++) {
      const int td = D_AbsTruncate(local_t - static_cast<float>(t * 16));
      for (int s = 0; s < smax; s++, entry++) {
        const int sd = D_AbsTruncate(local_s - static_cast<float>(s * 16));
        // Approximate distance: the larger offset plus half the smaller. Offsets of 10 and 4 give
        // 12.
        const int d = sd > td ? sd + (td >> 1) : td + (sd >> 1);
        if (static_cast<float>(d) < reach) {
          // A light far stronger than the map's own values would not fit: clamp.
          float sum = static_cast<float>(*entry) + (rad - static_cast<float>(d)) * 256.0f;
          if (sum < 0) sum = 0;
          if (sum > 2147483520.0f) sum = 2147483520.0f;
          *entry = static_cast<int32_t>(sum);
        }
      }
    }
  }
}

void R_RenderSurfaceBlock() {
  // The light map must be composed first, because every drawer call reads light_block.
  R_ComposeLightMap();
  const texture* tex = surface_build.texture;
  const int m = surface_build.mip_level;
  const byte* source = Texture_Pixels(const_cast<texture*>(tex), m);
  const int tw = static_cast<int>(tex->width >> m);
  const int th = static_cast<int>(tex->height >> m);
  const int size = 16 >> m;
  const int shift = 4 - m;
  // Columns of size-wide blocks. A width of 64 at mip 0 gives 4 columns.
  const int horizontal = surface_build.width >> shift;
  block_vertical_blocks = surface_build.height >> shift;
  block_texture_width = tw;
  block_source_start = source;
  block_source_end = source + tw * th;
  void (*drawer)() = surface_block_drawers[m];

  const int s_mins = ShiftRightArithmetic(surface_build.surface->texture_mins[0], m);
  const int t_mins = ShiftRightArithmetic(surface_build.surface->texture_mins[1], m);
  // Adding tw << 16 keeps the modulo non-negative for negative mins. With tw 64 and s_mins -16,
  // the start is 48.
  int s0 = (s_mins + (tw << 16)) % tw;
  const int t0 = (t_mins + (th << 16)) % th;
  const byte* row_start = source + t0 * tw;
  for (int u = 0; u < horizontal; u++) {
    // Column u reads light samples from column u onward and writes size texels across in the
    // block's rows.
    block_light = light_block + u;
    block_source = row_start + s0;
    block_dest = surface_build.pixels + u * size;
    drawer();
    s0 += size;
    // Past the texture's right edge the source restarts at column 0, which tiles the texture
    // horizontally.
    if (s0 >= tw) s0 = 0;
  }
}
