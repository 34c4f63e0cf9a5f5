// The sprite loader: reads a version-1 sprite field by field, checks its sizes and
// types against the file, and builds its frames and groups on the hunk.
#include "render/model_sprite.h"

#include <cstring>

#include "core/hunk.h"
#include "platform/ps2/sys.h"
#include "render/model.h"
#include "render/model_file.h"
#include "render/rasterizer.h"

namespace {

// One frame: its hot spot, size and pixels.
sprite_frame* Mod_LoadSpriteFrame(model_file_cursor& cursor) {
  // The 16-byte frame header holds origin x, origin y, width and height.
  const byte* in = Mod_Take(cursor, 16);
  const int origin_x = COM_ReadLittleLong(in);
  const int origin_y = COM_ReadLittleLong(in + 4);
  const int width = COM_ReadLittleLong(in + 8);
  const int height = COM_ReadLittleLong(in + 12);
  // Zero and negative sizes are refused before the product sizes anything.
  if (width <= 0 || height <= 0) Mod_FileError("a frame of %ix%i", width, height);
  const int64_t pixel_count = static_cast<int64_t>(width) * height;
  // The pixels are taken before the driver check, so a short file is reported first.
  const byte* pixels = Mod_Take(cursor, pixel_count);
  if (r_pixbytes != 1 && r_pixbytes != 2)
    Sys_Error("Mod_LoadSpriteFrame: driver set invalid r_pixbytes: %d\n", r_pixbytes);

  // The frame record and its pixels share one block. pixel_count * r_pixbytes is 64-bit, and
  // Mod_HunkBlock refuses more than INT32_MAX bytes.
  sprite_frame* frame = Mod_HunkBlock<sprite_frame>(sizeof(sprite_frame) + pixel_count * r_pixbytes);
  frame->width = width;
  frame->height = height;
  frame->up = static_cast<float>(origin_y);
  // These are 64-bit sums, so extreme origins cannot overflow. An origin of (-8, 16) with a 16x32
  // frame gives up 16, down -16, left -8 and right 8.
  frame->down = static_cast<float>(static_cast<int64_t>(origin_y) - height);
  frame->left = static_cast<float>(origin_x);
  frame->right = static_cast<float>(static_cast<int64_t>(origin_x) + width);
  byte* out = Sprite_FramePixels(frame);
  if (r_pixbytes == 1) {
    std::memcpy(out, pixels, static_cast<std::size_t>(pixel_count));
  } else {
    for (int64_t i = 0; i < pixel_count; i++) std::memcpy(out + 2 * i, &palette_16bit_table[pixels[i]], 2);
  }
  return frame;
}

sprite_group* Mod_LoadSpriteGroup(model_file_cursor& cursor) {
  const int count = Mod_TakeLong(cursor);
  // Each interval takes 4 bytes, so a count above a quarter of the bytes left is refused before
  // the block is sized.
  if (count < 1 || count > (cursor.end - cursor.at) / 4) Mod_FileError("a frame group of %i frames", count);
  sprite_group* group =
      Mod_HunkBlock<sprite_group>(sizeof(sprite_group) + static_cast<int64_t>(count) * sizeof(sprite_frame*));
  group->count = count;
  group->intervals = Mod_TakeIntervals(cursor, count, "Mod_LoadSpriteGroup: interval<=0");
  // Members are read in file order, straight after the intervals.
  for (int i = 0; i < count; i++) Sprite_GroupMembers(group)[i] = Mod_LoadSpriteFrame(cursor);
  return group;
}

}  // namespace

// There is no mark and no cache copy here. The blocks stay on the hunk, and cache.data points at
// the header directly.
void Mod_LoadSpriteModel(model* mod, const byte* buffer, int length) {
  loadmodel = mod;
  model_file_cursor cursor = {buffer, buffer + length};
  if (length < 8) Mod_FileError("%i bytes are too few for a sprite", length);
  const int version = COM_ReadLittleLong(buffer + 4);
  if (version != SPRITE_VERSION)
    Sys_Error("%s has wrong version number (%i should be %i)", mod->name, version, SPRITE_VERSION);
  // This takes the whole 36-byte header from the start of the file, the version included. Fields
  // are read at fixed offsets into it.
  const byte* in = Mod_Take(cursor, SPRITE_HEADER_FILE_SIZE);

  const int type = COM_ReadLittleLong(in + 8);
  const int max_width = COM_ReadLittleLong(in + 16);
  const int max_height = COM_ReadLittleLong(in + 20);
  const int count = COM_ReadLittleLong(in + 24);
  if (count < 1) Sys_Error("Mod_LoadSpriteModel: Invalid # of frames: %d\n", count);
  // Each frame takes at least 20 bytes of the file.
  if (count > length / 20) Mod_FileError("%i frames do not fit its %i bytes", count, length);
  if (type < 0 || type >= SPRITE_ORIENTATION_TYPES) Mod_FileError("orientation type %i", type);
  if (max_width < 0 || max_height < 0) Mod_FileError("a largest frame of %ix%i", max_width, max_height);

  sprite_header* header = Mod_HunkBlock<sprite_header>(sizeof(sprite_header) + static_cast<int64_t>(count) *
                                                                                   sizeof(sprite_frame_desc));
  mod->cache.data = header;
  header->type = type;
  header->max_width = max_width;
  header->max_height = max_height;
  header->offset_length = COM_ReadLittleFloat(in + 28);
  header->frame_count = count;
  mod->sync_type = COM_ReadLittleLong(in + 32);
  // Half the largest width is used on x and y, and half the height on z, with integer division. A
  // max_width of 33 gives ±16.
  mod->mins = {static_cast<float>(-(max_width / 2)), static_cast<float>(-(max_width / 2)),
               static_cast<float>(-(max_height / 2))};
  mod->maxs = {static_cast<float>(max_width / 2), static_cast<float>(max_width / 2),
               static_cast<float>(max_height / 2)};
  mod->frame_count = count;
  mod->flags = 0;

  for (int i = 0; i < count; i++) {
    // The descs lie directly after the header, in the header's block.
    sprite_frame_desc* desc = &Sprite_Frames(header)[i];
    desc->type = Mod_TakeLong(cursor);
    if (desc->type == 0)
      desc->frame = Mod_LoadSpriteFrame(cursor);
    else
      desc->frame = Mod_LoadSpriteGroup(cursor);
  }
  mod->kind = MODEL_SPRITE;
}
