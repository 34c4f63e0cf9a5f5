// World and brush-model traversal: the node walk with its frustum tests and
// draw-order keys, and brush entities in their own space.
#include "render/world_traversal.h"

#include <cmath>

#include "client/client.h"
#include "core/console.h"
#include "platform/ps2/sys.h"
#include "render/edge_emit.h"
#include "render/efrag.h"
#include "render/light.h"
#include "render/model.h"
#include "render/renderer.h"

// Draw-order key: each leaf the world walk reaches takes the current value and then increments it,
// and so does each node with faces. Brush faces reuse the key of the leaf they fall in.
int32_t current_key;
// Built by R_EnterBrushEntitySpace for the current brush entity; R_RotateVectorByEntity multiplies
// by it, each output component being one matrix row dotted with the vector.
matrix3x3 entity_rotation;
// Points at the world's vertices during R_DrawWorld and at the current brush model's vertices
// during R_DrawBrushEntities.
map_vertex* vertex_base;
// 1 only while R_DrawBrushEntities runs.
int32_t brush_entity_pass;
int32_t brush_clip_flags;
// The draw key of the non-solid leaf a split brush fragment landed in, set just before
// R_AddBrushFace.
int32_t split_key;

namespace {

// The split scratch of the face being split: its vertices and edges live on the
// stack of R_EmitBrushFacesClipped.
vector3* split_vertices;
// Both counters restart at zero for each face, so every face gets the whole scratch.
scratch_edge* split_edges;
int split_vertices_used;
int split_edges_used;

model* R_WorldModel() { return cl.world_model; }

// Which box corner entries 0-2 (far) or 3-5 (near) of a plane's indexes pick.
inline void R_BoxCorner(const float box[6], const int32_t* index, vector3& out) {
  // box holds the mins in entries 0-2 and the maxs in 3-5, so each index picks min or max per
  // axis.
  out.x = box[index[0]];
  out.y = box[index[1]];
  out.z = box[index[2]];
}

// d = point . normal - distance of a clip plane.
inline float R_ClipDistance(const vector3& point, int plane) {
  return VectorDot(point, view_clip_planes[plane].normal) - view_clip_planes[plane].distance;
}

// Whether a face of a brush entity faces the eye (model_origin in its space).
bool R_BrushFaceVisible(const surface* face) {
  // model_origin is the eye in the brush's own space. A face flagged SURF_PLANEBACK shows when the
  // eye is behind its plane by more than FACING_EPSILON; other faces show when it is in front by
  // more. A face within the epsilon shows neither way.
  const float d = VectorDot(model_origin, face->plane->normal) - face->plane->distance;
  if (face->flags & SURF_PLANEBACK) return static_cast<double>(d) < -FACING_EPSILON;
  return static_cast<double>(d) > FACING_EPSILON;
}

// Takes the next free scratch slot; the callers check split_edges_used against MAX_SPLIT_EDGES
// before calling.
scratch_edge* R_NewSplitEdge(vector3* a, vector3* b, scratch_edge* next) {
  scratch_edge* e = &split_edges[split_edges_used++];
  e->vertices[0] = a;
  e->vertices[1] = b;
  e->next = next;
  return e;
}

}  // namespace

// ---------------------------------------------------------------------------
// The world

void R_DrawWorld() {
  // The world is drawn in world space, so the eye is the model origin and entity 0 is the current
  // entity.
  model_origin = view_origin;
  currententity = &client_entities[0];
  vertex_base = R_WorldModel()->vertices;
  R_WalkWorldNodes(R_WorldModel()->nodes, CLIP_ALL);
}

void R_WalkWorldNodes(bsp_record* node, int clip_flags) {
  // Solid nodes and nodes not marked visible this frame are skipped with their whole subtree.
  if (node->contents == CONTENTS_SOLID) return;
  if (node->visible_frame != visible_frame_count) return;

  // Bit i of clip_flags set means the box may still cross clip plane i. If the corner picked by
  // entries 0-2 is on or behind the plane, the whole box is outside. If the corner picked by
  // entries 3-5 is on or in front, the whole box is inside, and the bit is cleared so no node
  // below tests that plane again.
  if (clip_flags) {
    float box[6];
    for (int j = 0; j < 3; j++) {
      box[j] = static_cast<float>(node->mins[j]);
      box[3 + j] = static_cast<float>(node->maxs[j]);
    }
    for (int i = 0; i < VIEW_CLIP_PLANES; i++) {
      if (!(clip_flags & (1 << i))) continue;
      vector3 corner;
      R_BoxCorner(box, frustum_corner_pointers[i], corner);
      if (R_ClipDistance(corner, i) <= 0) return;
      R_BoxCorner(box, frustum_corner_pointers[i] + 3, corner);
      if (R_ClipDistance(corner, i) >= 0) clip_flags &= ~(1 << i);
    }
  }

  if (BSP_IsLeaf(node)) {
    bsp_leaf* leaf = static_cast<bsp_leaf*>(node);
    surface** mark = leaf->first_mark_surface;
    // Marking the leaf's surfaces with frame_count is what lets the node loops below accept them.
    for (int i = 0; i < leaf->mark_surface_count; i++) mark[i]->visible_frame = frame_count;
    if (leaf->efrags) R_StoreEfrags(&leaf->efrags);
    leaf->draw_key = current_key;
    current_key++;
    return;
  }

  bsp_node* inner = static_cast<bsp_node*>(node);
  const plane* p = inner->plane;
  // Plane types 0-2 are axial, so the distance needs only that one coordinate.
  const float d =
      p->type < 3 ? model_origin[p->type] - p->distance : VectorDot(model_origin, p->normal) - p->distance;
  // The eye exactly on the plane counts as the front side (0).
  const int side = d < 0 ? 1 : 0;

  // The eye's side is walked first, so nearer leaves and faces get lower keys than farther ones.
  R_WalkWorldNodes(inner->children[side], clip_flags);

  if (inner->surface_count > 0) {
    surface* face = R_WorldModel()->surfaces + inner->first_surface;
    // Only faces that face the eye are added. Eye behind the plane: back-flagged faces; eye in
    // front: front faces; eye within the epsilon: none.
    if (static_cast<double>(d) < -FACING_EPSILON) {
      for (int i = 0; i < inner->surface_count; i++, face++)
        if ((face->flags & SURF_PLANEBACK) && face->visible_frame == frame_count) R_AddFace(face, clip_flags);
    } else if (static_cast<double>(d) > FACING_EPSILON) {
      for (int i = 0; i < inner->surface_count; i++, face++)
        if (!(face->flags & SURF_PLANEBACK) && face->visible_frame == frame_count)
          R_AddFace(face, clip_flags);
    }
    // The key advances even when no face was added. Example: near leaf takes 5 (key becomes 6),
    // this node's faces take 6 (becomes 7), then the far side starts at 7.
    current_key++;
  }

  R_WalkWorldNodes(inner->children[1 - side], clip_flags);
}

// ---------------------------------------------------------------------------
// Brush entities

int R_BrushEntityClipFlags(model* brush, const float box[6]) {
  int flags = 0;
  const render_entity* e = currententity;
  // An unrotated entity uses the world walk's box-corner test. Here a plane's bit is set when the
  // second corner lies on or behind the plane, meaning the box crosses it.
  if (e->angles[0] == 0 && e->angles[1] == 0 && e->angles[2] == 0) {
    for (int i = 0; i < VIEW_CLIP_PLANES; i++) {
      vector3 corner;
      R_BoxCorner(box, frustum_corner_pointers[i], corner);
      if (static_cast<double>(R_ClipDistance(corner, i)) <= 0) return CLIP_OUTSIDE;
      R_BoxCorner(box, frustum_corner_pointers[i] + 3, corner);
      if (static_cast<double>(R_ClipDistance(corner, i)) <= 0) flags |= 1 << i;
    }
    return flags;
  }
  const vector3 origin{e->origin[0], e->origin[1], e->origin[2]};
  // A rotated entity is tested as a sphere of the model's radius around its origin. Example r =
  // 64: d = -70 is outside; d = 30 crosses and sets the bit; d = 100 sets nothing.
  const double r = brush->radius;
  for (int i = 0; i < VIEW_CLIP_PLANES; i++) {
    const double d = R_ClipDistance(origin, i);
    if (d <= -r) return CLIP_OUTSIDE;
    if (d <= r) flags |= 1 << i;
  }
  return flags;
}

void R_RotateVectorByEntity(vector3& v) {
  // The input is copied because v is overwritten one component at a time.
  const vector3 in = v;
  for (int i = 0; i < 3; i++)
    v[i] = entity_rotation[i][0] * in.x + entity_rotation[i][1] * in.y + entity_rotation[i][2] * in.z;
}

void R_EnterBrushEntitySpace() {
  // Entity angles are in degrees.
  const double to_radians = M_PI * 2 / 360;
  const double yaw = currententity->angles[YAW] * to_radians;
  const double pitch = currententity->angles[PITCH] * to_radians;
  const double roll = currententity->angles[ROLL] * to_radians;
  const float sy = static_cast<float>(std::sin(yaw)), cy = static_cast<float>(std::cos(yaw));
  const float sp = static_cast<float>(std::sin(pitch)), cp = static_cast<float>(std::cos(pitch));
  const float sr = static_cast<float>(std::sin(roll)), cr = static_cast<float>(std::cos(roll));

  const matrix3x3 yaw_matrix = {{cy, sy, 0}, {-sy, cy, 0}, {0, 0, 1}};
  const matrix3x3 pitch_matrix = {{cp, 0, -sp}, {0, 1, 0}, {sp, 0, cp}};
  const matrix3x3 roll_matrix = {{1, 0, 0}, {0, cr, sr}, {0, -sr, cr}};
  matrix3x3 pitch_yaw;
  MatrixMultiply3x3(pitch_matrix, yaw_matrix, pitch_yaw);
  // entity_rotation = roll x (pitch x yaw).
  MatrixMultiply3x3(roll_matrix, pitch_yaw, entity_rotation);

  // The eye offset and view axes are rotated into the entity's space and the frustum planes are
  // rebuilt there. R_DrawBrushEntities restores the world values afterwards.
  R_RotateVectorByEntity(model_origin);
  R_RotateVectorByEntity(view_forward);
  R_RotateVectorByEntity(view_right);
  R_RotateVectorByEntity(view_up);
  R_BuildFrustumPlanes();
}

void R_EmitBrushFaces(model* brush, int clip_flags) {
  // Here top_node is a leaf, and every visible face takes that leaf's draw key.
  const bsp_leaf* leaf = static_cast<const bsp_leaf*>(currententity->top_node);
  surface* face = brush->surfaces + brush->first_model_surface;
  for (int i = 0; i < brush->model_surface_count; i++, face++) {
    if (!R_BrushFaceVisible(face)) continue;
    current_key = leaf->draw_key;
    R_AddFace(face, clip_flags);
  }
}

void R_EmitBrushFacesClipped(model* brush) {
  // The scratch lives on this stack frame; the globals point at it only during this call.
  vector3 vertices[MAX_SPLIT_VERTICES];
  scratch_edge edges[MAX_SPLIT_EDGES];
  split_vertices = vertices;
  split_edges = edges;

  surface* face = brush->surfaces + brush->first_model_surface;
  for (int i = 0; i < brush->model_surface_count; i++, face++) {
    if (!R_BrushFaceVisible(face)) continue;
    split_vertices_used = 0;
    split_edges_used = 0;
    const int count = face->edge_count;
    if (count <= 0) Sys_Error("no edges in bmodel");
    // The chain must leave room for the edges a split adds; a face with more edges
    // than the scratch holds is not drawn.
    if (count > MAX_SPLIT_EDGES - 2) {
      Con_PrintFormatted("Out of edges for bmodel\n");
      continue;
    }
    // A negative surface-edge number uses the edge reversed. Example: n = -7 reads edge 7 from
    // vertex 1 to vertex 0. With the counter at zero, the k-th new edge is split_edges[k], so
    // linking from k-1 chains them in winding order.
    for (int k = 0; k < count; k++) {
      const int n = brush->surface_edges[face->first_edge + k];
      const map_edge* e = &brush->edges[n > 0 ? n : -n];
      vector3* a = &vertex_base[e->vertex_numbers[n > 0 ? 0 : 1]].position;
      vector3* b = &vertex_base[e->vertex_numbers[n > 0 ? 1 : 0]].position;
      scratch_edge* s = R_NewSplitEdge(a, b, nullptr);
      if (k > 0) split_edges[k - 1].next = s;
    }
    R_ClipBrushPolyToWorld(&split_edges[0], static_cast<bsp_node*>(currententity->top_node), face);
  }
  split_vertices = nullptr;
  split_edges = nullptr;
}

void R_ClipBrushPolyToWorld(scratch_edge* list, bsp_node* node, surface* face) {
  const plane* p = node->plane;
  // The world node's plane is brought into the brush's space: its normal is rotated, and its
  // distance is shifted by the entity origin along the unrotated normal, so the model-space
  // vertices can be compared directly.
  vector3 normal = p->normal;
  R_RotateVectorByEntity(normal);
  const float distance = p->distance - VectorDot(entity_origin, p->normal);

  scratch_edge* sides[2] = {nullptr, nullptr};  // front, back
  vector3* enter = nullptr;
  vector3* exit = nullptr;
  bool cut = false;
  scratch_edge* next;
  for (scratch_edge* e = list; e; e = next) {
    next = e->next;
    const float d0 = VectorDot(*e->vertices[0], normal) - distance;
    const float d1 = VectorDot(*e->vertices[1], normal) - distance;
    // d > 0 is front (0); on the plane counts as back (1).
    const int side0 = d0 > 0 ? 0 : 1;
    const int side1 = d1 > 0 ? 0 : 1;
    if (side0 == side1) {
      // An edge wholly on one side is pushed onto that side's list, which reverses the list order.
      e->next = sides[side0];
      sides[side0] = e;
      continue;
    }
    if (split_vertices_used >= MAX_SPLIT_VERTICES) return;
    // f is where the edge meets the plane. Example: d0 = 3, d1 = -1 gives f = 0.75, three quarters
    // of the way from a to b.
    const float f = d0 / (d0 - d1);
    vector3* v = &split_vertices[split_vertices_used++];
    const vector3& a = *e->vertices[0];
    const vector3& b = *e->vertices[1];
    v->x = a.x + f * (b.x - a.x);
    v->y = a.y + f * (b.y - a.y);
    v->z = a.z + f * (b.z - a.z);
    if (split_edges_used >= MAX_SPLIT_EDGES - 1) {
      Con_PrintFormatted("Out of edges for bmodel\n");
      return;
    }
    sides[side0] = R_NewSplitEdge(e->vertices[0], v, sides[side0]);
    sides[side1] = R_NewSplitEdge(v, e->vertices[1], sides[side1]);
    // An edge that ends in front gives the entering point; one that ends behind gives the exit
    // point.
    if (side1 == 0)
      enter = v;
    else
      exit = v;
    cut = true;
  }

  if (cut && enter && exit) {
    if (split_edges_used >= MAX_SPLIT_EDGES - 2) {
      Con_PrintFormatted("Out of edges for bmodel\n");
      return;
    }
    // One closing edge per half, with opposite directions, runs along the plane line so each half
    // stays closed.
    sides[0] = R_NewSplitEdge(exit, enter, sides[0]);
    sides[1] = R_NewSplitEdge(enter, exit, sides[1]);
  }

  // Each non-empty half goes to its child if that child is visible this frame. Inner nodes split
  // it further; a non-solid leaf receives it with that leaf's key; a solid leaf drops it.
  for (int side = 0; side < 2; side++) {
    if (!sides[side]) continue;
    bsp_record* child = node->children[side];
    if (child->visible_frame != visible_frame_count) continue;
    if (!BSP_IsLeaf(child)) {
      R_ClipBrushPolyToWorld(sides[side], static_cast<bsp_node*>(child), face);
    } else if (child->contents != CONTENTS_SOLID) {
      split_key = static_cast<bsp_leaf*>(child)->draw_key;
      R_AddBrushFace(sides[side], face);
    }
  }
}

void R_DrawBrushEntities() {
  // A zero r_drawentities skips all brush entities.
  if (r_drawentities.value == 0) return;
  const vector3 kept_origin = model_origin;
  brush_entity_pass = 1;
  dynamic_light_frame = frame_count;

  for (int i = 0; i < client_visible_entity_count; i++) {
    currententity = client_visible_entities[i];
    render_entity* e = currententity;
    model* brush = e->model;
    if (!brush || brush->kind != MODEL_BRUSH) continue;

    // World-space bounds of the model at its origin, ignoring rotation.
    const float box[6] = {e->origin[0] + brush->mins.x, e->origin[1] + brush->mins.y,
                          e->origin[2] + brush->mins.z, e->origin[0] + brush->maxs.x,
                          e->origin[1] + brush->maxs.y, e->origin[2] + brush->maxs.z};
    const int flags = R_BrushEntityClipFlags(brush, box);
    if (flags == CLIP_OUTSIDE) continue;

    entity_origin = {e->origin[0], e->origin[1], e->origin[2]};
    vertex_base = brush->vertices;
    // The eye relative to the entity origin, before the rotation into entity space.
    VectorSub(view_origin, entity_origin, model_origin);
    R_EnterBrushEntitySpace();

    // Dynamic lights are marked only when the model's faces do not start at index 0. Lights past
    // die_time or with zero radius are skipped, and bit k of the mask stands for light k.
    if (brush->first_model_surface != 0) {
      bsp_record* head = brush->nodes + brush->hulls[0].first_clip_node;
      for (int k = 0; k < MAX_DYNAMIC_LIGHTS; k++) {
        const dynamic_light* light = &client_dynamic_lights[k];
        if (static_cast<double>(light->die_time) < cl.time || light->radius == 0) continue;
        R_MarkLitSurfaces(light, static_cast<int>(1u << k), head);
      }
    }

    efrag_mins = {box[0], box[1], box[2]};
    efrag_maxs = {box[3], box[4], box[5]};
    efrag_top_node = nullptr;
    // If no top node is found, the entity is not drawn. A leaf needs no splitting; any other node
    // sends the faces through the clipped path.
    R_FindEntityTopNode(R_WorldModel()->nodes);
    if (efrag_top_node) {
      e->top_node = efrag_top_node;
      if (BSP_IsLeaf(efrag_top_node)) {
        R_EmitBrushFaces(brush, flags);
      } else {
        brush_clip_flags = flags;
        R_EmitBrushFacesClipped(brush);
      }
      e->top_node = nullptr;
    }

    // The world view is restored after each entity, so the next entity's rotation starts from
    // world space.
    view_forward = world_view_forward;
    view_right = world_view_right;
    view_up = world_view_up;
    model_origin = kept_origin;
    R_BuildFrustumPlanes();
  }
  brush_entity_pass = 0;
}
