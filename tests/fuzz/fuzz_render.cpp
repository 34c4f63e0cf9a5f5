// The 3D view for the fuzz targets that draw.
#include "tests/fuzz/fuzz_render.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "core/hunk.h"
#include "host/host.h"
#include "platform/ps2/display.h"
#include "render/edge_emit.h"
#include "render/edge_scan.h"
#include "render/model.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "render/surface_cache.h"
#include "tools/kit/palette.h"

namespace {

constexpr int VIEW_PIXELS = FUZZ_VIEW_WIDTH * FUZZ_VIEW_HEIGHT;
constexpr byte GUARD_COLOUR = 0xFB;  // the frame outside the view keeps it

byte frame[VID_WIDTH * VID_MAX_HEIGHT];
// Exactly the view's size, so that the sanitizers see a write past either end.
int16_t depth[VIEW_PIXELS];
int coverage[VIEW_PIXELS];

struct kit_tables {
  kit_bytes palette, colour_map;
};

const kit_tables& Tables() {
  static const kit_tables tables = [] {
    kit_tables t;
    t.palette = Kit_MakePalette();
    t.colour_map = Kit_MakeColormap(t.palette);
    return t;
  }();
  return tables;
}

// Every span of every hand-over to the rasterizer inside the view, counted per pixel.
void ObserveSpans() {
  for (edge_surface* s = &surfaces[1]; s < next_surface; s++) {
    for (span* sp = s->spans; sp; sp = sp->next) {
      if (sp->count <= 0 || sp->u < 0 || sp->u + sp->count > FUZZ_VIEW_WIDTH || sp->v < 0 ||
          sp->v >= FUZZ_VIEW_HEIGHT) {
        std::fprintf(stderr, "span at (%d, %d) count %d leaves the %d x %d view\n", sp->u, sp->v, sp->count,
                     FUZZ_VIEW_WIDTH, FUZZ_VIEW_HEIGHT);
        std::abort();
      }
      for (int i = 0; i < sp->count; i++) coverage[sp->v * FUZZ_VIEW_WIDTH + sp->u + i]++;
    }
  }
}

void Fail(const char* what) {
  std::fprintf(stderr, "render invariant broken: %s\n", what);
  std::abort();
}

// Draws one view from a frame filled with the guard colour, counting span coverage.
void DrawView(const vector3& origin, const vector3& angles) {
  std::memset(frame, GUARD_COLOUR, sizeof frame);
  std::memset(coverage, 0, sizeof coverage);
  const int entities = client_visible_entity_count;
  r_view.origin = origin;
  r_view.angles = angles;
  R_RenderView();
  client_visible_entity_count = entities;
}

}  // namespace

void Fuzz_StartRenderer() {
  const kit_tables& tables = Tables();
  host_globals.base_palette = const_cast<byte*>(tables.palette.data());
  host_globals.colour_map = const_cast<byte*>(tables.colour_map.data());

  std::memset(&vid, 0, sizeof vid);
  vid.frame_buffer = frame;
  vid.row_bytes = VID_WIDTH;
  vid.width = FUZZ_VIEW_WIDTH;
  vid.height = FUZZ_VIEW_HEIGHT;
  vid.aspect = static_cast<float>(FUZZ_VIEW_HEIGHT) / static_cast<float>(FUZZ_VIEW_WIDTH) * (4.0f / 3.0f);
  vid.colour_map = host_globals.colour_map;
  vid.console_buffer = frame;
  vid.console_row_bytes = VID_WIDTH;
  vid.console_width = FUZZ_VIEW_WIDTH;
  vid.console_height = FUZZ_VIEW_HEIGHT;
  vid.warp_max_width = VID_WARP_MAX_WIDTH;
  vid.warp_max_height = VID_WARP_MAX_HEIGHT;
  vid.page_count = VID_PAGE_COUNT;

  depth_buffer = depth;
  const int cache_size = D_CacheSizeForResolution(FUZZ_VIEW_WIDTH, FUZZ_VIEW_HEIGHT);
  D_SetupSurfaceCache(Hunk_HighAllocName(cache_size, "surfcache"), cache_size);

  // The client's records that the renderer reads, as a fresh process has them.
  std::memset(static_cast<void*>(&cl), 0, sizeof cl);
  std::memset(static_cast<void*>(client_entities), 0, sizeof client_entities);
  std::memset(static_cast<void*>(client_dynamic_lights), 0, sizeof client_dynamic_lights);
  std::memset(static_cast<void*>(client_light_styles), 0, sizeof client_light_styles);
  client_visible_entity_count = 0;
  std::memset(static_cast<void*>(&r_view), 0, sizeof r_view);
  view_leaf = previous_view_leaf = nullptr;
  underwater_warp = previous_underwater_warp = 0;
  hunk_edges = nullptr;
  surfaces = nullptr;

  R_Startup();
  r_view.fov_x = r_view.fov_y = 90;
  R_ApplyViewChange({0, 0, vid.width, vid.height, nullptr}, 0, vid.aspect);
  span_flush_observer = ObserveSpans;
}

void Fuzz_UseWorld(model* world) {
  cl.world_model = world;
  cl.model_precache[1] = world;
  client_entities[0].model = world;
  cl.free_efrags = &client_efrag_pool[0];
  for (int i = 0; i < MAX_EFRAGS - 1; i++) client_efrag_pool[i].entity_next = &client_efrag_pool[i + 1];
  client_efrag_pool[MAX_EFRAGS - 1].entity_next = nullptr;
  R_PrepareNewMap();
}

void Fuzz_RenderFrame(const vector3& origin, const vector3& angles) {
  // The portable span drawers, which the MIPS build runs, first; then the host's
  // own forms must give the same bytes.
  static byte portable_frame[sizeof frame];
  static int16_t portable_depth[VIEW_PIXELS];
  d_portable_spans = true;
  DrawView(origin, angles);
  d_portable_spans = false;
  std::memcpy(portable_frame, frame, sizeof frame);
  std::memcpy(portable_depth, depth, sizeof depth);
  DrawView(origin, angles);
  client_visible_entity_count = 0;  // as the client's relinking empties it before each frame
  if (std::memcmp(frame, portable_frame, sizeof frame) != 0)
    Fail("the host's span drawers differ from the portable ones");
  if (std::memcmp(depth, portable_depth, sizeof depth) != 0)
    Fail("the host's depth writes differ from the portable ones");

  // The underwater warp draws the view from its own buffer: the spans cover that.
  for (int c : coverage)
    if (c != 1) Fail("a view pixel not covered by exactly one span");
  for (int y = 0; y < VID_MAX_HEIGHT; y++) {
    const byte* row = frame + y * VID_WIDTH;
    for (int x = y < FUZZ_VIEW_HEIGHT ? FUZZ_VIEW_WIDTH : 0; x < VID_WIDTH; x++)
      if (row[x] != GUARD_COLOUR) Fail("a pixel outside the view was drawn");
  }
}
