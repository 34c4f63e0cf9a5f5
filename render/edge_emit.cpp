// Edge and surface emission: frustum clipping of a face's edges, projection, the
// per-line edge lists and the face's surface record.
#include "render/edge_emit.h"

#include <cmath>
#include <cstddef>

#include "client/client.h"
#include "render/model.h"
#include "render/model_brush.h"
#include "render/renderer.h"
#include "render/world_traversal.h"

edge_record* new_edges[MAX_SCAN_LINES];
edge_record* removed_edges[MAX_SCAN_LINES];
edge_record* edge_array;
edge_record* next_edge;
edge_record* edges_end;

int32_t last_vertex_valid;
float last_vertex_x, last_vertex_y, last_vertex_inverse_z;
int32_t last_vertex_ceil_y;
float face_nearest_inverse_z;
int32_t edge_emitted, nearest_z_only;
int32_t left_clipped, right_clipped, make_left_edge, make_right_edge;
vector3 left_enter, left_exit, right_enter, right_exit;
uint32_t cache_offset;
map_edge* current_map_edge;

namespace {

inline int R_SurfaceNumber() { return static_cast<int>(next_surface - surfaces); }

inline uint32_t R_OutsideMark() {
  return EDGE_CACHE_OUTSIDE | (static_cast<uint32_t>(frame_count) & 0x7FFFFFFFu);
}

inline uint32_t R_EdgeOffset(const edge_record* e) {
  return static_cast<uint32_t>(static_cast<std::size_t>(e - edge_array) * sizeof(edge_record));
}

// The clip chain of the planes whose bits are set: left, right, top, bottom.
clip_plane* R_ClipChain(int clip_flags) {
  clip_plane* chain = nullptr;
  for (int i = VIEW_CLIP_PLANES - 1; i >= 0; i--) {
    if (!(clip_flags & (1 << i))) continue;
    view_clip_planes[i].next = chain;
    chain = &view_clip_planes[i];
  }
  return chain;
}

// Screen position of a point: x and y clamped into the view, 1/z and the first
// line at or below it. A point of a damaged world far enough out makes its view
// coordinates infinite or not a number: the tests are written so that such a
// value is clamped too (to the near plane, the left and the top edge).
void R_ProjectVertex(const vector3& p, float& x, float& y, float& inverse_z, int& ceil_y) {
  vector3 local, t;
  VectorSub(p, model_origin, local);
  R_ViewSpaceVector(local, t);
  if (!(static_cast<double>(t.z) >= 0.01)) t.z = NEAR_CLIP;
  inverse_z = 1.0f / t.z;
  x = x_centre + x_scale * inverse_z * t.x;
  if (!(x >= r_view.left_adjusted)) x = r_view.left_adjusted;
  if (x > r_view.right_adjusted) x = r_view.right_adjusted;
  y = y_centre - y_scale * inverse_z * t.y;
  if (!(y >= r_view.top_adjusted)) y = r_view.top_adjusted;
  if (y > r_view.bottom_adjusted) y = r_view.bottom_adjusted;
  ceil_y = static_cast<int>(std::ceil(y));
}

// Steps 1 and 2 of a face: room for it (a surface record and edge_count edges
// with the closing ones), and the clip chain.
bool R_FaceFits(int edge_count) {
  if (next_surface >= surfaces_end) {
    surfaces_short++;
    return false;
  }
  if (next_edge + edge_count + EDGE_RESERVE >= edges_end) {
    edges_short += edge_count;
    return false;
  }
  faces_clipped++;
  return true;
}

void R_StartFace() {
  edge_emitted = 0;
  face_nearest_inverse_z = 0;
  nearest_z_only = 0;
  make_left_edge = 0;
  make_right_edge = 0;
  last_vertex_valid = 0;
}

// Steps 6 to 9: the closing edges at the screen's sides, then the surface record
// with its 1/z gradients.
void R_FinishFace(surface* face, clip_plane* chain, int key, int in_submodel) {
  if (make_left_edge) {
    map_edge scratch{};
    current_map_edge = &scratch;
    last_vertex_valid = 0;
    R_ClipEdgeToPlanes(left_exit, left_enter, chain->next);
    make_left_edge = 0;
  }
  if (make_right_edge) {
    map_edge scratch{};
    current_map_edge = &scratch;
    last_vertex_valid = 0;
    nearest_z_only = 1;
    R_ClipEdgeToPlanes(right_exit, right_enter, view_clip_planes[CLIP_RIGHT].next);
    nearest_z_only = 0;
    make_right_edge = 0;
  }
  current_map_edge = nullptr;
  if (!edge_emitted) return;

  polygons_emitted++;
  edge_surface* s = next_surface;
  s->face = face;
  s->nearest_inverse_z = face_nearest_inverse_z;
  s->flags = face->flags;
  s->in_submodel = in_submodel;
  s->span_state = 0;
  s->entity = currententity;
  s->key = key;
  s->spans = nullptr;
  s->last_u = 0;
  s->next = s->prev = nullptr;

  vector3 n;
  R_ViewSpaceVector(face->plane->normal, n);
  const double k = 1.0 / (static_cast<double>(face->plane->distance) -
                          static_cast<double>(VectorDot(model_origin, face->plane->normal)));
  s->zi_step_u = static_cast<float>(n.x * x_scale_inverse * k);
  s->zi_step_v = static_cast<float>(-n.y * y_scale_inverse * k);
  s->zi_origin = static_cast<float>(n.z * k - x_centre * s->zi_step_u - y_centre * s->zi_step_v);
  next_surface++;
}

// Where an edge crosses a side plane of the view: the point is kept for the face's
// closing edge on that side (left_point or right_point, its entry or its exit).
void R_NoteSideCrossing(const clip_plane* c, const vector3& cross, vector3& left_point,
                        vector3& right_point) {
  if (c->left_edge) {
    left_clipped = 1;
    left_point = cross;
  }
  if (c->right_edge) {
    right_clipped = 1;
    right_point = cross;
  }
}

}  // namespace

void R_AddFace(surface* face, int clip_flags) {
  if (!R_FaceFits(face->edge_count)) return;
  clip_plane* chain = R_ClipChain(clip_flags);
  R_StartFace();

  const model* owner_model = currententity->model;
  const int32_t* numbers = owner_model->surface_edges + face->first_edge;
  for (int i = 0; i < face->edge_count; i++) {
    const int n = numbers[i];
    map_edge* e = &owner_model->edges[n > 0 ? n : -n];
    const vector3& a = vertex_base[e->vertex_numbers[n > 0 ? 0 : 1]].position;
    const vector3& b = vertex_base[e->vertex_numbers[n > 0 ? 1 : 0]].position;
    current_map_edge = e;

    if (!brush_entity_pass) {
      const uint32_t word = e->cached_edge;
      if (word & EDGE_CACHE_OUTSIDE) {
        if ((word & 0x7FFFFFFFu) == (static_cast<uint32_t>(frame_count) & 0x7FFFFFFFu)) {
          last_vertex_valid = 0;
          continue;
        }
      } else if (word < R_EdgeOffset(next_edge) && word % sizeof(edge_record) == 0 &&
                 edge_array[word / sizeof(edge_record)].owner == e) {
        R_ReuseCachedEdge();
        last_vertex_valid = 0;
        continue;
      }
    }

    cache_offset = R_EdgeOffset(next_edge);
    left_clipped = 0;
    right_clipped = 0;
    R_ClipEdgeToPlanes(a, b, chain);
    e->cached_edge = cache_offset;
    if (left_clipped) make_left_edge = 1;
    if (right_clipped) make_right_edge = 1;
    last_vertex_valid = 1;
  }

  R_FinishFace(face, chain, current_key, brush_entity_pass);
  if (edge_emitted) current_key++;
}

void R_AddBrushFace(scratch_edge* list, surface* face) {
  // A split part gains an edge for each corner cut: its own count is what it needs.
  int count = 0;
  for (const scratch_edge* e = list; e; e = e->next) count++;
  if (!R_FaceFits(count)) return;
  clip_plane* chain = R_ClipChain(brush_clip_flags);
  R_StartFace();

  map_edge scratch{};
  for (scratch_edge* e = list; e; e = e->next) {
    current_map_edge = &scratch;
    last_vertex_valid = 0;
    cache_offset = 0;
    left_clipped = 0;
    right_clipped = 0;
    R_ClipEdgeToPlanes(*e->vertices[0], *e->vertices[1], chain);
    if (left_clipped) make_left_edge = 1;
    if (right_clipped) make_right_edge = 1;
  }

  R_FinishFace(face, chain, split_key, 1);
}

void R_ClipEdgeToPlanes(const vector3& p0, const vector3& p1, clip_plane* chain) {
  for (clip_plane* c = chain; c; c = c->next) {
    const float d0 = VectorDot(p0, c->normal) - c->distance;
    const float d1 = VectorDot(p1, c->normal) - c->distance;
    if (d0 >= 0 && d1 >= 0) continue;
    if (d0 < 0 && d1 < 0) {
      if (!left_clipped) cache_offset = R_OutsideMark();
      return;
    }
    const float f = d0 / (d0 - d1);
    const vector3 cross{p0.x + f * (p1.x - p0.x), p0.y + f * (p1.y - p0.y), p0.z + f * (p1.z - p0.z)};
    cache_offset = EDGE_CACHE_CLIPPED;
    if (d0 >= 0) {  // leaving
      R_NoteSideCrossing(c, cross, left_exit, right_exit);
      R_ClipEdgeToPlanes(p0, cross, c->next);
    } else {  // entering
      last_vertex_valid = 0;
      R_NoteSideCrossing(c, cross, left_enter, right_enter);
      R_ClipEdgeToPlanes(cross, p1, c->next);
    }
    return;
  }
  R_AddEdge(p0, p1);
}

void R_AddEdge(const vector3& p0, const vector3& p1) {
  float x_a, y_a, iz_a;
  int cy_a;
  if (last_vertex_valid) {
    x_a = last_vertex_x;
    y_a = last_vertex_y;
    iz_a = last_vertex_inverse_z;
    cy_a = last_vertex_ceil_y;
  } else {
    R_ProjectVertex(p0, x_a, y_a, iz_a, cy_a);
  }
  float x_b, y_b, iz_b;
  int cy_b;
  R_ProjectVertex(p1, x_b, y_b, iz_b, cy_b);
  last_vertex_x = x_b;
  last_vertex_y = y_b;
  last_vertex_inverse_z = iz_b;
  last_vertex_ceil_y = cy_b;

  if (iz_a > face_nearest_inverse_z) face_nearest_inverse_z = iz_a;
  if (iz_b > face_nearest_inverse_z) face_nearest_inverse_z = iz_b;
  if (nearest_z_only) return;

  edge_emitted = 1;
  if (cy_a == cy_b) {
    if (cache_offset != EDGE_CACHE_CLIPPED) cache_offset = R_OutsideMark();
    return;
  }

  edge_record* edge = next_edge++;
  edge->owner = current_map_edge;
  edge->nearest_inverse_z = iz_a > iz_b ? iz_a : iz_b;

  float slope, start;
  int first, last;
  const uint16_t number = static_cast<uint16_t>(R_SurfaceNumber());
  if (cy_a < cy_b) {
    edge->surface_numbers[0] = number;
    edge->surface_numbers[1] = 0;
    slope = (x_b - x_a) / (y_b - y_a);
    start = x_a + (static_cast<float>(cy_a) - y_a) * slope;
    first = cy_a;
    last = cy_b - 1;
  } else {
    edge->surface_numbers[0] = 0;
    edge->surface_numbers[1] = number;
    slope = (x_a - x_b) / (y_a - y_b);
    start = x_b + (static_cast<float>(cy_b) - y_b) * slope;
    first = cy_b;
    last = cy_a - 1;
  }

  // A near-horizontal edge has a huge step: saturate rather than wrap.
  edge->u_step = SaturateToInt(static_cast<double>(slope * 1048576.0f));
  int u = SaturateToInt(static_cast<double>(start * 1048576.0f + 1048575.0f));
  if (u < r_view.left_fixed) u = r_view.left_fixed;
  if (u > r_view.right_fixed) u = r_view.right_fixed;
  edge->u = u;

  const int sort_value = u + (edge->surface_numbers[0] ? 1 : 0);
  edge_record* head = new_edges[first];
  if (!head || head->u >= sort_value) {
    edge->next = head;
    new_edges[first] = edge;
  } else {
    edge_record* p = head;
    while (p->next && p->next->u < sort_value) p = p->next;
    edge->next = p->next;
    p->next = edge;
  }

  edge->next_remove = removed_edges[last];
  removed_edges[last] = edge;
}

void R_ReuseCachedEdge() {
  edge_record* edge = &edge_array[current_map_edge->cached_edge / sizeof(edge_record)];
  const uint16_t number = static_cast<uint16_t>(R_SurfaceNumber());
  if (edge->surface_numbers[0])
    edge->surface_numbers[1] = number;
  else
    edge->surface_numbers[0] = number;
  if (edge->nearest_inverse_z > face_nearest_inverse_z) face_nearest_inverse_z = edge->nearest_inverse_z;
  edge_emitted = 1;
}
