// Mesh triangle clipping against the near plane and the mesh rectangle.
#include "render/alias_clip.h"

#include <cstdint>

#include "render/model_mesh.h"
#include "render/renderer.h"
#include "render/triangle.h"

mesh_screen_vertex mesh_clip_buffers[2][MESH_CLIP_VERTICES];
mesh_view_vertex mesh_clip_view_copies[MESH_CLIP_VERTICES];

namespace {

int R_AliasOutcode(const mesh_screen_vertex& v) {
  int flags = 0;
  if (v.u < r_view.mesh_rect.x) flags |= MESH_CLIP_LEFT;
  if (v.v < r_view.mesh_rect.y) flags |= MESH_CLIP_TOP;
  if (v.u > r_view.mesh_right) flags |= MESH_CLIP_RIGHT;
  if (v.v > r_view.mesh_bottom) flags |= MESH_CLIP_BOTTOM;
  return flags;
}

// start + (end - start) x f in single precision, rounded to nearest.
inline int32_t R_AliasLerpRounded(int32_t start, int32_t end, float f) {
  const float value = static_cast<float>(start) + static_cast<float>(static_cast<int64_t>(end) - start) * f;
  return SaturateToInt(static_cast<double>(value) + 0.5);
}

// Screen edges: interpolation runs from the lower vertex on the screen. The
// differences are taken in 64 bits: a vertex of a huge mesh sits at a saturated
// screen position.
void R_AliasClipScreenEdge(const mesh_screen_vertex& a, const mesh_screen_vertex& b, mesh_screen_vertex& out,
                           int32_t edge, int32_t mesh_screen_vertex::*coordinate) {
  const mesh_screen_vertex& start = a.v >= b.v ? a : b;
  const mesh_screen_vertex& end = a.v >= b.v ? b : a;
  const float f = static_cast<float>(static_cast<int64_t>(edge) - start.*coordinate) /
                  static_cast<float>(static_cast<int64_t>(end.*coordinate) - start.*coordinate);
  out.u = R_AliasLerpRounded(start.u, end.u, f);
  out.v = R_AliasLerpRounded(start.v, end.v, f);
  out.s = R_AliasLerpRounded(start.s, end.s, f);
  out.t = R_AliasLerpRounded(start.t, end.t, f);
  out.light = R_AliasLerpRounded(start.light, end.light, f);
  out.zi = R_AliasLerpRounded(start.zi, end.zi, f);
}

}  // namespace

void R_AliasClipLeft(const mesh_screen_vertex& a, const mesh_screen_vertex& b, mesh_screen_vertex& out) {
  R_AliasClipScreenEdge(a, b, out, r_view.mesh_rect.x, &mesh_screen_vertex::u);
}

void R_AliasClipRight(const mesh_screen_vertex& a, const mesh_screen_vertex& b, mesh_screen_vertex& out) {
  R_AliasClipScreenEdge(a, b, out, r_view.mesh_right, &mesh_screen_vertex::u);
}

void R_AliasClipTop(const mesh_screen_vertex& a, const mesh_screen_vertex& b, mesh_screen_vertex& out) {
  R_AliasClipScreenEdge(a, b, out, r_view.mesh_rect.y, &mesh_screen_vertex::v);
}

void R_AliasClipBottom(const mesh_screen_vertex& a, const mesh_screen_vertex& b, mesh_screen_vertex& out) {
  R_AliasClipScreenEdge(a, b, out, r_view.mesh_bottom, &mesh_screen_vertex::v);
}

// A vertex behind the near plane was never projected, so the interpolation starts
// from the one in front of it; its u and v mean nothing to compare.
void R_AliasClipNear(const mesh_screen_vertex& a, const mesh_screen_vertex& b, mesh_screen_vertex& out) {
  const bool a_in_front = !(a.flags & MESH_CLIP_NEAR);
  const mesh_screen_vertex& start = a_in_front ? a : b;
  const mesh_screen_vertex& end = a_in_front ? b : a;
  // Only buffer 0 is ever the input: its entries pair with the view copies.
  const mesh_view_vertex& sv = mesh_clip_view_copies[&start - mesh_clip_buffers[0]];
  const mesh_view_vertex& ev = mesh_clip_view_copies[&end - mesh_clip_buffers[0]];
  const float f = (MESH_NEAR_Z - sv.z) / (ev.z - sv.z);
  const mesh_view_vertex position = {sv.x + (ev.x - sv.x) * f, sv.y + (ev.y - sv.y) * f, MESH_NEAR_Z};
  auto lerp = [f](int32_t s, int32_t e) {
    return SaturateToInt(
        static_cast<double>(static_cast<float>(s) + static_cast<float>(static_cast<int64_t>(e) - s) * f));
  };
  out.s = lerp(start.s, end.s);
  out.t = lerp(start.t, end.t);
  out.light = lerp(start.light, end.light);
  R_AliasScreenProject(out, position);
}

int R_AliasClipAgainst(const mesh_screen_vertex* in, mesh_screen_vertex* out, int bit, int count,
                       mesh_clip_function function) {
  int k = 0;
  int previous = count - 1;
  for (int i = 0; i < count; i++) {
    const int p = in[previous].flags & bit;
    const int c = in[i].flags & bit;
    // Rounded outcodes can make a polygon that is not quite convex; one that would
    // outgrow the buffer is dropped rather than written past it.
    if (p != c) {
      if (k >= MESH_CLIP_VERTICES) return 0;
      function(in[previous], in[i], out[k]);
      out[k].flags = R_AliasOutcode(out[k]);
      k++;
    }
    if (!c) {
      if (k >= MESH_CLIP_VERTICES) return 0;
      out[k++] = in[i];
    }
    previous = i;
  }
  return k;
}

void R_AliasClipAndDrawTriangle(const mesh_triangle& triangle) {
  mesh_screen_vertex* current = mesh_clip_buffers[0];
  mesh_screen_vertex* other = mesh_clip_buffers[1];
  const mesh_screen_vertex* vertices = triangle_set.vertices;
  for (int i = 0; i < 3; i++) {
    current[i] = vertices[triangle.vertex_numbers[i]];
    if (!triangle.faces_front && (current[i].flags & MESH_SEAM)) current[i].s += triangle_set.seam_offset;
  }
  int bits = current[0].flags | current[1].flags | current[2].flags;
  int n = 3;

  if (bits & MESH_CLIP_NEAR) {
    for (int i = 0; i < 3; i++) mesh_clip_view_copies[i] = mesh_view_vertices[triangle.vertex_numbers[i]];
    n = R_AliasClipAgainst(current, other, MESH_CLIP_NEAR, 3, R_AliasClipNear);
    if (n == 0) return;
    current = mesh_clip_buffers[1];
    other = mesh_clip_buffers[0];
    // Every vertex counts, a fourth included: one beyond an edge the others are
    // inside would otherwise only be clamped onto it, changing the polygon's shape.
    bits = 0;
    for (int i = 0; i < n; i++) bits |= current[i].flags;
  }

  static constexpr struct {
    int bit;
    mesh_clip_function function;
  } edges[] = {{MESH_CLIP_LEFT, R_AliasClipLeft},
               {MESH_CLIP_RIGHT, R_AliasClipRight},
               {MESH_CLIP_BOTTOM, R_AliasClipBottom},
               {MESH_CLIP_TOP, R_AliasClipTop}};
  for (const auto& edge : edges) {
    if (!(bits & edge.bit)) continue;
    n = R_AliasClipAgainst(current, other, edge.bit, n, edge.function);
    if (n == 0) return;
    mesh_screen_vertex* swap = current;
    current = other;
    other = swap;
  }

  for (int i = 0; i < n; i++) {
    mesh_screen_vertex& v = current[i];
    if (v.u < r_view.mesh_rect.x)
      v.u = r_view.mesh_rect.x;
    else if (v.u > r_view.mesh_right)
      v.u = r_view.mesh_right;
    if (v.v < r_view.mesh_rect.y)
      v.v = r_view.mesh_rect.y;
    else if (v.v > r_view.mesh_bottom)
      v.v = r_view.mesh_bottom;
    v.flags = 0;  // the seam shift is already applied
  }

  mesh_triangle fan;
  fan.faces_front = triangle.faces_front;
  triangle_set.vertices = current;
  triangle_set.triangles = &fan;
  triangle_set.triangle_count = 1;
  for (int i = 1; i < n - 1; i++) {
    fan.vertex_numbers[0] = 0;
    fan.vertex_numbers[1] = i;
    fan.vertex_numbers[2] = i + 1;
    D_RasterizeTriangleSet();
  }
}
