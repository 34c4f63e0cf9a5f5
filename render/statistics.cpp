// Renderer statistics: usage lines, timing lines, shortage reports, the time
// graph and the "timerefresh" benchmark.
#include "render/statistics.h"

#include "client/client.h"
#include "core/console.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sys.h"
#include "render/edge_emit.h"
#include "render/renderer.h"

// Clock readings indexed by detail_time. R_MarkDetailTime fills them and R_ReportDetailSpeeds
// turns the gaps between them into the r_dspeeds line. Both act only while r_dspeeds is set.
float detail_times[DETAIL_TIMES];
// Running maxima of the surface and edge records used in a frame, kept since the last
// R_ResetUsageMaxima.
int32_t surface_usage_max, edge_usage_max;
// One byte per frame, holding the frame time in hundredths of a second and kept to its low eight
// bits. For example, 0.035 s is stored as 3.
byte timing_ring[TIMING_RING_SIZE];
// The slot this frame's time goes into. It advances by one, modulo the ring size, only after the
// graph is drawn.
int32_t timing_index;

namespace {

// Clock readings are in seconds. For example, a difference of 0.0125 gives 12.5.
inline double Milliseconds(double from, double to) { return (to - from) * 1000.0; }

}  // namespace

void R_ResetUsageMaxima() {
  surface_usage_max = 0;
  edge_usage_max = 0;
}

void R_ReportUsage() {
  if (r_numsurfs.value != 0) {
    // Counted from the record before the first: record 1 is the background.
    const int used = static_cast<int>(next_surface - surfaces);
    // The capacity, counted from the same first record as the used count.
    const int total = static_cast<int>(surfaces_end - surfaces);
    // The maximum is raised before printing, so the printed max includes this frame.
    if (used > surface_usage_max) surface_usage_max = used;
    Con_PrintFormatted("Used %d of %d surfs; %d max\n", used, total, surface_usage_max);
  }
  if (r_numedges.value != 0) {
    const int used = static_cast<int>(next_edge - edge_array);
    if (used > edge_usage_max) edge_usage_max = used;
    Con_PrintFormatted("Used %d of %d edges; %d max\n", used, edge_capacity, edge_usage_max);
  }
}

void R_MarkDetailTime(detail_time which) {
  if (r_dspeeds.value != 0) detail_times[which] = Sys_ReadClock();
}

void R_ReportFrame() {
  if (r_timegraph.value != 0) R_DrawTimeGraph();
  if (r_polymodelstats.value != 0) Con_PrintFormatted("%3i polygon model drawn\n", mesh_models_drawn);
  if (r_speeds.value != 0) R_ReportSpeeds();
  if (r_dspeeds.value != 0) R_ReportDetailSpeeds();
  if (r_reportsurfout.value != 0 && surfaces_short) Con_PrintFormatted("Short %d surfaces\n", surfaces_short);
  // The raw shortage count is scaled by two thirds, so 30 prints as 20.
  if (r_reportedgeout.value != 0 && edges_short)
    Con_PrintFormatted("Short roughly %d edges\n", edges_short * 2 / 3);
}

void R_ReportSpeeds() {
  // Time from the frame's start to now, read when the line is printed.
  const double ms = Milliseconds(frame_start_time, Sys_ReadClock());
  Con_PrintFormatted("%5.1f ms %3i/%3i/%3i poly %3i surf\n", ms, faces_clipped, polygons_emitted,
                     polygons_drawn, cache_blocks_built);
  // Cleared after printing, so each line counts only the blocks built since the previous line.
  cache_blocks_built = 0;
}

void R_ReportDetailSpeeds() {
  const float* t = detail_times;
  // The printed order differs from the marking order, which runs world, brush, scan, entities,
  // weapon, particles. Particles run from the weapon's end to the particles' end.
  const int frame = SaturateToInt(Milliseconds(frame_start_time, Sys_ReadClock()));
  const double particles = Milliseconds(t[DETAIL_WEAPON_END], t[DETAIL_PARTICLES_END]);
  const int world = SaturateToInt(Milliseconds(t[DETAIL_WORLD_START], t[DETAIL_WORLD_END]));
  const double brush = Milliseconds(t[DETAIL_WORLD_END], t[DETAIL_BRUSH_END]);
  const int scan = SaturateToInt(Milliseconds(t[DETAIL_BRUSH_END], t[DETAIL_SCAN_END]));
  const double entities = Milliseconds(t[DETAIL_SCAN_END], t[DETAIL_ENTITIES_END]);
  const double weapon = Milliseconds(t[DETAIL_ENTITIES_END], t[DETAIL_WEAPON_END]);
  Con_PrintFormatted("%3i %4.1fp %3iw %4.1fb %3is %4.1fe %4.1fv\n", frame, particles, world, brush, scan,
                     entities, weapon);
}

void R_DrawTimeGraph() {
  const double elapsed = static_cast<double>(Sys_ReadClock()) - frame_start_time;
  // Hundredths of a second, so a 0.2 s frame gives a bar 20 units high before R_GraphBar's clamp.
  timing_ring[timing_index] = static_cast<byte>(SaturateToInt(elapsed / 0.01) & 0xFF);

  const int width = r_view.view_rect.width;
  // The newest bar goes at the right of a 100-column strip. The strip is centred when the view is
  // wider than 100, so a width of 320 gives columns 210 down to 111. A view 80 wide starts at 79
  // and stops at column 1.
  int x = width <= 100 ? width - 1 : width - (width - 100) / 2;
  int i = timing_index;
  for (int drawn = 0; drawn < TIMING_RING_SIZE && x > 0; drawn++) {
    R_GraphBar(x, r_view.view_rect.height - 2, timing_ring[i]);
    x--;
    // Steps back through the ring with wraparound, so older frames are drawn further left.
    i = i == 0 ? TIMING_RING_SIZE - 1 : i - 1;
  }
  timing_index = (timing_index + 1) % TIMING_RING_SIZE;
}

void R_GraphBar(int x, int y, int h) {
  // r_graphheight gives the largest bar in units, and each unit is two rows.
  int n = SaturateToInt(static_cast<double>(r_graphheight.value));
  // Two rows a unit, upwards from y: no more units than the view has rows above.
  const int room = (y + 1) / 2;
  if (n > room) n = room;
  if (n < 0) n = 0;
  if (h > n) h = n;
  if (h < 0) h = 0;
  // The column's bottom pixel, found by turning view-relative x and y into a frame-buffer address.
  // Each unit paints its lower row as bar or background and its upper row as background.
  byte* column = vid.frame_buffer + (r_view.view_rect.y + y) * vid.row_bytes + r_view.view_rect.x + x;
  for (int unit = 0; unit < n; unit++) {
    column[0] = unit < h ? GRAPH_BAR_COLOUR : GRAPH_BACKGROUND_COLOUR;
    column[-vid.row_bytes] = GRAPH_BACKGROUND_COLOUR;
    column -= 2 * vid.row_bytes;
  }
}

void R_BenchmarkRefresh_f() {
  // Drawing needs a world; without one the frame would stop the program.
  if (!cl.world_model || !client_entities[0].model) {
    Con_PrintFormatted("timerefresh: no map loaded\n");
    return;
  }
  // The yaw is saved so it can be put back after the sweep.
  const int yaw = SaturateToInt(static_cast<double>(r_view.angles.y));
  const float start = Sys_ReadClock();
  for (int i = 0; i < BENCHMARK_FRAMES; i++) {
    // The 128 frames step the yaw by 360/128 = 2.8125 degrees, which makes one full turn.
    r_view.angles.y = static_cast<float>(i) / BENCHMARK_FRAMES * 360.0f;
    R_RenderView();
    VID_PresentFrame();
  }
  const float elapsed = Sys_ReadClock() - start;
  // Rate is frames over elapsed time, so 4 seconds prints 32 fps.
  Con_PrintFormatted("%f seconds (%f fps)\n", static_cast<double>(elapsed),
                     BENCHMARK_FRAMES / static_cast<double>(elapsed));
  r_view.angles.y = static_cast<float>(yaw);
}
