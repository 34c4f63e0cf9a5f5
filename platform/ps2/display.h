// The display driver: the 8-bit engine frame and its description for the drawing
// code (video_definition), the depth buffer and surface cache block, the GS set-up
// for the build's display mode, and once per frame the conversion of the 8-bit
// frame through the palette into 32-bit pixels uploaded to the GS by DMA.
#pragma once

#include <cstdint>

#include "core/defs.h"

constexpr int VID_WIDTH = 640;         // engine frame width in every build
constexpr int VID_MAX_HEIGHT = 480;    // the tallest engine frame (VGA)
constexpr int VID_PALETTE_SIZE = 768;  // 256 entries of red, green, blue
constexpr int VID_PAGE_COUNT = 2;
constexpr int VID_WARP_MAX_WIDTH = 320;  // the largest view the underwater warp draws
constexpr int VID_WARP_MAX_HEIGHT = 200;
constexpr int VID_CHUNK_QWORDS = 16384;                 // largest IMAGE chunk of one upload
constexpr int VID_PACKET_QWORDS = 5;                    // a GIF tag and up to four A+D pairs
constexpr std::uint64_t VID_CLEAR_COLOUR = 0x64646464;  // grey, alpha 100

// The build's display mode: eight unsigned 16-bit fields.
struct display_mode {
  std::uint16_t crt_mode;        // the kernel's display mode number (SetGsCrt)
  std::uint16_t width;           // GS frame width in pixels
  std::uint16_t height;          // GS frame height in lines
  std::uint16_t pixel_format;    // GS pixel storage mode (0: PSMCT32)
  std::uint16_t bits_per_pixel;  // informational
  std::uint16_t magnification;   // video clocks per pixel
  std::uint16_t offset_x;        // display position in video clocks
  std::uint16_t offset_y;        // display position in lines
};
static_assert(sizeof(display_mode) == 16);

// What one program build fixes: its display mode and the engine frame's height.
struct display_build {
  display_mode mode;
  int frame_height;
};

extern const display_build vid_build_pal;   // 640 x 265 in a 480-line GS frame
extern const display_build vid_build_vga;   // 640 x 480
extern const display_build vid_build_ntsc;  // 640 x 224
// The build VID_Startup sets up. The program's entry chooses it before the host
// starts (the library is compiled once for all three programs); PAL when unset.
extern const display_build* vid_build;

// The engine frame as the drawing code sees it.
struct video_definition {
  byte* frame_buffer;           // the 8-bit frame, row_bytes apart
  byte* colour_map;             // the host's colour map
  std::uint16_t* colour_map16;  // not used by this 8-bit system: null
  int fullbright_count;         // not used
  int row_bytes;
  int width;
  int height;
  float aspect;  // (height / 640) x 4/3
  int page_count;
  int recalc_view;       // set by the client, screen and view code
  byte* console_buffer;  // the console's view of the frame
  int console_row_bytes;
  int console_width;
  int console_height;
  int warp_max_width;
  int warp_max_height;
  byte* direct_buffer;  // null: direct drawing does nothing here
};

extern video_definition vid;

// The driver's own state.
struct video_state {
  byte* frame;                  // the 8-bit frame (640 x H, from the heap)
  byte* depth_block;            // high-hunk block: depth buffer, then surface cache
  int high_mark;                // the hunk's high mark taken before that block
  std::uint16_t* depth_buffer;  // 640 x H 16-bit depth values
  byte* surface_cache;
  int surface_cache_size;
  std::uint16_t gs_width_minus1;
  std::uint16_t gs_height_minus1;
  byte palette[VID_PALETTE_SIZE];                                 // used by the next VID_PresentFrame
  alignas(16) std::uint32_t frame32[VID_WIDTH * VID_MAX_HEIGHT];  // the converted frame
  alignas(16) std::uint64_t packet[VID_PACKET_QWORDS * 2];        // reused by every GS operation
};

extern video_state vid_state;

void VID_Startup();
void VID_Shutdown();
// Converts the whole 8-bit frame through the palette copy and uploads it.
void VID_PresentFrame();
void VID_StorePalette(const byte* palette);
void VID_StoreShiftedPalette(const byte* palette);
// Direct drawing onto the shown screen (the loading disc): nothing on this platform.
void VID_DrawDirectRect(int x, int y, const byte* pixels, int width, int height);
void VID_RestoreDirectRect(int x, int y, int width, int height);
void VID_AllocDepthAndCache();

// GS operations.
void VID_SetDisplayMode(const display_mode& mode);
void VID_ResetDmaController();
// Fills x0..x1, y0..y1 inclusive with the clear colour (clipped by the scissor).
void VID_FillRect(int x0, int y0, int x1, int y1);
// Uploads width x height 32-bit pixels to the GS frame at (x, y).
void VID_UploadImage(int x, int y, int width, int height, const std::uint32_t* pixels);
