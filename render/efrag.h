// Entity fragments: static entities linked once into every world leaf their box
// touches, listed for drawing when the traversal reaches a visible leaf; and the
// same walk, without linking, finding the first world node that splits a moving
// brush entity's box.
#pragma once

#include "core/maths.h"

struct render_entity;
struct efrag;
struct bsp_record;

extern render_entity* efrag_entity;
extern efrag** efrag_last_link;
extern vector3 efrag_mins, efrag_maxs;
extern bsp_record* efrag_top_node;

void R_LinkEntityFragments(render_entity* entity);
void R_UnlinkEntityFragments(render_entity* entity);
void R_FragmentEntityOnNode(bsp_record* node);
void R_FindEntityTopNode(bsp_record* node);
void R_StoreEfrags(efrag** list);
