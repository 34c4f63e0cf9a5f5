// The mesh triangle rasterizer and clipper on a small frame of their own: facing,
// the floor-step table against FloorDivMod, edges of every slope against an
// independent edge formula, triangles sharing edges tiling a rectangle exactly,
// depth ties, light that steps below zero, the host's form of the spans against
// the portable one, texels of both left edges against the exact skin position,
// the subdivision drawer, and the near-plane and screen-edge clips.
#include "render/triangle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/maths.h"
#include "render/alias_clip.h"
#include "render/model_mesh.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "tests/support/render_support.h"

namespace {

constexpr int W = 96;
constexpr int H = 64;
constexpr byte SKIN_TEXEL = 7;

byte frame[W * H];
int16_t depth[W * H];
byte skin[16 * 16];
byte colormap[64 * 256];

// A frame of W x H, an all-SKIN_TEXEL 16x16 skin and a colour map whose row r maps
// texel t to t + r (so the light row shows in the pixel).
void SetUpFrame() {
  TestRender_UseFrame(frame, depth, W, H, -32768);
  r_view.view_rect = {0, 0, W, H, nullptr};
  r_view.right = W;
  r_view.bottom = H;
  r_view.mesh_rect = {0, 0, W, H, nullptr};
  r_view.mesh_right = W;
  r_view.mesh_bottom = H;
  std::memset(skin, SKIN_TEXEL, sizeof(skin));
  for (int r = 0; r < 64; r++)
    for (int t = 0; t < 256; t++) colormap[r * 256 + t] = static_cast<byte>(t + r);
  mesh_colormap = colormap;
  triangle_set.skin_pixels = skin;
  triangle_set.skin_width = 16;
  triangle_set.skin_height = 16;
  triangle_set.seam_offset = 8 << 16;
  triangle_set.subdivide = 0;
}

mesh_screen_vertex Vertex(int u, int v, int zi = 1 << 24, int light = 0) {
  mesh_screen_vertex out{};
  out.u = u;
  out.v = v;
  out.s = 4 << 16;
  out.t = 4 << 16;
  out.light = light;
  out.zi = zi;
  return out;
}

// Draws one triangle (vertex order as given) and returns the frame's written pixels.
std::vector<int> Draw(const mesh_screen_vertex& a, const mesh_screen_vertex& b, const mesh_screen_vertex& c,
                      int subdivide = 0) {
  std::memset(frame, 0, sizeof(frame));
  mesh_screen_vertex vertices[3] = {a, b, c};
  mesh_triangle triangle{1, {0, 1, 2}};
  triangle_set.vertices = vertices;
  triangle_set.triangles = &triangle;
  triangle_set.triangle_count = 1;
  triangle_set.subdivide = subdivide;
  if (subdivide) D_RefreshSkinRows();
  D_RasterizeTriangleSet();
  std::vector<int> written;
  for (int i = 0; i < W * H; i++)
    if (frame[i]) written.push_back(i);
  return written;
}

int64_t Facing(const mesh_screen_vertex& a, const mesh_screen_vertex& b, const mesh_screen_vertex& c) {
  return static_cast<int64_t>(a.v - b.v) * (a.u - c.u) - static_cast<int64_t>(a.u - b.u) * (a.v - c.v);
}

// ceil(n / d) for d > 0.
int CeilDiv(int n, int d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); }

TEST(FloorStepTable, AgreesWithFloorDivModOverItsWholeRange) {
  for (int dx = FLOOR_STEP_LOW; dx <= FLOOR_STEP_HIGH; dx++) {
    for (int dy = FLOOR_STEP_LOW; dy <= FLOOR_STEP_HIGH; dy++) {
      const floor_step& entry = floor_step_table[dx - FLOOR_STEP_LOW][dy - FLOOR_STEP_LOW];
      if (dy == 0) {
        EXPECT_EQ(entry.quotient, 0);
        EXPECT_EQ(entry.remainder, 0);
        continue;
      }
      // Floored division, checked without the engine's helper for negative divisors.
      EXPECT_EQ(entry.quotient * dy + entry.remainder, dx) << dx << " / " << dy;
      if (dy > 0) {
        int q, r;
        FloorDivMod(dx, dy, q, r);
        EXPECT_EQ(entry.quotient, q) << dx << " / " << dy;
        EXPECT_EQ(entry.remainder, r) << dx << " / " << dy;
      } else {
        EXPECT_LE(static_cast<double>(entry.quotient), static_cast<double>(dx) / dy);
        EXPECT_GT(static_cast<double>(entry.quotient) + 1, static_cast<double>(dx) / dy);
      }
    }
  }
}

TEST(TriangleFacing, ClockwiseAndDegenerateTrianglesAreNotDrawnByEitherMethod) {
  SetUpFrame();
  const mesh_screen_vertex a = Vertex(10, 10), b = Vertex(40, 10), c = Vertex(10, 40);
  const mesh_screen_vertex line1 = Vertex(10, 20), line2 = Vertex(30, 20), line3 = Vertex(50, 20);
  for (int subdivide = 0; subdivide < 2; subdivide++) {
    ASSERT_LT(Facing(a, b, c), 0);
    EXPECT_FALSE(Draw(a, b, c, subdivide).empty()) << subdivide;
    EXPECT_TRUE(Draw(a, c, b, subdivide).empty()) << subdivide;              // clockwise
    EXPECT_TRUE(Draw(line1, line2, line3, subdivide).empty()) << subdivide;  // one row
    EXPECT_TRUE(Draw(a, a, b, subdivide).empty()) << subdivide;              // two vertices the same
  }
}

// Every edge is walked as ceil(k dx / dy) from its top vertex, the same for the
// left and the right side: short edges through the table, long ones through
// FloorDivMod. A triangle with a vertical right side shows its left edge's
// positions directly.
TEST(TriangleEdges, ShortAndLongEdgesGiveTheSameSpansAsTheEdgeFormula) {
  SetUpFrame();
  for (int dy : {1, 2, 5, 15, 16, 17, 40}) {
    for (int dx : {-20, -17, -16, -15, -7, -1, 0, 1, 7, 15, 16, 17, 20}) {
      // Left edge (40, 2) to (40 + dx, 2 + dy), right side the vertical x = 70.
      // The quadrilateral top, bottom, (70, 2 + dy), (70, 2) as two triangles.
      const mesh_screen_vertex top = Vertex(40, 2), bottom = Vertex(40 + dx, 2 + dy),
                               right = Vertex(70, 2 + dy);
      const mesh_screen_vertex corner = Vertex(70, 2);
      std::vector<int> rows(static_cast<std::size_t>(dy), INT_MAX);
      for (int pass = 0; pass < 2; pass++) {
        mesh_screen_vertex t[3] = {top, bottom, right};
        if (pass == 1) {
          t[0] = top;
          t[1] = right;
          t[2] = corner;
        }
        if (Facing(t[0], t[1], t[2]) >= 0) std::swap(t[1], t[2]);
        for (int pixel : Draw(t[0], t[1], t[2])) {
          const int y = pixel / W - 2, x = pixel % W;
          ASSERT_GE(y, 0);
          ASSERT_LT(y, dy);
          if (x < rows[static_cast<std::size_t>(y)]) rows[static_cast<std::size_t>(y)] = x;
        }
      }
      for (int k = 0; k < dy; k++)
        EXPECT_EQ(rows[static_cast<std::size_t>(k)], 40 + CeilDiv(k * dx, dy))
            << "dx " << dx << " dy " << dy << " row " << k;
    }
  }
}

// A rectangle cut into triangles by a grid of inner points: every pixel inside is
// drawn by exactly one triangle and none outside.
TEST(TriangleEdges, TrianglesSharingEdgesTileARectangleWithNoGapsAndNoDoubleWrites) {
  SetUpFrame();
  const int xs[] = {5, 17, 30, 41, 70, 90};
  const int ys[] = {3, 9, 20, 22, 47, 60};
  // Inner grid points moved about so that the edges take many slopes.
  auto point = [&](int i, int j) {
    int x = xs[i], y = ys[j];
    if (i > 0 && i < 5 && j > 0 && j < 5) {
      x += (i * 7 + j * 3) % 5 - 2;
      y += (i * 5 + j * 11) % 5 - 2;
    }
    return Vertex(x, y);
  };
  std::vector<int> coverage(W * H, 0);
  for (int i = 0; i < 5; i++) {
    for (int j = 0; j < 5; j++) {
      const mesh_screen_vertex p00 = point(i, j), p10 = point(i + 1, j), p01 = point(i, j + 1),
                               p11 = point(i + 1, j + 1);
      const mesh_screen_vertex tris[2][3] = {{p00, p10, p11}, {p00, p11, p01}};
      for (const auto& t : tris) {
        mesh_screen_vertex a = t[0], b = t[1], c = t[2];
        if (Facing(a, b, c) >= 0) std::swap(b, c);
        ASSERT_LT(Facing(a, b, c), 0);
        for (int pixel : Draw(a, b, c)) coverage[static_cast<std::size_t>(pixel)]++;
      }
    }
  }
  int gaps = 0, doubles = 0, outside = 0;
  for (int y = 0; y < H; y++) {
    for (int x = 0; x < W; x++) {
      const int n = coverage[static_cast<std::size_t>(y * W + x)];
      const bool inside = x >= 5 && x < 90 && y >= 3 && y < 60;
      if (inside && n == 0) gaps++;
      if (n > 1) doubles++;
      if (!inside && n) outside++;
    }
  }
  EXPECT_EQ(gaps, 0);
  EXPECT_EQ(doubles, 0);
  EXPECT_EQ(outside, 0);
}

TEST(TriangleDepth, EqualDepthIsOverwrittenNearerIsKept) {
  for (int subdivide = 0; subdivide < 2; subdivide++) {
    SetUpFrame();
    const int zi = 1000 << 16;
    // A pixel inside the triangle, not on its edges.
    const int x = 20, y = 15;
    depth[y * W + x] = 1000;
    std::vector<int> drawn = Draw(Vertex(10, 10, zi), Vertex(40, 10, zi), Vertex(10, 40, zi), subdivide);
    EXPECT_EQ(frame[y * W + x], SKIN_TEXEL) << subdivide;
    depth[y * W + x] = 1001;
    drawn = Draw(Vertex(10, 10, zi), Vertex(40, 10, zi), Vertex(10, 40, zi), subdivide);
    EXPECT_EQ(frame[y * W + x], 0) << subdivide;
    EXPECT_EQ(depth[y * W + x], 1001) << subdivide;
    EXPECT_FALSE(drawn.empty());
  }
}

// Light below zero (a vertex's, or one stepped past the darkest vertex) would
// select a row past the map's end, and light past the 64th row likewise. A map of
// 256 rows whose rows from 64 on hold a marker shows any such read.
TEST(TriangleLight, LightOutsideTheMapIsClampedToItsFirstAndLastRows) {
  SetUpFrame();
  static byte wide_map[256 * 256];
  for (int r = 0; r < 256; r++)
    for (int t = 0; t < 256; t++) wide_map[r * 256 + t] = r < 64 ? static_cast<byte>(r + 1) : 0xEE;
  mesh_colormap = wide_map;
  struct {
    int lights[3];
    int row;
  } cases[] = {{{-1, -1, -1}, 0}, {{-300, 0, 0}, 0}, {{16383, 16400, 17000}, 63}};
  for (const auto& c : cases) {
    for (int subdivide = 0; subdivide < 2; subdivide++) {
      const std::vector<int> drawn =
          Draw(Vertex(10, 10, 1 << 24, c.lights[0]), Vertex(40, 10, 1 << 24, c.lights[1]),
               Vertex(10, 40, 1 << 24, c.lights[2]), subdivide);
      ASSERT_FALSE(drawn.empty());
      for (int pixel : drawn) ASSERT_EQ(frame[pixel], c.row + 1) << c.lights[0] << " " << subdivide;
    }
  }
}

// The host's own form of mesh spans (1/z and the light stepped in one 64-bit
// word) against the portable one, with light and 1/z rising and falling across
// the spans: the same pixels and depths. The host's form draws the spans whose
// light stays inside the map, never those clamped, and nothing when the portable
// form is asked for.
TEST(TriangleForms, TheHostsMeshSpansGiveThePortablePixelsAndDepths) {
  constexpr int FLAT_ZI = 1000 << 16 | 0xFFF0;
  struct {
    const char* name;
    int lights[3];
    int zis[3];
    bool inside;  // every span's light inside the map
  } cases[] = {
      {"rising", {0, 63 * 256, 30 * 256}, {1 << 24, 3 << 24, 2 << 24}, true},
      {"falling", {63 * 256 + 200, 100, 40 * 256}, {5 << 24, 1 << 22, 3 << 23}, true},
      // A light step that borrows from 1/z's half in the word would move a flat
      // 1/z just below a whole value up to the next.
      {"falling, flat 1/z", {60 * 256, 0, 60 * 256}, {FLAT_ZI, FLAT_ZI, FLAT_ZI}, true},
      {"below the map", {-1, -1, -1}, {1 << 24, 1 << 23, 1 << 22}, false},
  };
  for (const auto& c : cases) {
    std::vector<byte> frames[2];
    std::vector<int16_t> depths[2];
    for (const bool portable : {false, true}) {
      SetUpFrame();
      d_portable_spans = portable;
      const TestRenderForms before = TestRender_HostForms();
      const std::vector<int> drawn =
          Draw(Vertex(10, 10, c.zis[0], c.lights[0]), Vertex(70, 10, c.zis[1], c.lights[1]),
               Vertex(10, 55, c.zis[2], c.lights[2]));
      ASSERT_GT(drawn.size(), 1000u) << c.name;
      const int runs = TestRender_HostFormRuns(TEST_MESH_SPANS, before);
      if (c.inside && !portable && TestRender_HostFormExists(TEST_MESH_SPANS))
        EXPECT_GE(runs, 40) << c.name << ": a span a row";
      else
        EXPECT_EQ(runs, 0) << c.name << (portable ? " portable" : "");
      frames[portable].assign(frame, frame + W * H);
      depths[portable].assign(depth, depth + W * H);
    }
    EXPECT_EQ(frames[0], frames[1]) << c.name;
    EXPECT_EQ(depths[0], depths[1]) << c.name;
  }
}

// A triangle whose left side bends at a vertex with fractional s and t: each pixel
// shows the texel of its exact skin position (the plane through the vertices),
// below the bend as above it. A skin of texels numbered 1 + s + 16 t between
// guard bytes shows any shift, and any read before the skin, as a wrong number.
TEST(TriangleTexture, BothLeftEdgesStartFromTheirVertexsFractions) {
  SetUpFrame();
  constexpr int SW = 16, SH = 8, GUARD = 64;
  static byte guarded[GUARD + SW * SH + GUARD];
  std::memset(guarded, 0xF0, sizeof(guarded));
  for (int t = 0; t < SH; t++)
    for (int s = 0; s < SW; s++) guarded[GUARD + t * SW + s] = static_cast<byte>(1 + s + 16 * t);
  triangle_set.skin_pixels = guarded + GUARD;
  triangle_set.skin_width = SW;
  triangle_set.skin_height = SH;
  struct {
    double st[3][2];  // top (40, 5), bend (10, 30), bottom (50, 60)
    const char* name;
  } cases[] = {
      {{{12.25, 1.25}, {2.75, 6.75}, {13.6, 6.9}}, "inside the skin"},
      {{{10.0, 0.25}, {0.6, 0.6}, {0.2, 7.5}}, "along its left edge"},
      {{{0.25, 7.7}, {0.7, 0.7}, {15.5, 0.2}}, "along its top edge"},
  };
  const int us[3] = {40, 10, 50}, vs[3] = {5, 30, 60};
  for (const auto& c : cases) {
    mesh_screen_vertex v[3];
    for (int i = 0; i < 3; i++) {
      v[i] = Vertex(us[i], vs[i]);
      v[i].s = static_cast<int>(c.st[i][0] * 65536.0);
      v[i].t = static_cast<int>(c.st[i][1] * 65536.0);
    }
    ASSERT_LT(Facing(v[0], v[2], v[1]), 0);
    const std::vector<int> drawn = Draw(v[0], v[2], v[1]);
    ASSERT_GT(drawn.size(), 800u) << c.name;
    // The plane through the vertices: q(x, y) = q0 + ax (x - u0) + ay (y - v0).
    const double d =
        static_cast<double>((us[1] - us[0]) * (vs[2] - vs[0]) - (us[2] - us[0]) * (vs[1] - vs[0]));
    auto at = [&](int k, int x, int y) {
      const double q0 = v[0].s, q1 = k ? v[1].t : v[1].s, q2 = k ? v[2].t : v[2].s;
      const double base = k ? v[0].t : q0;
      const double ax = ((q1 - base) * (vs[2] - vs[0]) - (q2 - base) * (vs[1] - vs[0])) / d;
      const double ay = ((q2 - base) * (us[1] - us[0]) - (q1 - base) * (us[2] - us[0])) / d;
      return (base + ax * (x - us[0]) + ay * (y - vs[0])) / 65536.0;
    };
    int wrong = 0, checked = 0;
    for (int pixel : drawn) {
      const int x = pixel % W, y = pixel / W;
      const double s = at(0, x, y), t = at(1, x, y);
      // Positions within rounding of a texel boundary may go either way.
      if (std::abs(s - std::round(s)) < 0.02 || std::abs(t - std::round(t)) < 0.02) continue;
      checked++;
      const int expected = 1 + static_cast<int>(std::floor(s)) + 16 * static_cast<int>(std::floor(t));
      if (frame[pixel] != expected) {
        if (wrong++ < 5)
          ADD_FAILURE() << c.name << ": (" << x << ", " << y << ") shows " << int{frame[pixel]};
      }
    }
    EXPECT_GT(checked, 700) << c.name;
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

TEST(TriangleSubdivision, TinyTrianglesDrawOnlyTheirPlottedVerticesAndLightIsFlat) {
  SetUpFrame();
  EXPECT_TRUE(Draw(Vertex(10, 10), Vertex(10, 11), Vertex(11, 10), 1).empty());
  // A larger triangle lit by its first vertex only.
  const std::vector<int> drawn = Draw(Vertex(10, 10, 1 << 24, 2 << 8), Vertex(30, 10, 1 << 24, 40 << 8),
                                      Vertex(10, 30, 1 << 24, 40 << 8), 1);
  ASSERT_FALSE(drawn.empty());
  for (int pixel : drawn) EXPECT_EQ(frame[pixel], SKIN_TEXEL + 2);
}

TEST(TriangleSubdivision, FinalVerticesOnTheRightOrBottomEdgeAreSkipped) {
  SetUpFrame();
  triangle_set.subdivide = 1;
  D_RefreshSkinRows();
  const mesh_screen_vertex vertices[3] = {Vertex(W - 1, 5), Vertex(W, 5), Vertex(5, H)};
  D_PlotFinalVertices(vertices, 3);
  int written = 0;
  for (byte p : frame) written += p != 0;
  EXPECT_EQ(written, 1);
  EXPECT_EQ(frame[5 * W + W - 1], SKIN_TEXEL);
}

TEST(TriangleSeam, BackSideTrianglesSampleSeamVerticesHalfASkinOver) {
  SetUpFrame();
  for (int i = 0; i < 16 * 16; i++) skin[i] = (i % 16) < 8 ? 1 : 2;  // left half 1, right half 2
  for (int faces_front = 0; faces_front < 2; faces_front++) {
    mesh_screen_vertex v[3] = {Vertex(10, 10), Vertex(10, 30), Vertex(30, 10)};
    if (Facing(v[0], v[1], v[2]) >= 0) std::swap(v[1], v[2]);
    for (auto& vertex : v) {
      vertex.s = 2 << 16;
      vertex.flags = MESH_SEAM;
    }
    std::memset(frame, 0, sizeof(frame));
    mesh_triangle triangle{faces_front, {0, 1, 2}};
    triangle_set.vertices = v;
    triangle_set.triangles = &triangle;
    triangle_set.triangle_count = 1;
    triangle_set.subdivide = 0;
    D_RasterizeTriangleSet();
    EXPECT_EQ(frame[15 * W + 15], faces_front ? 1 : 2) << faces_front;
  }
}

// ---------------------------------------------------------------------------
// Clipping

void SetUpClip() {
  SetUpFrame();
  mesh_x_scale = 50;
  mesh_y_scale = 50;
  mesh_x_centre = W / 2.0f;
  mesh_y_centre = H / 2.0f;
  mesh_depth_scale = 2147483648.0f;
}

mesh_screen_vertex Projected(const mesh_view_vertex& view) {
  mesh_screen_vertex out{};
  out.s = 4 << 16;
  out.t = 4 << 16;
  if (view.z < MESH_NEAR_Z) {
    out.flags = MESH_CLIP_NEAR;
    out.u = INT_MAX;  // never projected: its screen position means nothing
    out.v = INT_MIN;
  } else {
    R_AliasScreenProject(out, view);
  }
  return out;
}

// Projected, with the bits of the mesh rectangle's edges that the vertex lies beyond;
// a vertex behind the near plane has its near bit alone.
mesh_screen_vertex ProjectedAndCoded(const mesh_view_vertex& view) {
  mesh_screen_vertex out = Projected(view);
  if (out.flags & MESH_CLIP_NEAR) return out;
  if (out.u < r_view.mesh_rect.x) out.flags |= MESH_CLIP_LEFT;
  if (out.v < r_view.mesh_rect.y) out.flags |= MESH_CLIP_TOP;
  if (out.u > r_view.mesh_right) out.flags |= MESH_CLIP_RIGHT;
  if (out.v > r_view.mesh_bottom) out.flags |= MESH_CLIP_BOTTOM;
  return out;
}

TEST(TriangleClip, CrossingTheNearPlaneMakesAQuadrilateralOrATriangle) {
  SetUpClip();
  struct {
    mesh_view_vertex view[3];
    int expected;
  } cases[] = {
      {{{-5, -5, 20}, {5, -5, 20}, {0, 5, 2}}, 4},  // one behind: two fan triangles
      {{{-5, -5, 20}, {5, -5, 2}, {0, 5, 2}}, 3},   // two behind: one triangle
      {{{-5, -5, 2}, {5, -5, 2}, {0, 5, 2}}, 0},    // all behind
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 3; i++) {
      mesh_clip_buffers[0][i] = Projected(c.view[i]);
      mesh_clip_view_copies[i] = c.view[i];
    }
    const int n =
        R_AliasClipAgainst(mesh_clip_buffers[0], mesh_clip_buffers[1], MESH_CLIP_NEAR, 3, R_AliasClipNear);
    EXPECT_EQ(n, c.expected);
    for (int i = 0; i < n; i++) {
      // Points made on the near plane project at depth 5.
      if (!(mesh_clip_buffers[1][i].flags & MESH_CLIP_NEAR)) {
        EXPECT_LE(mesh_clip_buffers[1][i].zi,
                  static_cast<int>(static_cast<float>(1.0 / 5.0) * 2147483648.0f));
      }
    }
  }
}

// The intersection starts from the vertex in front of the plane, whichever order
// the edge comes in; the vertex behind was never projected.
TEST(TriangleClip, NearIntersectionStartsFromTheVertexInFront) {
  SetUpClip();
  const mesh_view_vertex front = {10, 6, 25}, behind = {-30, 2, 1};
  mesh_clip_view_copies[0] = front;
  mesh_clip_view_copies[1] = behind;
  mesh_clip_buffers[0][0] = Projected(front);
  mesh_clip_buffers[0][1] = Projected(behind);
  mesh_clip_buffers[0][0].light = 1000;
  mesh_clip_buffers[0][1].light = 5000;
  mesh_screen_vertex forward{}, backward{};
  R_AliasClipNear(mesh_clip_buffers[0][0], mesh_clip_buffers[0][1], forward);
  R_AliasClipNear(mesh_clip_buffers[0][1], mesh_clip_buffers[0][0], backward);
  EXPECT_EQ(forward.u, backward.u);
  EXPECT_EQ(forward.v, backward.v);
  EXPECT_EQ(forward.zi, backward.zi);
  EXPECT_EQ(forward.light, backward.light);
  // f = (5 - 25) / (1 - 25): x = 10 - 40 f, light = 1000 + 4000 f.
  const float f = (5.0f - 25.0f) / (1.0f - 25.0f);
  EXPECT_EQ(forward.light, static_cast<int>(1000.0f + 4000.0f * f));
  EXPECT_EQ(forward.u, static_cast<int>((10.0f - 40.0f * f) * 50.0f * 0.2f + W / 2.0f));
}

TEST(TriangleClip, ATriangleCrossingLeftAndTopEndsInsideTheMeshRectangle) {
  SetUpClip();
  r_view.mesh_rect = {10, 8, 60, 40, nullptr};
  r_view.mesh_right = 70;
  r_view.mesh_bottom = 48;
  mesh_screen_vertex v[3] = {Vertex(-20, -15), Vertex(40, 30), Vertex(60, -5)};
  if (Facing(v[0], v[1], v[2]) >= 0) std::swap(v[1], v[2]);
  for (auto& vertex : v) {
    if (vertex.u < 10) vertex.flags |= MESH_CLIP_LEFT;
    if (vertex.v < 8) vertex.flags |= MESH_CLIP_TOP;
  }
  triangle_set.vertices = v;
  triangle_set.triangle_count = 1;
  mesh_triangle triangle{1, {0, 1, 2}};
  R_AliasClipAndDrawTriangle(triangle);
  int written = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      if (!frame[y * W + x]) continue;
      written++;
      EXPECT_TRUE(x >= 10 && x < 70 && y >= 8 && y < 48) << x << ", " << y;
    }
  EXPECT_GT(written, 100);
}

// Two vertices beyond the left edge and one beyond the right share no bit: the
// triangle crosses the whole rectangle and is drawn across it.
TEST(TriangleClip, BeyondLeftAndRightWithNoCommonBitIsClippedNotSkipped) {
  SetUpClip();
  r_view.mesh_rect = {20, 0, 40, H, nullptr};
  r_view.mesh_right = 60;
  r_view.mesh_bottom = H;
  mesh_screen_vertex v[3] = {Vertex(5, 10), Vertex(10, 50), Vertex(80, 30)};
  if (Facing(v[0], v[1], v[2]) >= 0) std::swap(v[1], v[2]);
  for (auto& vertex : v) vertex.flags = vertex.u < 20 ? MESH_CLIP_LEFT : MESH_CLIP_RIGHT;
  ASSERT_EQ(v[0].flags & v[1].flags & v[2].flags, 0);
  triangle_set.vertices = v;
  triangle_set.triangle_count = 1;
  mesh_triangle triangle{1, {0, 1, 2}};
  R_AliasClipAndDrawTriangle(triangle);
  int left_column = 0, right_column = 0, outside = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      if (!frame[y * W + x]) continue;
      left_column += x == 20;
      right_column += x == 59;
      outside += x < 20 || x >= 60;
    }
  EXPECT_GT(left_column, 10);
  EXPECT_GT(right_column, 5);
  EXPECT_EQ(outside, 0);
}

TEST(TriangleClip, AllFivePlanesNeverNeedMoreThanEightVertices) {
  SetUpClip();
  r_view.mesh_rect = {20, 20, 40, 20, nullptr};
  r_view.mesh_right = 60;
  r_view.mesh_bottom = 40;
  // A large triangle around the rectangle with one vertex behind the eye.
  const mesh_view_vertex view[3] = {{-100, -60, 30}, {100, -40, 30}, {10, 200, 1}};
  mesh_screen_vertex screen[3];
  for (int i = 0; i < 3; i++) screen[i] = ProjectedAndCoded(view[i]);
  mesh_view_vertex views[3] = {view[0], view[1], view[2]};
  mesh_view_vertices = views;
  triangle_set.vertices = screen;
  triangle_set.triangle_count = 1;
  mesh_triangle triangle{1, {0, 1, 2}};
  R_AliasClipAndDrawTriangle(triangle);
  int written = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      if (frame[y * W + x]) {
        written++;
        EXPECT_TRUE(x >= 20 && x < 60 && y >= 20 && y < 40) << x << ", " << y;
      }
  // The rectangle lies inside the triangle: it is drawn whole.
  EXPECT_EQ(written, 40 * 20);
}

// A triangle with one vertex behind the eye becomes a quadrilateral at the near
// plane whose fourth vertex alone lies beyond one or two screen edges. The pixels
// drawn are checked against a reference made in floating point: the triangle cut
// at the near plane, projected, and cut to the mesh rectangle. Pixels within 1.5
// of the reference's outline may go either way (vertices are whole pixels).
TEST(TriangleClip, AQuadrilateralFromTheNearPlaneIsCutAtEveryEdgeItsFourthVertexCrosses) {
  struct Point {
    double u, v;
  };
  auto project = [](const mesh_view_vertex& p) {
    return Point{p.x * 50.0 / p.z + W / 2.0, p.y * 50.0 / p.z + H / 2.0};
  };
  // Clips a convex polygon to the half-plane a u + b v <= c.
  auto cut = [](const std::vector<Point>& in, double a, double b, double c) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < in.size(); i++) {
      const Point& p = in[(i + in.size() - 1) % in.size()];
      const Point& q = in[i];
      const double dp = a * p.u + b * p.v - c, dq = a * q.u + b * q.v - c;
      if ((dp <= 0) != (dq <= 0)) {
        const double f = dp / (dp - dq);
        out.push_back({p.u + (q.u - p.u) * f, p.v + (q.v - p.v) * f});
      }
      if (dq <= 0) out.push_back(q);
    }
    return out;
  };
  struct {
    mesh_view_vertex view[3];
    const char* beyond;
  } cases[] = {
      {{{-20, -12, 27}, {8, -5, 28}, {0, 4, 1}}, "bottom"},
      {{{7, -5, 16}, {-9, 8, 26}, {-7, -1, 1}}, "left"},
      {{{-16, 5, 22}, {-4, -9, 28}, {5, 0, 1}}, "right"},
      {{{-6, 3, 14}, {-8, -12, 25}, {4, -1, 2}}, "right and top"},
      {{{-1, -3, 7}, {12, -7, 29}, {-7, 6, 2}}, "left and bottom"},
      {{{-9, -6, 13}, {7, -8, 21}, {4, 4, 2}}, "right and bottom"},
  };
  for (const auto& c : cases) {
    SetUpClip();
    r_view.mesh_rect = {10, 8, 60, 40, nullptr};
    r_view.mesh_right = 70;
    r_view.mesh_bottom = 48;
    mesh_view_vertex views[3] = {c.view[0], c.view[1], c.view[2]};
    mesh_screen_vertex screen[3];
    for (int i = 0; i < 3; i++) screen[i] = ProjectedAndCoded(views[i]);
    mesh_view_vertices = views;
    triangle_set.vertices = screen;
    triangle_set.triangle_count = 1;
    mesh_triangle triangle{1, {0, 1, 2}};
    R_AliasClipAndDrawTriangle(triangle);

    // The reference, in the same vertex order (the one behind is the last).
    const float f0 = (MESH_NEAR_Z - views[0].z) / (views[2].z - views[0].z);
    const float f1 = (MESH_NEAR_Z - views[1].z) / (views[2].z - views[1].z);
    auto on_plane = [&](const mesh_view_vertex& a, float f) {
      return project({a.x + (views[2].x - a.x) * f, a.y + (views[2].y - a.y) * f, MESH_NEAR_Z});
    };
    std::vector<Point> polygon = {on_plane(views[0], f0), project(views[0]), project(views[1]),
                                  on_plane(views[1], f1)};
    polygon = cut(polygon, -1, 0, -10);
    polygon = cut(polygon, 1, 0, 70);
    polygon = cut(polygon, 0, -1, -8);
    polygon = cut(polygon, 0, 1, 48);
    ASSERT_GE(polygon.size(), 3u) << c.beyond;
    int missing = 0, extra = 0, inside_count = 0;
    for (int y = 0; y < H; y++) {
      for (int x = 0; x < W; x++) {
        // Signed distance to the outline: negative inside (either winding).
        double area = 0;
        for (std::size_t i = 0; i < polygon.size(); i++) {
          const Point& p = polygon[i];
          const Point& q = polygon[(i + 1) % polygon.size()];
          area += p.u * q.v - q.u * p.v;
        }
        double distance = -1e9;
        for (std::size_t i = 0; i < polygon.size(); i++) {
          const Point& p = polygon[i];
          const Point& q = polygon[(i + 1) % polygon.size()];
          const double du = q.u - p.u, dv = q.v - p.v, length = std::sqrt(du * du + dv * dv);
          if (length < 1e-9) continue;
          double d = ((x - p.u) * dv - (y - p.v) * du) / length;
          if (area < 0) d = -d;
          distance = std::max(distance, d);
        }
        const bool drawn = frame[y * W + x] != 0;
        if (distance < -1.5) {
          inside_count++;
          if (!drawn) missing++;
        }
        if (distance > 1.5 && drawn) extra++;
      }
    }
    EXPECT_GT(inside_count, 800) << c.beyond;
    EXPECT_EQ(missing, 0) << c.beyond;
    EXPECT_EQ(extra, 0) << c.beyond;
  }
}

}  // namespace
