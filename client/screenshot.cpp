// "screenshot": the first free name "kelvo00.pcx" to "kelvo99.pcx" in the game
// directory, and the PCX writer that stores the 8-bit frame with its palette.
#include <cstdio>
#include <cstring>

#include "client/screen.h"
#include "core/console.h"
#include "core/files.h"
#include "core/hunk.h"
#include "host/host.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sys.h"
#include "render/rasterizer.h"

namespace {

void PutShort(byte* at, int value) {
  at[0] = static_cast<byte>(value & 0xFF);
  at[1] = static_cast<byte>((value >> 8) & 0xFF);
}

// Writes the file; 1 when every byte reached it.
int SCR_EncodeAndWritePCX(const char* name, const byte* pixels, int width, int height, int row_bytes,
                          const byte* palette) {
  const int64_t capacity = static_cast<int64_t>(width) * height * 2 + 1000;
  if (width <= 0 || height <= 0 || capacity > 0x7FFFFFFF) return 0;
  byte* block = static_cast<byte*>(Hunk_AllocTemporary(static_cast<int>(capacity)));
  if (!block) {
    Con_PrintFormatted("SCR_ScreenShot_f: not enough memory\n");
    return 0;
  }

  std::memset(block, 0, PCX_HEADER_SIZE);
  block[0] = 0x0A;  // manufacturer
  block[1] = 5;     // version
  block[2] = 1;     // run-length encoded
  block[3] = 8;     // bits per pixel
  PutShort(block + 8, width - 1);
  PutShort(block + 10, height - 1);
  PutShort(block + 12, width);
  PutShort(block + 14, height);
  block[65] = 1;  // colour planes
  PutShort(block + 66, width);
  PutShort(block + 68, 2);  // palette type

  byte* out = block + PCX_HEADER_SIZE;
  for (int y = 0; y < height; y++, pixels += row_bytes) {
    for (int x = 0; x < width; x++) {
      // A byte that looks like a run count goes as a run of one.
      if ((pixels[x] & PCX_RUN_FLAG) == PCX_RUN_FLAG) *out++ = PCX_RUN_FLAG | 1;
      *out++ = pixels[x];
    }
  }
  *out++ = PCX_PALETTE_MARK;
  std::memcpy(out, palette, VID_PALETTE_SIZE);
  out += VID_PALETTE_SIZE;

  return COM_WriteFile(name, block, static_cast<int>(out - block));
}

}  // namespace

void SCR_WritePCX(const char* name, const byte* pixels, int width, int height, int row_bytes,
                  const byte* palette) {
  SCR_EncodeAndWritePCX(name, pixels, width, height, row_bytes, palette);
}

void SCR_ScreenShot_f() {
  char name[] = "kelvo00.pcx";
  int i = 0;
  for (; i < SCREENSHOT_SLOTS; i++) {
    name[5] = static_cast<char>('0' + i / 10);
    name[6] = static_cast<char>('0' + i % 10);
    char path[MAX_OSPATH + sizeof(name) + 1];
    std::snprintf(path, sizeof(path), "%s/%s", com_gamedir, name);
    if (Sys_GetFileStamp(path) == -1) break;
  }
  if (i == SCREENSHOT_SLOTS) {
    Con_PrintFormatted("SCR_ScreenShot_f: Couldn't create a PCX file\n");
    return;
  }

  D_LockBackBuffer();
  const int written = SCR_EncodeAndWritePCX(name, vid.frame_buffer, vid.width, vid.height, vid.row_bytes,
                                            host_globals.base_palette);
  D_UnlockBackBuffer();
  // Only a file that was written is reported as written.
  if (written) Con_PrintFormatted("Wrote %s\n", name);
}
