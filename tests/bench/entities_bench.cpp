// Benchmarks of what is drawn over the world: mesh triangles by edge walking and
// by subdivision, sprite spans and particles, each on a 640x480 frame of its own
// with a depth buffer that every pixel passes (equal depths are drawn), so each
// iteration draws the same pixels.
#include <cstring>
#include <vector>

#include "render/alias.h"
#include "render/model_mesh.h"
#include "render/particles.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "render/sprite.h"
#include "render/triangle.h"
#include "tests/bench/bench_support.h"

namespace {

constexpr int W = 640;
constexpr int H = 480;
// Each benchmark draws into its own 640x480 frame and depth buffer through the renderer's globals.
byte frame[W * H];
int16_t depth[W * H];
byte skin[64 * 64];
byte colormap[64 * 256];

// Every benchmark calls this first, because the others overwrite the same renderer globals.
void SetUpFrame() {
  std::memset(frame, 0, sizeof(frame));
  // Cleared once per benchmark, not per iteration; later iterations meet the depths the first one
  // wrote, and equal depths pass.
  for (int16_t& d : depth) d = 0;
  frame_buffer = frame;
  frame_row_bytes = W;
  depth_buffer = depth;
  depth_row_length = W;
  for (int y = 0; y < H; y++) {
    // frame_rows holds byte offsets into the frame, while depth_rows holds pointers.
    frame_rows[y] = y * W;
    depth_rows[y] = depth + y * W;
  }
  r_view.view_rect = {0, 0, W, H, nullptr};
  r_view.right = W;
  r_view.bottom = H;
  // The skin is a byte pattern of i*7 and the colormap maps each index to its own low byte.
  for (int i = 0; i < 64 * 64; i++) skin[i] = static_cast<byte>(i * 7);
  for (int i = 0; i < 64 * 256; i++) colormap[i] = static_cast<byte>(i);
  mesh_colormap = colormap;
  triangle_set.skin_pixels = skin;
  triangle_set.skin_width = 64;
  triangle_set.skin_height = 64;
  // Half the 64-texel skin width, in 16.16 fixed point.
  triangle_set.seam_offset = 32 << 16;
}

// A grid of cells x cells squares over size pixels, two front-facing triangles
// each, with skin coordinates, light and depth varying across it.
struct TriangleGrid {
  std::vector<mesh_screen_vertex> vertices;
  std::vector<mesh_triangle> triangles;
  // Makes (cells+1)² vertices and 2·cells² triangles. With 4 cells over 320 pixels that is 25
  // vertices and 32 triangles, each square 80 pixels, covering 100..420 by 40..360.
  TriangleGrid(int cells, int size) {
    const int n = cells + 1;
    for (int j = 0; j < n; j++)
      for (int i = 0; i < n; i++) {
        mesh_screen_vertex v{};
        v.u = 100 + i * size / cells;
        v.v = 40 + j * size / cells;
        // Skin coordinates run from 0 to 63 texels in 16.16, light rises with x and depth with y.
        v.s = (i * 63 / cells) << 16;
        v.t = (j * 63 / cells) << 16;
        v.light = 2000 + i * 100;
        v.zi = (1000 + j * 10) << 16;
        vertices.push_back(v);
      }
    for (int j = 0; j < cells; j++)
      for (int i = 0; i < cells; i++) {
        const int a = j * n + i;
        // a, a+1, a+n+1 is the upper-right triangle of the square; the next line is its lower-left
        // partner.
        triangles.push_back({1, {a, a + 1, a + n + 1}});
        triangles.push_back({1, {a, a + n + 1, a + n}});
      }
  }
};

void BM_MeshTrianglesByEdges(benchmark::State& state) {
  SetUpFrame();
  // Argument 4 gives 32 large triangles; 32 gives 2048 triangles of 10-pixel squares.
  TriangleGrid grid(static_cast<int>(state.range(0)), 320);
  triangle_set.vertices = grid.vertices.data();
  triangle_set.triangles = grid.triangles.data();
  triangle_set.triangle_count = static_cast<int32_t>(grid.triangles.size());
  triangle_set.subdivide = 0;
  for (auto _ : state) {
    D_RasterizeTriangleSet();
    benchmark::DoNotOptimize(frame[W * 100 + 200]);
  }
  state.SetItemsProcessed(state.iterations() * 320 * 320);  // pixels
}
KELVO_BENCHMARK(BM_MeshTrianglesByEdges, 20)->Arg(4)->Arg(32);

void BM_MeshTrianglesBySubdivision(benchmark::State& state) {
  SetUpFrame();
  // 32 cells over 64 pixels makes 2-pixel squares.
  TriangleGrid grid(32, 64);  // a far mesh: triangles of 2 pixels
  triangle_set.vertices = grid.vertices.data();
  triangle_set.triangles = grid.triangles.data();
  triangle_set.triangle_count = static_cast<int32_t>(grid.triangles.size());
  triangle_set.subdivide = 1;
  // Skin rows are set once, outside the timed loop.
  D_RefreshSkinRows();
  for (auto _ : state) {
    // Vertices are replotted in every iteration, so their cost is counted.
    D_PlotFinalVertices(grid.vertices.data(), static_cast<int>(grid.vertices.size()));
    D_RasterizeTriangleSet();
    benchmark::DoNotOptimize(frame[W * 50 + 120]);
  }
  state.SetItemsProcessed(state.iterations() * 64 * 64);
}
KELVO_BENCHMARK(BM_MeshTrianglesBySubdivision, 200);

// A 128x128 span block with perspective, as a sprite 128 pixels wide draws.
void BM_SpriteSpans(benchmark::State& state) {
  SetUpFrame();
  texture_block = skin;
  texture_width = 64;
  // Depth and texture coordinates are given as gradients over z: zi grows along u, s/z along u and
  // t/z along v.
  zi_origin = 1.0f / 256;
  zi_step_u = 1.0f / 65536;
  zi_step_v = 0;
  s_over_z_origin = 0;
  s_over_z_step_u = 0.5f / 256;
  s_over_z_step_v = 0;
  t_over_z_origin = 0;
  t_over_z_step_u = 0;
  t_over_z_step_v = 0.5f / 256;
  s_adjust = t_adjust = 0;
  // s and t are limited to the 64-texel skin in 16.16.
  s_extent = t_extent = (64 << 16) - 1;
  std::vector<sprite_span> spans;
  // 128 spans of 128 pixels on successive rows, ended by the SPRITE_SPAN_END entry.
  for (int v = 0; v < 128; v++) spans.push_back({200, 100 + v, 128});
  spans.push_back({0, 0, SPRITE_SPAN_END});
  for (auto _ : state) {
    D_DrawSpriteSpans(spans.data());
    benchmark::DoNotOptimize(frame[W * 150 + 250]);
  }
  state.SetItemsProcessed(state.iterations() * 128 * 128);
}
KELVO_BENCHMARK(BM_SpriteSpans, 200);

// 2048 particles spread through the view at 50 to 1000 units.
void BM_PlotParticles(benchmark::State& state) {
  SetUpFrame();
  view_origin = {0, 0, 0};
  particle_axis_forward = {1, 0, 0};
  // The scale leaves a margin of 6 pixels; the right axis points along -y, scaled like the up
  // axis.
  x_scale_shrink = (W - 6) / 2.0f;
  y_scale_shrink = x_scale_shrink;
  particle_axis_right = {0, -x_scale_shrink, 0};
  particle_axis_up = {0, 0, y_scale_shrink};
  x_centre = W / 2.0f - 0.5f;
  y_centre = H / 2.0f - 0.5f;
  particle_min_size = 2;
  particle_max_size = 8;
  particle_size_shift = 6;
  particle_y_shift = 0;
  particle_left = 0;
  particle_top = 0;
  // Right and bottom are pulled in by the largest particle size so every plot stays inside the
  // frame.
  particle_right = W - particle_max_size;
  particle_bottom = H - particle_max_size;
  std::vector<particle> particles(2048);
  for (std::size_t i = 0; i < particles.size(); i++) {
    // Distances run from 50 (i%64 = 0) to 995 (i%64 = 63). y spreads ±18·d/40 and z -11..11·d/30,
    // keeping particles within the view.
    const float distance = 50.0f + static_cast<float>(i % 64) * 15.0f;
    particles[i].origin = {distance, (static_cast<float>(i % 37) - 18) * distance / 40,
                           (static_cast<float>(i % 23) - 11) * distance / 30};
    particles[i].colour = static_cast<float>(i & 255);
  }
  for (auto _ : state) {
    for (const particle& p : particles) D_PlotParticle(&p);
    benchmark::DoNotOptimize(frame[W * 240 + 320]);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(particles.size()));
}
KELVO_BENCHMARK(BM_PlotParticles, 200);

}  // namespace
