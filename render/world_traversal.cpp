// World and brush-model traversal: the node walk with its frustum tests and
// draw-order keys, and brush entities in their own space.
#include "render/world_traversal.h"

#include "render/model_brush.h"

int32_t current_key;
matrix3x3 entity_rotation;
map_vertex* vertex_base;
int32_t brush_entity_pass;
int32_t brush_clip_flags;
int32_t split_key;
