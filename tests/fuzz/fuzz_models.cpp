// Shared body of the model fuzz targets.
#include "tests/fuzz/fuzz_models.h"

#include <cstring>

#include "core/files.h"
#include "core/hunk.h"
#include "render/default_texture.h"
#include "render/model.h"
#include "tests/fuzz/fuzz_support.h"

void Fuzz_StartModels(const std::uint8_t*, std::size_t) {
  Fuzz_StartFiles();
  Mod_Startup();
  R_MakeDefaultTexture();
}

model* Fuzz_LoadModel(const char* name, std::int32_t magic, const std::uint8_t* data, std::size_t size) {
  byte* bytes = Fuzz_HunkCopy(data, size);
  // A magic of 0, or an input shorter than four bytes, leaves the bytes as given.
  if (magic && size >= 4) {
    // Little-endian: byte i takes bits 8i to 8i+7, so 0x44332211 gives 11 22 33 44.
    for (int i = 0; i < 4; i++) bytes[i] = static_cast<byte>(static_cast<std::uint32_t>(magic) >> (8 * i));
  }
  // `size` leaves out the NUL that Fuzz_HunkCopy adds, so the file holds exactly the input.
  Fuzz_WriteGameFile(name, bytes, size);
  return Mod_FindAndLoad(name, 1);
}
