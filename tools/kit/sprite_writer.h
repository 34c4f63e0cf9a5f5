// Sprite files (version 1, magic "OVSP"): frames that are pictures with a hot spot,
// some grouped into timed animations; the writer and a checked reader for tests.
#pragma once

#include <string>
#include <vector>

#include "tools/kit/bytes.h"

constexpr int KIT_SPRITE_VERSION = 1;
constexpr int KIT_SPRITE_HEADER_SIZE = 36;

// Orientation types of the sprite renderer.
constexpr int KIT_SPRITE_PARALLEL_UPRIGHT = 0;
constexpr int KIT_SPRITE_FACING_UPRIGHT = 1;
constexpr int KIT_SPRITE_PARALLEL = 2;
constexpr int KIT_SPRITE_ORIENTED = 3;
constexpr int KIT_SPRITE_PARALLEL_ORIENTED = 4;

// One picture: the left edge at origin_x and the top edge at origin_y, in pixels
// from the sprite's position; width x height palette indices, row by row.
struct kit_sprite_picture {
  int origin_x = 0, origin_y = 0;
  int width = 0, height = 0;
  kit_bytes pixels;
};

struct kit_sprite_frame {
  bool group = false;
  std::vector<kit_sprite_picture> pictures;  // exactly one for a single frame
  std::vector<float> intervals;              // groups only
};

struct kit_sprite {
  int type = KIT_SPRITE_PARALLEL;
  int max_width = -1, max_height = -1;  // -1: the largest picture's
  float offset_length = 0;
  int sync_type = 0;
  std::vector<kit_sprite_frame> frames;
};

kit_bytes Kit_WriteSprite(const kit_sprite& sprite);
// Reads a sprite back, checking magic, version, orientation type, sizes against the
// file's length. False (and *error) otherwise.
bool Kit_ReadSprite(const kit_bytes& file, kit_sprite& out, std::string* error = nullptr);
