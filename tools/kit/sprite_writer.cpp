// Sprite files: writer and checked reader.
#include "tools/kit/sprite_writer.h"

#include <algorithm>

namespace {

// 'O' sits in the lowest byte of the value.
constexpr int32_t SPRITE_MAGIC = 'O' | ('V' << 8) | ('S' << 16) | ('P' << 24);
// Reader limits on one picture side and on the frame or group count. The writer does not check
// them.
constexpr int MAX_SIDE = 4096;
constexpr int MAX_COUNT = 1 << 16;

// Writes four 32-bit values and then the pixel bytes, with no padding. The reader takes exactly
// width * height bytes, so pixels must be that long.
void PutPicture(kit_bytes& out, const kit_sprite_picture& p) {
  Kit_PutLong(out, p.origin_x);
  Kit_PutLong(out, p.origin_y);
  Kit_PutLong(out, p.width);
  Kit_PutLong(out, p.height);
  Kit_PutBytes(out, p.pixels);
}

}  // namespace

// The largest width and height across all pictures are used when a sprite's max field is negative.
// For example, pictures of 8x16 and 32x4 give 32 and 16.
kit_bytes Kit_WriteSprite(const kit_sprite& sprite) {
  int max_width = 0, max_height = 0;
  for (const kit_sprite_frame& f : sprite.frames)
    for (const kit_sprite_picture& p : f.pictures) {
      max_width = std::max(max_width, p.width);
      max_height = std::max(max_height, p.height);
    }
  kit_bytes out;
  Kit_PutLong(out, SPRITE_MAGIC);
  Kit_PutLong(out, KIT_SPRITE_VERSION);
  Kit_PutLong(out, sprite.type);
  Kit_PutLong(out, 0);  // reserved
  Kit_PutLong(out, sprite.max_width >= 0 ? sprite.max_width : max_width);
  Kit_PutLong(out, sprite.max_height >= 0 ? sprite.max_height : max_height);
  // The header comes to nine 4-byte values, 36 bytes, which matches KIT_SPRITE_HEADER_SIZE.
  Kit_PutLong(out, static_cast<int32_t>(sprite.frames.size()));
  Kit_PutFloat(out, sprite.offset_length);
  Kit_PutLong(out, sprite.sync_type);
  for (const kit_sprite_frame& f : sprite.frames) {
    // Every picture is written, but for a single frame the reader reads only one, so a single
    // frame must hold exactly one picture.
    Kit_PutLong(out, f.group ? 1 : 0);
    if (f.group) {
      Kit_PutLong(out, static_cast<int32_t>(f.pictures.size()));
      // The reader reads as many intervals as there are pictures, so a group needs the same number
      // of each.
      for (float i : f.intervals) Kit_PutFloat(out, i);
    }
    for (const kit_sprite_picture& p : f.pictures) PutPicture(out, p);
  }
  return out;
}

bool Kit_ReadSprite(const kit_bytes& file, kit_sprite& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // out is reset first; on failure it keeps the frames parsed up to that point.
  out = kit_sprite{};
  bool bad = false;
  std::size_t at = 0;
  // get always advances by 4, even past the end. Overruns only set bad, which is checked at set
  // points, so the values read before a check may be meaningless.
  auto get = [&]() {
    int32_t v = Kit_GetLong(file, at, &bad);
    at += 4;
    return v;
  };
  if (get() != SPRITE_MAGIC) return fail("not a sprite");
  if (get() != KIT_SPRITE_VERSION) return fail("wrong version");
  out.type = get();
  get();
  out.max_width = get();
  out.max_height = get();
  int frames = get();
  out.offset_length = Kit_GetFloat(file, at, &bad);
  at += 4;
  out.sync_type = get();
  if (bad) return fail("header past the end");
  if (out.type < KIT_SPRITE_PARALLEL_UPRIGHT || out.type > KIT_SPRITE_PARALLEL_ORIENTED)
    return fail("bad orientation type");
  if (frames < 0 || frames > MAX_COUNT) return fail("bad frame count");
  auto picture = [&](kit_sprite_picture& p) {
    p.origin_x = get();
    p.origin_y = get();
    p.width = get();
    p.height = get();
    if (bad || p.width < 0 || p.height < 0 || p.width > MAX_SIDE || p.height > MAX_SIDE) return false;
    // At most 4096 * 4096 = 16777216 bytes, multiplied in size_t so int cannot overflow.
    std::size_t n = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
    // at may already be past the end because get keeps advancing, so that is tested before the
    // subtraction, which avoids wrapping.
    if (at > file.size() || file.size() - at < n) return false;
    p.pixels.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                    file.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    return true;
  };
  for (int i = 0; i < frames; i++) {
    kit_sprite_frame f;
    f.group = get() != 0;
    int n = 1;
    if (f.group) {
      n = get();
      if (bad || n < 1 || n > MAX_COUNT) return fail("bad group");
      for (int j = 0; j < n; j++) {
        // Intervals are not checked here; a read past the end is caught by the next picture or by
        // the final check.
        f.intervals.push_back(Kit_GetFloat(file, at, &bad));
        at += 4;
      }
    }
    for (int j = 0; j < n; j++) {
      kit_sprite_picture p;
      if (!picture(p)) return fail("picture past the end");
      f.pictures.push_back(p);
    }
    out.frames.push_back(f);
  }
  if (bad) return fail("past the end");
  // The file must end exactly at the last picture.
  if (at != file.size()) return fail("bytes after the last frame");
  return true;
}
