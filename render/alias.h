// The animated mesh renderer: the screen-vertex and triangle-set records the
// triangle rasterizer reads, the 162 light normals that packed vertices index, the
// bounds test that rejects meshes off screen and decides how much clipping the rest
// need, and the drawing of one mesh entity (skin and frame choice, the mesh-to-view
// transform, per-vertex light, projection, and the clipped and unclipped paths).
#pragma once

#include <cstdint>

#include "core/defs.h"
#include "core/maths.h"

struct model;
struct mesh_header;
struct mesh_info;
struct mesh_skin_desc;
struct mesh_triangle;
struct mesh_packed_vertex;
struct mesh_st_vertex;
struct mesh_lighting;

// Screen-vertex flags: outside the mesh rectangle, behind the near plane, on the
// skin seam (the loader's on_seam word, copied unchanged).
constexpr int32_t MESH_CLIP_LEFT = 0x01;
constexpr int32_t MESH_CLIP_TOP = 0x02;
constexpr int32_t MESH_CLIP_RIGHT = 0x04;
constexpr int32_t MESH_CLIP_BOTTOM = 0x08;
constexpr int32_t MESH_CLIP_NEAR = 0x10;
constexpr int32_t MESH_CLIP_MASK = 0x1F;
constexpr int32_t MESH_SEAM = 0x20;

constexpr float MESH_NEAR_Z = 5.0f;       // view depth of the near plane
constexpr int MESH_DRAW_VERTICES = 2000;  // the loader's vertex limit
constexpr int MESH_NORMALS = 162;
constexpr double MESH_DEPTH_SCALE = 2147483648.0;  // 2^31
constexpr int MESH_TRIVIAL_CLIP = 0;               // trivial_accept: clipping needed
constexpr int MESH_TRIVIAL_ACCEPT = 1;             // wholly on screen, in front of the near plane
constexpr int MESH_TRIVIAL_FAR = 3;                // the same and far: drawn by subdivision

// One projected mesh vertex (and the vertices clipping makes).
struct mesh_screen_vertex {
  int32_t u, v;   // screen column and row
  int32_t s, t;   // skin column and row, 16.16
  int32_t light;  // light & 0xFF00: colour-map row offset; lower is brighter
  int32_t zi;     // 1/z x the depth scale; larger is nearer
  int32_t flags;  // MESH_CLIP_* and MESH_SEAM
  int32_t reserved;
};
static_assert(sizeof(mesh_screen_vertex) == 32);

// A mesh vertex in view space: x right, y down the screen, z the depth.
struct mesh_view_vertex {
  float x, y, z;
};

// The one descriptor through which triangles go to the rasterizer.
struct mesh_triangle_set {
  byte* skin_pixels;
  mesh_skin_desc* skin_desc;
  int32_t skin_width;
  int32_t skin_height;
  mesh_triangle* triangles;
  mesh_screen_vertex* vertices;
  int32_t triangle_count;
  int32_t subdivide;    // 1: recursive subdivision (far meshes), 0: edge walking
  int32_t seam_offset;  // (skinwidth >> 1) << 16, for seam vertices of back-side triangles
};

extern mesh_triangle_set triangle_set;
extern const vector3 mesh_normals[MESH_NORMALS];

// Per-mesh working state.
extern mesh_header* mesh_current_header;
extern mesh_info* mesh_current_info;
extern model* mesh_current_model;
extern vector3 mesh_entity_forward, mesh_entity_right, mesh_entity_up;
extern matrix3x4 mesh_view_transform;
extern mesh_packed_vertex* mesh_frame_vertices;
extern int32_t mesh_ambient_level;
extern float mesh_shade_scale;
extern vector3 mesh_light_direction;
extern float mesh_depth_scale;
extern byte* mesh_colormap;
extern int32_t mesh_vertex_count;
// The view-space vertices of the mesh being drawn (the near-plane clip reads them).
extern mesh_view_vertex* mesh_view_vertices;
// Set by the rasterizer's start-up: far trivially accepted meshes are subdivided.
extern int32_t mesh_subdivide_far;

// 1 when currententity's mesh must be drawn, 0 when it lies wholly outside the
// view; writes its trivial_accept.
int R_AliasBoundsVisible();
// Draws currententity's mesh with this light.
void R_AliasDrawModel(const mesh_lighting& lighting);
// Projects one view-space vertex into u, v and zi.
void R_AliasScreenProject(mesh_screen_vertex& out, const mesh_view_vertex& in);

// The member of a timed group shown at the client time plus sync_base: intervals
// are the members' end times within one cycle.
int R_TimedGroupMember(int count, const float* intervals, float sync_base);

void R_AliasSetupSkin();
void R_AliasSetupFrame();
void R_AliasBuildTransform(int screen_scaled);
void R_AliasPrepareLight(const mesh_lighting& lighting);
void R_AliasTransformPoint(const vector3& in, vector3& out);
// The light of a packed vertex under the prepared light.
int R_AliasVertexLight(const mesh_packed_vertex& vertex);
void R_AliasTransformAndLight(mesh_screen_vertex& screen, mesh_view_vertex& view,
                              const mesh_packed_vertex& packed, const mesh_st_vertex& st);
void R_AliasProjectAllVertices(mesh_screen_vertex* screen, const mesh_st_vertex* st);
void R_AliasEmitClipped(mesh_screen_vertex* screen, mesh_view_vertex* view);
// Falls back to the clipped path when a vertex lands outside the mesh rectangle.
void R_AliasEmitUnclipped(mesh_screen_vertex* screen, mesh_view_vertex* view);
