// Whole frames of the sample level (with a mesh, a sprite, the weapon and particles)
// from the player's start in the 640 x 480 build,
// and their display. `bash build.sh callgrind frame` counts them and prints the
// instructions per frame and per pixel of each stage (frame_stages.txt); with
// KELVO_PORTABLE_SPANS set, the spans are drawn by the portable code that the MIPS
// build runs instead of the host's own forms.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "host/host.h"
#include "platform/ps2/display.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/entities_scene_support.h"
#include "tests/bench/render_bench_support.h"

namespace {

// One whole frame of the sample level with its entities and particles, the
// surface cache warm.
void SampleFrame(benchmark::State& state) {
  BenchRender_StartSampleLevel();
  BenchRender_PlaceSampleEntities();
  d_portable_spans = std::getenv("KELVO_PORTABLE_SPANS") != nullptr;
  R_RenderView();
  for (auto _ : state) {
    R_RenderView();
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = vid.width * vid.height;
}
KELVO_BENCHMARK(SampleFrame, 20);

// The frame's display: the 8-bit frame through the palette into the GS.
void PresentFrame(benchmark::State& state) {
  BenchRender_StartSampleLevel();
  VID_StorePalette(host_globals.base_palette);
  for (auto _ : state) VID_PresentFrame();
}
KELVO_BENCHMARK(PresentFrame, 20);

}  // namespace
