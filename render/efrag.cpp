// Entity fragments: linking static entities into leaves, listing them per visible
// leaf, and finding a brush entity's top node.
#include "render/efrag.h"

#include "client/client.h"

render_entity* efrag_entity;
efrag** efrag_last_link;
vector3 efrag_mins, efrag_maxs;
bsp_record* efrag_top_node;
