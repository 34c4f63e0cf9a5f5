// The 3D renderer's front door: its variables and commands, the view record the
// client fills and the renderer completes with the view rectangle and projection,
// the four frustum planes, the leaves visible from the eye, and one frame in its
// fixed order (world and brush entities through the edge and span engine, then the
// entities drawn over them, the underwater warp and the reports).
#pragma once

#include <cstdint>

#include "core/cvar.h"
#include "core/defs.h"
#include "core/maths.h"

struct bsp_leaf;
struct render_entity;
struct edge_record;
struct edge_surface;

// A screen rectangle handed between the screen layer, the renderer and the display
// driver.
struct view_rectangle {
  int32_t x, y, width, height;
  view_rectangle* next;  // always null here
};

// The frame being drawn: the client writes the eye and the fields of view; the
// renderer completes the rest from the view rectangle.
struct view_definition {
  view_rectangle view_rect;  // the 3D view inside the engine frame
  view_rectangle mesh_rect;  // view_rect scaled by mesh_scale
  int32_t right, bottom;     // x + width, y + height of view_rect
  int32_t mesh_right, mesh_bottom;
  float right_limit;  // right - 0.99
  float left_f, top_f;
  float left_adjusted, top_adjusted;      // x - 0.5, y - 0.5
  int32_t left_fixed, right_fixed;        // 12.20: (x << 20) + 0x7FFFF, (right << 20) + 0x7FFFF
  float right_adjusted, bottom_adjusted;  // right - 0.5, bottom - 0.5
  float right_f, bottom_f;
  float fov_tangent;         // 2 tan(fov_x pi / 360)
  float x_origin, y_origin;  // where the eye axis crosses the view, 0.5 and 0.5
  vector3 origin;            // eye position
  vector3 angles;            // pitch, yaw, roll in degrees
  float fov_x, fov_y;        // degrees
  int32_t ambient_light;     // (int)"r_ambient" held to 0..AMBIENT_LIGHT_MAX, every frame
};

// One of the four planes an edge is clipped against, chained for one face.
struct clip_plane {
  vector3 normal;
  float distance;
  clip_plane* next;
  byte left_edge;   // 1 on the left plane only
  byte right_edge;  // 1 on the right plane only
  byte pad[2];
};

// Light handed to the mesh drawer for one mesh.
struct mesh_lighting {
  int32_t ambient;
  int32_t shade;
  vector3* direction;
};

constexpr int VIEW_CLIP_PLANES = 4;  // left, right, top, bottom
constexpr int CLIP_LEFT = 0;
constexpr int CLIP_RIGHT = 1;
constexpr int CLIP_TOP = 2;
constexpr int CLIP_BOTTOM = 3;
constexpr int CLIP_ALL = 15;      // every plane still to be tested
constexpr int CLIP_OUTSIDE = 16;  // wholly outside the view
constexpr int TURBULENCE_TABLE_SIZE = 1408;
constexpr int WARP_BUFFER_WIDTH = 320;
constexpr int WARP_BUFFER_HEIGHT = 200;
constexpr int DEFAULT_SURFACE_CAPACITY = 800;  // surface records on the edge pass's stack
constexpr int DEFAULT_EDGE_CAPACITY = 2400;    // edge records on the edge pass's stack
// Surface numbers are 16-bit in the edge records; record 0 is reserved.
constexpr int MAX_SURFACE_CAPACITY = 65535;
constexpr int MIN_VIEW_WIDTH = 96;
constexpr int AMBIENT_LIGHT_MAX = 65535;  // "r_ambient" is held to 0 to this
constexpr int PLANE_GENERAL = 5;          // plane type of the screen-edge planes
// The byte offsets of edge records go into 31 bits of the map edges' cache words.
constexpr int MAX_EDGE_CAPACITY = 0x7FFFFFFF / 64;
constexpr int STACK_CHECK_BYTES = 10000;  // how far R_RenderView may sit from start-up's stack

extern view_definition r_view;
extern clip_plane view_clip_planes[VIEW_CLIP_PLANES];
extern plane screen_edge_planes[VIEW_CLIP_PLANES];
// Per clip plane: entries 0-2 pick the box corner farthest along the normal,
// entries 3-5 the nearest (0-2 mins x, y, z; 3-5 maxs x, y, z).
extern int32_t frustum_corner_indexes[VIEW_CLIP_PLANES][6];
extern int32_t* frustum_corner_pointers[VIEW_CLIP_PLANES];

extern int32_t frame_count;
extern int32_t visible_frame_count;
extern bsp_leaf* view_leaf;
extern bsp_leaf* previous_view_leaf;
extern int32_t underwater_warp, previous_underwater_warp, view_changed;

extern vector3 view_origin, model_origin, entity_origin;
extern vector3 view_forward, view_right, view_up;
extern vector3 world_view_forward, world_view_right, world_view_up, world_model_origin;

// Projection values.
extern float pixel_aspect;
extern float x_centre, y_centre, x_scale, y_scale, x_scale_inverse, y_scale_inverse;
extern float x_scale_shrink, y_scale_shrink;
extern float mesh_scale, mesh_x_centre, mesh_y_centre, mesh_x_scale, mesh_y_scale;
extern float mesh_accept_base, mesh_accept_adjust;
extern int32_t fov_over_90;

// Frame counters, cleared by R_PrepareViewFrame (cache_blocks_built only when
// "r_speeds" prints it).
extern int32_t faces_clipped, polygons_emitted, polygons_drawn;
extern int32_t surfaces_short, edges_short, mesh_models_drawn;
extern int32_t cache_blocks_built;

// Edge and surface arrays; sizes set per map.
extern int32_t edge_capacity;
extern edge_record* hunk_edges;  // null: the edge pass's stack array serves
extern int32_t surface_capacity;
extern int32_t surfaces_on_stack;
extern edge_surface* surfaces;  // record 0 unused: records are numbered from 1
extern edge_surface* next_surface;
extern edge_surface* surfaces_end;

extern byte* warp_buffer;  // 320 x 200, on the frame's stack
extern char* startup_stack_mark;

extern int32_t turbulence_sine[TURBULENCE_TABLE_SIZE];  // 16.16, 0..16
extern int32_t warp_offsets[TURBULENCE_TABLE_SIZE];     // 0..6
extern float fullbright_seen;
extern double frame_start_time;
extern render_entity* currententity;

extern console_variable r_draworder, r_speeds, r_timegraph, r_graphheight, r_drawflat;
extern console_variable r_ambient, r_clearcolor, r_waterwarp, r_fullbright;
extern console_variable r_drawentities, r_drawviewmodel, r_polymodelstats, r_dspeeds;
extern console_variable r_reportsurfout, r_maxsurfs, r_numsurfs, r_reportedgeout;
extern console_variable r_maxedges, r_numedges, r_aliastransbase, r_aliastransadj;

// Lines the screen layer keeps for the status bar under the view (0 until it
// sets them).
extern int32_t view_status_lines;

// Start-up: once, after video and 2D drawing.
void R_Startup();
// A new level's world is loaded (client).
void R_PrepareNewMap();
// The view rectangle for a drawable area with status_lines reserved at the bottom.
void R_ComputeViewRect(const view_rectangle& in, view_rectangle& out, int status_lines);
// The view, projection and screen-edge planes for a drawable area.
void R_ApplyViewChange(const view_rectangle& in, int status_lines, float aspect);
void R_PrepareViewFrame();
void R_MarkVisibleLeaves();
// One frame from r_view into the engine frame.
void R_RenderView();
void R_BuildTurbulenceTable();
void R_WatchFullbright();

// out = (in . view_right, in . view_up, in . view_forward)
void R_ViewSpaceVector(const vector3& in, vector3& out);
void R_BuildFrustumPlanes();
void R_FrustumCornerIndexes();
