// Renderer statistics: the time graph's ring and columns, its height limits, the
// usage lines and their maxima, the report lines, and "timerefresh" with and
// without a map.
#include "render/statistics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cmd.h"
#include "core/cvar.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sys.h"
#include "render/edge_emit.h"
#include "render/renderer.h"
#include "tests/support/render_support.h"

namespace {

// A view of width x height at (x, y) in a cleared frame.
void SetView(int x, int y, int width, int height) {
  // Clears every row at full stride, so a later zero means nothing was drawn there. The view
  // rectangle then places the graph.
  std::memset(vid.frame_buffer, 0, static_cast<std::size_t>(vid.row_bytes * vid.height));
  r_view.view_rect = {x, y, width, height, nullptr};
}

// Indexes by row_bytes, the stride, rather than the view width, so x and y are absolute frame
// coordinates.
int FramePixel(int x, int y) { return vid.frame_buffer[y * vid.row_bytes + x]; }

TEST(TimeGraph, AThreeSecondFrameStores44) {
  TestRender_Start();
  SetView(0, 0, 320, 240);
  // Slot 7 receives this frame's time, and the index then steps on to 8.
  timing_index = 7;
  // Backdating the start by three seconds gives 300 units, which a byte-wide slot wraps to 44.
  frame_start_time = static_cast<double>(Sys_ReadClock()) - 3.0;
  R_DrawTimeGraph();
  EXPECT_EQ(timing_ring[7], 44);  // 300 mod 256
  EXPECT_EQ(timing_index, 8);
}

TEST(TimeGraph, TheNewestBarStandsAtColumn210OfA320WideViewAndAtMost100AreDrawn) {
  TestRender_Start();
  SetView(100, 50, 320, 240);
  // Every older slot holds 3, so only the newest bar, at 5 units, stands out.
  std::memset(timing_ring, 3, sizeof(timing_ring));
  frame_start_time = static_cast<double>(Sys_ReadClock()) - 0.05;  // the newest: 5
  timing_index = 0;
  R_DrawTimeGraph();
  const int base = 50 + 240 - 2;  // the bars' bottom row
  // Bars fill view columns 111 to 210: 100 columns ending at 210, with nothing drawn on either
  // side.
  for (int x = 0; x < 320; x++) {
    const bool bar = x >= 111 && x <= 210;
    EXPECT_EQ(FramePixel(100 + x, base), bar ? GRAPH_BAR_COLOUR : 0) << x;
  }
  // The newest bar 5 units high, the older ones 3; "r_graphheight" 10 units in all.
  for (int unit = 0; unit < 10; unit++) {
    // Each unit takes two rows. The even row up from the base is bar or background, and the odd
    // row above it is background.
    EXPECT_EQ(FramePixel(100 + 210, base - 2 * unit), unit < 5 ? GRAPH_BAR_COLOUR : GRAPH_BACKGROUND_COLOUR);
    EXPECT_EQ(FramePixel(100 + 210, base - 2 * unit - 1), GRAPH_BACKGROUND_COLOUR);
    EXPECT_EQ(FramePixel(100 + 209, base - 2 * unit), unit < 3 ? GRAPH_BAR_COLOUR : GRAPH_BACKGROUND_COLOUR);
  }
  // Twenty rows up lies past the graph's 10 units, so the frame stays cleared there.
  EXPECT_EQ(FramePixel(100 + 210, base - 20), 0);
}

TEST(TimeGraph, ANarrowViewStartsAtItsLastColumn) {
  TestRender_Start();
  // At 96 wide the newest bar sits at column 95 and older ones fill leftward to column 1. Row 98
  // is the bottom row, the height minus 2.
  SetView(0, 0, 96, 100);
  frame_start_time = static_cast<double>(Sys_ReadClock()) - 0.05;
  R_DrawTimeGraph();
  EXPECT_EQ(FramePixel(95, 98), GRAPH_BAR_COLOUR);
  EXPECT_EQ(FramePixel(1, 98), GRAPH_BACKGROUND_COLOUR);
  EXPECT_EQ(FramePixel(0, 98), 0);  // the walk stops at column 0
}

TEST(GraphBar, HeightZeroDrawsNothingALargeSampleIsCutAndTheViewBoundsTheHeight) {
  TestRender_Start();
  SetView(10, 100, 200, 40);
  Cvar_Set("r_graphheight", "0");
  // The arguments are view-relative: column 5 and row 38 land at frame (15, 138) in a view placed
  // at (10, 100).
  R_GraphBar(5, 38, 7);
  for (int y = 0; y < vid.height; y++) EXPECT_EQ(FramePixel(15, y), 0);

  Cvar_Set("r_graphheight", "4");
  // With a limit of 4, sample 44 is cut to four units in rows 138 down to 132, and row 130 stays
  // clear.
  R_GraphBar(5, 38, 44);
  for (int unit = 0; unit < 4; unit++) EXPECT_EQ(FramePixel(15, 138 - 2 * unit), GRAPH_BAR_COLOUR);
  EXPECT_EQ(FramePixel(15, 138 - 8), 0);

  // Far higher than the view: the bar stops at the view's top row.
  std::memset(vid.frame_buffer, 0, static_cast<std::size_t>(vid.row_bytes * vid.height));
  Cvar_Set("r_graphheight", "1000");
  R_GraphBar(5, 38, 1000);
  for (int y = 0; y < 100; y++) EXPECT_EQ(FramePixel(15, y), 0) << y;
  EXPECT_NE(FramePixel(15, 101), 0);  // 19 whole units fit in rows 101-138
  EXPECT_EQ(FramePixel(15, 139), 0);
}

TEST(Reports, UsageLinesKeepTheirMaximaUntilTheNextMap) {
  TestRender_Start();
  static edge_surface records[20];
  static edge_record edges[40];
  // Surface use counts from the start of records, so next_surface at records + 11 reports 11 of
  // the 20 slots.
  surfaces = records;
  surfaces_end = records + 20;
  edge_array = edges;
  // The edge total printed is edge_capacity, 2400, not the 40 records behind edge_array.
  edge_capacity = 2400;
  Cvar_Set("r_numsurfs", "1");
  Cvar_Set("r_numedges", "1");
  testing::internal::CaptureStdout();
  next_surface = records + 11;
  next_edge = edges + 30;
  R_ReportUsage();
  next_surface = records + 4;
  next_edge = edges + 12;
  R_ReportUsage();
  // After the reset the maxima drop to the current use, 4 and 12, instead of keeping 11 and 30.
  R_ResetUsageMaxima();
  R_ReportUsage();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Used 11 of 20 surfs; 11 max\nUsed 30 of 2400 edges; 30 max\n"
            "Used 4 of 20 surfs; 11 max\nUsed 12 of 2400 edges; 30 max\n"
            "Used 4 of 20 surfs; 4 max\nUsed 12 of 2400 edges; 12 max\n");
}

TEST(Reports, EndOfFrameLinesInTheirOrder) {
  TestRender_Start();
  SetView(0, 0, 320, 200);
  // Each of these cvars turns on one report line, and the expected text fixes their order.
  for (const char* name : {"r_polymodelstats", "r_speeds", "r_dspeeds", "r_reportsurfout", "r_reportedgeout"})
    Cvar_Set(name, "1");
  mesh_models_drawn = 3;
  faces_clipped = 1;
  polygons_emitted = 22;
  polygons_drawn = 333;
  cache_blocks_built = 9;
  surfaces_short = 4;
  edges_short = 10;
  // Starting the frame at the current clock and zeroing detail_times keeps every printed time at
  // 0.0.
  frame_start_time = Sys_ReadClock();
  for (float& t : detail_times) t = 0;
  testing::internal::CaptureStdout();
  R_ReportFrame();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  3 polygon model drawn\n"
            "  0.0 ms   1/ 22/333 poly   9 surf\n"
            "  0  0.0p   0w  0.0b   0s  0.0e  0.0v\n"
            "Short 4 surfaces\n"
            "Short roughly 6 edges\n");
  // Reporting also clears the built-block counter ready for the next frame.
  EXPECT_EQ(cache_blocks_built, 0);
}

TEST(Benchmark, RefusedWithoutAMap) {
  TestRender_Start();
  testing::internal::CaptureStdout();
  // Run through the command line, so the refusal is checked as the console prints it.
  Cmd_ExecuteLine("timerefresh", 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "timerefresh: no map loaded\n");
}

TEST(Benchmark, DrawsItsFramesAndRestoresTheYawAsAWholeNumber) {
  TestRender_Start();
  kit_world_desc d;
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128)};
  TestRender_LoadWorld(TestRender_BuildWorld(d));
  // A yaw of 45.7 makes the restore visible: after the run it reads 45, its whole part.
  TestRender_SetView({128, 128, 64}, {0, 45.7f, 0});
  const int before = frame_count;
  testing::internal::CaptureStdout();
  R_BenchmarkRefresh_f();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" seconds ("), std::string::npos) << out;
  EXPECT_NE(out.find(" fps)\n"), std::string::npos) << out;
  // frame_count grows by exactly BENCHMARK_FRAMES across the run.
  EXPECT_EQ(frame_count - before, BENCHMARK_FRAMES);
  EXPECT_EQ(r_view.angles.y, 45.0f);
}

}  // namespace
