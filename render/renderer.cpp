// The renderer's set-up, view rectangle and projection, frustum, visible leaves and
// the order of one frame.
#include "render/renderer.h"

#include "client/client.h"
#include "render/edge_emit.h"

view_definition r_view;
clip_plane view_clip_planes[VIEW_CLIP_PLANES];
plane screen_edge_planes[VIEW_CLIP_PLANES];
int32_t frustum_corner_indexes[VIEW_CLIP_PLANES][6];
int32_t* frustum_corner_pointers[VIEW_CLIP_PLANES];

int32_t frame_count = 1;
int32_t visible_frame_count;
bsp_leaf* view_leaf;
bsp_leaf* previous_view_leaf;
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
