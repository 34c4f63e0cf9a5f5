// The surface cache: its sizes, the rover's wrap and thrash, leftovers, the fatal
// checks, texture animation, and when a face's block is rebuilt (styles, dynamic
// lights, a change of full brightness), a dynamic light's falloff and what full
// brightness builds.
#include "render/surface_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/cvar.h"
#include "render/light.h"
#include "render/model.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "tests/support/fatal.h"
#include "tests/support/render_support.h"
#include "tools/kit/bsp_textures.h"

namespace {

TEST(SurfaceCache, SizesForTheFramesAndTheCommandLine) {
  TestRender_Start();
  EXPECT_EQ(D_CacheSizeForResolution(320, 200), 614400);
  EXPECT_EQ(D_CacheSizeForResolution(640, 265), 931200);
  EXPECT_EQ(D_CacheSizeForResolution(640, 480), 1344000);
  EXPECT_EQ(D_CacheSizeForResolution(640, 224), 852480);
}

TEST(SurfaceCache, TheCommandLineSizeWins) {
  TestRender_Start(vid_build_vga, {"-surfcachesize", "2048"});
  EXPECT_EQ(D_CacheSizeForResolution(320, 200), 2097152);
  EXPECT_EQ(D_CacheSizeForResolution(640, 480), 2097152);
}

TEST(SurfaceCache, ANegativeCommandLineSizeIsIgnored) {
  TestRender_Start(vid_build_vga, {"-surfcachesize", "-5"});
  EXPECT_EQ(D_CacheSizeForResolution(640, 480), 1344000);
}

TEST(SurfaceCache, ACommandLineSizePastTheIntRangeIsIgnored) {
  TestRender_Start(vid_build_vga, {"-surfcachesize", "99999999999"});
  EXPECT_EQ(D_CacheSizeForResolution(640, 480), 1344000);
}

// A cache of its own: `usable` bytes and the guard.
std::vector<byte> SmallCache(int usable) {
  std::vector<byte> area(static_cast<std::size_t>(usable + SURFACE_CACHE_GUARD));
  testing::internal::CaptureStdout();
  D_SetupSurfaceCache(area.data(), usable + SURFACE_CACHE_GUARD);
  testing::internal::GetCapturedStdout();
  return area;
}

int BlockSize(int texels) {
  return (SURFACE_BLOCK_HEADER + texels + SURFACE_CACHE_ALIGN - 1) & ~(SURFACE_CACHE_ALIGN - 1);
}

// Room for four blocks of 1024 texels and a free piece too small for a fifth, so
// that the rover is left on that piece and the fifth allocation wraps.
std::vector<byte> FourBlockCache() { return SmallCache(4 * BlockSize(1024) + 512); }

TEST(SurfaceCache, AWrapThenThrashWhenTheFrameComesRoundAgain) {
  TestRender_Start();
  std::vector<byte> area = FourBlockCache();
  for (int i = 0; i < 4; i++) D_SCAlloc(32, 1024);
  // A frame starts with the rover on the free piece at the end.
  surface_cache_initial_rover = surface_cache_rover;
  surface_cache_wrapped = 0;
  surface_cache_thrash = 0;
  D_SCAlloc(32, 1024);  // does not fit before the end: back to the start
  EXPECT_EQ(surface_cache_wrapped, 1);
  EXPECT_EQ(surface_cache_thrash, 0);
  D_SCAlloc(32, 1024);
  D_SCAlloc(32, 1024);
  EXPECT_EQ(surface_cache_thrash, 0);
  D_SCAlloc(32, 1024);  // the rover reaches the piece where the frame began
  EXPECT_EQ(surface_cache_thrash, 1);
}

TEST(SurfaceCache, PassingTheFramesStartingRoverAfterAWrapThrashes) {
  TestRender_Start();
  std::vector<byte> area = FourBlockCache();
  D_SCAlloc(32, 1024);
  D_SCAlloc(32, 1024);
  // A new frame starts with the rover at the third block.
  surface_cache_initial_rover = surface_cache_rover;
  surface_cache_wrapped = 0;
  surface_cache_thrash = 0;
  D_SCAlloc(32, 1024);
  D_SCAlloc(32, 1024);
  D_SCAlloc(32, 1024);  // wraps
  EXPECT_EQ(surface_cache_wrapped, 1);
  EXPECT_EQ(surface_cache_thrash, 0);
  D_SCAlloc(32, 1024);  // ends at the block where the frame began
  EXPECT_EQ(surface_cache_thrash, 1);
}

TEST(SurfaceCache, SmallLeftoversStayInTheBlockLargerOnesBecomeFreeBlocks) {
  TestRender_Start();
  const int size = BlockSize(1000);
  {
    std::vector<byte> area = SmallCache(size + 256);
    surface_cache_block* b = D_SCAlloc(20, 1000);
    EXPECT_EQ(b->size, size + 256);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(surface_cache_rover, nullptr);
    EXPECT_EQ(b->height, (size + 256 - SURFACE_BLOCK_HEADER) / 20);
  }
  {
    std::vector<byte> area = SmallCache(size + 256 + SURFACE_CACHE_ALIGN);
    surface_cache_block* b = D_SCAlloc(20, 1000);
    EXPECT_EQ(b->size, size);
    ASSERT_NE(b->next, nullptr);
    EXPECT_EQ(b->next->size, 256 + SURFACE_CACHE_ALIGN);
    EXPECT_EQ(b->next->width, 0);
    EXPECT_EQ(surface_cache_rover, b->next);
  }
}

TEST(SurfaceCache, EvictionClearsTheOwnersSlot) {
  TestRender_Start();
  std::vector<byte> area = SmallCache(2 * BlockSize(256));
  surface_cache_block* slot_a = nullptr;
  surface_cache_block* slot_b = nullptr;
  slot_a = D_SCAlloc(16, 256);
  slot_a->owner = &slot_a;
  slot_b = D_SCAlloc(16, 256);
  slot_b->owner = &slot_b;
  D_SCAlloc(16, 256);  // wraps over the first block
  EXPECT_EQ(slot_a, nullptr);
  EXPECT_NE(slot_b, nullptr);
  D_EmptySurfaceCache();
  EXPECT_EQ(slot_b, nullptr);
}

TEST(SurfaceCache, FatalChecks) {
  TestRender_Start();
  std::vector<byte> area = SmallCache(4096);
  EXPECT_SYS_ERROR(D_SCAlloc(300, 1000), "D_SCAlloc: bad cache width 300\n");
  EXPECT_SYS_ERROR(D_SCAlloc(16, 0), "D_SCAlloc: bad cache size 0\n");
  EXPECT_SYS_ERROR(D_SCAlloc(16, 65537), "D_SCAlloc: bad cache size 65537\n");
  EXPECT_SYS_ERROR(D_SCAlloc(256, 65536), "D_SCAlloc: " + std::to_string(BlockSize(65536)) + " > cache size");
  area[4096 + 2] = 9;
  EXPECT_SYS_ERROR(D_SCAlloc(16, 16), "D_CheckCacheGuard: failed");
}

TEST(TextureAnimation, FramesLastTwoTenthsAndBrushEntitiesShowTheirAlternate) {
  TestRender_Start();
  kit_world_desc d;
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128, KIT_TEX_PANEL0)};
  model* world = TestRender_LoadWorld(TestRender_BuildWorld(d));
  texture* first = world->surfaces[0].mapping->texture;
  ASSERT_EQ(first->name[0], '+');
  render_entity e{};
  currententity = &e;
  struct {
    double time;
    char frame;
  } cases[] = {{0.0, '0'},  {0.15, '0'},  {0.25, '1'},  {0.35, '1'},
               {0.45, '0'}, {-0.15, '1'}, {-0.35, '0'}, {-10.15, '1'}};  // a demo's clock may run below zero
  for (const auto& c : cases) {
    cl.time = c.time;
    EXPECT_EQ(R_TextureAnimation(first)->name[1], c.frame) << c.time;
  }
  // Without an alternate chain a brush entity's frame 1 shows the primary one.
  e.frame = 1;
  cl.time = 0.25;
  EXPECT_EQ(R_TextureAnimation(first)->name[1], '1');

  texture broken = *first;
  broken.cycle_start = 50;
  broken.next_frame = nullptr;
  broken.alternate = nullptr;
  EXPECT_SYS_ERROR(R_TextureAnimation(&broken), "R_TextureAnimation: broken cycle");
  broken.next_frame = &broken;
  EXPECT_SYS_ERROR(R_TextureAnimation(&broken), "R_TextureAnimation: infinite cycle");
}

struct LitRoom {
  model* world;
  surface* wall;
};

LitRoom StartLitRoom() {
  TestRender_Start();
  kit_world_desc d;
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128)};
  d.lights = {kit_point_light{{128, 128, 64}, 300, 0}};
  LitRoom r;
  r.world = TestRender_LoadWorld(TestRender_BuildWorld(d));
  r.wall = nullptr;
  for (int i = 0; i < r.world->surface_count; i++)
    if (r.world->surfaces[i].plane->type == 0 && r.world->surfaces[i].plane->distance == 256)
      r.wall = &r.world->surfaces[i];
  currententity = &client_entities[0];
  frame_count = 10;
  return r;
}

TEST(SurfaceBlocks, ADynamicallyLitFaceIsRebuiltOnceMoreAfterTheLightLeaves) {
  LitRoom r = StartLitRoom();
  ASSERT_NE(r.wall, nullptr);
  const int before = cache_blocks_built;
  D_FetchSurfaceBlock(r.wall, 1);
  D_FetchSurfaceBlock(r.wall, 1);
  EXPECT_EQ(cache_blocks_built, before + 1) << "an unchanged face reuses its block";

  struct {
    bool lit;
    int built;
  } frames[] = {{true, 1}, {true, 1}, {false, 1}, {false, 0}};
  for (const auto& f : frames) {
    frame_count++;
    if (f.lit) {
      r.wall->light_frame = frame_count;
      r.wall->light_bits = 1;
      client_dynamic_lights[0].origin = {250, 128, 64};
      client_dynamic_lights[0].radius = 200;
    }
    const int start = cache_blocks_built;
    D_FetchSurfaceBlock(r.wall, 1);
    EXPECT_EQ(cache_blocks_built - start, f.built) << frame_count;
  }
}

TEST(SurfaceBlocks, AStyleChangeRebuildsOnlyFacesUsingIt) {
  LitRoom r = StartLitRoom();
  ASSERT_EQ(r.wall->styles[0], 0);
  ASSERT_EQ(r.wall->styles[1], 255);
  D_FetchSurfaceBlock(r.wall, 0);
  const int start = cache_blocks_built;
  light_style_values[1] = 500;
  D_FetchSurfaceBlock(r.wall, 0);
  EXPECT_EQ(cache_blocks_built, start);
  light_style_values[0] = 300;
  D_FetchSurfaceBlock(r.wall, 0);
  EXPECT_EQ(cache_blocks_built, start + 1);
}

// A dynamic light falls off with an octagonal distance on the face: the larger of
// the two sample distances plus half the smaller. The light's nearest point lies
// half a unit past sample (8, 4) of the wall; its map and styles add nothing, so
// each sample holds the light's own strength, (reach - distance) x 256, turned
// into a colour-map row.
TEST(SurfaceBlocks, ADynamicLightFallsOffWithTheOctagonalDistance) {
  LitRoom r = StartLitRoom();
  ASSERT_EQ((r.wall->extents[0] >> 4) + 1, 17);
  ASSERT_EQ((r.wall->extents[1] >> 4) + 1, 9);
  constexpr int S0 = 8, T0 = 4;
  // The point of the wall's plane at local (16 S0 + 0.5, 16 T0 + 0.5): the two
  // axes over the two coordinates the plane leaves free.
  const texture_mapping* m = r.wall->mapping;
  const double want_s = 16 * S0 + 0.5 - m->axes[0][3] + r.wall->texture_mins[0];
  const double want_t = 16 * T0 + 0.5 - m->axes[1][3] + r.wall->texture_mins[1];
  const double a = m->axes[0][1], b = m->axes[0][2], c = m->axes[1][1], d = m->axes[1][2];
  const double x = 256;  // the wall's plane
  const double rs = want_s - m->axes[0][0] * x, rt = want_t - m->axes[1][0] * x;
  const double det = a * d - b * c;
  ASSERT_NE(det, 0);
  const vector3 point = {static_cast<float>(x), static_cast<float>((rs * d - b * rt) / det),
                         static_cast<float>((a * rt - rs * c) / det)};

  frame_count++;
  r.wall->light_frame = frame_count;
  r.wall->light_bits = 1;
  client_dynamic_lights[0].origin = {point.x - 10, point.y, point.z};
  client_dynamic_lights[0].radius = 150;
  client_dynamic_lights[0].minimum_light = 0;
  r_view.ambient_light = 0;
  surface_build.surface = r.wall;
  for (int32_t& v : surface_build.light_values) v = 0;
  R_ComposeLightMap();

  const double reach = 150 - 10;
  int lit = 0;
  for (int t = 0; t < 9; t++)
    for (int s = 0; s < 17; s++) {
      const int sd = static_cast<int>(std::fabs(16 * S0 + 0.5 - 16 * s));
      const int td = static_cast<int>(std::fabs(16 * T0 + 0.5 - 16 * t));
      const int distance = std::max(sd, td) + std::min(sd, td) / 2;
      const double strength = distance < reach ? (reach - distance) * 256 : 0;
      lit += strength > 0;
      const int expected = std::max(64, (65280 - static_cast<int>(strength)) >> 2);
      EXPECT_EQ(light_block[t * 17 + s], expected) << s << ", " << t << " at distance " << distance;
    }
  EXPECT_GT(lit, 40);
}

// Texels of the wall's mip-2 block that are not at colour-map row zero.
int TexelsNotAtRowZero(const LitRoom& r, surface_cache_block* b) {
  const texture* t = b->texture;
  const byte* source = Texture_Pixels(const_cast<texture*>(t), 2);
  const int tw = static_cast<int>(t->width >> 2), th = static_cast<int>(t->height >> 2);
  const int s0 = ((r.wall->texture_mins[0] >> 2) % tw + tw) % tw;
  const int t0 = ((r.wall->texture_mins[1] >> 2) % th + th) % th;
  int other = 0;
  for (int y = 0; y < b->height && y < (r.wall->extents[1] >> 2); y++)
    for (int x = 0; x < b->width; x++)
      other += Surface_BlockPixels(b)[y * b->width + x] !=
               vid.colour_map[source[((t0 + y) % th) * tw + (s0 + x) % tw]];
  return other;
}

TEST(SurfaceBlocks, FullBrightBuildsEveryTexelAtRowZero) {
  LitRoom r = StartLitRoom();
  Cvar_Set("r_fullbright", "1");
  surface_cache_block* b = D_FetchSurfaceBlock(r.wall, 2);
  const texture* t = b->texture;
  const byte* source = Texture_Pixels(const_cast<texture*>(t), 2);
  const int tw = static_cast<int>(t->width >> 2), th = static_cast<int>(t->height >> 2);
  const int s0 = ((r.wall->texture_mins[0] >> 2) % tw + tw) % tw;
  const int t0 = ((r.wall->texture_mins[1] >> 2) % th + th) % th;
  for (int y = 0; y < b->height && y < (r.wall->extents[1] >> 2); y++)
    for (int x = 0; x < b->width; x++)
      ASSERT_EQ(Surface_BlockPixels(b)[y * b->width + x],
                vid.colour_map[source[((t0 + y) % th) * tw + (s0 + x) % tw]])
          << x << "," << y;
}

// Blocks built before "r_fullbright" changes are flushed by the frame that sees
// the change, both ways: the next fetch builds the new brightness.
TEST(SurfaceBlocks, ChangingFullBrightFlushesTheBlocksAlreadyBuilt) {
  LitRoom r = StartLitRoom();
  R_WatchFullbright();
  ASSERT_GT(TexelsNotAtRowZero(r, D_FetchSurfaceBlock(r.wall, 2)), 100);
  struct {
    const char* value;
    bool row_zero;
  } steps[] = {{"1", true}, {"0", false}};
  for (const auto& step : steps) {
    Cvar_Set("r_fullbright", step.value);
    R_WatchFullbright();
    const int other = TexelsNotAtRowZero(r, D_FetchSurfaceBlock(r.wall, 2));
    if (step.row_zero)
      EXPECT_EQ(other, 0) << step.value;
    else
      EXPECT_GT(other, 100) << step.value;
  }
}

}  // namespace

namespace {

// A light far brighter than any light map still gives the brightest row, with no
// out-of-range conversion on the way.
TEST(SurfaceBlocks, AnOverwhelmingDynamicLightGivesTheBrightestRow) {
  LitRoom r = StartLitRoom();
  frame_count++;
  r.wall->light_frame = frame_count;
  r.wall->light_bits = 1;
  client_dynamic_lights[0].origin = {250, 128, 64};
  client_dynamic_lights[0].radius = 1e12f;
  surface_cache_block* b = D_FetchSurfaceBlock(r.wall, 3);
  const byte* source = Texture_Pixels(b->texture, 3);
  const int tw = static_cast<int>(b->texture->width >> 3), th = static_cast<int>(b->texture->height >> 3);
  const int s0 = ((r.wall->texture_mins[0] >> 3) % tw + tw) % tw;
  const int t0 = ((r.wall->texture_mins[1] >> 3) % th + th) % th;
  EXPECT_EQ(Surface_BlockPixels(b)[0], vid.colour_map[source[t0 * tw + s0]]);
  for (int i = 0; i < 16; i++) EXPECT_EQ(light_block[i], 64);
}

}  // namespace
