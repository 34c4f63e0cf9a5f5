// The renderer's reports on itself: the usage lines of the edge and surface
// arrays, the per-frame timing lines, the counts of what did not fit, the scrolling
// bar graph of frame times drawn into the view, and the 128-frame "timerefresh"
// benchmark. Each costs nothing while its variable is zero.
#pragma once

#include <cstdint>

#include "core/defs.h"

constexpr int TIMING_RING_SIZE = 100;
constexpr byte GRAPH_BAR_COLOUR = 255;
constexpr byte GRAPH_BACKGROUND_COLOUR = 48;
constexpr int BENCHMARK_FRAMES = 128;

// The clock readings of a frame for "r_dspeeds", in frame order.
enum detail_time : int {
  DETAIL_WORLD_START,
  DETAIL_WORLD_END,     // brush entities start
  DETAIL_BRUSH_END,     // scan starts
  DETAIL_SCAN_END,      // sprites and meshes start
  DETAIL_ENTITIES_END,  // weapon starts
  DETAIL_WEAPON_END,    // particles start
  DETAIL_PARTICLES_END,
  DETAIL_TIMES
};

extern float detail_times[DETAIL_TIMES];
extern int32_t surface_usage_max, edge_usage_max;
extern byte timing_ring[TIMING_RING_SIZE];
extern int32_t timing_index;

// The running maxima start again with each map.
void R_ResetUsageMaxima();
// The surface and edge usage lines about the previous frame, at the start of the next.
void R_ReportUsage();
// Reads the clock into one of the frame's detail times while "r_dspeeds" is set.
void R_MarkDetailTime(detail_time which);
// The end-of-frame reports in their order.
void R_ReportFrame();
void R_ReportSpeeds();
void R_ReportDetailSpeeds();
void R_DrawTimeGraph();
void R_GraphBar(int x, int y, int h);
// "timerefresh"
void R_BenchmarkRefresh_f();
