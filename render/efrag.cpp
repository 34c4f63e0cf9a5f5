// Entity fragments: linking static entities into leaves, listing them per visible
// leaf, and finding a brush entity's top node.
#include "render/efrag.h"

#include "client/client.h"
#include "core/console.h"
#include "platform/ps2/sys.h"
#include "render/model.h"
#include "render/renderer.h"

// Links an entity into every non-solid world leaf its box touches, taking fragments from the
// client's free list and threading each onto the entity's chain and onto its leaf's chain.
// R_LinkEntityFragments sets the file-level box and tail pointer that the recursive walk reads.
// R_FindEntityTopNode reuses that box without linking, R_UnlinkEntityFragments returns fragments
// to the free list, and R_StoreEfrags copies a leaf's entities into the frame's visible list.
render_entity* efrag_entity;
// Each new fragment is stored through this pointer, which then moves to that fragment's
// entity_next, so the entity's chain keeps the order in which the walk reached its leaves.
efrag** efrag_last_link;
vector3 efrag_mins, efrag_maxs;
bsp_record* efrag_top_node;

void R_LinkEntityFragments(render_entity* entity) {
  if (!entity->model || entity == &client_entities[0]) return;
  efrag_entity = entity;
  efrag_last_link = &entity->fragments;
  efrag_top_node = nullptr;
  const vector3 origin{entity->origin[0], entity->origin[1], entity->origin[2]};
  VectorSum(origin, entity->model->mins, efrag_mins);
  VectorSum(origin, entity->model->maxs, efrag_maxs);
  R_FragmentEntityOnNode(cl.world_model->nodes);
  entity->top_node = efrag_top_node;
}

void R_FragmentEntityOnNode(bsp_record* node) {
  if (node->contents == CONTENTS_SOLID) return;
  if (BSP_IsLeaf(node)) {
    bsp_leaf* leaf = static_cast<bsp_leaf*>(node);
    if (!efrag_top_node) efrag_top_node = leaf;
    efrag* fragment = cl.free_efrags;
    // With the free list empty, this leaf is skipped and the walk goes on.
    if (!fragment) {
      Con_PrintFormatted("Too many efrags!\n");
      return;
    }
    cl.free_efrags = fragment->entity_next;
    fragment->entity = efrag_entity;
    *efrag_last_link = fragment;
    fragment->entity_next = nullptr;
    efrag_last_link = &fragment->entity_next;
    fragment->leaf = leaf;
    fragment->leaf_next = leaf->efrags;
    leaf->efrags = fragment;
    return;
  }
  bsp_node* inner = static_cast<bsp_node*>(node);
  // Bit 1 sends the walk into child 0 and bit 2 into child 1; a result of 3 makes the first node
  // on the path that splits the box the top node.
  const int sides = BoxOnPlaneSideFast(efrag_mins, efrag_maxs, inner->plane);
  if (sides == 3 && !efrag_top_node) efrag_top_node = inner;
  if (sides & 1) R_FragmentEntityOnNode(inner->children[0]);
  if (sides & 2) R_FragmentEntityOnNode(inner->children[1]);
}

void R_FindEntityTopNode(bsp_record* node) {
  for (;;) {
    // A node outside this frame's visible set ends the walk and leaves efrag_top_node unchanged.
    if (node->visible_frame != visible_frame_count) return;
    if (BSP_IsLeaf(node)) {
      if (node->contents != CONTENTS_SOLID) efrag_top_node = node;
      return;
    }
    bsp_node* inner = static_cast<bsp_node*>(node);
    const int sides = BoxOnPlaneSideFast(efrag_mins, efrag_maxs, inner->plane);
    if (sides == 3) {
      efrag_top_node = inner;
      return;
    }
    node = inner->children[(sides & 1) ? 0 : 1];
  }
}

void R_UnlinkEntityFragments(render_entity* entity) {
  efrag* fragment = entity->fragments;
  while (fragment) {
    efrag** link = &fragment->leaf->efrags;
    while (*link) {
      if (*link == fragment) {
        *link = fragment->leaf_next;
        break;
      }
      link = &(*link)->leaf_next;
    }
    efrag* next = fragment->entity_next;
    fragment->entity_next = cl.free_efrags;
    cl.free_efrags = fragment;
    fragment = next;
  }
  entity->fragments = nullptr;
}

void R_StoreEfrags(efrag** list) {
  for (efrag* fragment = *list; fragment; fragment = fragment->leaf_next) {
    render_entity* e = fragment->entity;
    const int kind = e->model->kind;
    if (kind != MODEL_BRUSH && kind != MODEL_SPRITE && kind != MODEL_MESH)
      Sys_Error("R_StoreEfrags: Bad entity type %d\n", kind);
    // The visible_frame stamp lists an entity that lies in several visible leaves only once per
    // frame.
    if (e->visible_frame != frame_count && client_visible_entity_count < MAX_VISIBLE_ENTITIES) {
      client_visible_entities[client_visible_entity_count++] = e;
      e->visible_frame = frame_count;
    }
  }
}
