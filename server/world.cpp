// The server's world: the box hull that stands for entities without a brush model,
// the area tree, linking with leaf lists and trigger touching, point contents and
// the recursive hull trace that every move of the server is made of.
#include "server/world.h"

#include <cstddef>
#include <cstring>

#include "core/console.h"
#include "core/link.h"
#include "platform/ps2/sys.h"
#include "render/model.h"
#include "server/edict.h"
#include "server/exec.h"
#include "server/progs.h"
#include "server/server.h"

// Fixed pool of area-tree nodes, handed out in order by SV_CreateAreaNode; index 0 is the root.
// Depth 4 takes 1+2+4+8+16 = 31 nodes, so the 32 slots are enough and the count is never checked
// against AREA_NODES.
static area_node area_nodes[AREA_NODES];
static int area_node_count;

// Test accessors; the index is checked neither against AREA_NODES nor against the number of nodes
// built.
area_node* SV_AreaNode(int index) { return &area_nodes[index]; }
int SV_AreaNodeCount() { return area_node_count; }

// The edict whose header holds this area link.
static edict* EdictOfLink(area_link* link) {
  // Valid only for a link that is the area member of an edict. The list heads inside area_node are
  // not, so every loop stops at the head before converting.
  return reinterpret_cast<edict*>(reinterpret_cast<byte*>(link) - offsetof(edict, area));
}

// ---------------------------------------------------------------------------
// The box hull: six axial planes whose distances are set for each test.

static clip_node box_clip_nodes[6];
static plane box_planes[6];
static clip_hull box_hull;

// Node i tests plane i. On even planes (the max sides) children[0] is empty; on odd planes (the
// min sides) children[1] is. The other child chains on to node i+1, and node 5 ends in solid. So a
// point is solid only when it passes all six tests: for x, mins.x <= x < maxs.x, since x equal to
// maxs.x goes to the empty front child.
static void SV_InitBoxHull() {
  std::memset(box_clip_nodes, 0, sizeof(box_clip_nodes));
  std::memset(box_planes, 0, sizeof(box_planes));
  box_hull.clip_nodes = box_clip_nodes;
  box_hull.planes = box_planes;
  box_hull.first_clip_node = 0;
  box_hull.last_clip_node = 5;
  for (int i = 0; i < 6; ++i) {
    box_clip_nodes[i].plane_number = i;
    const int side = i & 1;
    box_clip_nodes[i].children[side] = CONTENTS_EMPTY;
    box_clip_nodes[i].children[side ^ 1] = static_cast<int16_t>(i != 5 ? i + 1 : CONTENTS_SOLID);
    // type is the axis (0,0,1,1,2,2), so PlaneDistance takes its axial path and the normal only
    // needs +1 on that axis for both planes of a pair.
    box_planes[i].type = static_cast<byte>(i >> 1);
    box_planes[i].normal[i >> 1] = 1;
  }
}

// Writes the shared static planes, so the returned hull holds only until the next call; each trace
// against it must finish before another box hull is made.
static const clip_hull* SV_HullForBox(const vector3& mins, const vector3& maxs) {
  box_planes[0].distance = maxs.x;
  box_planes[1].distance = mins.x;
  box_planes[2].distance = maxs.y;
  box_planes[3].distance = mins.y;
  box_planes[4].distance = maxs.z;
  box_planes[5].distance = mins.z;
  return &box_hull;
}

const clip_hull* SV_HullForEntity(edict* e, const vector3& mins, const vector3& maxs, vector3& offset) {
  // A brush entity is traced against the model's own precomputed hulls; everything else gets the
  // box hull.
  if (SaturateToInt(e->v.solid) == SOLID_BSP) {
    if (SaturateToInt(e->v.move_type) != MOVETYPE_PUSH) Sys_Error("SOLID_BSP without MOVETYPE_PUSH");
    const int index = SaturateToInt(e->v.model_index);
    // An out-of-range model index becomes null and falls into the Sys_Error below.
    model* m = index >= 0 && index < MAX_MODELS ? sv.models[index] : nullptr;
    if (!m || m->kind != MODEL_BRUSH) Sys_Error("MOVETYPE_PUSH with a non bsp model");
    const float width = maxs.x - mins.x;
    const clip_hull* hull;
    // Picks the hull by the moving box's width: under 3 units (a point) hull 0, up to 32 hull 1,
    // wider hull 2.
    if (width < 3)
      hull = &m->hulls[0];
    else if (width <= 32)
      hull = &m->hulls[1];
    else
      hull = &m->hulls[2];
    // The chosen hull was built for a box whose min corner is clip_mins. Shifting by clip_mins -
    // mins + origin lines the moving box's own min corner up with it, so when mins equals
    // clip_mins the offset is just the origin.
    for (int i = 0; i < 3; ++i) offset[i] = hull->clip_mins[i] - mins[i] + e->v.origin[i];
    return hull;
  }
  vector3 hull_mins, hull_maxs;
  // Grows the entity's box by the moving box so the move can be traced as a point. Example: entity
  // -16..16, mover -4..4 gives -20..20.
  VectorSub(e->v.mins, maxs, hull_mins);
  VectorSub(e->v.maxs, mins, hull_maxs);
  offset = e->v.origin;
  return SV_HullForBox(hull_mins, hull_maxs);
}

// ---------------------------------------------------------------------------
// The area tree

static area_node* SV_CreateAreaNode(int depth, const vector3& mins, const vector3& maxs) {
  // The next free slot; recursion depth bounds the count.
  area_node* node = &area_nodes[area_node_count++];
  COM_LinkClear(&node->trigger_edicts);
  COM_LinkClear(&node->solid_edicts);
  // Leaves are marked by axis -1, and every walk of the tree stops on it.
  if (depth == AREA_DEPTH) {
    node->axis = -1;
    node->children[0] = node->children[1] = nullptr;
    return node;
  }
  vector3 size;
  VectorSub(maxs, mins, size);
  // Splits the longer of x and y (y on a tie). z is never split.
  node->axis = size.x > size.y ? 0 : 1;
  node->distance = static_cast<float>(
      0.5 * (static_cast<double>(maxs[node->axis]) + static_cast<double>(mins[node->axis])));
  vector3 mins1 = mins, maxs1 = maxs, mins2 = mins, maxs2 = maxs;
  // children[0] gets the upper half and children[1] the lower. Example: x from -1024 to 1024
  // splits at 0, and children[0] covers 0..1024.
  maxs1[node->axis] = mins2[node->axis] = node->distance;
  node->children[0] = SV_CreateAreaNode(depth + 1, mins2, maxs2);
  node->children[1] = SV_CreateAreaNode(depth + 1, mins1, maxs1);
  return node;
}

// Must run with sv.world_model set, before any edict of the level is linked; it rebuilds the tree
// from the world bounds.
void SV_ClearWorld() {
  SV_InitBoxHull();
  std::memset(area_nodes, 0, sizeof(area_nodes));
  area_node_count = 0;
  SV_CreateAreaNode(0, sv.world_model->mins, sv.world_model->maxs);
}

void SV_UnlinkEdict(edict* e) {
  if (!e->area.prev) return;
  COM_LinkRemove(&e->area);
  // A null prev marks the edict as unlinked, so a second unlink does nothing, and SV_LinkEdict and
  // SV_TouchLinks rely on it.
  e->area.prev = e->area.next = nullptr;
}

// Boxes overlap unless one lies wholly beyond the other on some axis; equal bounds
// overlap.
static bool BoxesOverlap(const vector3& min1, const vector3& max1, const vector3& min2, const vector3& max2) {
  return !(min1.x > max2.x || min1.y > max2.y || min1.z > max2.z || max1.x < min2.x || max1.y < min2.y ||
           max1.z < min2.z);
}

// Gathers the triggers whose lists a box reaches in the tree; the touch functions
// run only after the walk, so one that links, unlinks or frees edicts cannot leave
// the walk on a link that has left its list.
static void SV_GatherTriggers(edict* e, area_node* node, edict** found, int* count) {
  // Checks the triggers held at this node before descending, because an edict is held at the node
  // whose split its box straddles, and that node may sit above the box's leaf.
  for (area_link* l = node->trigger_edicts.next; l != &node->trigger_edicts; l = l->next) {
    edict* touch = EdictOfLink(l);
    if (touch == e) continue;
    if (!touch->v.touch || SaturateToInt(touch->v.solid) != SOLID_TRIGGER) continue;
    if (!BoxesOverlap(e->v.abs_min, e->v.abs_max, touch->v.abs_min, touch->v.abs_max)) continue;
    // Matches beyond MAX_EDICTS are not recorded.
    if (*count < MAX_EDICTS) found[(*count)++] = touch;
  }
  if (node->axis == -1) return;
  // Strict comparisons: a box straddling the split visits both children, while one ending exactly
  // on it visits only one.
  if (e->v.abs_max[node->axis] > node->distance) SV_GatherTriggers(e, node->children[0], found, count);
  if (e->v.abs_min[node->axis] < node->distance) SV_GatherTriggers(e, node->children[1], found, count);
}

static void SV_TouchLinks(edict* e, area_node* node) {
  // MAX_EDICTS pointers on the stack, filled before any touch function runs.
  edict* found[MAX_EDICTS];
  int count = 0;
  SV_GatherTriggers(e, node, found, &count);
  program_globals* g = pr.global_struct;
  for (int i = 0; i < count; ++i) {
    edict* touch = found[i];
    // An earlier touch may have freed, moved or changed this one.
    if (touch->free || !touch->area.prev || !touch->v.touch || SaturateToInt(touch->v.solid) != SOLID_TRIGGER)
      continue;
    if (!BoxesOverlap(e->v.abs_min, e->v.abs_max, touch->v.abs_min, touch->v.abs_max)) continue;
    // Saves self and other so the program state of whatever called the link is restored after each
    // touch.
    const prog_entity old_self = g->self;
    const prog_entity old_other = g->other;
    g->self = EDICT_TO_PROG(touch);
    g->other = EDICT_TO_PROG(e);
    g->time = static_cast<float>(sv.time);
    PR_ExecuteProgram(touch->v.touch);
    g->self = old_self;
    g->other = old_other;
  }
}

static void SV_FindTouchedLeafs(edict* e, bsp_record* record) {
  // Solid parts of the world are pruned, and only non-solid leaves are recorded.
  if (record->contents == CONTENTS_SOLID) return;
  if (BSP_IsLeaf(record)) {
    // Leaves past MAX_ENT_LEAFS are not recorded.
    if (e->num_leafs == MAX_ENT_LEAFS) return;
    const bsp_leaf* leaf = static_cast<const bsp_leaf*>(record);
    // Stored as the leaf's index in the world model minus one.
    e->leafnums[e->num_leafs++] = static_cast<int16_t>(leaf - sv.world_model->leaves - 1);
    return;
  }
  bsp_node* node = static_cast<bsp_node*>(record);
  const plane* split = node->plane;
  int sides;
  // Axial planes compare one coordinate. Bit 1 means front (children[0]) and bit 2 means back.
  // Example: a plane at 64 and a box from 64 to 96 give 1, so the box goes front only.
  if (split->type < 3) {
    const int axis = split->type;
    if (split->distance <= e->v.abs_min[axis])
      sides = 1;
    else if (split->distance >= e->v.abs_max[axis])
      sides = 2;
    else
      sides = 3;
  } else {
    sides = BoxOnPlaneSide(e->v.abs_min, e->v.abs_max, split);
  }
  if (sides & 1) SV_FindTouchedLeafs(e, node->children[0]);
  if (sides & 2) SV_FindTouchedLeafs(e, node->children[1]);
}

void SV_LinkEdict(edict* e, int touch_triggers) {
  // Unlinking first lets a relink move the edict to its new node.
  if (e->area.prev) SV_UnlinkEdict(e);
  // The world edict and free edicts are never linked.
  if (e == sv.edicts || e->free) return;

  VectorSum(e->v.origin, e->v.mins, e->v.abs_min);
  VectorSum(e->v.origin, e->v.maxs, e->v.abs_max);
  // Moves stop a little short of surfaces, so boxes are grown to be found anyway;
  // items grow wider to be easier to pick up.
  if (SaturateToInt(e->v.flags) & FL_ITEM) {
    e->v.abs_min.x -= 15;
    e->v.abs_min.y -= 15;
    e->v.abs_max.x += 15;
    e->v.abs_max.y += 15;
  } else {
    for (int i = 0; i < 3; ++i) {
      e->v.abs_min[i] -= 1;
      e->v.abs_max[i] += 1;
    }
  }

  // Leaves are found only for edicts with a model index; otherwise the list stays empty.
  e->num_leafs = 0;
  if (e->v.model_index != 0.0f && sv.world_model && sv.world_model->nodes)
    SV_FindTouchedLeafs(e, sv.world_model->nodes);

  // SOLID_NOT edicts keep their leaves but stay out of the area tree, so traces never see them and
  // they fire no triggers.
  if (SaturateToInt(e->v.solid) == SOLID_NOT) return;

  area_node* node = area_nodes;
  // Descends while the box lies wholly on one side and stops at the node whose split it straddles.
  // With a root split at 0, x 10..40 goes down children[0], while -5..5 stays at the root.
  while (node->axis != -1) {
    if (e->v.abs_min[node->axis] > node->distance)
      node = node->children[0];
    else if (e->v.abs_max[node->axis] < node->distance)
      node = node->children[1];
    else
      break;
  }
  if (SaturateToInt(e->v.solid) == SOLID_TRIGGER)
    COM_LinkInsertBefore(&e->area, &node->trigger_edicts);
  else
    COM_LinkInsertBefore(&e->area, &node->solid_edicts);

  // The trigger walk starts from the root, since triggers held at any node the box reaches may
  // overlap it.
  if (touch_triggers) SV_TouchLinks(e, area_nodes);
}

// ---------------------------------------------------------------------------
// Point contents

// Signed distance of a point from a plane.
static inline float PlaneDistance(const plane* p, const vector3& point) {
  // For axial planes the normal is taken as +1 on that axis, so only one coordinate is read.
  if (p->type < 3) return point[p->type] - p->distance;
  return VectorDot(p->normal, point) - p->distance;
}

int SV_HullPointContents(const clip_hull* hull, int number, const vector3& point) {
  // Non-negative numbers are nodes and negative ones are contents. A point exactly on a plane goes
  // to children[0].
  while (number >= 0) {
    if (number < hull->first_clip_node || number > hull->last_clip_node)
      Sys_Error("SV_HullPointContents: bad node number");
    const clip_node* node = &hull->clip_nodes[number];
    const float d = PlaneDistance(&hull->planes[node->plane_number], point);
    number = d < 0 ? node->children[1] : node->children[0];
  }
  return number;
}

int SV_PointContents(const vector3& point) {
  const int contents = SV_HullPointContents(&sv.world_model->hulls[0], 0, point);
  // Contents from -9 to -14 are reported as water.
  if (contents <= -9 && contents >= -14) return CONTENTS_WATER;  // currents
  return contents;
}

edict* SV_TestEntityPosition(edict* e) {
  // A zero-length move from the origin, with e passed so it cannot block itself. Any solid at the
  // start, world or entity, returns the world edict.
  const trace_result trace = SV_Move(e->v.origin, e->v.mins, e->v.maxs, e->v.origin, MOVE_NORMAL, e);
  return trace.start_solid ? sv.edicts : nullptr;
}

// ---------------------------------------------------------------------------
// Line and box traces

constexpr double DIST_EPSILON = 0.03125;  // moves stop 1/32 unit short of a plane

// p1f and p2f are the fractions of the whole move at p1 and p2. A 1 tells the caller to go on; a 0
// means an impact was recorded or the piece never left solid.
int SV_RecursiveHullCheck(const clip_hull* hull, int number, float p1f, float p2f, const vector3& p1,
                          const vector3& p2, trace_result* trace) {
  if (number < 0) {
    // Any non-solid leaf clears all_solid. A solid leaf marks start_solid.
    if (number != CONTENTS_SOLID) {
      trace->all_solid = 0;
      if (number == CONTENTS_EMPTY)
        trace->in_open = 1;
      else
        trace->in_water = 1;
    } else {
      trace->start_solid = 1;
    }
    return 1;
  }
  if (number < hull->first_clip_node || number > hull->last_clip_node)
    Sys_Error("SV_RecursiveHullCheck: bad node number");

  const clip_node* node = &hull->clip_nodes[number];
  const plane* split = &hull->planes[node->plane_number];
  const float t1 = PlaneDistance(split, p1);
  const float t2 = PlaneDistance(split, p2);

  // Both ends on one side send the whole piece to that child; a distance of 0 counts as front.
  if (t1 >= 0 && t2 >= 0) return SV_RecursiveHullCheck(hull, node->children[0], p1f, p2f, p1, p2, trace);
  if (t1 < 0 && t2 < 0) return SV_RecursiveHullCheck(hull, node->children[1], p1f, p2f, p1, p2, trace);

  // The segment crosses the plane: put the crossing 1/32 unit on the near side.
  double frac;
  // Moves the crossing DIST_EPSILON toward the start. Example: t1 10 and t2 -10 give (10 -
  // 0.03125)/20 ≈ 0.498; the mirror case t1 -10 and t2 10 gives the same fraction.
  if (t1 < 0)
    frac = (static_cast<double>(t1) + DIST_EPSILON) / (static_cast<double>(t1) - static_cast<double>(t2));
  else
    frac = (static_cast<double>(t1) - DIST_EPSILON) / (static_cast<double>(t1) - static_cast<double>(t2));
  // Clamping is needed when the start lies closer than DIST_EPSILON to the plane.
  if (frac < 0) frac = 0;
  if (frac > 1) frac = 1;

  float midf = static_cast<float>(p1f + (p2f - p1f) * frac);
  vector3 mid;
  for (int i = 0; i < 3; ++i) mid[i] = static_cast<float>(p1[i] + frac * (p2[i] - p1[i]));

  const int side = t1 < 0 ? 1 : 0;
  // The near side is traced first; a 0 there means the impact has already been found.
  if (!SV_RecursiveHullCheck(hull, node->children[side], p1f, midf, p1, mid, trace)) return 0;

  // If the far side is open at mid, the trace continues through it.
  if (SV_HullPointContents(hull, node->children[side ^ 1], mid) != CONTENTS_SOLID)
    return SV_RecursiveHullCheck(hull, node->children[side ^ 1], midf, p2f, mid, p2, trace);

  if (trace->all_solid) return 0;  // never got out of the solid area

  // The impact: the plane faces the start.
  if (!side) {
    trace->plane_normal = split->normal;
    trace->plane_distance = split->distance;
  } else {
    trace->plane_normal = {-split->normal.x, -split->normal.y, -split->normal.z};
    trace->plane_distance = -split->distance;
  }

  // Rounding can leave mid inside solid, so frac steps back 0.1 at a time. Past 0 it returns the
  // last point tried.
  while (SV_HullPointContents(hull, hull->first_clip_node, mid) == CONTENTS_SOLID) {
    // Still in solid: step back toward the start.
    frac -= 0.1;
    if (frac < 0) {
      trace->fraction = midf;
      trace->end_position = mid;
      Con_DeveloperPrint("backup past 0\n");
      return 0;
    }
    midf = static_cast<float>(p1f + (p2f - p1f) * frac);
    for (int i = 0; i < 3; ++i) mid[i] = static_cast<float>(p1[i] + frac * (p2[i] - p1[i]));
  }

  trace->fraction = midf;
  trace->end_position = mid;
  return 0;
}

trace_result SV_ClipMoveToEntity(edict* e, const vector3& start, const vector3& mins, const vector3& maxs,
                                 const vector3& end) {
  // The trace starts as all solid with fraction 1 at end; the hull check clears all_solid when any
  // part of the move is open.
  trace_result trace;
  std::memset(&trace, 0, sizeof(trace));
  trace.fraction = 1;
  trace.all_solid = 1;
  trace.end_position = end;

  vector3 offset;
  const clip_hull* hull = SV_HullForEntity(e, mins, maxs, offset);
  vector3 start_l, end_l;
  // Start and end are moved into the hull's frame, and the end position is moved back only when
  // something was hit.
  VectorSub(start, offset, start_l);
  VectorSub(end, offset, end_l);
  SV_RecursiveHullCheck(hull, hull->first_clip_node, 0, 1, start_l, end_l, &trace);

  if (trace.fraction != 1) VectorSum(trace.end_position, offset, trace.end_position);
  // The entity is set when it stopped the move or the move starts inside it.
  if (trace.fraction < 1 || trace.start_solid) trace.entity = e;
  return trace;
}

// One SV_Move in progress.
struct move_clip {
  // Built from mins2/maxs2 around both ends and padded by 1, so it bounds every box SV_ClipToLinks
  // may test.
  vector3 box_mins, box_maxs;  // enclosing box of the whole move
  const vector3* mins;         // the moving box
  const vector3* maxs;
  vector3 mins2, maxs2;  // the box used against monsters
  const vector3* start;
  const vector3* end;
  trace_result trace;
  // One of the MOVE_* kinds.
  int type;
  // Never clipped against, and neither is its owner nor any edict it owns.
  edict* pass_edict;
};

static void SV_ClipToLinks(area_node* node, move_clip* clip) {
  area_link* next;
  for (area_link* l = node->solid_edicts.next; l != &node->solid_edicts; l = next) {
    next = l->next;
    edict* touch = EdictOfLink(l);
    const int solid = SaturateToInt(touch->v.solid);
    if (solid == SOLID_NOT) continue;
    if (touch == clip->pass_edict) continue;
    if (solid == SOLID_TRIGGER) Sys_Error("Trigger in clipping list");
    if (clip->type == MOVE_NOMONSTERS && solid != SOLID_BSP) continue;
    if (!BoxesOverlap(clip->box_mins, clip->box_maxs, touch->v.abs_min, touch->v.abs_max)) continue;
    // A moving box with width ignores zero-width entities.
    if (clip->pass_edict && clip->pass_edict->v.size.x != 0.0f && touch->v.size.x == 0.0f) continue;
    // Once a trace is all solid nothing can improve it: this returns from the node and also skips
    // its children.
    if (clip->trace.all_solid) return;
    if (clip->pass_edict) {
      if (PROG_TO_EDICT(touch->v.owner) == clip->pass_edict) continue;  // own missiles
      if (PROG_TO_EDICT(clip->pass_edict->v.owner) == touch) continue;  // own owner
    }
    trace_result trace;
    if (SaturateToInt(touch->v.flags) & FL_MONSTER)
      trace = SV_ClipMoveToEntity(touch, *clip->start, clip->mins2, clip->maxs2, *clip->end);
    else
      trace = SV_ClipMoveToEntity(touch, *clip->start, *clip->mins, *clip->maxs, *clip->end);
    // Keeps the nearest trace. A start_solid already found stays set even when a nearer trace
    // replaces it.
    if (trace.all_solid || trace.start_solid || trace.fraction < clip->trace.fraction) {
      trace.entity = touch;
      if (clip->trace.start_solid) {
        clip->trace = trace;
        clip->trace.start_solid = 1;
      } else {
        clip->trace = trace;
      }
    }
  }
  if (node->axis == -1) return;
  // Visits only the children the move's box reaches, with the same strict tests as the trigger
  // walk.
  if (clip->box_maxs[node->axis] > node->distance) SV_ClipToLinks(node->children[0], clip);
  if (clip->box_mins[node->axis] < node->distance) SV_ClipToLinks(node->children[1], clip);
}

trace_result SV_Move(const vector3& start, const vector3& mins, const vector3& maxs, const vector3& end,
                     int type, edict* pass_edict) {
  move_clip clip;
  std::memset(&clip, 0, sizeof(clip));
  // The world is clipped first, and entities can only shorten that trace.
  clip.trace = SV_ClipMoveToEntity(sv.edicts, start, mins, maxs, end);
  clip.start = &start;
  clip.end = &end;
  clip.mins = &mins;
  clip.maxs = &maxs;
  clip.type = type;
  clip.pass_edict = pass_edict;
  // MOVE_MISSILE clips monsters as a box of -15..15 and uses that box for the move's bounds.
  if (type == MOVE_MISSILE) {
    clip.mins2 = {-15, -15, -15};
    clip.maxs2 = {15, 15, 15};
  } else {
    clip.mins2 = mins;
    clip.maxs2 = maxs;
  }
  for (int i = 0; i < 3; ++i) {
    // Example: start x 0, end x 100 and box -16..16 give bounds -17..117.
    if (end[i] > start[i]) {
      clip.box_mins[i] = start[i] + clip.mins2[i] - 1;
      clip.box_maxs[i] = end[i] + clip.maxs2[i] + 1;
    } else {
      clip.box_mins[i] = end[i] + clip.mins2[i] - 1;
      clip.box_maxs[i] = start[i] + clip.maxs2[i] + 1;
    }
  }
  SV_ClipToLinks(area_nodes, &clip);
  return clip.trace;
}
