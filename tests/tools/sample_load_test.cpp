// The sample game as the engine reads it: the folder written by the kit is found on
// "mass:", its archive opens, and every picture, the palette and the colour map load
// through the engine's own file and picture-archive functions with the sizes the
// kit made.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/files.h"
#include "core/wad.h"
#include "tests/support/files_support.h"
#include "tools/kit/gfx.h"
#include "tools/kit/palette.h"
#include "tools/kit/picture.h"
#include "tools/kit/sample.h"

namespace {

int HostLong(const byte* p) {
  int value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

void StartOnSample() {
  const std::string mass = TestFiles_MakeMassFolder();
  ASSERT_TRUE(Kit_WriteSampleGame(mass));
  TestFiles_Start(mass);
}

TEST(SampleLoad, EveryArchivePictureLoadsThroughTheEngine) {
  StartOnSample();
  W_LoadWadFile("gfx.wad");
  const kit_lump_list lumps = Kit_MakeGfxLumps();
  ASSERT_EQ(wad_numlumps, static_cast<int>(lumps.size()));
  for (const kit_lump& lump : lumps) {
    const wad_lump* info = W_GetLumpinfo(lump.name.c_str());
    EXPECT_EQ(info->size, static_cast<int>(lump.data.size())) << lump.name;
    EXPECT_EQ(info->type, lump.type) << lump.name;
    const byte* data = W_LumpDataByName(lump.name.c_str());
    if (lump.type == 'B') {
      kit_picture made;
      ASSERT_TRUE(Kit_ReadPicture(lump.data, made));
      EXPECT_EQ(HostLong(data), made.width) << lump.name;
      EXPECT_EQ(HostLong(data + 4), made.height) << lump.name;
    }
    EXPECT_EQ(std::memcmp(data + 8, lump.data.data() + 8, lump.data.size() - 8), 0) << lump.name;
  }
  // The font is found by the name the 2D layer asks for.
  EXPECT_EQ(W_GetLumpinfo("CONCHARS")->size, 128 * 128);
}

TEST(SampleLoad, PaletteColourMapScriptsAndLoosePicturesLoad) {
  StartOnSample();
  const struct {
    const char* name;
    int length;
  } fixed[] = {{"gfx/palette.lmp", KIT_PALETTE_SIZE}, {"gfx/colormap.lmp", KIT_COLORMAP_SIZE}};
  for (const auto& f : fixed) {
    ASSERT_NE(COM_LoadToHunk(f.name), nullptr) << f.name;
    EXPECT_EQ(last_file_size, f.length) << f.name;
  }
  for (const char* script : {"kelvo.rc", "default.cfg"}) {
    const byte* text = COM_LoadToHunk(script);
    ASSERT_NE(text, nullptr) << script;
    EXPECT_GT(last_file_size, 0);
    EXPECT_EQ(text[last_file_size], 0) << "scripts load NUL-terminated";
  }
  for (const kit_member& m : Kit_MakeLoosePictures()) {
    const byte* data = COM_LoadToHunk(m.name.c_str());
    ASSERT_NE(data, nullptr) << m.name;
    ASSERT_EQ(last_file_size, static_cast<int>(m.data.size())) << m.name;
    kit_picture made;
    ASSERT_TRUE(Kit_ReadPicture(m.data, made));
    EXPECT_EQ(HostLong(data), made.width) << m.name;
    EXPECT_EQ(HostLong(data + 4), made.height) << m.name;
  }
}

}  // namespace
