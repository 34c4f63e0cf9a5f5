// The display driver: the 8-bit frame and its description, the depth buffer and
// surface cache block, the GS set-up through the DMA controller and the GIF, and
// the per-frame conversion and upload.
#include "platform/ps2/display.h"

#include <cstdlib>
#include <cstring>

#include "client/screen.h"
#include "core/console.h"
#include "core/hunk.h"
#include "host/host.h"
#include "platform/ps2/sys.h"
#include "platform/sim/dma.h"
#include "platform/sim/gif.h"
#include "platform/sim/gs.h"
#include "platform/sim/kernel.h"
#include "platform/sim/registers.h"
#include "render/rasterizer.h"
#include "render/surface_cache.h"

//                                  CRT   width height format bpp mag  x    y
const display_build vid_build_pal = {{3, 640, 480, 0, 32, 4, 656, 35}, 265};
// Unlike PAL, whose 265-line engine frame sits in a 480-line GS frame, the VGA build's engine
// frame fills the whole GS frame: both heights are 480.
const display_build vid_build_vga = {{0x1C, 640, 480, 0, 32, 2, 356, 18}, 480};
const display_build vid_build_ntsc = {{2, 640, 224, 0, 32, 4, 656, 36}, 224};
// PAL stays the build unless the program's entry repoints this before VID_Startup reads it.
const display_build* vid_build = &vid_build_pal;

video_definition vid;
video_state vid_state;

namespace {

constexpr std::uint32_t CHCR_START_FROM_MEMORY = 0x101;  // from memory, normal mode, start
constexpr std::uint64_t PMODE_CIRCUIT2 = 0xFF66;         // circuit 2 on, circuit 1 off, alpha 0xFF
constexpr std::uint64_t GS_INTERRUPTS_MASKED = 0xFF00;
constexpr std::uint32_t D_STAT_CHANNEL_FLAGS = 0xFF1F;

// Sends `count` quadwords from `data` through the GIF channel and waits for the end.
void SendToGif(const void* data, int count) {
  // The channel reads main memory, so the data cache is written back first; without it the GIF
  // could receive bytes still held only in the cache.
  FlushCache(FLUSH_DATA_CACHE);
  Hw_Write32(D2_QWC, static_cast<std::uint32_t>(count));
  Hw_Write32(D2_MADR, DMA_BusAddress(data));
  Hw_Write32(D2_CHCR, CHCR_START_FROM_MEMORY);
  // Busy-waits until the channel clears its start bit; returning earlier would let the next caller
  // refill vid_state.packet while it is still being sent.
  while (Hw_Read32(D2_CHCR) & CHCR_STR) {
  }
}

// Fills the packet with a PACKED A+D tag and the register writes, then sends it.
struct register_write {
  int reg;
  std::uint64_t value;
};

// Quadword 0 is a PACKED tag with NLOOP = count and a single A+D descriptor; each following
// quadword holds the value in its low half and the register number in its high half. The packet
// holds VID_PACKET_QWORDS quadwords, so count may be at most 4 (VID_FillRect and VID_UploadImage
// send 4, making 5).
void SendRegisters(const register_write* writes, int count) {
  std::uint64_t* packet = vid_state.packet;
  packet[0] = GIF_TagLow(static_cast<std::uint64_t>(count), 1, 0, 0, GIF_FLG_PACKED, 1);
  packet[1] = GIF_REG_AD;
  for (int i = 0; i < count; i++) {
    packet[2 + 2 * i] = writes[i].value;
    packet[3 + 2 * i] = static_cast<std::uint64_t>(writes[i].reg);
  }
  SendToGif(packet, 1 + count);
}

// A 12.4 fixed-point vertex for XYZ2 (Z 0).
std::uint64_t Vertex(int x, int y) {
  // Coordinates become 12.4 fixed point: x = 640 gives 10240 (0x2800) in bits 0-15 and y in bits
  // 16-31. Values of 4096 or more do not fit 16 bits and wrap.
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(x * 16) & 0xFFFF) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(y * 16) & 0xFFFF) << 16;
}

}  // namespace

void VID_Startup() {
  const display_build& build = *vid_build;
  int height = build.frame_height;

  vid.width = VID_WIDTH;
  vid.height = height;
  vid.warp_max_width = VID_WARP_MAX_WIDTH;
  vid.warp_max_height = VID_WARP_MAX_HEIGHT;
  vid.page_count = VID_PAGE_COUNT;
  vid.colour_map = host_globals.colour_map;

  // The engine frame is 640 x H bytes, for PAL 640 x 265 = 169600.
  vid_state.frame = static_cast<byte*>(std::malloc(static_cast<std::size_t>(VID_WIDTH) * height));
  vid.frame_buffer = vid_state.frame;

  // This must come after vid.height is set, since the depth and cache sizes are computed from it.
  VID_AllocDepthAndCache();

  vid.console_buffer = vid_state.frame;
  vid.console_row_bytes = VID_WIDTH;
  vid.console_width = VID_WIDTH;
  vid.console_height = height;
  vid.row_bytes = VID_WIDTH;
  vid.direct_buffer = nullptr;

  float ratio = static_cast<float>(height) / static_cast<float>(VID_WIDTH);
  // For PAL: 265 / 640 = 0.4140625, times 4/3 gives about 0.552.
  vid.aspect = static_cast<float>(static_cast<double>(ratio) * 1.3333333333333333);

  VID_SetDisplayMode(build.mode);
  VID_FillRect(0, 0, VID_WIDTH, height);
}

void VID_Shutdown() { Con_PrintFormatted("VID_Shutdown\n"); }

void VID_AllocDepthAndCache() {
  // On a repeat call the surface cache is emptied before the old block goes back to the saved high
  // mark, so the cache keeps no entries in freed memory.
  if (vid_state.depth_block) {
    D_EmptySurfaceCache();
    Hunk_FreeToHighMark(vid_state.high_mark);
    vid_state.depth_block = nullptr;
    vid_state.depth_buffer = nullptr;
  }
  vid_state.high_mark = Hunk_GetHighMark();

  // Two bytes per depth value: for PAL, 640 x 265 x 2 = 339200 bytes, with the surface cache
  // placed directly after them.
  int depth_size = VID_WIDTH * vid.height * 2;
  int cache_size = D_CacheSizeForResolution(VID_WIDTH, vid.height);
  byte* block = static_cast<byte*>(Hunk_HighAllocName(depth_size + cache_size, "video"));
  if (!block) Sys_Error("Not enough memory for video mode\n");

  vid_state.depth_block = block;
  vid_state.depth_buffer = reinterpret_cast<std::uint16_t*>(block);
  vid_state.surface_cache = block + depth_size;
  vid_state.surface_cache_size = cache_size;
  // The renderer's global depth_buffer and vid_state.depth_buffer both address the start of the
  // same block.
  depth_buffer = reinterpret_cast<std::int16_t*>(block);
  D_SetupSurfaceCache(vid_state.surface_cache, cache_size);

  vid.console_buffer = vid_state.frame;
}

void VID_ResetDmaController() {
  Hw_Write32(D2_SADR, 0);
  Hw_Write32(D2_CHCR, 0);
  Hw_Write32(D2_TADR, 0);
  Hw_Write32(D2_MADR, 0);
  Hw_Write32(D2_ASR1, 0);
  Hw_Write32(D2_ASR0, 0);
  Hw_Write32(D_STAT, D_STAT_CHANNEL_FLAGS);
  Hw_Write32(D_STAT, Hw_Read32(D_STAT) & D_STAT_CHANNEL_FLAGS);
  Hw_Write32(D_CTRL, 0);
  Hw_Write32(D_PCR, 0);
  Hw_Write32(D_SQWC, 0);
  Hw_Write32(D_RBOR, 0);
  Hw_Write32(D_RBSR, 0);
  // The controller is enabled only after every channel 2 and global register has been reset, so
  // SendToGif afterwards starts from a known state.
  Hw_Write32(D_CTRL, Hw_Read32(D_CTRL) | D_CTRL_DMAE);
}

void VID_SetDisplayMode(const display_mode& mode) {
  // VID_UploadImage gets the buffer width back from the stored value: (639 + 1) / 64 = 10.
  vid_state.gs_width_minus1 = static_cast<std::uint16_t>(mode.width - 1);
  vid_state.gs_height_minus1 = static_cast<std::uint16_t>(mode.height - 1);

  VID_ResetDmaController();
  Hw_Write64(GS_CSR, GS_CSR_RESET);
  // Memory synchronisation: the stand-in's register writes already land in order.
  GsPutIMR(GS_INTERRUPTS_MASKED);
  SetGsCrt(0, static_cast<short>(mode.crt_mode), 1);

  // The GS counts buffer width in 64-pixel units: 640 / 64 = 10. It goes to bit 9 of DISPFB2 and
  // bit 16 of FRAME_1.
  std::uint64_t buffer_width = mode.width / 64;
  Hw_Write64(GS_PMODE, PMODE_CIRCUIT2);
  Hw_Write64(GS_DISPFB2, buffer_width << 9 | static_cast<std::uint64_t>(mode.pixel_format) << 15);
  // Display width is counted in video clocks: PAL 640 x 4 - 1 = 2559, VGA 640 x 2 - 1 = 1279.
  // Display height is in lines: 479 for both.
  std::uint64_t display_width = static_cast<std::uint64_t>(mode.width) * mode.magnification - 1;
  Hw_Write64(GS_DISPLAY2, static_cast<std::uint64_t>(mode.offset_x) |
                              static_cast<std::uint64_t>(mode.offset_y) << 12 |
                              static_cast<std::uint64_t>(mode.magnification - 1) << 23 | display_width << 32 |
                              static_cast<std::uint64_t>(mode.height - 1) << 44);
  Hw_Write64(GS_BGCOLOR, 0);

  // Drawing context 1 gets frame base 0, no offset and a scissor covering the whole GS frame, so
  // the coordinates given to VID_FillRect are frame pixels.
  register_write writes[] = {
      {GS_FRAME_1, buffer_width << 16 | static_cast<std::uint64_t>(mode.pixel_format) << 24},
      {GS_XYOFFSET_1, 0},
      {GS_SCISSOR_1, static_cast<std::uint64_t>(vid_state.gs_width_minus1) << 16 |
                         static_cast<std::uint64_t>(vid_state.gs_height_minus1) << 48},
  };
  SendRegisters(writes, countof(writes));
}

void VID_FillRect(int x0, int y0, int x1, int y1) {
  register_write writes[] = {
      {GS_PRIM, 0x86},
      {GS_RGBAQ, VID_CLEAR_COLOUR},
      {GS_XYZ2, Vertex(x0, y0)},
      {GS_XYZ2, Vertex(x1 + 1, y1 + 1)},
  };
  SendRegisters(writes, countof(writes));
}

void VID_UploadImage(int x, int y, int width, int height, const std::uint32_t* pixels) {
  // The destination buffer has base 0 and its width in 64-pixel units at bit 48; the pixel format
  // field stays 0.
  std::uint64_t buffer_width = (static_cast<std::uint64_t>(vid_state.gs_width_minus1) + 1) / 64;
  register_write writes[] = {
      {GS_BITBLTBUF, buffer_width << 48},
      {GS_TRXPOS, static_cast<std::uint64_t>(x) << 32 | static_cast<std::uint64_t>(y) << 48},
      {GS_TRXREG, static_cast<std::uint64_t>(width) | static_cast<std::uint64_t>(height) << 32},
      {GS_TRXDIR, 0},
  };
  SendRegisters(writes, countof(writes));

  // The remainder chunk first, then full chunks.
  int qwords = width * height / 4;
  const std::uint32_t* data = pixels;
  int chunk = qwords % VID_CHUNK_QWORDS;
  if (chunk == 0) chunk = VID_CHUNK_QWORDS;
  while (qwords > 0) {
    vid_state.packet[0] = GIF_TagLow(static_cast<std::uint64_t>(chunk), 1, 0, 0, GIF_FLG_IMAGE, 0);
    vid_state.packet[1] = 0;
    // The IMAGE tag goes as its own one-quadword transfer, so the pixels can then be sent directly
    // from the caller's buffer without copying.
    SendToGif(vid_state.packet, 1);
    SendToGif(data, chunk);
    // The pointer advances by four 32-bit pixels per quadword sent.
    data += chunk * 4;
    qwords -= chunk;
    chunk = VID_CHUNK_QWORDS;
  }
}

void VID_PresentFrame() {
  screen_full_updates = 0;
  // Each palette entry as its 32-bit pixel first: then one lookup per pixel.
  std::uint32_t colours[256];
  for (int i = 0; i < 256; i++) {
    const byte* entry = vid_state.palette + 3 * i;
    // Red ends up in the low byte, so each pixel is stored in memory as R, G, B, then alpha 0xFF.
    // For example, palette entry (255, 0, 0) becomes 0xFF0000FF.
    colours[i] = 0xFF000000u | static_cast<std::uint32_t>(entry[2]) << 16 |
                 static_cast<std::uint32_t>(entry[1]) << 8 | entry[0];
  }
  const byte* source = vid_state.frame;
  std::uint32_t* out = vid_state.frame32;
  const int count = VID_WIDTH * vid.height;
#pragma GCC unroll 8
  for (int i = 0; i < count; i++) out[i] = colours[source[i]];
  VID_UploadImage(0, 0, VID_WIDTH, vid.height, vid_state.frame32);
}

void VID_StorePalette(const byte* palette) { std::memcpy(vid_state.palette, palette, VID_PALETTE_SIZE); }

// The shifted palette is stored just like the base one and takes effect at the next
// VID_PresentFrame.
void VID_StoreShiftedPalette(const byte* palette) { VID_StorePalette(palette); }

void VID_DrawDirectRect(int x, int y, const byte* pixels, int width, int height) {
  (void)x, (void)y, (void)pixels, (void)width, (void)height;
}

void VID_RestoreDirectRect(int x, int y, int width, int height) {
  (void)x, (void)y, (void)width, (void)height;
}
