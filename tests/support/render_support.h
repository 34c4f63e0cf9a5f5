// The renderer's test bench: a view and a world from the content kit's world
// builder, a frame run through R_RenderView, and what came out of it: the surfaces
// and edges emitted, every span handed to the rasterizer with a per-pixel count of
// how often the view was covered, and the frame and depth buffer as pictures (PNG
// on the host, in the test run's artefacts folder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/maths.h"
#include "platform/ps2/display.h"
#include "render/edge_emit.h"
#include "render/rasterizer.h"
#include "tools/kit/bsp_file.h"
#include "tools/kit/world_builder.h"

struct model;
struct span;

struct TestRenderSpan {
  int surface;  // record number (1 is the background)
  int u, v, count;
  int flush;  // which hand-over to the rasterizer drew it (0 first)
};

struct TestRenderFrame {
  std::vector<edge_surface> surfaces;  // records 0 .. next free - 1 (0 unused) at the first flush
  std::vector<edge_record> edges;      // the frame's edge records at the first flush
  std::vector<TestRenderSpan> spans;   // every span of the frame
  std::vector<int> coverage;           // per view pixel (row-major in the view): spans covering it
  std::vector<std::string> faults;     // spans outside the view
  int flushes = 0;
};

// Memory, a fresh game folder with the file system and model table, the kit's
// colour map, the display of the given build, the 2D-free renderer start-up and
// the screen's view rectangle for the whole frame. Gives the game folder.
std::string TestRender_Start(const display_build& build = vid_build_vga,
                             const std::vector<std::string>& arguments = {}, int memory_size = 24 << 20);

// Watches the frames of an engine started another way (the whole host): the
// observer that TestRender_Frame reads.
void TestRender_Watch();
// The client's world made from a loaded model: entity 0, precache 1, a fresh
// fragment pool, then R_PrepareNewMap.
void TestRender_UseWorld(model* world);

// The kit's world written as "maps/<name>.bsp", loaded, made the client's world
// (entity 0, precache 1) with a fresh fragment pool, then R_PrepareNewMap.
model* TestRender_LoadWorld(const kit_bsp& world, const std::string& name = "test");
// A world of boxes with the kit's sample textures (the description's own textures
// when it names any).
kit_bsp TestRender_BuildWorld(kit_world_desc desc);
// A box from (x0, y0, z0) to (x1, y1, z1): the sample textures, or this one on every
// side; open space unless contents says water, slime, lava or sky.
kit_world_box TestRender_Room(int x0, int y0, int z0, int x1, int y1, int z1, const char* texture = nullptr,
                              int contents = KIT_CONTENTS_EMPTY);
// A world of one unlit room from (0, 0, 0) to (256, 256, 128), loaded as the
// client's (TestRender_LoadWorld).
model* TestRender_LoadOneRoom();

// The eye, its angles and the horizontal field of view; the view is recomputed
// over the whole frame (no status lines).
void TestRender_SetView(const vector3& origin, const vector3& angles, float fov_x = 90.0f);

// Appends an entity to the client's visible-entity list for the next frame.
void TestRender_AddEntity(render_entity* entity);

// One frame through R_RenderView, watched. The visible-entity list is emptied
// afterwards, as the client's relinking does before each frame.
const TestRenderFrame& TestRender_Frame();
// The last frame's capture.
const TestRenderFrame& TestRender_LastFrame();
// Surfaces of the last frame (record numbers) that received spans.
std::vector<int> TestRender_SurfacesWithSpans();
// The record number of the surface whose spans cover the view pixel (x, y) in the
// last frame, or 0.
int TestRender_SurfaceAt(int x, int y);

// The frame's invariants, as failures of the current test: no span outside the
// view, every view pixel covered exactly once, and a pixel at the background's
// depth exactly where the background was drawn.
void TestRender_ExpectInvariants(const TestRenderFrame& f);
// The first two alone.
void TestRender_ExpectEveryPixelOnce(const TestRenderFrame& f);

// The first half of a frame by hand, for driving the edge emitter directly: the
// view set-up and visible leaves, the bench's own edge and surface arrays (the
// default sizes), R_StartEdgeFrame, and the world as the current entity.
void TestRender_BeginEdgePass();
// The second half by hand: R_ScanActiveEdges, watched like a frame.
const TestRenderFrame& TestRender_Scan();
// Edge records filed under a scan line (new_edges), in list order.
std::vector<edge_record*> TestRender_NewEdges(int line);

// Points the rasterizer at a frame of width x height pixels of the test's own in
// place of the display's, with its depth buffer and row tables: the frame cleared
// to 0, every depth entry set to clear_depth.
void TestRender_UseFrame(byte* frame, int16_t* depth, int width, int height, int16_t clear_depth);

// The frame pixel and depth entry at (x, y).
int TestRender_Pixel(int x, int y);
int TestRender_Depth(int x, int y);

// FNV-1a over the whole 8-bit frame: the same frame gives the same number on
// every build.
uint32_t TestRender_FrameHash();
// FNV-1a over the depth buffer's entries of the whole frame, low byte first.
uint32_t TestRender_DepthHash();

// The drawers of which the host has forms of its own, and how often the engine's
// host forms drew so far (d_host_form_runs, counted inside the branch that
// draws: textured spans per surface, span depths and mesh spans per span).
enum TestRenderForm {
  TEST_TEXTURED_SPANS = HOST_FORM_TEXTURED_SPANS,
  TEST_SPAN_DEPTHS = HOST_FORM_SPAN_DEPTHS,
  TEST_MESH_SPANS = HOST_FORM_MESH_SPANS,
  TEST_FORMS = HOST_FORMS
};
struct TestRenderForms {
  uint32_t host[TEST_FORMS];
};
TestRenderForms TestRender_HostForms();
// How often the host's form of a drawer drew since the counts were `before`.
int TestRender_HostFormRuns(TestRenderForm form, const TestRenderForms& before);
// Whether this build has the host's own form of a drawer (vector code for the
// textured spans and span depths, 64-bit words for the mesh spans).
bool TestRender_HostFormExists(TestRenderForm form);
// Checks, as failures of the current test, that the host's own form of a drawer
// ran since the counts were `before`, where this build has that form and the
// portable one was not asked for; that it did not run otherwise.
void TestRender_ExpectHostForm(TestRenderForm form, const TestRenderForms& before, bool portable);
// The same for every drawer.
void TestRender_ExpectHostForms(const TestRenderForms& before, bool portable);

// The artefacts folder of the test run (made when missing).
std::string TestRender_Artefacts();
// The 8-bit frame through the kit's palette, and the depth buffer as grey levels,
// written as PNG files (host builds with the PNG library; false elsewhere).
bool TestRender_WriteFramePng(const std::string& path);
bool TestRender_WriteDepthPng(const std::string& path);
