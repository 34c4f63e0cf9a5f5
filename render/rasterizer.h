// The rasterizer: the surface driver that picks a fill for each surface that got
// spans (sky, background, turbulent liquid, or a lit surface-cache block drawn
// perspective-correct), the span drawers, the 16-bit depth buffer written after
// each surface, the per-frame and per-view-change set-up, and the underwater warp.
#pragma once

#include <cstdint>

#include "core/cvar.h"
#include "core/defs.h"
#include "core/maths.h"
#include "platform/ps2/display.h"

struct span;
struct surface;

constexpr int MIP_THRESHOLD_COUNT = 3;
constexpr int TEXTURED_RUN = 8;  // pixels per perspective divide
constexpr int TURBULENT_RUN = 16;
constexpr int SKY_RUN = 32;
constexpr int TURBULENT_SIZE = 64;
constexpr int WARP_ROW_TABLE = 1032;
constexpr int WARP_COLUMN_TABLE = 1288;
constexpr int32_t BACKGROUND_DEPTH = -29492;  // (int)(-0.9 x 32768 x 65536) >> 16

extern console_variable d_subdiv16, d_mipcap, d_mipscale;

// Where spans are drawn: the frame, or the warp buffer while under water.
extern byte* frame_buffer;
extern int32_t frame_row_bytes;
extern int32_t min_mip_level;
extern float mip_thresholds[MIP_THRESHOLD_COUNT];
extern void (*span_drawer)(span* list);
extern float mip_scale_factor;

// The depth buffer (1/z x 32768, 16 bits), placed by the video layer.
extern int16_t* depth_buffer;
extern int32_t depth_row_length;  // entries per row
extern int32_t depth_row_bytes;
extern int16_t* depth_rows[VID_MAX_HEIGHT];  // per frame row: its first entry
extern int32_t frame_rows[VID_MAX_HEIGHT];   // per frame row: row x frame_row_bytes

// Particle size limits.
extern int32_t particle_min_size, particle_max_size, particle_size_shift, particle_y_shift;
extern int32_t particle_left, particle_top, particle_right, particle_bottom;

// The perspective span values of the surface being drawn (also set by the sprite
// drawer).
extern float zi_origin, zi_step_u, zi_step_v;
extern int32_t mip_level;
extern byte* texture_block;
extern int32_t texture_width;
extern vector3 view_space_origin, world_view_space_origin;
extern float s_over_z_origin, s_over_z_step_u, s_over_z_step_v;
extern float t_over_z_origin, t_over_z_step_u, t_over_z_step_v;
extern int32_t s_adjust, t_adjust;
extern int32_t s_extent, t_extent;

// Set by tests to draw textured spans, span depths and mesh spans with the
// portable code, which the MIPS build always uses, where the host would use
// forms of its own (vector code, and a 64-bit word stepping two values).
extern bool d_portable_spans;
// Whether the host's own form draws the textured spans of the surface being
// drawn (its block and gradients as set for it), and span depths: never on the
// MIPS build, nor with d_portable_spans. The host's depth form takes only the
// spans whose values stay in the int range; D_WriteSpanDepths saturates the
// others pixel by pixel whichever form is chosen.
bool D_HostFormDrawsTexturedSpans();
bool D_HostFormDrawsSpanDepths();

// The drawers that have host forms of their own, and how often each host form
// drew, counted inside the branch that draws: textured spans once per surface,
// span depths and mesh spans once per span (never per pixel). Tests that compare
// the forms read these to know that the host's form did run. They only grow
// (wrapping); readers take differences.
enum host_form : int { HOST_FORM_TEXTURED_SPANS, HOST_FORM_SPAN_DEPTHS, HOST_FORM_MESH_SPANS, HOST_FORMS };
extern uint32_t d_host_form_runs[HOST_FORMS];

extern int32_t r_pixbytes;
// The 16-bit colour of each palette index, for the paths that draw two bytes a
// pixel; this engine draws one byte a pixel and never fills it.
extern uint16_t palette_16bit_table[256];

void D_InitRasterizer();
void D_PrepareFrame();
void D_RecomputeViewScales();
void D_RasterizeSurfaces();
int D_MipLevelForScale(float scale);
void D_SurfaceGradients(surface* face);
void D_FillSpansSolid(span* list, int colour);
void D_DrawTexturedSpans(span* list);
void D_DrawTurbulentSpans(span* list);
void D_DrawSkySpans(span* list);
void D_ScreenToSkyCoords(float x, float y, int32_t& s, int32_t& t);
void D_WriteSpanDepths(span* list);
void D_UnderwaterWarp();

// Hooks that do nothing here.
void D_EnableZWrites();
void D_LockBackBuffer();
void D_UnlockBackBuffer();
void D_UpdateRectsStub();
void D_PatchStub();
