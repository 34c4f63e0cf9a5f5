// Fuzz target: the picture archive "gfx.wad" and the named pictures the 2D
// drawing takes from it at start-up (the font, the loading disc, the back tile),
// then drawn: every glyph and a tiled area.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/wad.h"
#include "render/draw.h"
#include "tests/fuzz/fuzz_frame.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
  Fuzz_WriteGameFile("gfx.wad", data, size);
  Fuzz_StartFiles();
  Fuzz_StartFrame();
  W_LoadWadFile("gfx.wad");
  Draw_Setup();
  for (int glyph = 0; glyph < 256; glyph++) Draw_Glyph((glyph & 63) * 8, (glyph >> 6) * 8, glyph);
  Draw_BackTileRect(0, 40, 200, 100);
  for (const char* name : {"disc", "backtile", "num_0", "sb_armor1", "missing"}) {
    if (W_GetLumpinfo(name)) Draw_WadPicture(name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(nullptr, Body, data, size);
}
