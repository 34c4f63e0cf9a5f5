// The 3D renderer's hot loops: the textured span drawer on whole lines and the
// four surface-block builders, over the sample level's set-up.
#include <benchmark/benchmark.h>

#include <vector>

#include "client/client.h"
#include "render/edge_scan.h"
#include "render/light.h"
#include "render/model.h"
#include "render/model_brush.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "render/surface_cache.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/render_bench_support.h"

namespace {

// The textured span drawer over whole 640-pixel lines of a wall seen at an angle,
// from a 64 x 64 block.
void TexturedSpans(benchmark::State& state) {
  BenchRender_StartSampleLevel();
  static byte block[64 * 64];
  for (int i = 0; i < 64 * 64; i++) block[i] = static_cast<byte>(i * 7);
  frame_buffer = vid.frame_buffer;
  frame_row_bytes = vid.row_bytes;
  texture_block = block;
  texture_width = 64;
  zi_origin = 0.01f;
  zi_step_u = 0.00001f;
  zi_step_v = 0;
  s_over_z_origin = 0.0f;
  s_over_z_step_u = 0.0005f;
  s_over_z_step_v = 0;
  t_over_z_origin = 0.0f;
  t_over_z_step_u = 0;
  t_over_z_step_v = 0.0004f;
  s_adjust = t_adjust = 0;
  s_extent = t_extent = (64 << 16) - 1;
  std::vector<span> lines(static_cast<std::size_t>(vid.height));
  for (int v = 0; v < vid.height; v++)
    lines[static_cast<std::size_t>(v)] = {
        0, v, vid.width, v + 1 < vid.height ? &lines[static_cast<std::size_t>(v + 1)] : nullptr};
  for (auto _ : state) D_DrawTexturedSpans(lines.data());
  state.counters["pixels"] = vid.width * vid.height;
}
KELVO_BENCHMARK(TexturedSpans, 20);

// One surface block of the sample level's first 256 x 256 lit face, rebuilt at a
// mip level (the light style changes every time, so the block is built anew).
void SurfaceBlock(benchmark::State& state) {
  BenchRender_StartSampleLevel();
  const int mip = static_cast<int>(state.range(0));
  model* world = cl.world_model;
  surface* face = nullptr;
  int best = 0;
  for (int i = 0; i < world->surface_count; i++) {
    surface* s = &world->surfaces[i];
    const int area = s->extents[0] * s->extents[1];
    if (s->samples && !(s->flags & SURF_DRAWTILED) && area > best) {
      best = area;
      face = s;
    }
  }
  currententity = &client_entities[0];
  int value = 0;
  for (auto _ : state) {
    light_style_values[face->styles[0]] = 200 + (value++ & 63);
    benchmark::DoNotOptimize(D_FetchSurfaceBlock(face, mip));
  }
  state.counters["texels"] = (face->extents[0] >> mip) * (face->extents[1] >> mip);
}
BENCHMARK(SurfaceBlock)->DenseRange(0, 3)->Apply(BenchFixedIterations<50>);

}  // namespace
