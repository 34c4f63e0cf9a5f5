// Edge and surface emission: frustum clipping of a face's edges, projection, the
// per-line edge lists and the face's surface record.
#include "render/edge_emit.h"

#include "render/model_brush.h"
#include "render/renderer.h"

edge_record* new_edges[MAX_SCAN_LINES];
edge_record* removed_edges[MAX_SCAN_LINES];
edge_record* edge_array;
edge_record* next_edge;
edge_record* edges_end;

int32_t last_vertex_valid;
float last_vertex_x, last_vertex_y, last_vertex_inverse_z;
int32_t last_vertex_ceil_y;
float face_nearest_inverse_z;
int32_t edge_emitted, nearest_z_only;
int32_t left_clipped, right_clipped, make_left_edge, make_right_edge;
vector3 left_enter, left_exit, right_enter, right_exit;
uint32_t cache_offset;
map_edge* current_map_edge;
