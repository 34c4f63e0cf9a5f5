// Test support for the display and 2D drawing.
#include "tests/support/display_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/files.h"
#include "core/wad.h"
#include "platform/sim/dma.h"
#include "platform/sim/frames.h"
#include "platform/sim/gs.h"
#include "platform/sim/registers.h"
#include "platform/sim/settings.h"
#include "render/draw.h"
#include "tests/support/files_support.h"
#include "tests/support/memory_support.h"
#include "tools/kit/gfx.h"
#include "tools/kit/wad_writer.h"

void TestDisplay_Start(const display_build& build, int memory_size) {
  TestMemory_Start(memory_size);
  // Only the pointer is stored, so the build must outlive the display's use of it.
  vid_build = &build;
  VID_Startup();
}

void TestDisplay_WaitForGif() {
  // Polls at most 1<<20 (1,048,576) times and returns once CHCR_STR is clear. Otherwise it records
  // a non-fatal failure and returns anyway.
  for (int poll = 0; poll < 1 << 20; poll++)
    if (!(Hw_Read32(D2_CHCR) & CHCR_STR)) return;
  ADD_FAILURE() << "the GIF channel stays busy";
}

// The second argument is the frame width in units of 64 pixels: VID_WIDTH/64.
std::uint32_t TestDisplay_GsPixel(int x, int y) { return Sim_GsPixel(0, VID_WIDTH / 64, x, y); }

// Entries are three bytes each. Bytes 0, 1 and 2 go to bits 0-7, 8-15 and 16-23 under an alpha of
// FF, so entry (0x10,0x20,0x30) gives 0xFF302010.
std::uint32_t TestDisplay_Colour(const unsigned char* palette, int index) {
  const unsigned char* e = palette + 3 * index;
  return 0xFF000000u | static_cast<std::uint32_t>(e[2]) << 16 | static_cast<std::uint32_t>(e[1]) << 8 | e[0];
}

std::string TestDraw_Start(const std::vector<TestDrawFile>& extra, int memory_size) {
  std::string mass = TestFiles_MakeMassFolder();
  std::string game = mass + "/ov1/";
  Kit_WriteFile(game + "gfx.wad", Kit_BuildWad(Kit_MakeGfxLumps()));
  for (const kit_member& member : Kit_MakeLoosePictures()) Kit_WriteFile(game + member.name, member.data);
  // Written after the kit's files, so an extra file of the same name overwrites the kit's.
  for (const TestDrawFile& file : extra) Kit_WriteFile(game + file.name, file.data);

  // The files exist before start-up, and memory is up before COM_FileSystemInit. The archive is
  // loaded before Draw_Setup reads it.
  TestFiles_StartWithoutFileSystem(mass);
  TestMemory_Start(memory_size);
  COM_FileSystemInit();
  vid_build = &vid_build_pal;
  VID_Startup();
  W_LoadWadFile("gfx.wad");
  Draw_Setup();
  return mass;
}

void TestDraw_FillFrame(int colour) {
  // Fills only VID_WIDTH bytes of each row; any bytes beyond it up to row_bytes stay as they were.
  for (int y = 0; y < vid.height; y++) std::memset(vid.frame_buffer + y * vid.row_bytes, colour, VID_WIDTH);
}

int TestDraw_Pixel(int x, int y) { return vid.frame_buffer[y * vid.row_bytes + x]; }

int TestDraw_FontByte(int glyph, int column, int row) {
  // The font is a 16x16 grid of 8x8 glyph cells, DRAW_FONT_WIDTH bytes per row. Glyph 0x41 lies in
  // cell row 4, column 1: offset 4*8*W + 1*8, plus row*W + column.
  return draw_font[(glyph >> 4) * 8 * DRAW_FONT_WIDTH + (glyph & 15) * 8 + row * DRAW_FONT_WIDTH + column];
}

namespace {
// Set by TestSnapshot_Start; Ask and Keep need it to have run first.
std::string snapshot_artefacts;
std::string snapshot_folder;
}  // namespace

void TestSnapshot_Start() {
  snapshot_artefacts = (std::filesystem::current_path() / "artefacts").string();
  snapshot_folder = snapshot_artefacts + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::create_directories(snapshot_folder);
  Sim_SetSnapshotDirectory(snapshot_folder);
}

int TestSnapshot_Ask() {
  // The first frame not yet shown is the one asked for.
  const int frame = Sim_FramesShown() + 1;
  Sim_SetSnapshotFrames({frame});
  return frame;
}

void TestSnapshot_Keep(int frame, const std::string& name) {
  char shot[32];
  // Frame 7 gives "/snapshot-0007".
  std::snprintf(shot, sizeof(shot), "/snapshot-%04d", frame);
  // Each extension is moved when its file exists; a missing one is skipped without a failure.
  for (const char* extension : {".png", ".ppm"}) {
    const std::string from = snapshot_folder + shot + extension;
    if (std::filesystem::exists(from))
      std::filesystem::rename(from, snapshot_artefacts + "/" + name + extension);
  }
}
