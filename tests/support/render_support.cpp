// The renderer's test bench.
#include "tests/support/render_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "client/screen.h"
#include "core/files.h"
#include "core/hunk.h"
#include "host/host.h"
#include "render/default_texture.h"
#include "render/edge_scan.h"
#include "render/model.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "render/triangle.h"
#include "render/world_traversal.h"
#include "tests/support/commands_support.h"
#include "tests/support/files_support.h"
#include "tests/support/memory_support.h"
#include "tests/support/models_support.h"
#include "tools/kit/bsp_textures.h"
#include "tools/kit/palette.h"
#ifdef KELVO_HAVE_PNG
#include "platform/sim/gs_png.h"
#endif

namespace {

// This is the capture that TestRender_Observe fills. TestRender_Frame and TestRender_Scan reset it
// before they run.
TestRenderFrame last_frame;
// The palette and colour map are kept here because host_globals keeps pointers into them after
// TestRender_Start returns.
kit_bytes kit_palette;
kit_bytes kit_colormap;
// This is the folder that the last TestRender_Start returned. TestRender_LoadWorld writes its maps
// here.
std::string game_folder;

// Watches every flush: the first one also keeps the frame's surfaces and edges.
void TestRender_Observe() {
  TestRenderFrame& f = last_frame;
  const view_rectangle& v = r_view.view_rect;
  // This is the index of this flush, taken before the count increments; every span recorded in
  // this call carries it.
  const int flush = f.flushes;
  if (f.flushes++ == 0) {
    f.surfaces.assign(surfaces, next_surface);
    f.edges.assign(edge_array, next_edge);
    f.coverage.assign(static_cast<std::size_t>(v.width * v.height), 0);
  }
  // Record 0 is unused, so the walk starts at 1. The pointer difference gives the record number
  // stored with each span.
  for (edge_surface* s = &surfaces[1]; s < next_surface; s++) {
    for (span* sp = s->spans; sp; sp = sp->next) {
      const int number = static_cast<int>(s - surfaces);
      f.spans.push_back({number, sp->u, sp->v, sp->count, flush});
      // For example, with a view at x 0 and width 320, a span at u 310 with count 12 ends at 322.
      // It is logged as a fault and left out of coverage, so the missing pixels also fail the
      // once-each check.
      if (sp->count <= 0 || sp->u < v.x || sp->u + sp->count > v.x + v.width || sp->v < v.y ||
          sp->v >= v.y + v.height) {
        f.faults.push_back("span of surface " + std::to_string(number) + " at (" + std::to_string(sp->u) +
                           ", " + std::to_string(sp->v) + ") count " + std::to_string(sp->count) +
                           " leaves the view");
        continue;
      }
      for (int i = 0; i < sp->count; i++)
        f.coverage[static_cast<std::size_t>((sp->v - v.y) * v.width + sp->u - v.x + i)]++;
    }
  }
}

}  // namespace

// The mass folder is in use before COM_FileSystemInit. The palette, colour map and vid_build are
// set before VID_Startup and R_Startup read them.
std::string TestRender_Start(const display_build& build, const std::vector<std::string>& arguments,
                             int memory_size) {
  const std::string mass = TestFiles_MakeMassFolder();
  TestCommands_SetArguments(arguments);
  TestMemory_Start(memory_size);
  TestFiles_UseMassFolder(mass);
  COM_FileSystemInit();
  Mod_Startup();
  R_MakeDefaultTexture();

  kit_palette = Kit_MakePalette();
  kit_colormap = Kit_MakeColormap(kit_palette);
  host_globals.base_palette = kit_palette.data();
  host_globals.colour_map = kit_colormap.data();
  vid_build = &build;
  VID_Startup();
  R_Startup();
  // The screen's own view rectangle, as the screen layer places it for the frame
  // (the underwater warp fills it), with no status lines until a case asks for them.
  view_status_lines = 0;
  // The view rectangle covers the whole frame, with the status lines just zeroed.
  R_ComputeViewRect({0, 0, vid.width, vid.height, nullptr}, screen_view_rectangle, view_status_lines);
  span_flush_observer = TestRender_Observe;
  // The bench's visible-entity list starts empty: a case that ended before its
  // frame (a death test's parent) leaves entities of its own stack behind.
  client_visible_entity_count = 0;
  // The game folder, named ov1, sits inside the fresh mass folder. The model loaders find written
  // files there.
  game_folder = mass + "/ov1";
  return game_folder;
}

// Sample textures are filled in only when the description names none. A failed build records a
// non-fatal failure and still returns whatever out holds.
kit_bsp TestRender_BuildWorld(kit_world_desc desc) {
  if (desc.textures.empty()) desc.textures = Kit_SampleWorldTextures();
  kit_bsp out;
  std::string error;
  if (!Kit_BuildWorld(desc, out, &error)) ADD_FAILURE() << "world: " << error;
  return out;
}

// A null texture gives separate floor, ceiling and wall textures. A named texture is used on all
// three.
kit_world_box TestRender_Room(int x0, int y0, int z0, int x1, int y1, int z1, const char* texture,
                              int contents) {
  return Kit_WorldBox(x0, y0, z0, x1, y1, z1, texture ? texture : KIT_TEX_FLOOR,
                      texture ? texture : KIT_TEX_CEILING, texture ? texture : KIT_TEX_WALL, 0, contents);
}

void TestRender_Watch() { span_flush_observer = TestRender_Observe; }

// With the default name, the file is maps/test.bsp. It is written, loaded and made the client's
// world in that order.
model* TestRender_LoadWorld(const kit_bsp& world, const std::string& name) {
  const kit_bytes bytes = Kit_WriteBsp(world);
  const std::string file = "maps/" + name + ".bsp";
  TestModels_WriteFile(game_folder, file, std::string(bytes.begin(), bytes.end()));
  model* m = Mod_FindAndLoad(file.c_str(), 1);
  TestRender_UseWorld(m);
  return m;
}

model* TestRender_LoadOneRoom() {
  kit_world_desc d;
  d.boxes = {TestRender_Room(0, 0, 0, 256, 256, 128)};
  return TestRender_LoadWorld(TestRender_BuildWorld(d));
}

// The fragment pool is relinked as a free list: each entity_next points to the next record and the
// last is null. R_PrepareNewMap runs last, once the world is in place.
void TestRender_UseWorld(model* m) {
  cl.world_model = m;
  cl.model_precache[1] = m;
  client_entities[0].model = m;
  cl.free_efrags = &client_efrag_pool[0];
  for (int i = 0; i < MAX_EFRAGS - 1; i++) client_efrag_pool[i].entity_next = &client_efrag_pool[i + 1];
  client_efrag_pool[MAX_EFRAGS - 1].entity_next = nullptr;
  R_PrepareNewMap();
}

void TestRender_SetView(const vector3& origin, const vector3& angles, float fov_x) {
  r_view.origin = origin;
  r_view.angles = angles;
  r_view.fov_x = fov_x;
  // The vertical field of view is set equal to the horizontal one.
  r_view.fov_y = fov_x;
  R_ApplyViewChange({0, 0, vid.width, vid.height, nullptr}, 0, vid.aspect);
}

// The entity is stored at the current count. TestRender_Frame sets the count back to 0 after
// rendering.
void TestRender_AddEntity(render_entity* entity) {
  client_visible_entities[client_visible_entity_count++] = entity;
}

const TestRenderFrame& TestRender_Frame() {
  // Clearing the capture restarts flushes at 0, so the first flush of this frame takes the surface
  // and edge snapshot.
  last_frame = TestRenderFrame{};
  R_RenderView();
  client_visible_entity_count = 0;
  return last_frame;
}

const TestRenderFrame& TestRender_LastFrame() { return last_frame; }

// Collects each surface number once, in order of first appearance. Spans for surfaces 1, 1, 3, 1
// give {1, 3}. The check against back() skips the linear search within runs of the same surface.
std::vector<int> TestRender_SurfacesWithSpans() {
  std::vector<int> out;
  for (const TestRenderSpan& s : last_frame.spans)
    if (out.empty() || out.back() != s.surface) {
      bool seen = false;
      for (int n : out) seen = seen || n == s.surface;
      if (!seen) out.push_back(s.surface);
    }
  return out;
}

// The first span in list order that covers the pixel wins. Record 0 is never a surface, so 0 means
// none.
int TestRender_SurfaceAt(int x, int y) {
  for (const TestRenderSpan& s : last_frame.spans)
    if (s.v == y && x >= s.u && x < s.u + s.count) return s.surface;
  return 0;
}

void TestRender_ExpectEveryPixelOnce(const TestRenderFrame& f) {
  // A gtest message is built only when the check fails, so front() is read only when faults is
  // non-empty.
  EXPECT_TRUE(f.faults.empty()) << f.faults.front();
  // An empty coverage means no flush ran; the assertion returns from this helper before the count.
  ASSERT_FALSE(f.coverage.empty());
  int wrong = 0;
  for (int c : f.coverage) wrong += c != 1;
  EXPECT_EQ(wrong, 0) << "view pixels not covered exactly once";
}

void TestRender_ExpectInvariants(const TestRenderFrame& f) {
  TestRender_ExpectEveryPixelOnce(f);
  if (f.coverage.empty()) return;
  // The depth check is skipped under the underwater warp.
  if (underwater_warp) return;  // the depth buffer is the frame's, the spans the warp view's
  int depth_faults = 0;
  for (const TestRenderSpan& s : f.spans) {
    const bool background = s.surface == 1;
    for (int i = 0; i < s.count; i++) {
      const int d = TestRender_Depth(s.u + i, s.v);
      // Background pixels must sit exactly at BACKGROUND_DEPTH, and every other surface's pixels
      // strictly above it.
      depth_faults += background ? d != BACKGROUND_DEPTH : d <= BACKGROUND_DEPTH;
    }
  }
  EXPECT_EQ(depth_faults, 0) << "pixels at the background depth that are not background, or the reverse";
}

void TestRender_BeginEdgePass() {
  // The bench arrays are static so the renderer's pointers stay valid after this returns. The
  // surface array has one extra record because record 0 is unused, hence the 1 + surface_capacity.
  static edge_record bench_edges[DEFAULT_EDGE_CAPACITY];
  static edge_surface bench_surfaces[DEFAULT_SURFACE_CAPACITY + 1];
  static byte bench_warp[WARP_BUFFER_WIDTH * WARP_BUFFER_HEIGHT];
  warp_buffer = bench_warp;
  R_PrepareViewFrame();
  R_MarkVisibleLeaves();
  // The renderer's hunk edges are used when it has them, otherwise the bench's array.
  edge_array = hunk_edges ? hunk_edges : bench_edges;
  if (surfaces_on_stack) {
    surfaces = bench_surfaces;
    surfaces_end = bench_surfaces + 1 + surface_capacity;
  }
  R_StartEdgeFrame();
  model_origin = view_origin;
  currententity = &client_entities[0];
  vertex_base = cl.world_model->vertices;
}

const TestRenderFrame& TestRender_Scan() {
  last_frame = TestRenderFrame{};
  // Only the scan runs here, with no R_RenderView, so the observer sees just the flushes this scan
  // makes.
  R_ScanActiveEdges();
  return last_frame;
}

std::vector<edge_record*> TestRender_NewEdges(int line) {
  std::vector<edge_record*> out;
  for (edge_record* e = new_edges[line]; e; e = e->next) out.push_back(e);
  return out;
}

// frame_rows holds byte offsets and depth_rows holds pointers, one entry for each of the height
// rows.
void TestRender_UseFrame(byte* frame, int16_t* depth, int width, int height, int16_t clear_depth) {
  std::memset(frame, 0, static_cast<size_t>(width * height));
  for (int i = 0; i < width * height; i++) depth[i] = clear_depth;
  frame_buffer = frame;
  frame_row_bytes = width;
  depth_buffer = depth;
  depth_row_length = width;
  for (int y = 0; y < height; y++) {
    frame_rows[y] = y * width;
    depth_rows[y] = depth + y * width;
  }
}

// This reads vid.frame_buffer, the display's frame, not the frame_buffer that TestRender_UseFrame
// sets. TestRender_Depth reads depth_buffer, which TestRender_UseFrame does set.
int TestRender_Pixel(int x, int y) { return vid.frame_buffer[y * vid.row_bytes + x]; }

int TestRender_Depth(int x, int y) { return depth_buffer[y * depth_row_length + x]; }

TestRenderForms TestRender_HostForms() {
  TestRenderForms forms;
  for (int form = 0; form < TEST_FORMS; form++) forms.host[form] = d_host_form_runs[form];
  return forms;
}

int TestRender_HostFormRuns(TestRenderForm form, const TestRenderForms& before) {
  // The difference is taken in uint32_t before the cast, so a counter that wrapped still gives the
  // right count.
  return static_cast<int>(d_host_form_runs[form] - before.host[form]);
}

bool TestRender_HostFormExists(TestRenderForm form) {
  // Decided here from the build, not by asking the engine, so that a form that
  // is missing or never chosen shows.
#if defined(__SSE2__)
  const bool vector_code = true;
#else
  const bool vector_code = false;
#endif
  // The mesh-spans form counts as present with 8-byte pointers; the other forms count as present
  // with SSE2.
  return form == TEST_MESH_SPANS ? sizeof(std::uintptr_t) >= 8 : vector_code;
}

void TestRender_ExpectHostForm(TestRenderForm form, const TestRenderForms& before, bool portable) {
  const int runs = TestRender_HostFormRuns(form, before);
  // A run is expected only when the build has the form and the portable drawers were not asked
  // for; otherwise the count must stay 0.
  if (TestRender_HostFormExists(form) && !portable)
    EXPECT_GT(runs, 0) << "the host's own form " << form << " did not draw";
  else
    EXPECT_EQ(runs, 0) << "form " << form << " drew"
                       << (portable ? " when the portable one was asked for" : " on a build without it");
}

void TestRender_ExpectHostForms(const TestRenderForms& before, bool portable) {
  for (int form = 0; form < TEST_FORMS; form++)
    TestRender_ExpectHostForm(static_cast<TestRenderForm>(form), before, portable);
}

uint32_t TestRender_FrameHash() {
  // These are the 32-bit FNV offset basis and prime. Rows step by row_bytes, so bytes past the
  // width are not hashed.
  uint32_t h = 2166136261u;
  for (int y = 0; y < vid.height; y++)
    for (int x = 0; x < vid.width; x++) {
      h ^= vid.frame_buffer[y * vid.row_bytes + x];
      h *= 16777619u;
    }
  return h;
}

uint32_t TestRender_DepthHash() {
  uint32_t h = 2166136261u;
  for (int y = 0; y < vid.height; y++)
    for (int x = 0; x < vid.width; x++) {
      // The cast to uint16_t hashes negative depths by their bit pattern, low byte then high byte.
      const uint16_t d = static_cast<uint16_t>(depth_buffer[y * depth_row_length + x]);
      h = (h ^ (d & 0xFFu)) * 16777619u;
      h = (h ^ (d >> 8)) * 16777619u;
    }
  return h;
}

std::string TestRender_Artefacts() {
  // The current path is read at the time of the call, unlike TestRender_RunArtefacts.
  const std::filesystem::path folder = std::filesystem::current_path() / "artefacts";
  std::filesystem::create_directories(folder);
  return folder.string();
}

bool TestRender_WriteFramePng(const std::string& path) {
#ifdef KELVO_HAVE_PNG
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(vid.width * vid.height));
  for (int y = 0; y < vid.height; y++)
    for (int x = 0; x < vid.width; x++) {
      // Each palette entry is 3 bytes. The pixel packs e[2], e[1] and e[0] from high to low under
      // an opaque alpha, so entry (10, 20, 30) gives 0xFF1E140A.
      const unsigned char* e = host_globals.base_palette + 3 * vid.frame_buffer[y * vid.row_bytes + x];
      pixels[static_cast<std::size_t>(y * vid.width + x)] =
          0xFF000000u | static_cast<std::uint32_t>(e[2]) << 16 | static_cast<std::uint32_t>(e[1]) << 8 | e[0];
    }
  return Sim_WritePng(path.c_str(), pixels.data(), vid.width, vid.height);
#else
  (void)path;
  return false;
#endif
}

bool TestRender_WriteDepthPng(const std::string& path) {
#ifdef KELVO_HAVE_PNG
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(vid.width * vid.height));
  for (int y = 0; y < vid.height; y++)
    for (int x = 0; x < vid.width; x++) {
      // 1/z grows toward the eye: nearer is brighter; the background is black.
      const int d = TestRender_Depth(x, y);
      // A depth of 1600 gives level 140 (40 + 100). Depths of 3440 and above reach 255, and depths
      // of 0 or less stay black.
      int level = d <= 0 ? 0 : 40 + d / 16;
      if (level > 255) level = 255;
      const std::uint32_t g = static_cast<std::uint32_t>(level);
      pixels[static_cast<std::size_t>(y * vid.width + x)] = 0xFF000000u | g << 16 | g << 8 | g;
    }
  return Sim_WritePng(path.c_str(), pixels.data(), vid.width, vid.height);
#else
  (void)path;
  return false;
#endif
}
