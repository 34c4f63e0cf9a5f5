// The mesh triangle rasterizer: edge walking into span packages for ordinary
// meshes, recursive subdivision for far ones, and the plotting of single vertices.
#include "render/triangle.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/maths.h"
#include "render/model_mesh.h"
#include "render/rasterizer.h"
#include "render/renderer.h"

namespace {

// Fixed-point steps wrap like the machine's registers.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The colour-map row of a light value. Interpolated light can step a little past
// the vertices' range; it stays inside the map's 64 rows.
constexpr int32_t LIGHT_LIMIT = 63 * 256 + 255;
inline int32_t LightRow(int32_t light) {
  if (light < 0) return 0;
  if (light > LIGHT_LIMIT) light = LIGHT_LIMIT;
  return light & 0xFF00;
}

constexpr std::array<std::array<floor_step, FLOOR_STEP_SIZE>, FLOOR_STEP_SIZE> BuildFloorStepTable() {
  std::array<std::array<floor_step, FLOOR_STEP_SIZE>, FLOOR_STEP_SIZE> table{};
  for (int dx = FLOOR_STEP_LOW; dx <= FLOOR_STEP_HIGH; dx++) {
    for (int dy = FLOOR_STEP_LOW; dy <= FLOOR_STEP_HIGH; dy++) {
      floor_step& entry = table[dx - FLOOR_STEP_LOW][dy - FLOOR_STEP_LOW];
      if (dy == 0) {
        entry = {0, 0};
        continue;
      }
      int q = dx / dy;
      if (dx % dy != 0 && ((dx < 0) != (dy < 0))) q--;
      entry = {q, dx - q * dy};
    }
  }
  return table;
}

// What the left edge's walk adds to each of its values on going down one row.
struct left_edge_step {
  int32_t dest, depth, count, texel, s_fraction, t_fraction, light, zi;
};

// The left edge being walked: current values and their two steps per row.
struct left_edge_walk {
  byte* dest;
  int16_t* depth;
  int32_t count;
  byte* texel;
  int32_t s_fraction, t_fraction, light, zi;
  left_edge_step base, extra;  // a row's step, and the step one column further right
};

left_edge_walk walk;
triangle_span_package* package_cursor;
int32_t right_running_count, right_count_extra_step;

// The walk's start at a vertex, count relative to the right side's top vertex.
void D_StartLeftEdge(const triangle_vertex& at, int32_t count, int32_t s_fraction, int32_t t_fraction) {
  const int skin_width = triangle_set.skin_width;
  walk.dest = frame_buffer + at.v * frame_row_bytes + at.u;
  walk.depth = depth_buffer + (at.v * depth_row_length + at.u);
  walk.count = count;
  walk.texel = triangle_set.skin_pixels + (at.s >> 16) + (at.t >> 16) * skin_width;
  walk.s_fraction = s_fraction;
  walk.t_fraction = t_fraction;
  walk.light = at.light;
  walk.zi = at.zi;
}

void D_WritePackage() {
  triangle_span_package* p = package_cursor++;
  p->dest = walk.dest;
  p->depth = walk.depth;
  p->count = walk.count;
  p->texel = walk.texel;
  p->s_fraction = walk.s_fraction;
  p->t_fraction = walk.t_fraction;
  p->light = walk.light;
  p->zi = walk.zi;
}

void D_LeftEdgeSteps() {
  const int32_t base = edge_base_step;
  const int32_t skin_width = triangle_set.skin_width;
  walk.base.dest = frame_row_bytes + base;
  walk.extra.dest = walk.base.dest + 1;
  walk.base.depth = depth_row_length + base;
  walk.extra.depth = walk.base.depth + 1;
  walk.base.count = base;
  walk.extra.count = base + 1;

  const int32_t sb = WrapAdd(s_step_y, WrapMul(s_step_x, base));
  const int32_t se = WrapAdd(s_step_y, WrapMul(s_step_x, base + 1));
  const int32_t tb = WrapAdd(t_step_y, WrapMul(t_step_x, base));
  const int32_t te = WrapAdd(t_step_y, WrapMul(t_step_x, base + 1));
  walk.base.texel = WrapAdd(WrapMul(tb >> 16, skin_width), sb >> 16);
  walk.base.s_fraction = sb & 0xFFFF;
  walk.base.t_fraction = tb & 0xFFFF;
  walk.extra.texel = WrapAdd(WrapMul(te >> 16, skin_width), se >> 16);
  walk.extra.s_fraction = se & 0xFFFF;
  walk.extra.t_fraction = te & 0xFFFF;

  const int32_t lx = base < 0 ? light_step_x - 1 : light_step_x;
  walk.base.light = WrapAdd(light_step_y, WrapMul(lx, base));
  walk.extra.light = WrapAdd(walk.base.light, lx);
  walk.base.zi = WrapAdd(zi_step_y, WrapMul(zi_step_x, base));
  walk.extra.zi = WrapAdd(walk.base.zi, zi_step_x);
}

// One side edge of the left side, from a vertex down height rows.
void D_LeftEdgeFrom(const triangle_vertex& top, const triangle_vertex& bottom, int32_t count,
                    int32_t s_fraction, int32_t t_fraction) {
  D_StartLeftEdge(top, count, s_fraction, t_fraction);
  const int height = bottom.v - top.v;
  if (height == 1) {
    D_WritePackage();
    return;
  }
  D_SetupEdgeStepping(top.u, top.v, bottom.u, bottom.v);
  D_LeftEdgeSteps();
  D_WalkLeftEdge(height);
}

bool EdgeIsLong(const mesh_screen_vertex& a, const mesh_screen_vertex& b) {
  return std::abs(a.u - b.u) > 1 || std::abs(a.v - b.v) > 1;
}

inline int32_t Midpoint(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) + b) >> 1);
}

byte* subdivision_colour_row;

}  // namespace

const triangle_sides triangle_edge_table[TRIANGLE_EDGE_ROWS] = {
    {2, {0, 2}, 3, {0, 1, 2}},  // 0
    {3, {1, 0, 2}, 2, {1, 2}},  // 1
    {2, {0, 2}, 2, {1, 2}},     // 2
    {2, {1, 0}, 3, {1, 2, 0}},  // 3
    {3, {0, 2, 1}, 2, {0, 1}},  // 4
    {2, {2, 1}, 2, {2, 0}},     // 5
    {2, {2, 1}, 3, {2, 0, 1}},  // 6
    {3, {2, 1, 0}, 2, {2, 0}},  // 7
    {2, {1, 0}, 2, {1, 2}},     // 8
    {2, {2, 1}, 2, {0, 1}},     // 9
    {2, {1, 0}, 2, {2, 0}},     // 10
    {2, {0, 2}, 2, {0, 1}},     // 11
};

const std::array<std::array<floor_step, FLOOR_STEP_SIZE>, FLOOR_STEP_SIZE> floor_step_table =
    BuildFloorStepTable();

byte* skin_rows[SKIN_ROWS + 1];
byte* skin_rows_pixels;
int32_t skin_rows_width;

triangle_vertex triangle_copies[3];
int32_t triangle_denominator;
int32_t light_step_x, light_step_y, s_step_x, s_step_y, t_step_x, t_step_y, zi_step_x, zi_step_y;
int32_t s_fraction_step_x, t_fraction_step_x, texel_step_x;
triangle_span_package* triangle_packages;
int32_t edge_base_step, edge_error_up, edge_error_down, edge_error_term;

void D_RasterizeTriangleSet() {
  alignas(32) triangle_span_package packages[TRIANGLE_PACKAGES];
  triangle_packages = packages;
  if (triangle_set.subdivide)
    D_TrianglesBySubdivision();
  else
    D_TrianglesByEdges();
}

void D_RefreshSkinRows() {
  if (skin_rows_width == triangle_set.skin_width && skin_rows_pixels == triangle_set.skin_pixels) return;
  skin_rows_width = triangle_set.skin_width;
  skin_rows_pixels = triangle_set.skin_pixels;
  for (int i = 0; i <= SKIN_ROWS; i++) skin_rows[i] = skin_rows_pixels + i * skin_rows_width;
}

void D_PlotFinalVertices(const mesh_screen_vertex* vertices, int count) {
  for (int i = 0; i < count; i++) {
    const mesh_screen_vertex& v = vertices[i];
    if (v.u >= r_view.right || v.v >= r_view.bottom) continue;
    const int16_t z = static_cast<int16_t>(v.zi >> 16);
    int16_t* depth = depth_rows[v.v] + v.u;
    if (z >= *depth) {
      *depth = z;
      frame_buffer[frame_rows[v.v] + v.u] =
          mesh_colormap[LightRow(v.light) + skin_rows[v.t >> 16][v.s >> 16]];
    }
  }
}

// ---------------------------------------------------------------------------
// Subdivision

void D_TrianglesBySubdivision() {
  for (int i = 0; i < triangle_set.triangle_count; i++) {
    const mesh_triangle& triangle = triangle_set.triangles[i];
    mesh_screen_vertex v[3];
    for (int k = 0; k < 3; k++) v[k] = triangle_set.vertices[triangle.vertex_numbers[k]];
    const int64_t d = static_cast<int64_t>(v[0].v - v[1].v) * (v[0].u - v[2].u) -
                      static_cast<int64_t>(v[0].u - v[1].u) * (v[0].v - v[2].v);
    if (d >= 0) continue;
    // The first vertex's light lights the whole triangle.
    subdivision_colour_row = mesh_colormap + LightRow(v[0].light);
    if (!triangle.faces_front)
      for (auto& vertex : v)
        if (vertex.flags & MESH_SEAM) vertex.s += triangle_set.seam_offset;
    D_SplitTriangleRecursive(v[0], v[1], v[2]);
  }
}

void D_SplitTriangleRecursive(const mesh_screen_vertex& a0, const mesh_screen_vertex& b0,
                              const mesh_screen_vertex& c0) {
  const mesh_screen_vertex *a, *b, *c;
  if (EdgeIsLong(a0, b0)) {
    a = &a0, b = &b0, c = &c0;
  } else if (EdgeIsLong(b0, c0)) {
    a = &b0, b = &c0, c = &a0;
  } else if (EdgeIsLong(c0, a0)) {
    a = &c0, b = &a0, c = &b0;
  } else {
    return;
  }

  mesh_screen_vertex m;
  m.u = Midpoint(a->u, b->u);
  m.v = Midpoint(a->v, b->v);
  m.s = Midpoint(a->s, b->s);
  m.t = Midpoint(a->t, b->t);
  m.zi = Midpoint(a->zi, b->zi);
  m.light = a->light;
  m.flags = 0;
  m.reserved = 0;

  // A shared edge is split the same way from both triangles; only one plots it.
  if (!(b->v > a->v || (b->v == a->v && b->u < a->u))) {
    const int16_t z = static_cast<int16_t>(m.zi >> 16);
    int16_t* depth = depth_rows[m.v] + m.u;
    if (z >= *depth) {
      *depth = z;
      frame_buffer[frame_rows[m.v] + m.u] = subdivision_colour_row[skin_rows[m.t >> 16][m.s >> 16]];
    }
  }

  const mesh_screen_vertex a1 = *a, b1 = *b, c1 = *c;
  D_SplitTriangleRecursive(c1, a1, m);
  D_SplitTriangleRecursive(c1, m, b1);
}

// ---------------------------------------------------------------------------
// Edge walking

void D_TrianglesByEdges() {
  for (int i = 0; i < triangle_set.triangle_count; i++) {
    const mesh_triangle& triangle = triangle_set.triangles[i];
    const mesh_screen_vertex* v[3];
    for (int k = 0; k < 3; k++) v[k] = &triangle_set.vertices[triangle.vertex_numbers[k]];
    const int64_t d = static_cast<int64_t>(v[0]->v - v[1]->v) * (v[0]->u - v[2]->u) -
                      static_cast<int64_t>(v[0]->u - v[1]->u) * (v[0]->v - v[2]->v);
    if (d >= 0) continue;  // facing away, or no area
    if (d < INT32_MIN) continue;
    triangle_denominator = static_cast<int32_t>(d);

    int top = v[0]->v, bottom = v[0]->v;
    for (int k = 0; k < 3; k++) {
      const mesh_screen_vertex& from = *v[k];
      triangle_copies[k] = {from.u, from.v, from.s, from.t, from.light, from.zi};
      if (!triangle.faces_front && (from.flags & MESH_SEAM)) triangle_copies[k].s += triangle_set.seam_offset;
      if (from.v < top) top = from.v;
      if (from.v > bottom) bottom = from.v;
    }
    // One package per row and the end mark must fit the buffer.
    if (bottom - top >= TRIANGLE_PACKAGES) continue;
    D_ScanTriangle(triangle_edge_table[D_SelectEdgeTable()]);
  }
}

int D_SelectEdgeTable() {
  const int v0 = triangle_copies[0].v, v1 = triangle_copies[1].v, v2 = triangle_copies[2].v;
  if (v0 == v1) return v2 > v0 ? 2 : 5;
  if (v0 == v2) return v0 < v1 ? 9 : 8;
  if (v1 == v2) return v0 < v1 ? 11 : 10;
  return (v0 > v1 ? 1 : 0) + (v2 < v0 ? 2 : 0) + (v2 < v1 ? 4 : 0);
}

void D_TriangleGradients(int skin_width) {
  const triangle_vertex& v0 = triangle_copies[0];
  const triangle_vertex& v1 = triangle_copies[1];
  const triangle_vertex& v2 = triangle_copies[2];
  const float a = static_cast<float>(v0.u - v2.u);
  const float b = static_cast<float>(v0.v - v2.v);
  const float c = static_cast<float>(v1.u - v2.u);
  const float e = static_cast<float>(v1.v - v2.v);
  const float x = static_cast<float>(1.0 / static_cast<double>(triangle_denominator));
  const float y = -x;

  auto step_x = [&](int32_t q0i, int32_t q1i, int32_t q2i) {
    const float q0 = static_cast<float>(static_cast<int64_t>(q0i) - q2i);
    const float q1 = static_cast<float>(static_cast<int64_t>(q1i) - q2i);
    return (q1 * b - q0 * e) * x;
  };
  auto step_y = [&](int32_t q0i, int32_t q1i, int32_t q2i) {
    const float q0 = static_cast<float>(static_cast<int64_t>(q0i) - q2i);
    const float q1 = static_cast<float>(static_cast<int64_t>(q1i) - q2i);
    return (q1 * a - q0 * c) * y;
  };

  light_step_x = SaturateToInt(std::ceil(static_cast<double>(step_x(v0.light, v1.light, v2.light))));
  light_step_y = SaturateToInt(std::ceil(static_cast<double>(step_y(v0.light, v1.light, v2.light))));
  s_step_x = SaturateToInt(static_cast<double>(step_x(v0.s, v1.s, v2.s)));
  s_step_y = SaturateToInt(static_cast<double>(step_y(v0.s, v1.s, v2.s)));
  t_step_x = SaturateToInt(static_cast<double>(step_x(v0.t, v1.t, v2.t)));
  t_step_y = SaturateToInt(static_cast<double>(step_y(v0.t, v1.t, v2.t)));
  zi_step_x = SaturateToInt(static_cast<double>(step_x(v0.zi, v1.zi, v2.zi)));
  zi_step_y = SaturateToInt(static_cast<double>(step_y(v0.zi, v1.zi, v2.zi)));

  s_fraction_step_x = s_step_x & 0xFFFF;
  t_fraction_step_x = t_step_x & 0xFFFF;
  texel_step_x = WrapAdd(WrapMul(t_step_x >> 16, skin_width), s_step_x >> 16);
}

void D_SetupEdgeStepping(int x0, int y0, int x1, int y1) {
  const int dx = x1 - x0;
  const int dy = y1 - y0;
  edge_error_term = -1;
  edge_error_down = dy;
  if (dx >= FLOOR_STEP_LOW && dx <= FLOOR_STEP_HIGH && dy >= FLOOR_STEP_LOW && dy <= FLOOR_STEP_HIGH) {
    const floor_step& entry = floor_step_table[dx - FLOOR_STEP_LOW][dy - FLOOR_STEP_LOW];
    edge_base_step = entry.quotient;
    edge_error_up = entry.remainder;
  } else {
    FloorDivMod(dx, dy, edge_base_step, edge_error_up);
  }
}

void D_WalkLeftEdge(int height) {
  const int32_t skin_width = triangle_set.skin_width;
  // The walk in locals, stored back at the end: the package stores may alias any
  // global, which would send every value through memory each row.
  const left_edge_step steps[2] = {walk.base, walk.extra};
  byte* dest = walk.dest;
  int16_t* depth = walk.depth;
  int32_t count = walk.count;
  byte* texel = walk.texel;
  int32_t s_fraction = walk.s_fraction, t_fraction = walk.t_fraction, light = walk.light, zi = walk.zi;
  int32_t error = edge_error_term;
  const int32_t error_up = edge_error_up, error_down = edge_error_down;
  triangle_span_package* p = package_cursor;
  for (int row = 0; row < height; row++, p++) {
    *p = {dest, depth, count, texel, s_fraction, t_fraction, light, zi};
    error += error_up;
    const bool extra = error >= 0;
    if (extra) error -= error_down;
    const left_edge_step& step = steps[extra];
    dest += step.dest;
    depth += step.depth;
    count += step.count;
    texel += step.texel;
    s_fraction += step.s_fraction;
    t_fraction += step.t_fraction;
    light = WrapAdd(light, step.light);
    zi = WrapAdd(zi, step.zi);
    texel += s_fraction >> 16;
    s_fraction &= 0xFFFF;
    if (t_fraction & 0x10000) {
      texel += skin_width;
      t_fraction &= 0xFFFF;
    }
  }
  walk.dest = dest;
  walk.depth = depth;
  walk.count = count;
  walk.texel = texel;
  walk.s_fraction = s_fraction;
  walk.t_fraction = t_fraction;
  walk.light = light;
  walk.zi = zi;
  edge_error_term = error;
  package_cursor = p;
}

void D_ScanTriangle(const triangle_sides& sides) {
  D_TriangleGradients(triangle_set.skin_width);
  const triangle_vertex& l0 = triangle_copies[sides.left[0]];
  const triangle_vertex& l1 = triangle_copies[sides.left[1]];
  const triangle_vertex& r0 = triangle_copies[sides.right[0]];
  const triangle_vertex& r1 = triangle_copies[sides.right[1]];
  const int right_height = r1.v - r0.v;

  package_cursor = triangle_packages;
  D_LeftEdgeFrom(l0, l1, l0.u - r0.u, l0.s & 0xFFFF, l0.t & 0xFFFF);
  if (sides.left_count == 3) {
    // The second edge starts from its own vertex's fractions, as the first does:
    // a clipped vertex has them, and without them the texels shift by up to one.
    D_LeftEdgeFrom(l1, triangle_copies[sides.left[2]], l1.u - r0.u, l1.s & 0xFFFF, l1.t & 0xFFFF);
  }

  D_SetupEdgeStepping(r0.u, r0.v, r1.u, r1.v);
  right_running_count = 0;
  right_count_extra_step = edge_base_step + 1;
  triangle_span_package* mark = &triangle_packages[right_height];
  const int32_t saved = mark->count;
  mark->count = PACKAGE_END;
  D_FillTriangleSpans(triangle_packages);

  if (sides.right_count == 3) {
    const triangle_vertex& r2 = triangle_copies[sides.right[2]];
    mark->count = saved;
    right_running_count = r1.u - r0.u;
    D_SetupEdgeStepping(r1.u, r1.v, r2.u, r2.v);
    right_count_extra_step = edge_base_step + 1;
    triangle_packages[right_height + (r2.v - r1.v)].count = PACKAGE_END;
    D_FillTriangleSpans(&triangle_packages[right_height]);
  }
}

namespace {

// The steps of a triangle's spans along a row. The skin coordinates' fractions
// ride in the top halves of two words, so a carry out of s moves the texel one
// more, and a carry out of t one more row (advance[1] over advance[0]).
struct triangle_row_steps {
  int32_t zi, light;
  uint32_t s_fraction, t_fraction;
  std::ptrdiff_t advance[2];
};

// Steps a skin position one pixel: each fraction's carry moves the texel a
// column or (through advance) a row.
inline void D_StepSkin(const byte*& texel, uint32_t& s_fraction, uint32_t& t_fraction,
                       const triangle_row_steps& steps) {
  const uint32_t t_next = t_fraction + steps.t_fraction;
  const std::ptrdiff_t by = steps.advance[t_next < t_fraction];
  t_fraction = t_next;
  const uint32_t s_next = s_fraction + steps.s_fraction;
  texel += by + (s_next < s_fraction);
  s_fraction = s_next;
}

// One span's pixels. With clamp false the caller knows the light stays inside the
// colour map over the whole span.
template <bool clamp>
inline void D_FillSpan(const triangle_span_package* p, int length, const byte* colormap,
                       const triangle_row_steps& steps) {
  // Both rows are indexed from their ends by a count rising to 0: one add steps
  // the pixel and tests for the end.
  byte* dest_end = p->dest + length;
  int16_t* depth_end = p->depth + length;
  const byte* texel = p->texel;
  int32_t zi = p->zi;
  int32_t light = p->light;
  // Both fractions are below 0x10000 in a package.
  uint32_t s_fraction = static_cast<uint32_t>(p->s_fraction) << 16;
  uint32_t t_fraction = static_cast<uint32_t>(p->t_fraction) << 16;
  for (std::ptrdiff_t i = -length; i != 0; i++) {
    const int16_t z = static_cast<int16_t>(zi >> 16);
    if (z >= depth_end[i]) {
      // The row is never negative: an unsigned index needs no widening.
      dest_end[i] = colormap[static_cast<uint32_t>(clamp ? LightRow(light) : (light & 0xFF00)) + *texel];
      depth_end[i] = z;
    }
    zi = WrapAdd(zi, steps.zi);
    light = WrapAdd(light, steps.light);
    D_StepSkin(texel, s_fraction, t_fraction, steps);
  }
}

// D_FillSpan<false> for 64-bit hosts: 1/z rides in the top half of one word and
// the light in the bottom half, so one add steps both. The light stays inside
// the colour map over such a span, so its half never carries into 1/z's or
// borrows from it, and the top half wraps as 1/z alone would.
inline void D_FillSpanPacked(const triangle_span_package* p, int length, const byte* colormap,
                             const triangle_row_steps& steps) {
  byte* dest_end = p->dest + length;
  int16_t* depth_end = p->depth + length;
  const byte* texel = p->texel;
  uint64_t zi_light =
      static_cast<uint64_t>(static_cast<uint32_t>(p->zi)) << 32 | static_cast<uint32_t>(p->light);
  const uint64_t zi_light_step = (static_cast<uint64_t>(static_cast<uint32_t>(steps.zi)) << 32) +
                                 static_cast<uint64_t>(static_cast<int64_t>(steps.light));
  uint32_t s_fraction = static_cast<uint32_t>(p->s_fraction) << 16;
  uint32_t t_fraction = static_cast<uint32_t>(p->t_fraction) << 16;
  for (std::ptrdiff_t i = -length; i != 0; i++) {
    const int16_t z = static_cast<int16_t>(zi_light >> 48);
    if (z >= depth_end[i]) {
      dest_end[i] = colormap[static_cast<uint32_t>(zi_light & 0xFF00) + *texel];
      depth_end[i] = z;
    }
    zi_light += zi_light_step;
    D_StepSkin(texel, s_fraction, t_fraction, steps);
  }
}

}  // namespace

bool D_HostFormDrawsMeshSpans() { return sizeof(std::uintptr_t) >= 8 && !d_portable_spans; }

void D_FillTriangleSpans(triangle_span_package* first) {
  // The fraction steps are below 0x10000 (the low halves of the 16.16 steps).
  const triangle_row_steps steps{
      zi_step_x,
      light_step_x,
      static_cast<uint32_t>(s_fraction_step_x) << 16,
      static_cast<uint32_t>(t_fraction_step_x) << 16,
      {texel_step_x, static_cast<std::ptrdiff_t>(texel_step_x) + triangle_set.skin_width}};
  const byte* colormap = mesh_colormap;
  const bool packed = D_HostFormDrawsMeshSpans();
  uint32_t packed_spans = 0;
  for (triangle_span_package* p = first; p->count != PACKAGE_END; p++) {
    const int length = right_running_count - p->count;
    edge_error_term += edge_error_up;
    if (edge_error_term >= 0) {
      right_running_count += right_count_extra_step;
      edge_error_term -= edge_error_down;
    } else {
      right_running_count += edge_base_step;
    }
    if (length <= 0) continue;
    // Light is linear along the span: its two ends bound it.
    const int64_t last = static_cast<int64_t>(p->light) + static_cast<int64_t>(light_step_x) * (length - 1);
    if (p->light >= 0 && p->light <= LIGHT_LIMIT && last >= 0 && last <= LIGHT_LIMIT) {
      if (packed) {
        packed_spans++;
        D_FillSpanPacked(p, length, colormap, steps);
      } else {
        D_FillSpan<false>(p, length, colormap, steps);
      }
    } else
      D_FillSpan<true>(p, length, colormap, steps);
  }
  d_host_form_runs[HOST_FORM_MESH_SPANS] += packed_spans;
}
