// Fuzz target: a loose picture ("gfx/*.lmp") as the menus load it by name, then
// drawn where it fits the frame, plain and see-through.
#include <cstddef>
#include <cstdint>

#include "render/draw.h"
#include "tests/fuzz/fuzz_frame.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
  Fuzz_WriteGameFile("gfx/fuzz.lmp", data, size);
  Fuzz_StartFiles();
  Fuzz_StartFrame();
  pic* picture = Draw_CachePic("gfx/fuzz.lmp");
  Draw_Pic(0, 0, picture);
  Draw_TransPic(0, 0, picture);
  // A second look-up comes from the cache.
  Draw_CachePic("gfx/fuzz.lmp");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(nullptr, Body, data, size);
}
