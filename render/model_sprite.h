// Sprites: the version-1 file format and the records the loader builds on the hunk
// (plain pointers; the model's cache.data holds the sprite_header until the next
// level change).
#pragma once

#include <cstdint>

#include "core/defs.h"

struct model;

constexpr int SPRITE_VERSION = 1;
constexpr int SPRITE_HEADER_FILE_SIZE = 36;
constexpr int SPRITE_ORIENTATION_TYPES = 5;  // orientation types 0 to 4

struct sprite_frame {
  int32_t width, height;
  void* cache_spot;             // null
  float up, down, left, right;  // edges from the hot spot: up = origin y, left = origin x
  // width * height palette indices follow (Sprite_FramePixels)
};

struct sprite_group {
  int32_t count;
  float* intervals;  // float[count]: end time of each member in one cycle
  // count sprite_frame pointers follow (Sprite_GroupMembers)
};

struct sprite_frame_desc {
  int32_t type;  // 0 single: frame is a sprite_frame; other: a sprite_group
  void* frame;
};

struct sprite_header {
  int32_t type;  // orientation type
  int32_t max_width, max_height;
  int32_t frame_count;
  float offset_length;
  void* cache_spot;  // null
  // frame_count sprite_frame_desc records follow (Sprite_Frames)
};

inline byte* Sprite_FramePixels(sprite_frame* f) { return reinterpret_cast<byte*>(f + 1); }
inline sprite_frame** Sprite_GroupMembers(sprite_group* g) { return reinterpret_cast<sprite_frame**>(g + 1); }
inline sprite_frame_desc* Sprite_Frames(sprite_header* h) {
  return reinterpret_cast<sprite_frame_desc*>(h + 1);
}

// Builds the sprite into mod (on the hunk) from the file's bytes; every failure is
// fatal.
void Mod_LoadSpriteModel(model* mod, const byte* buffer, int length);
