// Worlds the fuzz targets found upsetting the loader (undefined behaviour caught
// by the sanitizers), rebuilt from the one-room world.
#include "render/model_brush.h"

#include <string>

#include "render/model.h"
#include "tests/support/fatal.h"
#include "tests/support/models_support.h"

namespace {

void PatchLong(std::string& bytes, std::size_t at, unsigned value) {
  for (int i = 0; i < 4; i++)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xff);
}

}  // namespace

TEST(WorldFuzzFoundDeathTest, HugeTextureSidesAreRefusedBeforeTheirProduct) {
  // 0xF0000000 x 0xF0000000 does not fit a signed 64-bit product.
  for (unsigned side : {0xF0000000u, 0x80000000u}) {
    EXPECT_SYS_ERROR(
        {
          const std::string game = TestModels_Start();
          std::string bytes = TestModels_WorldBytes(TestModels_Room());
          const std::size_t texture =
              static_cast<std::size_t>(TestModels_LumpOffset(bytes, LUMP_TEXTURES)) + 8;
          PatchLong(bytes, texture + 16, side);
          PatchLong(bytes, texture + 20, side);
          TestModels_WriteFile(game, "maps/bad.bsp", bytes);
          Mod_FindAndLoad("maps/bad.bsp", 1);
        },
        "Bad model file maps/bad.bsp: texture wall runs past the texture lump");
  }
}
