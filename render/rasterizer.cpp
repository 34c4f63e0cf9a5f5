// The rasterizer: surface driver, span drawers, depth writes, set-up and the
// underwater warp.
#include "render/rasterizer.h"

console_variable d_subdiv16{"d_subdiv16", "1"};
console_variable d_mipcap{"d_mipcap", "0"};
console_variable d_mipscale{"d_mipscale", "1"};

byte* frame_buffer;
int32_t frame_row_bytes;
int32_t min_mip_level;
float mip_thresholds[MIP_THRESHOLD_COUNT];
void (*span_drawer)(span* list);
float mip_scale_factor;

int16_t* depth_buffer;
int32_t depth_row_length;
int32_t depth_row_bytes;
int16_t* depth_rows[VID_MAX_HEIGHT];
int32_t frame_rows[VID_MAX_HEIGHT];

int32_t particle_min_size, particle_max_size, particle_size_shift, particle_y_shift;
int32_t particle_left, particle_top, particle_right, particle_bottom;

float zi_origin, zi_step_u, zi_step_v;
int32_t mip_level;
byte* texture_block;
int32_t texture_width;
vector3 view_space_origin, world_view_space_origin;
float s_over_z_origin, s_over_z_step_u, s_over_z_step_v;
float t_over_z_origin, t_over_z_step_u, t_over_z_step_v;
int32_t s_adjust, t_adjust;
int32_t s_extent, t_extent;

int32_t r_pixbytes = 1;

void D_LockBackBuffer() {}
void D_UnlockBackBuffer() {}
