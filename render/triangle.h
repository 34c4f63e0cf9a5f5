// The mesh triangle rasterizer: skin coordinates and light interpolated linearly
// across the screen, the light choosing a colour-map row, every pixel tested
// against and written into the depth buffer. Ordinary meshes are drawn by walking
// edges into span packages; far meshes by recursive middle-point subdivision.
#pragma once

#include <array>
#include <cstdint>

#include "core/defs.h"
#include "render/alias.h"

constexpr int TRIANGLE_PACKAGES = 1024;   // span packages on the drawing stack
constexpr int32_t PACKAGE_END = -999999;  // count of the package that ends a list
constexpr int TRIANGLE_EDGE_ROWS = 12;
constexpr int FLOOR_STEP_LOW = -15;  // floor_step_table covers dx, dy in -15..16
constexpr int FLOOR_STEP_HIGH = 16;
constexpr int FLOOR_STEP_SIZE = FLOOR_STEP_HIGH - FLOOR_STEP_LOW + 1;
constexpr int SKIN_ROWS = 480;  // the loader's skin height limit

// One scan line of a triangle: written by the left-edge walk, read by the filler.
struct triangle_span_package {
  byte* dest;
  int16_t* depth;
  int32_t count;  // left edge relative to the right edge's top vertex; PACKAGE_END ends a list
  byte* texel;
  int32_t s_fraction;
  int32_t t_fraction;
  int32_t light;
  int32_t zi;  // 16.16
};

// A triangle's vertex as the edge walker copies it.
struct triangle_vertex {
  int32_t u, v, s, t, light, zi;
};

// The left and right sides of a triangle, top to bottom, as vertex numbers
// (0-2): two vertices for one edge, three when the side bends at the middle one.
struct triangle_sides {
  int left_count;
  int left[3];
  int right_count;
  int right[3];
};

struct floor_step {
  int32_t quotient, remainder;
};

extern const triangle_sides triangle_edge_table[TRIANGLE_EDGE_ROWS];
// floor(dx / dy) and dx - that x dy for dx, dy in -15..16, indexed [dx + 15][dy + 15];
// dy = 0 holds (0, 0).
extern const std::array<std::array<floor_step, FLOOR_STEP_SIZE>, FLOOR_STEP_SIZE> floor_step_table;

// One more than the rows, for a texture coordinate on the bottom edge.
extern byte* skin_rows[SKIN_ROWS + 1];
extern byte* skin_rows_pixels;  // the skin the rows were built for
extern int32_t skin_rows_width;

// The triangle being drawn by edge walking.
extern triangle_vertex triangle_copies[3];
extern int32_t triangle_denominator;
extern int32_t light_step_x, light_step_y, s_step_x, s_step_y, t_step_x, t_step_y, zi_step_x, zi_step_y;
extern int32_t s_fraction_step_x, t_fraction_step_x, texel_step_x;
extern triangle_span_package* triangle_packages;  // the buffer of the set being drawn

// Edge stepping: the floored step per row and its remainder.
extern int32_t edge_base_step, edge_error_up, edge_error_down, edge_error_term;

void D_RasterizeTriangleSet();
void D_PlotFinalVertices(const mesh_screen_vertex* vertices, int count);
void D_RefreshSkinRows();

void D_TrianglesBySubdivision();
void D_SplitTriangleRecursive(const mesh_screen_vertex& a, const mesh_screen_vertex& b,
                              const mesh_screen_vertex& c);
void D_TrianglesByEdges();
// The row of triangle_edge_table for the copies' rows.
int D_SelectEdgeTable();
void D_ScanTriangle(const triangle_sides& sides);
void D_TriangleGradients(int skin_width);
void D_SetupEdgeStepping(int x0, int y0, int x1, int y1);
void D_WalkLeftEdge(int height);
void D_FillTriangleSpans(triangle_span_package* first);
// Whether the host's own form (one 64-bit word stepping 1/z and the light) draws
// mesh spans: never on the MIPS build, nor with d_portable_spans (rasterizer.h).
// It takes only the spans whose light stays inside the colour map; the others
// are drawn with the light clamped pixel by pixel in every form.
bool D_HostFormDrawsMeshSpans();
