// Fuzz target: a pack archive. The input is the game folder's "pak0.pak"; the file
// system opens it at start-up, then files are looked up and loaded through it.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/files.h"
#include "core/hunk.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
  Fuzz_WriteGameFile("pak0.pak", data, size);
  Fuzz_StartFiles();
  COM_Path_f();
  for (const char* name : {"kelvo.rc", "default.cfg", "gfx/palette.lmp", "progs.dat", "missing.txt"}) {
    int mark = Hunk_GetLowMark();
    COM_LoadToHunk(name);
    Hunk_FreeToLowMark(mark);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(nullptr, Body, data, size);
}
