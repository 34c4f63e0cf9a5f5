// Edge and surface emission: each face the traversal hands over is clipped to the
// view frustum, its edges projected and filed by the scan line where they start and
// end, and the face becomes one surface record with its draw-order key and the
// screen gradients of 1/z. Edges shared by world faces are emitted once a frame.
#pragma once

#include <cstdint>

#include "core/defs.h"
#include "core/maths.h"

struct surface;
struct map_edge;
struct render_entity;
struct span;
struct clip_plane;

// One screen edge of the frame's edge array.
struct edge_record {
  int32_t u;       // 12.20 screen x at the current line, with 0xFFFFF added
  int32_t u_step;  // per line, 12.20
  edge_record* prev;
  edge_record* next;
  uint16_t surface_numbers[2];  // [0] closes (surface to its left), [1] opens; 0 none
  edge_record* next_remove;     // edges ending on the same line
  float nearest_inverse_z;
  map_edge* owner;  // the map edge (or a scratch edge) it came from
};

// One face's surface for the frame; record 1 is the background.
struct edge_surface {
  edge_surface* next;
  edge_surface* prev;
  span* spans;
  int32_t key;         // draw order; smaller is nearer in forward order
  int32_t last_u;      // where it became the top surface on this line
  int32_t span_state;  // edges open on this line
  int32_t flags;       // the face's SURF_* flags; SURF_DRAWBACKGROUND for the background
  surface* face;
  render_entity* entity;
  float nearest_inverse_z;
  int32_t in_submodel;  // 1 for brush-entity faces
  float zi_origin, zi_step_u, zi_step_v;
  int32_t reserved[2];
};

// A scratch edge of a split brush-entity face (and the stand-in owner of edges
// that no map edge makes).
struct scratch_edge {
  vector3* vertices[2];
  scratch_edge* next;
};

constexpr int MAX_SCAN_LINES = 1024;                  // new_edges and removed_edges per line
constexpr float NEAR_CLIP = 0.01f;                    // view-space z is raised to this
constexpr uint32_t EDGE_CACHE_OUTSIDE = 0x80000000u;  // | frame: wholly outside this frame
constexpr uint32_t EDGE_CACHE_CLIPPED = 0x7FFFFFFFu;  // clipped: not to be reused
constexpr int EDGE_RESERVE = 4;                       // room kept for closing edges per face

extern edge_record* new_edges[MAX_SCAN_LINES];
extern edge_record* removed_edges[MAX_SCAN_LINES];
extern edge_record* edge_array;  // this frame's edge array (stack or hunk)
extern edge_record* next_edge;
extern edge_record* edges_end;

// State of the face being emitted.
extern int32_t last_vertex_valid;
extern float last_vertex_x, last_vertex_y, last_vertex_inverse_z;
extern int32_t last_vertex_ceil_y;
extern float face_nearest_inverse_z;
extern int32_t edge_emitted, nearest_z_only;
extern int32_t left_clipped, right_clipped, make_left_edge, make_right_edge;
extern vector3 left_enter, left_exit, right_enter, right_exit;
extern uint32_t cache_offset;
extern map_edge* current_map_edge;

void R_AddFace(surface* face, int clip_flags);
void R_AddBrushFace(scratch_edge* list, surface* face);
void R_ClipEdgeToPlanes(const vector3& p0, const vector3& p1, clip_plane* chain);
void R_AddEdge(const vector3& p0, const vector3& p1);
void R_ReuseCachedEdge();
