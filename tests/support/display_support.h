// Test support for the display and 2D drawing: the display started for a chosen
// build over fresh memory, reading the GS frame back, and a 2D start-up over a
// fresh "mass:" folder holding the kit's picture archive and loose pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ps2/display.h"
#include "tools/kit/bytes.h"

// Memory of the given size, the build, then VID_Startup.
void TestDisplay_Start(const display_build& build, int memory_size = 8 << 20);
// Reads D2_CHCR, as the driver does, until the GIF channel's transfer has ended
// (a test failure if it never does).
void TestDisplay_WaitForGif();
// A pixel of the GS frame the driver uploads into (page 0, 640 wide).
std::uint32_t TestDisplay_GsPixel(int x, int y);
// The PSMCT32 value the driver makes of a palette entry.
std::uint32_t TestDisplay_Colour(const unsigned char* palette, int index);

struct TestDrawFile {
  std::string name;  // relative to the game directory, e.g. "gfx/conback.lmp"
  kit_bytes data;
};

// A fresh "mass:" folder with the kit's "gfx.wad" and loose pictures (plus
// `extra` files, which replace kit files of the same name), the file system,
// the PAL display, the picture archive and Draw_Setup. Gives the mass folder.
std::string TestDraw_Start(const std::vector<TestDrawFile>& extra = {}, int memory_size = 8 << 20);
// Fills the whole 8-bit frame with one colour.
void TestDraw_FillFrame(int colour);
// A frame pixel.
int TestDraw_Pixel(int x, int y);
// The font byte at (column, row) of a glyph.
int TestDraw_FontByte(int glyph, int column, int row);

// Snapshots kept as artefacts: frames shown go to a folder of the running test's
// own under the test run's "artefacts" (tests run side by side). TestSnapshot_Ask
// asks for the next frame shown and gives its number; once it has been shown,
// TestSnapshot_Keep moves it into the artefacts as NAME.png.
void TestSnapshot_Start();
int TestSnapshot_Ask();
void TestSnapshot_Keep(int frame, const std::string& name);
