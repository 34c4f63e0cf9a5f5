// The rasterizer: mip levels, single-pixel spans, textured spans (at every length
// and slope, at the edges of the arithmetic, over random surfaces) and depth
// writes against their rules written out plainly, in the host's forms and the
// portable ones, depths (the background's, and a surface nearer than one unit),
// the underwater warp, and texel coordinates checked against a small ray caster
// over the same room.
#include "render/rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "core/cvar.h"
#include "render/edge_scan.h"
#include "render/model.h"
#include "render/renderer.h"
#include "tests/support/render_support.h"
#include "tools/kit/bsp_textures.h"

namespace {

TEST(Rasterizer, MipLevelsFollowTheThresholdsCapAndScale) {
  TestRender_Start();
  struct {
    const char* mipcap;
    const char* mipscale;
    float scale;
    int level;
  } cases[] = {
      {"0", "1", 1.0f, 0},  {"0", "1", 0.5f, 1}, {"0", "1", 0.4f, 1}, {"0", "1", 0.3f, 2},
      {"0", "1", 0.1f, 3},  {"2", "1", 0.5f, 2}, {"2", "1", 1.0f, 2}, {"7", "1", 1.0f, 3},
      {"-3", "1", 1.0f, 0}, {"0", "2", 1.0f, 1}, {"0", "2", 2.0f, 0},
  };
  for (const auto& c : cases) {
    Cvar_Set("d_mipcap", c.mipcap);
    Cvar_Set("d_mipscale", c.mipscale);
    D_PrepareFrame();
    EXPECT_EQ(D_MipLevelForScale(c.scale), c.level) << c.mipcap << " " << c.mipscale << " " << c.scale;
  }
}

// A 16 x 16 block whose texel (s, t) is s + 16 t, seen face-on at z = 1:
// s/z and t/z are chosen so that the span starts at texel (3, 5).
TEST(Rasterizer, AOnePixelSpanDrawsOneTexel) {
  TestRender_Start();
  byte block[256];
  for (int i = 0; i < 256; i++) block[i] = static_cast<byte>(i);
  byte frame[64 * 4];
  std::fill(std::begin(frame), std::end(frame), 0xEE);
  frame_buffer = frame;
  frame_row_bytes = 64;
  texture_block = block;
  texture_width = 16;
  zi_origin = 1;
  zi_step_u = zi_step_v = 0;
  // z = 65536 / 1/z: s and t in 16.16 are 65536 x s/z and t/z.
  s_over_z_step_u = s_over_z_step_v = t_over_z_step_u = t_over_z_step_v = 0.1f;
  s_over_z_origin = 3.5f - 0.1f * 10 - 0.1f * 2;  // at (u 10, v 2)
  t_over_z_origin = 5.25f - 0.1f * 10 - 0.1f * 2;
  s_adjust = t_adjust = 0;
  s_extent = t_extent = (16 << 16) - 1;
  span sp{10, 2, 1, nullptr};
  D_DrawTexturedSpans(&sp);
  EXPECT_EQ(frame[2 * 64 + 10], 3 + 16 * 5);
  EXPECT_EQ(frame[2 * 64 + 9], 0xEE);
  EXPECT_EQ(frame[2 * 64 + 11], 0xEE);
}

// The textured span rule written out plainly: a divide at the span start and
// every 8 pixels, coordinates clamped to [0 or 8, extent], 16.16 steps between, and
// each texel at (s >> 16) + (t >> 16) x width.
int32_t ReferenceCoord(float over_z, float z, int32_t adjust, int32_t low, int32_t high) {
  const int64_t c = static_cast<int64_t>(adjust) + SaturateToInt(static_cast<double>(over_z * z));
  return static_cast<int32_t>(c > high ? high : (c < low ? low : c));
}

void ReferenceTexturedSpan(const span& sp, byte* frame, int row_bytes, const byte* block, int width) {
  byte* dest = frame + sp.v * row_bytes + sp.u;
  const float du = static_cast<float>(sp.u), dv = static_cast<float>(sp.v);
  float sz = s_over_z_origin + dv * s_over_z_step_v + du * s_over_z_step_u;
  float tz = t_over_z_origin + dv * t_over_z_step_v + du * t_over_z_step_u;
  float zi = zi_origin + dv * zi_step_v + du * zi_step_u;
  float z = 65536.0f / zi;
  int32_t s = ReferenceCoord(sz, z, s_adjust, 0, s_extent), t = ReferenceCoord(tz, z, t_adjust, 0, t_extent);
  for (int remaining = sp.count; remaining > 0;) {
    const int n = remaining < 8 ? remaining : 8;
    remaining -= n;
    const float advance = remaining ? 8.0f : static_cast<float>(n - 1);
    sz += s_over_z_step_u * advance;
    tz += t_over_z_step_u * advance;
    zi += zi_step_u * advance;
    z = 65536.0f / zi;
    const int32_t s_next = ReferenceCoord(sz, z, s_adjust, 8, s_extent);
    const int32_t t_next = ReferenceCoord(tz, z, t_adjust, 8, t_extent);
    int32_t s_step = 0, t_step = 0;
    if (remaining) {
      s_step = (s_next - s) >> 3;
      t_step = (t_next - t) >> 3;
    } else if (n > 1) {
      s_step = (s_next - s) / (n - 1);
      t_step = (t_next - t) / (n - 1);
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(n); i++) {
      const uint32_t si = static_cast<uint32_t>(s) + i * static_cast<uint32_t>(s_step);
      const uint32_t ti = static_cast<uint32_t>(t) + i * static_cast<uint32_t>(t_step);
      *dest++ = block[(si >> 16) + (ti >> 16) * static_cast<uint32_t>(width)];
    }
    s = s_next;
    t = t_next;
  }
}

// A surface's gradients across and down the view: s/z, t/z at (u, v) are
// origin + u * step_u + v * step_v, and so is 1/z.
struct span_gradients {
  float s_u, s_v, s_o, t_u, t_v, t_o, zi_u, zi_o;
  float zi_v = 0;
};

// Makes the drawer read block (width x height texels, adjusted by s_adjust and
// t_adjust) with gradients g into frame.
void UseSpanSurface(byte* frame, int row_bytes, byte* block, int width, int height, int32_t s_adjust_value,
                    int32_t t_adjust_value, const span_gradients& g) {
  frame_buffer = frame;
  frame_row_bytes = row_bytes;
  texture_block = block;
  texture_width = width;
  s_adjust = s_adjust_value;
  t_adjust = t_adjust_value;
  s_extent = (width << 16) - 1;
  t_extent = (height << 16) - 1;
  s_over_z_step_u = g.s_u;
  s_over_z_step_v = g.s_v;
  s_over_z_origin = g.s_o;
  t_over_z_step_u = g.t_u;
  t_over_z_step_v = g.t_v;
  t_over_z_origin = g.t_o;
  zi_step_u = g.zi_u;
  zi_step_v = g.zi_v;
  zi_origin = g.zi_o;
}

// Draws spans of every length from 1 to 41 (at a few places in the frame) with the
// drawer and with the rule, and returns the first length whose pixels differ, or 0.
int FirstDifferentLength(byte* frame, byte* expected, int frame_bytes, int row_bytes, const byte* block,
                         int width) {
  for (int count = 1; count <= 41; count++) {
    span sp{3 + count % 5, 1 + count % 3, count, nullptr};
    std::fill(frame, frame + frame_bytes, 0xEE);
    std::fill(expected, expected + frame_bytes, 0xEE);
    D_DrawTexturedSpans(&sp);
    ReferenceTexturedSpan(sp, expected, row_bytes, block, width);
    if (!std::equal(frame, frame + frame_bytes, expected)) return count;
  }
  return 0;
}

// Spans of every length from 1 to 41 over a 24 x 20 block, for slopes that
// magnify, minify, run backwards and bend with perspective, and coordinates that
// leave the block on either side: the drawer gives the rule's texels exactly, in
// its host form and in its portable form.
TEST(Rasterizer, TexturedSpansGiveTheRulesTexelsAtEveryLengthAndSlope) {
  TestRender_Start();
  constexpr int W = 24, H = 20, ROW = 64;
  static byte block[W * H];
  for (int i = 0; i < W * H; i++) block[i] = static_cast<byte>(i * 7 + i / W);
  const span_gradients slopes[] = {
      {0.05f, 0.01f, 0.5f, 0.02f, 0.03f, 0.25f, 0, 1},              // magnified, both moving
      {0.9f, 0.2f, 0.1f, 0.4f, 0.3f, 0.3f, 0, 1},                   // minified
      {-0.3f, 0.1f, 22.0f, -0.15f, 0.2f, 18.0f, 0, 1},              // backwards
      {0.01f, 0.002f, 0.2f, 0.011f, 0.0f, 0.1f, 0.0005f, 0.02f},    // perspective
      {-0.01f, 0.0f, 0.4f, 0.02f, -0.004f, 0.3f, -0.0004f, 0.05f},  // perspective, backwards
      {1.5f, 0.0f, -8.0f, -1.2f, 0.5f, 30.0f, 0, 1},                // clamped at both ends
  };
  static byte frame[ROW * 4], expected[ROW * 4];
  for (const bool portable : {false, true}) {
    d_portable_spans = portable;
    const TestRenderForms before = TestRender_HostForms();
    for (const auto& sl : slopes) {
      UseSpanSurface(frame, ROW, block, W, H, 1000, -700, sl);
      EXPECT_EQ(FirstDifferentLength(frame, expected, ROW * 4, ROW, block, W), 0)
          << "slope " << &sl - slopes << (portable ? " portable" : "");
    }
    TestRender_ExpectHostForm(TEST_TEXTURED_SPANS, before, portable);
  }
}

// Surfaces at the edges of the arithmetic: products past the int range or not a
// number (1/z reaching 0 and below mid-span, or 0 everywhere), adjustments at
// either end of the int range and on either side of the bound where the host form
// hands a surface to the portable one, a block of one texel row, the widest and
// tallest block of the surface cache, and a wider one whose texel offsets pass 16
// bits. Both forms give the rule's texels.
TEST(Rasterizer, TexturedSpansAtTheEdgesOfTheArithmeticFollowTheRule) {
  TestRender_Start();
  constexpr int ROW = 64;
  static byte block[512 * 256];
  for (int i = 0; i < 512 * 256; i++) block[i] = static_cast<byte>(i * 13 + i / 251);
  constexpr int32_t BOUND = (20 << 16) - 1 - INT32_MAX;  // extent - 2^31 + 1, for 20 texels
  struct {
    const char* name;
    int width, height;
    int32_t s_adjust, t_adjust;
    span_gradients gradients;
  } cases[] = {
      {"1/z through zero",
       20,
       20,
       4000,
       -4000,
       {0.002f, 0.01f, 0.01f, -0.001f, -0.02f, 0.02f, -0.0009f, 0.018f}},
      {"1/z from zero", 20, 20, 0, 0, {0.2f, 0.01f, 0.0f, 0.1f, -0.02f, 0.0f, 0.001f, 0.0f}},
      {"products past the int range",
       20,
       20,
       5,
       7,
       {3000.0f, 0.01f, -2.0e5f, 4000.0f, -0.02f, 1.0e5f, 0, 0.001f}},
      {"adjustments at the int range's ends",
       20,
       20,
       INT32_MAX,
       INT32_MIN,
       {0.5f, 0.01f, 0.1f, 0.3f, -0.02f, -0.2f, 0, 1}},
      {"not a number, at the host form's bound", 20, 20, BOUND, BOUND, {0, 0, 0, 0.3f, 0.01f, 0.2f, 0, 0}},
      {"not a number, past the host form's bound",
       20,
       20,
       BOUND - 1,
       BOUND - 1,
       {0, 0, 0, 0.3f, 0.01f, 0.2f, 0, 0}},
      {"one texel row", 20, 1, 300, 300, {0.4f, 0.01f, 0.2f, 0.01f, -0.02f, 0.0f, 0, 1}},
      {"a 256 x 256 block", 256, 256, 100, -100, {6.0f, 0.01f, 3.0f, -5.0f, -0.02f, 250.0f, 0.0001f, 1}},
      {"offsets past 16 bits", 512, 200, 100, -100, {9.0f, 0.01f, 3.0f, -3.0f, -0.02f, 190.0f, 0.0001f, 1}},
  };
  static byte frame[ROW * 4], expected[ROW * 4];
  for (const bool portable : {false, true}) {
    d_portable_spans = portable;
    const TestRenderForms before = TestRender_HostForms();
    for (const auto& c : cases) {
      UseSpanSurface(frame, ROW, block, c.width, c.height, c.s_adjust, c.t_adjust, c.gradients);
      EXPECT_EQ(FirstDifferentLength(frame, expected, ROW * 4, ROW, block, c.width), 0)
          << c.name << (portable ? " portable" : "");
    }
    TestRender_ExpectHostForm(TEST_TEXTURED_SPANS, before, portable);
  }
}

// Random surfaces (a fixed seed): blocks up to the cache's 256 x 256, gradients
// that magnify, minify and bend with perspective, adjustments anywhere in the
// int range, and spans of random place and length. Both forms give the rule's
// texels.
TEST(Rasterizer, TexturedSpansOfRandomSurfacesFollowTheRule) {
  TestRender_Start();
  constexpr int ROW = 320;
  static byte block[256 * 256];
  for (int i = 0; i < 256 * 256; i++) block[i] = static_cast<byte>(i * 29 + i / 253);
  static byte frame[ROW * 4], expected[ROW * 4];
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  auto uniform = [&next](float low, float high) {
    return low + (high - low) * static_cast<float>(next()) / 16777216.0f;
  };
  int different = 0;
  constexpr int SURFACES = 400;
  int host_runs[2] = {0, 0};  // by portable
  for (int surface = 0; surface < SURFACES; surface++) {
    const int width = 1 + static_cast<int>(next() % 256), height = 1 + static_cast<int>(next() % 256);
    const float scale = uniform(0.01f, 4.0f), depth = uniform(0.002f, 1.0f),
                bend = uniform(-0.002f, 0.002f) * depth;
    const int32_t s_adj = static_cast<int32_t>(next() << 8), t_adj = static_cast<int32_t>(next() << 8);
    for (const bool portable : {false, true}) {
      d_portable_spans = portable;
      // s/z x 65536/(1/z) lands near the block: the adjustment taken back out.
      const span_gradients g{
          scale * depth * 0.01f,
          -scale * depth * 0.003f,
          (static_cast<float>(width) * 0.5f - static_cast<float>(s_adj) / 65536.0f) * depth,
          scale * depth * 0.004f,
          scale * depth * 0.01f,
          (static_cast<float>(height) * 0.5f - static_cast<float>(t_adj) / 65536.0f) * depth,
          bend,
          depth,
          bend * 0.5f};
      UseSpanSurface(frame, ROW, block, width, height, s_adj, t_adj, g);
      const TestRenderForms before = TestRender_HostForms();
      for (int k = 0; k < 3; k++) {
        const int count = 1 + static_cast<int>(next() % 200);
        span sp{static_cast<int>(next() % (ROW - count + 1)), static_cast<int>(next() % 4), count, nullptr};
        std::fill(std::begin(frame), std::end(frame), 0xEE);
        std::fill(std::begin(expected), std::end(expected), 0xEE);
        D_DrawTexturedSpans(&sp);
        ReferenceTexturedSpan(sp, expected, ROW, block, width);
        if (!std::equal(std::begin(frame), std::end(frame), std::begin(expected))) {
          different++;
          ADD_FAILURE() << "surface " << surface << " span " << k << (portable ? " portable" : "");
        }
      }
      host_runs[portable] += TestRender_HostFormRuns(TEST_TEXTURED_SPANS, before);
    }
    if (different > 5) break;
  }
  // Most of these surfaces suit the host's form (each drawn three times); none is
  // drawn by it when the portable one is asked for.
  if (TestRender_HostFormExists(TEST_TEXTURED_SPANS))
    EXPECT_GT(host_runs[false], 3 * SURFACES / 2);
  else
    EXPECT_EQ(host_runs[false], 0);
  EXPECT_EQ(host_runs[true], 0);
}

// Depths of spans of every length from 1 to 40 at each of four starting columns
// (so either alignment of the first entry), rising and falling, in the host's
// form and the portable one.
TEST(Rasterizer, DepthWritesGiveEachPixelItsValueAtEveryLengthAndAlignment) {
  TestRender_Start();
  for (const bool portable : {false, true})
    for (const float step : {0.00037f, -0.00021f}) {
      d_portable_spans = portable;
      const TestRenderForms before = TestRender_HostForms();
      zi_step_u = step;
      zi_step_v = 0.001f;
      zi_origin = 0.05f;
      const int32_t st = SaturateToInt(static_cast<double>(step * 32768.0f * 65536.0f));
      for (int count = 1; count <= 40; count++)
        for (int u = 4; u < 8; u++) {
          span sp{u, 2, count, nullptr};
          for (int x = 0; x < 50; x++) depth_buffer[2 * depth_row_length + x] = 0x1234;
          D_WriteSpanDepths(&sp);
          const double zi = static_cast<double>(zi_origin) + 2 * static_cast<double>(zi_step_v) +
                            u * static_cast<double>(zi_step_u);
          uint32_t value = static_cast<uint32_t>(static_cast<int32_t>(zi * 32768.0 * 65536.0));
          for (int x = 0; x < 50; x++) {
            int expected = 0x1234;
            if (x >= u && x < u + count) {
              expected = static_cast<int16_t>(static_cast<int32_t>(value) >> 16);
              value += static_cast<uint32_t>(st);
            }
            ASSERT_EQ(TestRender_Depth(x, 2), expected)
                << "step " << step << " count " << count << " u " << u << (portable ? " portable" : "");
          }
        }
      TestRender_ExpectHostForm(TEST_SPAN_DEPTHS, before, portable);
    }
}

// The background's span is in the int range and goes to the host's form where
// the build has one; the spans past the range are saturated pixel by pixel in
// either form.
TEST(Rasterizer, DepthsOfTheBackgroundAndOfASurfaceNearerThanOneUnit) {
  TestRender_Start();
  const int in_range_runs = TestRender_HostFormExists(TEST_SPAN_DEPTHS) ? 1 : 0;
  span sp{5, 3, 4, nullptr};
  zi_origin = -0.9f;
  zi_step_u = zi_step_v = 0;
  TestRenderForms before = TestRender_HostForms();
  D_WriteSpanDepths(&sp);
  EXPECT_EQ(TestRender_HostFormRuns(TEST_SPAN_DEPTHS, before), in_range_runs);
  for (int i = 0; i < 4; i++) EXPECT_EQ(TestRender_Depth(5 + i, 3), -29492);
  EXPECT_EQ(TestRender_Depth(4, 3), 0);
  EXPECT_EQ(TestRender_Depth(9, 3), 0);

  // 1/z of 2 to 3: past the range of 1/z x 2^31; saturated, not wrapped.
  zi_origin = 2.0f - 5 * 0.25f;
  zi_step_u = 0.25f;
  before = TestRender_HostForms();
  D_WriteSpanDepths(&sp);
  EXPECT_EQ(TestRender_HostFormRuns(TEST_SPAN_DEPTHS, before), 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(TestRender_Depth(5 + i, 3), INT_MAX >> 16);
  // A surface crossing one unit: the near end saturates, the far end keeps its value.
  zi_origin = 0.5f - 5 * 0.25f;
  before = TestRender_HostForms();
  D_WriteSpanDepths(&sp);
  EXPECT_EQ(TestRender_HostFormRuns(TEST_SPAN_DEPTHS, before), 0);
  EXPECT_EQ(TestRender_Depth(5, 3), 16384);
  EXPECT_EQ(TestRender_Depth(6, 3), 24576);
  EXPECT_EQ(TestRender_Depth(7, 3), INT_MAX >> 16);
  EXPECT_EQ(TestRender_Depth(8, 3), INT_MAX >> 16);
}

TEST(Rasterizer, UnderwaterTheWarpViewIsSpreadOverTheScreenWithAWobble) {
  TestRender_Start();
  kit_world_desc d;
  kit_world_box pool = TestRender_Room(0, 0, 0, 256, 256, 96, KIT_TEX_WATER, KIT_CONTENTS_WATER);
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128), pool};
  TestRender_LoadWorld(TestRender_BuildWorld(d));
  TestRender_SetView({128, 40, 48}, {10, 60, 0});
  std::fill(vid.frame_buffer, vid.frame_buffer + vid.row_bytes * vid.height, 0xFE);
  const TestRenderFrame& f = TestRender_Frame();
  TestRender_ExpectInvariants(f);
  // The 480-line frame: 640 x 480 scaled to 320 x 240, then to 266 x 200; the view
  // inside it is 264 wide (a multiple of 8), one pixel in.
  EXPECT_EQ(underwater_warp, 1);
  EXPECT_EQ(r_view.view_rect.width, 264);
  EXPECT_EQ(r_view.view_rect.height, 200);
  EXPECT_EQ(r_view.view_rect.x, 1);
  EXPECT_EQ(f.coverage.size(), static_cast<std::size_t>(264 * 200));
  int untouched = 0;
  for (int i = 0; i < vid.row_bytes * vid.height; i++) untouched += vid.frame_buffer[i] == 0xFE;
  EXPECT_EQ(untouched, 0) << "the warp fills the whole screen rectangle";
}

TEST(Rasterizer, TheWarpReadsEachPixelFromItsWobbledPlace) {
  TestRender_Start(vid_build_pal);
  underwater_warp = 1;
  // The 265-line frame: 640 x 265 scaled to 320 x 132.
  R_ApplyViewChange({0, 0, 320, 132, nullptr}, 0, vid.aspect);
  EXPECT_EQ(r_view.view_rect.width, 320);
  EXPECT_EQ(r_view.view_rect.height, 132);
  static byte warp[WARP_BUFFER_WIDTH * WARP_BUFFER_HEIGHT];
  for (int y = 0; y < WARP_BUFFER_HEIGHT; y++)
    for (int x = 0; x < WARP_BUFFER_WIDTH; x++)
      warp[y * WARP_BUFFER_WIDTH + x] = static_cast<byte>(x * 7 + y * 13);
  frame_buffer = warp;
  cl.time = 0.35;  // the wobble table starts at entry 7
  D_UnderwaterWarp();
  // The screen's rectangle: the whole frame, its height rounded down to even.
  const int W = 640, H = 264, w = 320, h = 132;
  const int32_t* k = warp_offsets + 7;
  for (int i = 0; i < H; i += 3)
    for (int j = 0; j < W; j += 5) {
      const int row =
          static_cast<int>(static_cast<float>(i + k[j]) * (static_cast<float>(h) / H) * h / (h + 6.0f));
      const int column =
          static_cast<int>(static_cast<float>(j + k[i]) * (static_cast<float>(w) / W) * w / (w + 6.0f));
      ASSERT_EQ(TestRender_Pixel(j, i), warp[row * WARP_BUFFER_WIDTH + column]) << j << "," << i;
    }
}

// The ray caster: the first wall of the box (lo, hi) that the ray from the eye
// through frame pixel (x, y) hits.
struct Hit {
  int axis;
  float bound;
  double point[3];
  bool near_corner;
};

Hit CastRay(int x, int y, const double lo[3], const double hi[3]) {
  double dir[3];
  const double dx = (x - static_cast<double>(x_centre)) / x_scale;
  const double dy = (static_cast<double>(y_centre) - y) / y_scale;
  for (int i = 0; i < 3; i++) dir[i] = view_forward[i] + dx * view_right[i] + dy * view_up[i];
  Hit h{};
  double best = 1e30;
  for (int a = 0; a < 3; a++) {
    if (dir[a] == 0) continue;
    const double bound = dir[a] > 0 ? hi[a] : lo[a];
    const double t = (bound - view_origin[a]) / dir[a];
    if (t > 0 && t < best) {
      best = t;
      h.axis = a;
      h.bound = static_cast<float>(bound);
    }
  }
  h.near_corner = false;
  for (int a = 0; a < 3; a++) {
    h.point[a] = view_origin[a] + best * dir[a];
    if (a != h.axis && (h.point[a] - lo[a] < 1 || hi[a] - h.point[a] < 1)) h.near_corner = true;
  }
  return h;
}

TEST(Rasterizer, TexelCoordinatesAgreeWithARayCaster) {
  TestRender_Start();
  kit_world_desc d;
  d.textures = {Kit_MakeTexture("coords", 16, 16, [](int x, int y, int) { return x + 16 * y; })};
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128, "coords")};
  model* world = TestRender_LoadWorld(TestRender_BuildWorld(d));
  // Full bright through a colour map whose every row is the identity, at mip 0.
  static byte identity[64 * 256];
  for (int i = 0; i < 64 * 256; i++) identity[i] = static_cast<byte>(i & 255);
  vid.colour_map = identity;
  Cvar_Set("r_fullbright", "1");
  Cvar_Set("d_mipscale", "0");
  TestRender_SetView({40, 60, 50}, {15, 35, 0});
  TestRender_ExpectInvariants(TestRender_Frame());

  const double lo[3] = {0, 0, 0}, hi[3] = {256, 256, 128};
  int checked = 0, off = 0;
  for (int y = 0; y < vid.height; y += 4)
    for (int x = 0; x < vid.width; x += 4) {
      const Hit h = CastRay(x, y, lo, hi);
      if (h.near_corner) continue;
      const surface* face = nullptr;
      for (int i = 0; i < world->surface_count && !face; i++)
        if (world->surfaces[i].plane->type == h.axis && world->surfaces[i].plane->distance == h.bound)
          face = &world->surfaces[i];
      ASSERT_NE(face, nullptr);
      const float* sa = face->mapping->axes[0];
      const float* ta = face->mapping->axes[1];
      const double s = h.point[0] * sa[0] + h.point[1] * sa[1] + h.point[2] * sa[2] + sa[3];
      const double t = h.point[0] * ta[0] + h.point[1] * ta[1] + h.point[2] * ta[2] + ta[3];
      const int texel = TestRender_Pixel(x, y);
      const int ds = ((texel & 15) - static_cast<int>(std::floor(s)) % 16 + 32) % 16;
      const int dt = ((texel >> 4) - static_cast<int>(std::floor(t)) % 16 + 32) % 16;
      checked++;
      if (!(ds <= 1 || ds >= 15) || !(dt <= 1 || dt >= 15)) off++;
    }
  EXPECT_GT(checked, 10000);
  EXPECT_EQ(off, 0) << "texels more than one texel from the ray caster's";
}

}  // namespace
