// The animated mesh renderer: bounds test, skin and frame choice, the mesh-to-view
// transform, per-vertex light, projection and the two ways triangles leave for the
// rasterizer (clipped against the near plane and the mesh rectangle, or not).
#include "render/alias.h"

#include <cassert>

#include "client/client.h"
#include "core/console.h"
#include "platform/ps2/sys.h"
#include "render/alias_clip.h"
#include "render/model.h"
#include "render/model_mesh.h"
#include "render/renderer.h"
#include "render/triangle.h"

// The set handed to the rasterizer. R_AliasSetupSkin fills the skin fields and R_AliasDrawModel
// the subdivide flag. The emit functions fill vertices, triangles and count just before each
// D_RasterizeTriangleSet.
mesh_triangle_set triangle_set;

// State of the model being drawn, shared by the steps below. R_AliasBoundsVisible and
// R_AliasDrawModel set the model, header and info for currententity, and every later step reads
// them.
mesh_header* mesh_current_header;
mesh_info* mesh_current_info;
model* mesh_current_model;
vector3 mesh_entity_forward, mesh_entity_right, mesh_entity_up;
// Maps a packed mesh vertex to view space. R_AliasBuildTransform rebuilds it per entity, and when
// screen-scaled it also folds in the projection scales.
matrix3x4 mesh_view_transform;
mesh_packed_vertex* mesh_frame_vertices;
// Set by R_AliasPrepareLight from the entity's lighting and read for every vertex by
// R_AliasVertexLight.
int32_t mesh_ambient_level;
float mesh_shade_scale;
vector3 mesh_light_direction;
float mesh_depth_scale;
byte* mesh_colormap;
// Set by each emit function before it walks the frame's vertices.
int32_t mesh_vertex_count;
// Points at the caller's stack array in R_AliasDrawModel, so it is only valid while that draw
// runs.
mesh_view_vertex* mesh_view_vertices;
// Nonzero lets far, trivially accepted entities be drawn subdivided.
int32_t mesh_subdivide_far;

namespace {

constexpr int BOX_CORNERS = 8;
constexpr int BOX_EDGES = 12;
// Starting nearest depth. It is only replaced by a corner in front of the near plane that is
// nearer than this.
constexpr int BOX_NEAREST_START = 9999;
constexpr float WEAPON_DEPTH_SCALE = 3.0f * 2147483648.0f;

// Corner numbering of the bounds test: which of min (0) or max (1) each axis takes.
constexpr int box_corner_picks[BOX_CORNERS][3] = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1},
                                                  {1, 1, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}};
// The box's twelve edges in the corner numbering above. The two corners of each pair differ in
// exactly one axis pick.
constexpr int box_edges[BOX_EDGES][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                         {6, 7}, {7, 4}, {0, 5}, {1, 4}, {2, 7}, {3, 6}};

// A box corner or a near-plane crossing in view space. A point that is behind (z below
// MESH_NEAR_Z) is never projected.
struct bounds_point {
  vector3 position;
  int behind;
};

// row . p + row[3], in the order the transform always uses.
inline float RowApply(const float row[4], const vector3& p) {
  return row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3];
}

inline vector3 PackedPosition(const mesh_packed_vertex& v) {
  return {static_cast<float>(v.v[0]), static_cast<float>(v.v[1]), static_cast<float>(v.v[2])};
}

// Divides in double and rounds to float once.
inline float ReciprocalInDouble(float z) { return static_cast<float>(1.0 / static_cast<double>(z)); }

}  // namespace

// Picks a member of a timed group. intervals holds cumulative end times, and the last one is the
// cycle length. Time is cl.time plus sync_base, wrapped into [0, cycle). Example: intervals {0.1,
// 0.3, 0.5} and time 1.27 wrap to 0.27. That is not below 0.1 but is below 0.3, so member 1 is
// chosen.
int R_TimedGroupMember(int count, const float* intervals, float sync_base) {
  const float time = static_cast<float>(cl.time + static_cast<double>(sync_base));
  const float cycle = intervals[count - 1];
  float t = time - static_cast<float>(SaturateToInt(static_cast<double>(time / cycle))) * cycle;
  if (t < 0) t += cycle;  // before zero the cycle runs on back
  for (int i = 0; i < count - 1; i++)
    if (t < intervals[i]) return i;
  return count - 1;
}

// ---------------------------------------------------------------------------
// Transform

void R_AliasBuildTransform(int screen_scaled) {
  const vector3 angles = {-currententity->angles[0], currententity->angles[1], currententity->angles[2]};
  AnglesToVectors(angles, mesh_entity_forward, mesh_entity_right, mesh_entity_up);

  const mesh_info* info = mesh_current_info;
  // Turns packed vertex coordinates into model units, axis by axis: p * scale + scale_origin.
  const matrix3x4 own = {{info->scale.x, 0, 0, info->scale_origin.x},
                         {0, info->scale.y, 0, info->scale_origin.y},
                         {0, 0, info->scale.z, info->scale_origin.z}};
  // Columns send the model's x to forward, y to minus right and z to up. The translation column is
  // -model_origin.
  matrix3x4 entity;
  for (int i = 0; i < 3; i++) {
    entity[i][0] = mesh_entity_forward[i];
    entity[i][1] = -mesh_entity_right[i];
    entity[i][2] = mesh_entity_up[i];
    entity[i][3] = -model_origin[i];
  }
  // Rows are view right, minus up and forward, so x grows to the right, y grows downward and z is
  // depth. There is no translation.
  matrix3x4 view;
  for (int j = 0; j < 3; j++) {
    view[0][j] = view_right[j];
    view[1][j] = -view_up[j];
    view[2][j] = view_forward[j];
  }
  view[0][3] = view[1][3] = view[2][3] = 0;

  matrix3x4 placed;
  // Applied right to left: scale first, then entity placement, then the view rotation.
  MatrixMultiply3x4(entity, own, placed);
  MatrixMultiply3x4(view, placed, mesh_view_transform);

  // R_AliasDrawModel passes the entity's trivial_accept here, so a nonzero value builds the scaled
  // matrix used by R_AliasProjectAllVertices. Any path that projects with R_AliasScreenProject
  // needs the unscaled one, which is why R_AliasEmitUnclipped rebuilds with 0 before falling back.
  if (screen_scaled) {
    // 1 / transformed z is then 2^31 / depth, and x times that is in screen units.
    const double factors[3] = {static_cast<double>(mesh_x_scale) / MESH_DEPTH_SCALE,
                               static_cast<double>(mesh_y_scale) / MESH_DEPTH_SCALE, 1.0 / MESH_DEPTH_SCALE};
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 4; j++)
        mesh_view_transform[i][j] =
            static_cast<float>(static_cast<double>(mesh_view_transform[i][j]) * factors[i]);
  }
}

// Uses whatever transform was last built; the bounds test builds it unscaled.
void R_AliasTransformPoint(const vector3& in, vector3& out) {
  for (int i = 0; i < 3; i++) out[i] = RowApply(mesh_view_transform[i], in);
}

// ---------------------------------------------------------------------------
// Bounds test

int R_AliasBoundsVisible() {
  render_entity* e = currententity;
  // The default is clipping; it is only upgraded once the whole box is known to be on screen and
  // in front.
  e->trivial_accept = MESH_TRIVIAL_CLIP;
  mesh_current_model = e->model;
  mesh_current_header = static_cast<mesh_header*>(Mod_Extradata(e->model));
  mesh_current_info = Mesh_At<mesh_info>(mesh_current_header, mesh_current_header->model_offset);
  R_AliasBuildTransform(0);

  int frame = e->frame;
  // An out-of-range frame falls back to frame 0 rather than reading past the frame table.
  if (frame >= mesh_current_info->frame_count || frame < 0) {
    Con_DeveloperPrint("No such frame %d %s\n", frame, e->model->name);
    frame = 0;
  }
  const mesh_frame_desc& desc = Mesh_Frames(mesh_current_header)[frame];
  // Index 0 is the box minimum and 1 its maximum, as box_corner_picks selects them per axis.
  const mesh_packed_vertex* limits[2] = {&desc.bbox_min, &desc.bbox_max};

  bounds_point points[BOX_CORNERS + BOX_EDGES];
  int point_count = BOX_CORNERS;
  int any_behind = 0, all_behind = 1;
  int nearest = BOX_NEAREST_START;
  for (int i = 0; i < BOX_CORNERS; i++) {
    const vector3 corner = {static_cast<float>(limits[box_corner_picks[i][0]]->v[0]),
                            static_cast<float>(limits[box_corner_picks[i][1]]->v[1]),
                            static_cast<float>(limits[box_corner_picks[i][2]]->v[2])};
    R_AliasTransformPoint(corner, points[i].position);
    const float z = points[i].position.z;
    if (z < MESH_NEAR_Z) {
      points[i].behind = 1;
      any_behind = 1;
    } else {
      points[i].behind = 0;
      all_behind = 0;
      // Keeps the smallest depth among corners in front of the near plane, used below for the far
      // test.
      if (z < static_cast<float>(nearest)) nearest = SaturateToInt(static_cast<double>(z));
    }
  }
  // Every corner is behind the near plane, so nothing of the model can be seen.
  if (all_behind) return 0;

  if (any_behind) {
    // Where the box edges cross the near plane, so the box's visible part is judged.
    for (const auto& edge : box_edges) {
      const bounds_point& a = points[edge[0]];
      const bounds_point& b = points[edge[1]];
      if (a.behind == b.behind) continue;
      // The fraction of the way from a to b where z reaches MESH_NEAR_Z. For example, a 2 below
      // the plane and b 6 above it give f = 2 / 8 = 0.25. The behind flags differ, so the two
      // depths differ and the divisor is not zero.
      const float f = (MESH_NEAR_Z - a.position.z) / (b.position.z - a.position.z);
      // points has room for the 8 corners plus one crossing per edge, which is the most this can
      // add.
      bounds_point& out = points[point_count++];
      out.position.x = a.position.x + (b.position.x - a.position.x) * f;
      out.position.y = a.position.y + (b.position.y - a.position.y) * f;
      out.position.z = MESH_NEAR_Z;
      out.behind = 0;
    }
  }

  // Outcode bits: 1 left, 2 top, 4 right, 8 bottom. all_out ANDs the codes and stays nonzero only
  // if every projected point is beyond the same edge. any_out ORs them.
  int all_out = 15, any_out = 0;
  for (int i = 0; i < point_count; i++) {
    if (points[i].behind) continue;
    const vector3& p = points[i].position;
    const float zi = ReciprocalInDouble(p.z);
    // Uses the view's x_scale and x_centre, not the mesh_ ones used when the vertices themselves
    // are projected.
    const float sx = p.x * x_scale * zi + x_centre;
    const float sy = p.y * y_scale * zi + y_centre;
    int code = 0;
    if (sx < r_view.left_f) code |= 1;
    if (sy < r_view.top_f) code |= 2;
    if (sx > r_view.right_f) code |= 4;
    if (sy > r_view.bottom_f) code |= 8;
    all_out &= code;
    any_out |= code;
  }
  if (all_out) return 0;

  // Accepted without clipping only when no point is beyond any edge and no corner was behind. It
  // becomes far when the nearest depth exceeds mesh_accept_base plus the model's size times
  // mesh_accept_adjust, so bigger models must be farther away.
  if (any_out == 0 && !any_behind) {
    e->trivial_accept = MESH_TRIVIAL_ACCEPT;
    if (static_cast<float>(nearest) > mesh_accept_base + mesh_current_info->size * mesh_accept_adjust)
      e->trivial_accept = MESH_TRIVIAL_FAR;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Skin, frame and light

void R_AliasSetupSkin() {
  mesh_header* header = mesh_current_header;
  int skin = currententity->skin;
  // An out-of-range skin falls back to skin 0.
  if (skin >= mesh_current_info->skin_count || skin < 0) {
    Con_DeveloperPrint("R_AliasSetupSkin: no such skin # %d\n", skin);
    skin = 0;
  }
  mesh_skin_desc* desc = &Mesh_At<mesh_skin_desc>(header, header->skins_offset)[skin];
  // A nonzero type marks a skin group; the member shown is chosen by time through
  // R_TimedGroupMember.
  if (desc->type != 0) {
    mesh_skin_group* group = Mesh_At<mesh_skin_group>(header, desc->skin_offset);
    const float* intervals = Mesh_At<float>(header, group->intervals_offset);
    desc = &Mesh_GroupSkins(group)[R_TimedGroupMember(group->count, intervals, currententity->sync_base)];
  }
  triangle_set.skin_desc = desc;
  triangle_set.skin_pixels = Mesh_At<byte>(header, desc->skin_offset);
  triangle_set.skin_width = mesh_current_info->skinwidth;
  triangle_set.skin_height = mesh_current_info->skin_height;
  // Half the skin width in 16.16 fixed point, the format of s and t; a skin 320 wide gives 160 <<
  // 16.
  triangle_set.seam_offset = (mesh_current_info->skinwidth >> 1) << 16;
}

// Points mesh_frame_vertices at the vertices to draw. Type 0 is a single frame; any other type is
// a group, whose member is chosen by time.
void R_AliasSetupFrame() {
  mesh_header* header = mesh_current_header;
  int frame = currententity->frame;
  if (frame >= mesh_current_info->frame_count || frame < 0) {
    Con_DeveloperPrint("R_AliasSetupFrame: no such frame %d\n", frame);
    frame = 0;
  }
  const mesh_frame_desc& desc = Mesh_Frames(header)[frame];
  if (desc.type == 0) {
    mesh_frame_vertices = Mesh_At<mesh_packed_vertex>(header, desc.frame_offset);
    return;
  }
  mesh_frame_group* group = Mesh_At<mesh_frame_group>(header, desc.frame_offset);
  const float* intervals = Mesh_At<float>(header, group->intervals_offset);
  const mesh_group_frame& member =
      Mesh_GroupFrames(group)[R_TimedGroupMember(group->count, intervals, currententity->sync_base)];
  mesh_frame_vertices = Mesh_At<mesh_packed_vertex>(header, member.frame_offset);
}

// Ambient is raised to at least 5 and then inverted and scaled: ambient 200 gives (255 - 200) * 64
// = 3520. An ambient above 250 gives a result under 5 and is raised to 5. A negative shade becomes
// 0. The light direction is turned into the mesh's own axes with right negated, as in the
// transform.
void R_AliasPrepareLight(const mesh_lighting& lighting) {
  int ambient = lighting.ambient;
  if (ambient < 5) ambient = 5;
  mesh_ambient_level = (255 - ambient) * 64;
  if (mesh_ambient_level < 5) mesh_ambient_level = 5;

  mesh_shade_scale = static_cast<float>(lighting.shade);
  if (mesh_shade_scale < 0) mesh_shade_scale = 0;
  mesh_shade_scale *= 64;

  // Reads the entity vectors that R_AliasBuildTransform set, so that call must come first.
  const vector3& d = *lighting.direction;
  mesh_light_direction.x = VectorDot(d, mesh_entity_forward);
  mesh_light_direction.y = -VectorDot(d, mesh_entity_right);
  mesh_light_direction.z = VectorDot(d, mesh_entity_up);
}

// Only normals facing the light (negative dot product) change the value. With level 3520, shade
// 100 (scaled to 6400) and c = -0.5, the result is 3520 - 3200 = 320. Normals facing away keep the
// ambient level, and the result never drops below 0.
int R_AliasVertexLight(const mesh_packed_vertex& vertex) {
  // The loader refuses indices outside the table.
  assert(vertex.light_normal_index < MESH_NORMALS);
  const float c = VectorDot(mesh_normals[vertex.light_normal_index], mesh_light_direction);
  int light = mesh_ambient_level;
  if (c < 0) {
    light += static_cast<int>(mesh_shade_scale * c);
    if (light < 0) light = 0;
  }
  return light;
}

// ---------------------------------------------------------------------------
// Vertices

// The loader refuses texture coordinates outside the skin and seam words other than
// 0 and MESH_SEAM.
static inline void R_AliasCheckTexture(const mesh_st_vertex& st) {
  assert(st.on_seam == 0 || st.on_seam == MESH_SEAM);
  assert(st.s >= 0 && (st.s >> 16) <= triangle_set.skin_width);
  assert(st.t >= 0 && (st.t >> 16) <= triangle_set.skin_height);
  (void)st;
}

// Fills the view-space position that clipping needs, and the texture and light of a vertex,
// without projecting it.
void R_AliasTransformAndLight(mesh_screen_vertex& screen, mesh_view_vertex& view,
                              const mesh_packed_vertex& packed, const mesh_st_vertex& st) {
  const vector3 p = PackedPosition(packed);
  view.x = RowApply(mesh_view_transform[0], p);
  view.y = RowApply(mesh_view_transform[1], p);
  view.z = RowApply(mesh_view_transform[2], p);
  R_AliasCheckTexture(st);
  screen.s = st.s;
  screen.t = st.t;
  screen.flags = st.on_seam;
  screen.light = R_AliasVertexLight(packed);
}

// Expects the unscaled transform. Depth is the reciprocal times mesh_depth_scale, and u and v use
// the mesh scales and centres.
void R_AliasScreenProject(mesh_screen_vertex& out, const mesh_view_vertex& in) {
  const float zi = ReciprocalInDouble(in.z);
  out.zi = SaturateToInt(static_cast<double>(zi * mesh_depth_scale));
  out.u = SaturateToInt(static_cast<double>(in.x * mesh_x_scale * zi + mesh_x_centre));
  out.v = SaturateToInt(static_cast<double>(in.y * mesh_y_scale * zi + mesh_y_centre));
}

// Needs the screen-scaled transform, so zi needs no further scaling and u, v need only the centre
// added. There is no near-plane test here; it is reached only for entities the bounds test
// accepted.
void R_AliasProjectAllVertices(mesh_screen_vertex* screen, const mesh_st_vertex* st) {
  for (int i = 0; i < mesh_vertex_count; i++) {
    const mesh_packed_vertex& packed = mesh_frame_vertices[i];
    const vector3 p = PackedPosition(packed);
    // The matrix is screen-scaled: zi is 2^31 / depth.
    const float zi = ReciprocalInDouble(RowApply(mesh_view_transform[2], p));
    mesh_screen_vertex& out = screen[i];
    out.zi = SaturateToInt(static_cast<double>(zi));
    out.u = SaturateToInt(static_cast<double>(RowApply(mesh_view_transform[0], p) * zi + mesh_x_centre));
    out.v = SaturateToInt(static_cast<double>(RowApply(mesh_view_transform[1], p) * zi + mesh_y_centre));
    R_AliasCheckTexture(st[i]);
    out.s = st[i].s;
    out.t = st[i].t;
    out.flags = st[i].on_seam;
    out.light = R_AliasVertexLight(packed);
  }
}

// ---------------------------------------------------------------------------
// Drawing

// Whether every projected vertex lies inside the mesh rectangle (right and bottom
// edges excluded), as the unclipped drawers need.
static bool R_AliasVerticesInside(const mesh_screen_vertex* screen) {
  for (int i = 0; i < mesh_vertex_count; i++) {
    const mesh_screen_vertex& v = screen[i];
    if (v.u < r_view.mesh_rect.x || v.u >= r_view.mesh_right || v.v < r_view.mesh_rect.y ||
        v.v >= r_view.mesh_bottom)
      return false;
  }
  return true;
}

// Projects every vertex with the scaled matrix. If any vertex falls outside the mesh rectangle, it
// redoes the whole model through the clipped path without subdivision.
void R_AliasEmitUnclipped(mesh_screen_vertex* screen, mesh_view_vertex* view) {
  mesh_header* header = mesh_current_header;
  mesh_vertex_count = mesh_current_info->vertex_count;
  R_AliasProjectAllVertices(screen, Mesh_At<mesh_st_vertex>(header, header->st_offset));
  // The bounds test trusts the frame's box from the file; a vertex outside it can
  // land off the view, and then the mesh is clipped after all.
  if (!R_AliasVerticesInside(screen)) {
    R_AliasBuildTransform(0);
    triangle_set.subdivide = 0;
    R_AliasEmitClipped(screen, view);
    return;
  }
  // With subdivision on, the final vertices are plotted before the triangle set is rasterized.
  if (triangle_set.subdivide) D_PlotFinalVertices(screen, mesh_vertex_count);
  triangle_set.vertices = screen;
  triangle_set.triangles = Mesh_At<mesh_triangle>(header, header->triangles_offset);
  triangle_set.triangle_count = mesh_current_info->triangle_count;
  D_RasterizeTriangleSet();
}

// Transforms, lights and flags every vertex first; vertices behind the near plane get
// MESH_CLIP_NEAR and are not projected. Each triangle is then sent on its own: dropped, clipped or
// rasterized directly.
void R_AliasEmitClipped(mesh_screen_vertex* screen, mesh_view_vertex* view) {
  mesh_header* header = mesh_current_header;
  const mesh_st_vertex* st = Mesh_At<mesh_st_vertex>(header, header->st_offset);
  mesh_vertex_count = mesh_current_info->vertex_count;
  mesh_view_vertices = view;
  for (int i = 0; i < mesh_vertex_count; i++) {
    mesh_screen_vertex& out = screen[i];
    R_AliasTransformAndLight(out, view[i], mesh_frame_vertices[i], st[i]);
    if (view[i].z < MESH_NEAR_Z) {
      out.flags |= MESH_CLIP_NEAR;
      continue;
    }
    R_AliasScreenProject(out, view[i]);
    if (out.u < r_view.mesh_rect.x) out.flags |= MESH_CLIP_LEFT;
    if (out.v < r_view.mesh_rect.y) out.flags |= MESH_CLIP_TOP;
    if (out.u > r_view.mesh_right) out.flags |= MESH_CLIP_RIGHT;
    if (out.v > r_view.mesh_bottom) out.flags |= MESH_CLIP_BOTTOM;
  }

  mesh_triangle* triangles = Mesh_At<mesh_triangle>(header, header->triangles_offset);
  for (int i = 0; i < mesh_current_info->triangle_count; i++) {
    mesh_triangle* triangle = &triangles[i];
    const int a = screen[triangle->vertex_numbers[0]].flags;
    const int b = screen[triangle->vertex_numbers[1]].flags;
    const int c = screen[triangle->vertex_numbers[2]].flags;
    // Shares one edge or near flag across all three vertices, so no part of it can be visible.
    if (a & b & c & MESH_CLIP_MASK) continue;  // all beyond one edge, or all behind
    triangle_set.vertices = screen;
    triangle_set.triangle_count = 1;
    // At least one vertex is beyond an edge or behind, so the triangle goes through the clipper.
    if ((a | b | c) & MESH_CLIP_MASK) {
      R_AliasClipAndDrawTriangle(*triangle);
    } else {
      triangle_set.triangles = triangle;
      D_RasterizeTriangleSet();
    }
  }
}

// The order matters. The transform sets the entity vectors that R_AliasPrepareLight reads, and it
// is screen-scaled exactly when the entity was trivially accepted, which matches the path chosen
// at the end.
void R_AliasDrawModel(const mesh_lighting& lighting) {
  mesh_models_drawn++;
  // Vertices live on the stack, so a model's vertex count must not exceed MESH_DRAW_VERTICES.
  alignas(32) mesh_screen_vertex screen[MESH_DRAW_VERTICES];
  mesh_view_vertex view[MESH_DRAW_VERTICES];

  render_entity* e = currententity;
  mesh_current_model = e->model;
  mesh_current_header = static_cast<mesh_header*>(Mod_Extradata(e->model));
  mesh_current_info = Mesh_At<mesh_info>(mesh_current_header, mesh_current_header->model_offset);

  R_AliasSetupSkin();
  R_AliasBuildTransform(e->trivial_accept);
  R_AliasPrepareLight(lighting);
  R_AliasSetupFrame();

  if (!e->colormap) Sys_Error("R_AliasDrawModel: !currententity->colormap");

  // Subdivision is only for far-accepted entities when mesh_subdivide_far is set. The skin rows
  // are refreshed first for it.
  triangle_set.subdivide = e->trivial_accept == MESH_TRIVIAL_FAR && mesh_subdivide_far ? 1 : 0;
  if (triangle_set.subdivide) D_RefreshSkinRows();

  mesh_colormap = e->colormap;
  // The weapon's depth values are three times a world point's at the same
  // distance, so walls hide it only when much nearer than it.
  mesh_depth_scale = e == &cl.view_model ? WEAPON_DEPTH_SCALE : static_cast<float>(MESH_DEPTH_SCALE);

  // A nonzero trivial_accept takes the unclipped path, whose scaled transform was built above.
  if (e->trivial_accept)
    R_AliasEmitUnclipped(screen, view);
  else
    R_AliasEmitClipped(screen, view);
}

// ---------------------------------------------------------------------------
// The light normals, in the mesh's own axes.

const vector3 mesh_normals[MESH_NORMALS] = {
    {-0.525731f, 0.000000f, 0.850651f},   {-0.442863f, 0.238856f, 0.864188f},
    {-0.295242f, 0.000000f, 0.955423f},   {-0.309017f, 0.500000f, 0.809017f},
    {-0.162460f, 0.262866f, 0.951056f},   {0.000000f, 0.000000f, 1.000000f},
    {0.000000f, 0.850651f, 0.525731f},    {-0.147621f, 0.716567f, 0.681718f},
    {0.147621f, 0.716567f, 0.681718f},    {0.000000f, 0.525731f, 0.850651f},
    {0.309017f, 0.500000f, 0.809017f},    {0.525731f, 0.000000f, 0.850651f},
    {0.295242f, 0.000000f, 0.955423f},    {0.442863f, 0.238856f, 0.864188f},
    {0.162460f, 0.262866f, 0.951056f},    {-0.681718f, 0.147621f, 0.716567f},
    {-0.809017f, 0.309017f, 0.500000f},   {-0.587785f, 0.425325f, 0.688191f},
    {-0.850651f, 0.525731f, 0.000000f},   {-0.864188f, 0.442863f, 0.238856f},
    {-0.716567f, 0.681718f, 0.147621f},   {-0.688191f, 0.587785f, 0.425325f},
    {-0.500000f, 0.809017f, 0.309017f},   {-0.238856f, 0.864188f, 0.442863f},
    {-0.425325f, 0.688191f, 0.587785f},   {-0.716567f, 0.681718f, -0.147621f},
    {-0.500000f, 0.809017f, -0.309017f},  {-0.525731f, 0.850651f, 0.000000f},
    {0.000000f, 0.850651f, -0.525731f},   {-0.238856f, 0.864188f, -0.442863f},
    {0.000000f, 0.955423f, -0.295242f},   {-0.262866f, 0.951056f, -0.162460f},
    {0.000000f, 1.000000f, 0.000000f},    {0.000000f, 0.955423f, 0.295242f},
    {-0.262866f, 0.951056f, 0.162460f},   {0.238856f, 0.864188f, 0.442863f},
    {0.262866f, 0.951056f, 0.162460f},    {0.500000f, 0.809017f, 0.309017f},
    {0.238856f, 0.864188f, -0.442863f},   {0.262866f, 0.951056f, -0.162460f},
    {0.500000f, 0.809017f, -0.309017f},   {0.850651f, 0.525731f, 0.000000f},
    {0.716567f, 0.681718f, 0.147621f},    {0.716567f, 0.681718f, -0.147621f},
    {0.525731f, 0.850651f, 0.000000f},    {0.425325f, 0.688191f, 0.587785f},
    {0.864188f, 0.442863f, 0.238856f},    {0.688191f, 0.587785f, 0.425325f},
    {0.809017f, 0.309017f, 0.500000f},    {0.681718f, 0.147621f, 0.716567f},
    {0.587785f, 0.425325f, 0.688191f},    {0.955423f, 0.295242f, 0.000000f},
    {1.000000f, 0.000000f, 0.000000f},    {0.951056f, 0.162460f, 0.262866f},
    {0.850651f, -0.525731f, 0.000000f},   {0.955423f, -0.295242f, 0.000000f},
    {0.864188f, -0.442863f, 0.238856f},   {0.951056f, -0.162460f, 0.262866f},
    {0.809017f, -0.309017f, 0.500000f},   {0.681718f, -0.147621f, 0.716567f},
    {0.850651f, 0.000000f, 0.525731f},    {0.864188f, 0.442863f, -0.238856f},
    {0.809017f, 0.309017f, -0.500000f},   {0.951056f, 0.162460f, -0.262866f},
    {0.525731f, 0.000000f, -0.850651f},   {0.681718f, 0.147621f, -0.716567f},
    {0.681718f, -0.147621f, -0.716567f},  {0.850651f, 0.000000f, -0.525731f},
    {0.809017f, -0.309017f, -0.500000f},  {0.864188f, -0.442863f, -0.238856f},
    {0.951056f, -0.162460f, -0.262866f},  {0.147621f, 0.716567f, -0.681718f},
    {0.309017f, 0.500000f, -0.809017f},   {0.425325f, 0.688191f, -0.587785f},
    {0.442863f, 0.238856f, -0.864188f},   {0.587785f, 0.425325f, -0.688191f},
    {0.688191f, 0.587785f, -0.425325f},   {-0.147621f, 0.716567f, -0.681718f},
    {-0.309017f, 0.500000f, -0.809017f},  {0.000000f, 0.525731f, -0.850651f},
    {-0.525731f, 0.000000f, -0.850651f},  {-0.442863f, 0.238856f, -0.864188f},
    {-0.295242f, 0.000000f, -0.955423f},  {-0.162460f, 0.262866f, -0.951056f},
    {0.000000f, 0.000000f, -1.000000f},   {0.295242f, 0.000000f, -0.955423f},
    {0.162460f, 0.262866f, -0.951056f},   {-0.442863f, -0.238856f, -0.864188f},
    {-0.309017f, -0.500000f, -0.809017f}, {-0.162460f, -0.262866f, -0.951056f},
    {0.000000f, -0.850651f, -0.525731f},  {-0.147621f, -0.716567f, -0.681718f},
    {0.147621f, -0.716567f, -0.681718f},  {0.000000f, -0.525731f, -0.850651f},
    {0.309017f, -0.500000f, -0.809017f},  {0.442863f, -0.238856f, -0.864188f},
    {0.162460f, -0.262866f, -0.951056f},  {0.238856f, -0.864188f, -0.442863f},
    {0.500000f, -0.809017f, -0.309017f},  {0.425325f, -0.688191f, -0.587785f},
    {0.716567f, -0.681718f, -0.147621f},  {0.688191f, -0.587785f, -0.425325f},
    {0.587785f, -0.425325f, -0.688191f},  {0.000000f, -0.955423f, -0.295242f},
    {0.000000f, -1.000000f, 0.000000f},   {0.262866f, -0.951056f, -0.162460f},
    {0.000000f, -0.850651f, 0.525731f},   {0.000000f, -0.955423f, 0.295242f},
    {0.238856f, -0.864188f, 0.442863f},   {0.262866f, -0.951056f, 0.162460f},
    {0.500000f, -0.809017f, 0.309017f},   {0.716567f, -0.681718f, 0.147621f},
    {0.525731f, -0.850651f, 0.000000f},   {-0.238856f, -0.864188f, -0.442863f},
    {-0.500000f, -0.809017f, -0.309017f}, {-0.262866f, -0.951056f, -0.162460f},
    {-0.850651f, -0.525731f, 0.000000f},  {-0.716567f, -0.681718f, -0.147621f},
    {-0.716567f, -0.681718f, 0.147621f},  {-0.525731f, -0.850651f, 0.000000f},
    {-0.500000f, -0.809017f, 0.309017f},  {-0.238856f, -0.864188f, 0.442863f},
    {-0.262866f, -0.951056f, 0.162460f},  {-0.864188f, -0.442863f, 0.238856f},
    {-0.809017f, -0.309017f, 0.500000f},  {-0.688191f, -0.587785f, 0.425325f},
    {-0.681718f, -0.147621f, 0.716567f},  {-0.442863f, -0.238856f, 0.864188f},
    {-0.587785f, -0.425325f, 0.688191f},  {-0.309017f, -0.500000f, 0.809017f},
    {-0.147621f, -0.716567f, 0.681718f},  {-0.425325f, -0.688191f, 0.587785f},
    {-0.162460f, -0.262866f, 0.951056f},  {0.442863f, -0.238856f, 0.864188f},
    {0.162460f, -0.262866f, 0.951056f},   {0.309017f, -0.500000f, 0.809017f},
    {0.147621f, -0.716567f, 0.681718f},   {0.000000f, -0.525731f, 0.850651f},
    {0.425325f, -0.688191f, 0.587785f},   {0.587785f, -0.425325f, 0.688191f},
    {0.688191f, -0.587785f, 0.425325f},   {-0.955423f, 0.295242f, 0.000000f},
    {-0.951056f, 0.162460f, 0.262866f},   {-1.000000f, 0.000000f, 0.000000f},
    {-0.850651f, 0.000000f, 0.525731f},   {-0.955423f, -0.295242f, 0.000000f},
    {-0.951056f, -0.162460f, 0.262866f},  {-0.864188f, 0.442863f, -0.238856f},
    {-0.951056f, 0.162460f, -0.262866f},  {-0.809017f, 0.309017f, -0.500000f},
    {-0.864188f, -0.442863f, -0.238856f}, {-0.951056f, -0.162460f, -0.262866f},
    {-0.809017f, -0.309017f, -0.500000f}, {-0.681718f, 0.147621f, -0.716567f},
    {-0.681718f, -0.147621f, -0.716567f}, {-0.850651f, 0.000000f, -0.525731f},
    {-0.688191f, 0.587785f, -0.425325f},  {-0.587785f, 0.425325f, -0.688191f},
    {-0.425325f, 0.688191f, -0.587785f},  {-0.425325f, -0.688191f, -0.587785f},
    {-0.587785f, -0.425325f, -0.688191f}, {-0.688191f, -0.587785f, -0.425325f},
};
