// The renderer's set-up, view rectangle and projection, frustum, visible leaves and
// the order of one frame.
#include "render/renderer.h"

#include <cmath>
#include <cstddef>

#include "client/client.h"
#include "client/view.h"
#include "core/cmd.h"
#include "core/hunk.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sound.h"
#include "platform/ps2/sys.h"
#include "render/edge_emit.h"
#include "render/edge_scan.h"
#include "render/entities.h"
#include "render/light.h"
#include "render/model.h"
#include "render/particles.h"
#include "render/rasterizer.h"
#include "render/sky.h"
#include "render/statistics.h"
#include "render/surface_cache.h"
#include "render/world_traversal.h"
#include "server/server.h"

// Its x_origin and y_origin, set to 0.5 in R_Startup, place the projection centre across the view;
// R_ApplyViewChange fills the rest from the view rectangle.
view_definition r_view;
clip_plane view_clip_planes[VIEW_CLIP_PLANES];
plane screen_edge_planes[VIEW_CLIP_PLANES];
// Six indexes per clip plane, filled by R_FrustumCornerIndexes: for each axis a, index[a] and
// index[3 + a] hold a and 3 + a, swapped when the plane normal's component on that axis is not
// negative.
int32_t frustum_corner_indexes[VIEW_CLIP_PLANES][6];
int32_t* frustum_corner_pointers[VIEW_CLIP_PLANES];

// Raised by one at the start of each R_PrepareViewFrame, so the first drawn frame is 2.
int32_t frame_count = 1;
// Raised only when the eye moves to another leaf; leaves and their parent nodes stamped with it
// count as visible.
int32_t visible_frame_count;
bsp_leaf* view_leaf;
bsp_leaf* previous_view_leaf;
// Flags used as 0 or 1; view_changed makes the next R_PrepareViewFrame rebuild the projection,
// then it is cleared.
int32_t underwater_warp, previous_underwater_warp, view_changed;

vector3 view_origin, model_origin, entity_origin;
vector3 view_forward, view_right, view_up;
vector3 world_view_forward, world_view_right, world_view_up, world_model_origin;

float pixel_aspect;
float x_centre, y_centre, x_scale, y_scale, x_scale_inverse, y_scale_inverse;
float x_scale_shrink, y_scale_shrink;
float mesh_scale, mesh_x_centre, mesh_y_centre, mesh_x_scale, mesh_y_scale;
float mesh_accept_base, mesh_accept_adjust;
int32_t fov_over_90;

int32_t faces_clipped, polygons_emitted, polygons_drawn;
int32_t surfaces_short, edges_short, mesh_models_drawn;
int32_t cache_blocks_built;

int32_t edge_capacity;
edge_record* hunk_edges;
int32_t surface_capacity;
int32_t surfaces_on_stack;
edge_surface* surfaces;
edge_surface* next_surface;
edge_surface* surfaces_end;

byte* warp_buffer;
char* startup_stack_mark;

// Both tables are filled once by R_BuildTurbulenceTable at start-up.
int32_t turbulence_sine[TURBULENCE_TABLE_SIZE];
int32_t warp_offsets[TURBULENCE_TABLE_SIZE];
float fullbright_seen;
double frame_start_time;
render_entity* currententity;
int32_t view_status_lines;

console_variable r_draworder{"r_draworder", "0"};
console_variable r_speeds{"r_speeds", "0"};
console_variable r_timegraph{"r_timegraph", "0"};
console_variable r_graphheight{"r_graphheight", "10"};
console_variable r_drawflat{"r_drawflat", "0"};
console_variable r_ambient{"r_ambient", "0"};
console_variable r_clearcolor{"r_clearcolor", "2"};
console_variable r_waterwarp{"r_waterwarp", "1"};
console_variable r_fullbright{"r_fullbright", "0"};
console_variable r_drawentities{"r_drawentities", "1"};
console_variable r_drawviewmodel{"r_drawviewmodel", "1"};
console_variable r_polymodelstats{"r_polymodelstats", "0"};
console_variable r_dspeeds{"r_dspeeds", "0"};
console_variable r_reportsurfout{"r_reportsurfout", "0"};
console_variable r_maxsurfs{"r_maxsurfs", "0"};
console_variable r_numsurfs{"r_numsurfs", "0"};
console_variable r_reportedgeout{"r_reportedgeout", "0"};
console_variable r_maxedges{"r_maxedges", "0"};
console_variable r_numedges{"r_numedges", "0"};
console_variable r_aliastransbase{"r_aliastransbase", "200"};
console_variable r_aliastransadj{"r_aliastransadj", "100"};

// ---------------------------------------------------------------------------
// Start-up and new maps

namespace {

// A variable of the screen or view layer, found by name so that the renderer also
// runs without those layers (as its test bench does), with the value they start with.
float R_OtherVariable(const char* name, float fallback) {
  // Without the variable, the fallback stands for the value those layers start with.
  const console_variable* v = Cvar_Find(name);
  return v ? v->value : fallback;
}

// The larger of a variable's value and a minimum, capped where the record count
// would no longer fit the numbers that refer to it.
int R_ArrayCapacity(const console_variable& v, int minimum, int maximum) {
  // The value is saturated to int first, so a huge or negative setting still lands in [minimum,
  // maximum]. With r_maxsurfs at 0, minimum wins and the default capacity is kept.
  const int wanted = SaturateToInt(static_cast<double>(v.value));
  if (wanted < minimum) return minimum;
  return wanted > maximum ? maximum : wanted;
}

}  // namespace

void R_BuildTurbulenceTable() {
  for (int i = 0; i < TURBULENCE_TABLE_SIZE; i++) {
    // One full sine period every 128 entries.
    const double angle = i * 2 * 3.14159 / 128;
    // 16.16 fixed point from 0 to about 16 x 65536; entry 0 gives 8 x 65536 = 524288 and warp
    // offset 3, and warp offsets stay between 0 and 6 after truncation.
    turbulence_sine[i] = static_cast<int32_t>(std::sin(angle) * 8 * 65536 + 8 * 65536);
    warp_offsets[i] = static_cast<int32_t>(std::sin(angle) * 3 + 3);
  }
}

void R_Startup() {
  // R_RenderView measures its own frame against this mark to refuse running on a stack far from
  // the one start-up ran on.
  startup_stack_mark = static_cast<char*>(__builtin_frame_address(0));
  R_BuildTurbulenceTable();
  Cmd_AddCommand("timerefresh", R_BenchmarkRefresh_f);
  Cmd_AddCommand("pointfile", R_LoadPointFile_f);
  console_variable* variables[] = {
      &r_draworder,  &r_speeds,         &r_timegraph,    &r_graphheight,  &r_drawflat,      &r_ambient,
      &r_clearcolor, &r_waterwarp,      &r_fullbright,   &r_drawentities, &r_drawviewmodel, &r_polymodelstats,
      &r_dspeeds,    &r_reportsurfout,  &r_maxsurfs,     &r_numsurfs,     &r_reportedgeout, &r_maxedges,
      &r_numedges,   &r_aliastransbase, &r_aliastransadj};
  for (console_variable* v : variables) Cvar_RegisterVariable(v);
  // Set after registering so both capacities begin at their defaults, which makes R_PrepareNewMap
  // keep the arrays on the frame's stack unless a larger value is set.
  Cvar_SetFloat("r_maxedges", DEFAULT_EDGE_CAPACITY);
  Cvar_SetFloat("r_maxsurfs", DEFAULT_SURFACE_CAPACITY);
  r_view.x_origin = 0.5f;
  r_view.y_origin = 0.5f;
  // Only the left and right planes carry these edge flags; top and bottom keep neither.
  view_clip_planes[CLIP_LEFT].left_edge = 1;
  view_clip_planes[CLIP_RIGHT].right_edge = 1;
  R_SetupParticles();
  D_InitRasterizer();
}

void R_PrepareNewMap() {
  model* world = cl.world_model;
  if (!world) Sys_Error("R_PrepareNewMap: NULL worldmodel");
  // Entries 0 through leaf_count inclusive, that is leaf_count + 1 records.
  for (int i = 0; i <= world->leaf_count; i++) world->leaves[i].efrags = nullptr;
  // With no leaf, the first frame's previous_view_leaf is null and differs from the eye's leaf, so
  // R_MarkVisibleLeaves marks visibility afresh on the new map.
  view_leaf = nullptr;
  R_ResetParticles();

  surface_capacity = R_ArrayCapacity(r_maxsurfs, DEFAULT_SURFACE_CAPACITY, MAX_SURFACE_CAPACITY);
  // Only a capacity above the default moves the surfaces to the hunk; surfaces_end points one past
  // the last record, after the unused record 0.
  if (surface_capacity > DEFAULT_SURFACE_CAPACITY) {
    // Record 0 is never used: surface numbers start at 1.
    auto* block = static_cast<edge_surface*>(
        Hunk_Alloc((surface_capacity + 1) * static_cast<int>(sizeof(edge_surface)), "surfaces"));
    surfaces = block;
    surfaces_end = block + 1 + surface_capacity;
    surfaces_on_stack = 0;
    Sys_SurfaceArrayPlaced();
  } else {
    // R_RunEdgePass then places the surface array on its own stack every frame.
    surfaces_on_stack = 1;
  }

  edge_capacity = R_ArrayCapacity(r_maxedges, DEFAULT_EDGE_CAPACITY, MAX_EDGE_CAPACITY);
  // A null pointer here tells R_RunEdgePass to use its stack edge array.
  if (edge_capacity > DEFAULT_EDGE_CAPACITY)
    hunk_edges =
        static_cast<edge_record*>(Hunk_Alloc(edge_capacity * static_cast<int>(sizeof(edge_record)), "edges"));
  else
    hunk_edges = nullptr;

  R_ResetUsageMaxima();
  previous_underwater_warp = 0;
  view_changed = 0;
}

// ---------------------------------------------------------------------------
// View rectangle and projection

void R_ComputeViewRect(const view_rectangle& in, view_rectangle& out, int status_lines) {
  // Capped at 100; an intermission forces full size and drops the status lines.
  float size = R_OtherVariable("viewsize", 100.0f);
  if (size > 100.0f) size = 100.0f;
  if (cl.intermission) {
    size = 100.0f;
    status_lines = 0;
  }
  size /= 100.0f;

  int width = SaturateToInt(static_cast<float>(in.width) * size);
  // Under the minimum width, size is recomputed from that width so the height below shrinks in the
  // same proportion.
  if (width < MIN_VIEW_WIDTH) {
    size = static_cast<float>(MIN_VIEW_WIDTH) / static_cast<float>(in.width);
    width = MIN_VIEW_WIDTH;
  }
  // Width rounds down to a multiple of 8, height to an even count. For a 320 x 200 input, viewsize
  // 90 and 24 status lines: width 288, height 180 capped to 176, x = 16, y = 0.
  width &= ~7;
  int height = SaturateToInt(static_cast<float>(in.height) * size);
  if (height > in.height - status_lines) height = in.height - status_lines;
  height &= ~1;

  out.width = width;
  out.height = height;
  out.x = (in.width - width) / 2;
  out.y = (in.height - status_lines - height) / 2;
  out.next = nullptr;
  // With lcd_x set, the rectangle keeps half the height, and y is halved to match.
  if (R_OtherVariable("lcd_x", 0.0f) != 0.0f) {
    out.height = height / 2;
    out.y = (in.height - status_lines - height) / 4;
  }
}

void R_ApplyViewChange(const view_rectangle& in, int status_lines, float aspect) {
  view_changed = 1;
  view_rectangle& v = r_view.view_rect;
  R_ComputeViewRect(in, v, status_lines);
  // fov_x is in degrees; fov_x / 360 x pi is half the angle in radians, so fov 90 gives 2 x tan(45
  // degrees) = 2.
  r_view.fov_tangent = static_cast<float>(2.0 * std::tan(static_cast<double>(r_view.fov_x) / 360.0 * M_PI));

  r_view.right = v.x + v.width;
  r_view.bottom = v.y + v.height;
  r_view.right_limit = static_cast<float>(r_view.right) - 0.99f;
  r_view.left_f = static_cast<float>(v.x);
  r_view.top_f = static_cast<float>(v.y);
  r_view.left_adjusted = static_cast<float>(v.x) - 0.5f;
  r_view.top_adjusted = static_cast<float>(v.y) - 0.5f;
  // Pixel edges in 20-bit fixed point, plus 0x7FFFF, one less than half a pixel at that scale.
  r_view.left_fixed = ShiftLeftWrapping(v.x, 20) + 0x7FFFF;
  r_view.right_fixed = ShiftLeftWrapping(r_view.right, 20) + 0x7FFFF;
  r_view.right_adjusted = static_cast<float>(r_view.right) - 0.5f;
  r_view.bottom_adjusted = static_cast<float>(r_view.bottom) - 0.5f;
  r_view.right_f = static_cast<float>(r_view.right);
  r_view.bottom_f = static_cast<float>(r_view.bottom);

  view_rectangle& m = r_view.mesh_rect;
  // The mesh rectangle is the view rectangle times mesh_scale, each value truncated to int.
  m.x = static_cast<int32_t>(static_cast<float>(v.x) * mesh_scale);
  m.y = static_cast<int32_t>(static_cast<float>(v.y) * mesh_scale);
  m.width = static_cast<int32_t>(static_cast<float>(v.width) * mesh_scale);
  m.height = static_cast<int32_t>(static_cast<float>(v.height) * mesh_scale);
  m.next = nullptr;
  r_view.mesh_right = m.x + m.width;
  r_view.mesh_bottom = m.y + m.height;

  const float width = static_cast<float>(v.width);
  const float height = static_cast<float>(v.height);
  pixel_aspect = aspect;
  const float screen_aspect = width * aspect / height;
  // The vertical counterpart of fov_tangent, taking the pixel aspect into account.
  const float vertical = r_view.fov_tangent / screen_aspect;

  // Centres sit half a pixel back: a 320-wide view at x 0 has x_centre 159.5.
  x_centre = static_cast<float>(v.width * 0.5 + v.x - 0.5);
  y_centre = static_cast<float>(v.height * 0.5 + v.y - 0.5);
  mesh_x_centre = x_centre * mesh_scale;
  mesh_y_centre = y_centre * mesh_scale;

  // Pixels per unit of x over z: width 320 with fov 90 (tangent 2) gives 160; y_scale adds the
  // pixel aspect.
  x_scale = width / r_view.fov_tangent;
  y_scale = x_scale * aspect;
  x_scale_inverse = 1.0f / x_scale;
  y_scale_inverse = 1.0f / y_scale;
  mesh_x_scale = x_scale * mesh_scale;
  mesh_y_scale = y_scale * mesh_scale;
  // The same scale for a view 6 pixels narrower.
  x_scale_shrink = (width - 6) / r_view.fov_tangent;
  y_scale_shrink = x_scale_shrink * aspect;

  const float xo = r_view.x_origin, yo = r_view.y_origin;
  // Normals in view space (x right, y up, z forward). With x_origin 0.5 and tangent 2 the left
  // normal is (-1, 0, 1) before normalising, a plane at 45 degrees.
  screen_edge_planes[CLIP_LEFT].normal = {-1.0f / (xo * r_view.fov_tangent), 0, 1};
  screen_edge_planes[CLIP_RIGHT].normal = {1.0f / ((1.0f - xo) * r_view.fov_tangent), 0, 1};
  screen_edge_planes[CLIP_TOP].normal = {0, -1.0f / (yo * vertical), 1};
  screen_edge_planes[CLIP_BOTTOM].normal = {0, 1.0f / ((1.0f - yo) * vertical), 1};
  for (plane& p : screen_edge_planes) {
    NormaliseVector(p.normal);
    // Distance 0: each edge plane passes through the eye; R_BuildFrustumPlanes gives the world
    // planes their distance.
    p.distance = 0;
    p.type = PLANE_GENERAL;
  }

  // With a view area of 48640 pixels and tangent 2 the factor is 1, so the two mesh values equal
  // r_aliastransbase and r_aliastransadj (200 and 100 by default).
  const double resolution = std::sqrt(static_cast<double>(width * height) / 48640.0) *
                            (2.0 / static_cast<double>(r_view.fov_tangent));
  mesh_accept_base = static_cast<float>(r_aliastransbase.value * resolution);
  mesh_accept_adjust = static_cast<float>(r_aliastransadj.value * resolution);
  fov_over_90 = R_OtherVariable("fov", 90.0f) > 90.0f ? 1 : 0;

  // Called last, after every scale and centre above is set.
  D_RecomputeViewScales();
}

// ---------------------------------------------------------------------------
// Per-frame set-up

void R_ViewSpaceVector(const vector3& in, vector3& out) {
  // Components along right, up and forward become view-space x, y and z.
  out.x = VectorDot(in, view_right);
  out.y = VectorDot(in, view_up);
  out.z = VectorDot(in, view_forward);
}

void R_BuildFrustumPlanes() {
  for (int i = 0; i < VIEW_CLIP_PLANES; i++) {
    const vector3& e = screen_edge_planes[i].normal;
    vector3& n = view_clip_planes[i].normal;
    // Rotates each screen-edge normal into world space; the x term is subtracted, the y and z
    // terms added.
    for (int j = 0; j < 3; j++) n[j] = -e.x * view_right[j] + e.y * view_up[j] + e.z * view_forward[j];
    // Distance from the eye position, so each world plane passes through model_origin.
    view_clip_planes[i].distance = VectorDot(n, model_origin);
  }
}

// Must run after R_BuildFrustumPlanes, since it reads this frame's world normals.
void R_FrustumCornerIndexes() {
  for (int i = 0; i < VIEW_CLIP_PLANES; i++) {
    int32_t* index = frustum_corner_indexes[i];
    for (int a = 0; a < 3; a++) {
      if (view_clip_planes[i].normal[a] >= 0) {
        index[a] = 3 + a;
        index[3 + a] = a;
      } else {
        index[a] = a;
        index[3 + a] = 3 + a;
      }
    }
    frustum_corner_pointers[i] = index;
  }
}

void R_WatchFullbright() {
  // Compared exactly against the last value seen (zero at start); any change empties the surface
  // cache.
  if (r_fullbright.value == fullbright_seen) return;
  fullbright_seen = r_fullbright.value;
  D_EmptySurfaceCache();
}

// Liquids only: sky leaves (contents below lava) are not under water.
static bool R_IsLiquid(int contents) { return contents <= CONTENTS_WATER && contents >= CONTENTS_LAVA; }

void R_PrepareViewFrame() {
  // With two or more client slots these debugging and lighting variables are forced back to 0
  // every frame.
  if (cl.maxclients >= 2) {
    Cvar_Set("r_draworder", "0");
    Cvar_Set("r_fullbright", "0");
    Cvar_Set("r_ambient", "0");
    Cvar_Set("r_drawflat", "0");
  }
  R_ReportUsage();
  // Saturated to int, then kept within 0 to AMBIENT_LIGHT_MAX.
  r_view.ambient_light = SaturateToInt(static_cast<double>(r_ambient.value));
  if (r_view.ambient_light < 0) r_view.ambient_light = 0;
  // Far above full brightness, and low enough that the lighting sums cannot overflow.
  if (r_view.ambient_light > AMBIENT_LIGHT_MAX) r_view.ambient_light = AMBIENT_LIGHT_MAX;
  // Written directly rather than through Cvar_Set, so only this frame's value is changed.
  if (!sv.active) r_draworder.value = 0;

  R_WatchFullbright();
  R_UpdateLightStyles();
  frame_count++;

  view_origin = r_view.origin;
  model_origin = view_origin;
  AnglesToVectors(r_view.angles, view_forward, view_right, view_up);

  // Keeps the old leaf so R_MarkVisibleLeaves can tell whether the eye changed leaf.
  previous_view_leaf = view_leaf;
  view_leaf = Mod_PointInLeaf(view_origin, cl.world_model);

  previous_underwater_warp = underwater_warp;
  // Needs both r_waterwarp on and an eye leaf of liquid contents.
  underwater_warp = r_waterwarp.value != 0 && R_IsLiquid(view_leaf->contents) ? 1 : 0;

  // An lcd_x setting rebuilds the projection every frame.
  if (underwater_warp != previous_underwater_warp || view_changed || R_OtherVariable("lcd_x", 0.0f) != 0.0f) {
    // When the video mode is larger than the warp limits, the view is scaled down keeping its
    // shape. For 640 x 480 with limits 320 x 200: 320 x 240, then about 266 x 200; 24 status lines
    // become 10, and the aspect factor (200/266.7) x (640/480) is about 1.
    if (underwater_warp && vid.width <= vid.warp_max_width && vid.height <= vid.warp_max_height) {
      R_ApplyViewChange({0, 0, vid.width, vid.height, nullptr}, view_status_lines, vid.aspect);
    } else if (underwater_warp) {
      float w = static_cast<float>(vid.width), h = static_cast<float>(vid.height);
      if (w > static_cast<float>(vid.warp_max_width)) {
        h *= static_cast<float>(vid.warp_max_width) / w;
        w = static_cast<float>(vid.warp_max_width);
      }
      if (h > static_cast<float>(vid.warp_max_height)) {
        w *= static_cast<float>(vid.warp_max_height) / h;
        h = static_cast<float>(vid.warp_max_height);
      }
      const int lines =
          static_cast<int>(static_cast<float>(view_status_lines) * h / static_cast<float>(vid.height));
      const float aspect =
          vid.aspect * (h / w) * (static_cast<float>(vid.width) / static_cast<float>(vid.height));
      R_ApplyViewChange({0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), nullptr}, lines, aspect);
    } else {
      R_ApplyViewChange({0, 0, vid.width, vid.height, nullptr}, view_status_lines, vid.aspect);
    }
    view_changed = 0;
  }

  // The world planes need this frame's view vectors and model_origin; their copies below keep the
  // world values.
  R_BuildFrustumPlanes();
  world_view_forward = view_forward;
  world_view_right = view_right;
  world_view_up = view_up;
  world_model_origin = model_origin;
  R_AdvanceSky(cl.time);
  R_FrustumCornerIndexes();

  // Per-frame counters start from zero before any drawing.
  faces_clipped = polygons_emitted = polygons_drawn = 0;
  surfaces_short = edges_short = mesh_models_drawn = 0;
  surface_cache_thrash = 0;
  // Last step, after the projection and planes are final.
  D_PrepareFrame();
}

void R_MarkVisibleLeaves() {
  // Same leaf as before: the marks from the last change still hold.
  if (view_leaf == previous_view_leaf) return;
  visible_frame_count++;
  previous_view_leaf = view_leaf;
  model* world = cl.world_model;
  const byte* row = Mod_LeafVisibility(view_leaf, world);
  // Every visible leaf, 1 to leaf_count: bit j - 1 stands for leaf j.
  for (int j = 1; j <= world->leaf_count; j++) {
    // Leaf j is bit (j - 1) & 7 of byte (j - 1) >> 3; leaf 10 is bit 1 of byte 1.
    if (!(row[(j - 1) >> 3] & (1 << ((j - 1) & 7)))) continue;
    bsp_record* node = &world->leaves[j];
    // Climbs to the root marking parents, stopping at the first node already stamped, since its
    // ancestors were stamped with it.
    do {
      if (node->visible_frame == visible_frame_count) break;
      node->visible_frame = visible_frame_count;
      node = node->parent;
    } while (node);
  }
}

// ---------------------------------------------------------------------------
// The frame

namespace {

// The world and brush entities through the edge and span engine, with the default
// arrays on this frame's stack.
void R_RunEdgePass() {
  // Large arrays on the stack, which is why R_RenderView checks the stack before running.
  alignas(32) edge_record stack_edges[DEFAULT_EDGE_CAPACITY];
  // Record 0 is never used: surface numbers start at 1.
  alignas(32) edge_surface stack_surfaces[DEFAULT_SURFACE_CAPACITY + 1];
  edge_array = hunk_edges ? hunk_edges : stack_edges;
  // The stack address can differ each call, so the bounds are set and reported afresh every frame.
  if (surfaces_on_stack) {
    surfaces = stack_surfaces;
    surfaces_end = stack_surfaces + 1 + surface_capacity;
    Sys_SurfaceArrayPlaced();
  }
  // Order: start the edge frame, emit world then brush-entity edges, then scan them into spans.
  R_StartEdgeFrame();
  R_MarkDetailTime(DETAIL_WORLD_START);
  R_DrawWorld();
  R_MarkDetailTime(DETAIL_WORLD_END);
  D_EnableZWrites();
  R_DrawBrushEntities();
  R_MarkDetailTime(DETAIL_BRUSH_END);
  // Sound is updated between stages except while r_dspeeds is set.
  if (r_dspeeds.value == 0) Sound_ExtraUpdate();
  R_ScanActiveEdges();
  R_MarkDetailTime(DETAIL_SCAN_END);
}

void R_RenderViewWorker() {
  // warp_buffer points into this frame only while the worker runs.
  alignas(32) byte warp[WARP_BUFFER_WIDTH * WARP_BUFFER_HEIGHT];
  warp_buffer = warp;
  // The start time is read only when one of the timing variables is on.
  if (r_timegraph.value != 0 || r_speeds.value != 0 || r_dspeeds.value != 0)
    frame_start_time = Sys_ReadClock();

  // Checked before the view set-up, which already finds the eye's leaf in the world.
  if (!client_entities[0].model || !cl.world_model) Sys_Error("R_RenderView: NULL worldmodel");

  R_PrepareViewFrame();
  R_MarkVisibleLeaves();
  Sys_RenderBeginHook();
  if (r_dspeeds.value == 0) Sound_ExtraUpdate();

  R_RunEdgePass();
  if (r_dspeeds.value == 0) Sound_ExtraUpdate();

  R_DrawVisibleEntities();
  R_MarkDetailTime(DETAIL_ENTITIES_END);
  R_DrawWeaponModel();
  R_MarkDetailTime(DETAIL_WEAPON_END);
  R_UpdateAndDrawParticles();
  R_MarkDetailTime(DETAIL_PARTICLES_END);

  // The warp runs after entities, the weapon model and particles have all been drawn.
  if (underwater_warp) D_UnderwaterWarp();

  View_SetContentsColour(view_leaf->contents);

  R_ReportFrame();
  Sys_RenderEndHook();
}

}  // namespace

void R_RenderView() {
  // The frame address may lie either side of the start-up mark; either way it must be within
  // STACK_CHECK_BYTES.
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  const std::ptrdiff_t distance = here - startup_stack_mark;
  if (distance > STACK_CHECK_BYTES || distance < -STACK_CHECK_BYTES)
    Sys_Error("R_RenderView: called without enough stack");
  // The hunk's low mark must be a multiple of 4.
  if (Hunk_GetLowMark() & 3) Sys_Error("Hunk is missaligned");
  R_RenderViewWorker();
}
