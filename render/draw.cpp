// 2D drawing into the 8-bit engine frame: glyphs, text, pictures (opaque,
// transparent, remapped), the console background with its version stamp, the back
// tile, solid fills, dimming and the picture table of the cache.
#include "render/draw.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/msg.h"
#include "core/wad.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sound.h"
#include "platform/ps2/sys.h"

cached_pic menu_cachepics[MAX_CACHED_PICS];
int menu_numcachepics;
byte* draw_font;
pic* draw_disc;
pic* draw_backtile_pic;
tile_descriptor draw_backtile;

namespace {

constexpr int STAMP_ROW = 186;  // where the version goes in the console background
constexpr int STAMP_COLUMN = 277;
constexpr int STAMP_COLOUR_SHIFT = 0x60;
constexpr int DIM_KEEP_EVEN = 0;  // the column (mod 4) that keeps its colour on even rows
constexpr int DIM_KEEP_ODD = 2;   // ... and on odd rows

byte* Bytes(pic* picture) { return reinterpret_cast<byte*>(picture); }
const byte* Bytes(const pic* picture) { return reinterpret_cast<const byte*>(picture); }

// Checks a picture's place in the frame; the sums are compared unsigned, as wide
// values, so that no size can wrap them back inside.
bool FitsFrame(int x, int y, const pic* picture) {
  if (x < 0 || y < 0) return false;
  std::uint64_t right = static_cast<std::uint64_t>(x) + static_cast<std::uint32_t>(Draw_PicWidth(picture));
  std::uint64_t bottom = static_cast<std::uint64_t>(y) + static_cast<std::uint32_t>(Draw_PicHeight(picture));
  return right <= static_cast<std::uint64_t>(vid.width) && bottom <= static_cast<std::uint64_t>(vid.height);
}

// A picture the drawing code keeps: it must be a picture lump, whose size the
// archive's loader has checked against its width and height.
pic* Draw_SetupPicture(const char* name) {
  if (W_GetLumpinfo(name)->type != TYP_PICTURE) Sys_Error("Draw_Setup: %s is not a picture", name);
  return Draw_WadPicture(name);
}

}  // namespace

int Draw_PicWidth(const pic* picture) { return COM_ReadHostLong(Bytes(picture)); }
int Draw_PicHeight(const pic* picture) { return COM_ReadHostLong(Bytes(picture) + 4); }
byte* Draw_PicPixels(pic* picture) { return Bytes(picture) + DRAW_PIC_HEADER_SIZE; }
const byte* Draw_PicPixels(const pic* picture) { return Bytes(picture) + DRAW_PIC_HEADER_SIZE; }

void Draw_Setup() {
  // The font is a raw lump; it must hold all 256 glyphs.
  if (W_GetLumpinfo("conchars")->size < DRAW_FONT_SIZE) Sys_Error("Draw_Setup: conchars is too small");
  draw_font = W_LumpDataByName("conchars");
  draw_disc = Draw_SetupPicture("disc");
  draw_backtile_pic = Draw_SetupPicture("backtile");
  draw_backtile.width = Draw_PicWidth(draw_backtile_pic);
  draw_backtile.height = Draw_PicHeight(draw_backtile_pic);
  draw_backtile.pixels = Draw_PicPixels(draw_backtile_pic);
  draw_backtile.row_bytes = draw_backtile.width;
  // The tile is repeated by its size; an empty one could not be.
  if (draw_backtile.width <= 0 || draw_backtile.height <= 0) Sys_Error("Draw_Setup: backtile is empty");
}

pic* Draw_WadPicture(const char* name) { return reinterpret_cast<pic*>(W_LumpDataByName(name)); }

pic* Draw_CachePic(const char* path) {
  int i = 0;
  while (i < menu_numcachepics && std::strcmp(path, menu_cachepics[i].name) != 0) i++;
  cached_pic* entry = &menu_cachepics[i];
  if (i == menu_numcachepics) {
    if (menu_numcachepics == MAX_CACHED_PICS) Sys_Error("menu_numcachepics == MAX_CACHED_PICS");
    // A name that would not fit the entry would later be looked up cut and load
    // another file; it is refused instead.
    if (std::strlen(path) >= static_cast<std::size_t>(CACHED_PIC_NAME_LENGTH))
      Sys_Error("Draw_CachePic: name too long: %s", path);
    std::strcpy(entry->name, path);
    menu_numcachepics++;
  }

  if (void* data = Cache_Lookup(&entry->cache)) return static_cast<pic*>(data);

  byte* data = COM_LoadToCache(path, &entry->cache);
  if (!entry->cache.data) Sys_Error("Draw_CachePic: failed to load %s", path);
  W_SwapPictureHeader(data);
  pic* picture = reinterpret_cast<pic*>(data);
  std::int64_t width = Draw_PicWidth(picture), height = Draw_PicHeight(picture);
  if (last_file_size < DRAW_PIC_HEADER_SIZE || width < 0 || height < 0 ||
      width * height > last_file_size - DRAW_PIC_HEADER_SIZE)
    Sys_Error("Draw_CachePic: bad picture %s", path);
  return picture;
}

void Draw_Glyph(int x, int y, int glyph) {
  if (y <= -8) return;  // wholly above the view
  int n = glyph & 255;
  const byte* source = draw_font + (n >> 4) * (8 * DRAW_FONT_WIDTH) + (n & 15) * 8;
  int rows = 8;
  if (y < 0) {
    source += DRAW_FONT_WIDTH * -y;
    rows = 8 + y;
    y = 0;
  }
  byte* dest = vid.console_buffer + y * vid.console_row_bytes + x;
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < 8; c++)
      if (source[c]) dest[c] = source[c];
    source += DRAW_FONT_WIDTH;
    dest += vid.console_row_bytes;
  }
}

void Draw_Text(int x, int y, const char* text) {
  for (; *text; text++, x += 8) Draw_Glyph(x, y, static_cast<unsigned char>(*text));
}

void Draw_Pic(int x, int y, pic* picture) {
  if (!FitsFrame(x, y, picture)) Sys_Error("Draw_Pic: bad coordinates");
  int width = Draw_PicWidth(picture), height = Draw_PicHeight(picture);
  const byte* source = Draw_PicPixels(picture);
  byte* dest = vid.frame_buffer + y * vid.row_bytes + x;
  for (int r = 0; r < height; r++, source += width, dest += vid.row_bytes)
    std::memcpy(dest, source, static_cast<std::size_t>(width));
}

namespace {

// Draws every pixel but the see-through ones, each passed through remap; both
// transparent drawers share the one message.
template <typename Remap>
void DrawTransparent(int x, int y, pic* picture, Remap remap) {
  if (!FitsFrame(x, y, picture)) Sys_Error("Draw_TransPic: bad coordinates");
  int width = Draw_PicWidth(picture), height = Draw_PicHeight(picture);
  const byte* source = Draw_PicPixels(picture);
  byte* dest = vid.frame_buffer + y * vid.row_bytes + x;
  for (int r = 0; r < height; r++, source += width, dest += vid.row_bytes) {
    for (int c = 0; c < width; c++)
      if (source[c] != DRAW_TRANSPARENT) dest[c] = remap(source[c]);
  }
}

}  // namespace

void Draw_TransPic(int x, int y, pic* picture) {
  DrawTransparent(x, y, picture, [](byte colour) { return colour; });
}

void Draw_TransPicRemapped(int x, int y, pic* picture, const byte* translation) {
  DrawTransparent(x, y, picture, [translation](byte colour) { return translation[colour]; });
}

void Draw_StampBackgroundGlyph(pic* picture, int x, int y, int glyph) {
  int width = Draw_PicWidth(picture), height = Draw_PicHeight(picture);
  byte* pixels = Draw_PicPixels(picture);
  int n = glyph & 255;
  const byte* source = draw_font + (n >> 4) * (8 * DRAW_FONT_WIDTH) + (n & 15) * 8;
  for (int r = 0; r < 8; r++, source += DRAW_FONT_WIDTH) {
    // The background may be any picture a pack brings: only its own pixels change.
    if (y + r < 0 || y + r >= height) continue;
    for (int c = 0; c < 8; c++) {
      if (x + c < 0 || x + c >= width || !source[c]) continue;
      pixels[(y + r) * width + x + c] = static_cast<byte>(source[c] + STAMP_COLOUR_SHIFT);
    }
  }
}

void Draw_ConsoleBackground(int lines) {
  pic* conback = Draw_CachePic("gfx/conback.lmp");
  char version[32];
  std::snprintf(version, sizeof version, "%4.2f", static_cast<double>(DRAW_VERSION));
  for (int i = 0; version[i]; i++)
    Draw_StampBackgroundGlyph(conback, STAMP_COLUMN + 8 * i, STAMP_ROW,
                              static_cast<unsigned char>(version[i]));

  // Scaled from the picture's own size (320 x 200 for the standard background).
  int source_width = Draw_PicWidth(conback), source_height = Draw_PicHeight(conback);
  if (source_width <= 0 || source_height <= 0 || vid.console_height <= 0 || vid.console_width <= 0) return;
  // Rows below the console view would lie outside the frame.
  if (lines > vid.console_height) lines = vid.console_height;
  const byte* pixels = Draw_PicPixels(conback);
  byte* dest = vid.console_buffer;
  unsigned step = static_cast<unsigned>((static_cast<std::uint64_t>(source_width) << 16) /
                                        static_cast<unsigned>(vid.console_width));
  for (int y = 0; y < lines; y++, dest += vid.console_row_bytes) {
    int v = (vid.console_height - lines + y) * source_height / vid.console_height;
    const byte* source = pixels + v * source_width;
    if (vid.console_width == source_width) {
      std::memcpy(dest, source, static_cast<std::size_t>(source_width));
    } else {
      std::uint64_t f = 0;
      for (int x = 0; x < vid.console_width; x++, f += step) dest[x] = source[f >> 16];
    }
  }
}

void Draw_BackTileRect(int x, int y, int width, int height) {
  const tile_descriptor& tile = draw_backtile;
  int tile_y = y % tile.height;
  int row = y;
  for (int left_h = height; left_h > 0;) {
    int band = tile.height - tile_y < left_h ? tile.height - tile_y : left_h;
    int tile_x = x % tile.width;
    int column = x;
    for (int left_w = width; left_w > 0;) {
      int part = tile.width - tile_x < left_w ? tile.width - tile_x : left_w;
      const byte* source = tile.pixels + tile_y * tile.row_bytes + tile_x;
      byte* dest = vid.frame_buffer + row * vid.row_bytes + column;
      for (int r = 0; r < band; r++, source += tile.row_bytes, dest += vid.row_bytes)
        std::memcpy(dest, source, static_cast<std::size_t>(part));
      column += part;
      left_w -= part;
      tile_x = 0;
    }
    row += band;
    left_h -= band;
    tile_y = 0;
  }
}

void Draw_SolidRect(int x, int y, int width, int height, int colour) {
  byte* dest = vid.frame_buffer + y * vid.row_bytes + x;
  for (int r = 0; r < height; r++, dest += vid.row_bytes)
    std::memset(dest, colour, static_cast<std::size_t>(width));
}

void Draw_DimScreen() {
  Sound_ExtraUpdate();
  for (int r = 0; r < vid.height; r++) {
    byte* row = vid.frame_buffer + r * vid.row_bytes;
    int keep = (r & 1) ? DIM_KEEP_ODD : DIM_KEEP_EVEN;
    for (int x = 0; x < vid.width; x++)
      if ((x & 3) != keep) row[x] = 0;
  }
  Sound_ExtraUpdate();
}
