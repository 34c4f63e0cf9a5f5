// WAD2 picture archives ("gfx.wad"): a 12-byte header ("WAD2", lump count, directory
// offset), the lumps' data, then a directory of 32-byte entries (position, stored
// size, size, type, compression, two reserved bytes, 16-byte name). Also a checked
// reader for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/kit/bytes.h"

constexpr int KIT_WAD_HEADER_SIZE = 12;
constexpr int KIT_WAD_ENTRY_SIZE = 32;
constexpr int KIT_WAD_NAME_LENGTH = 16;
constexpr char KIT_LUMP_PICTURE = 'B';  // width, height, then the pixels
constexpr char KIT_LUMP_RAW = 'D';      // bytes without a picture header (the font)

struct kit_lump {
  std::string name;  // stored as given, cut to 16 characters, zero-padded
  char type;
  kit_bytes data;
};
using kit_lump_list = std::vector<kit_lump>;

void Kit_AddLump(kit_lump_list& list, std::string name, char type, kit_bytes data);
const kit_lump* Kit_FindLump(const kit_lump_list& list, std::string_view name);

// The archive bytes: header, each lump's data starting on a 4-byte boundary, then
// the directory (also 4-byte aligned) in list order. Stored size = size,
// compression 0.
kit_bytes Kit_BuildWad(const kit_lump_list& lumps);

// Reads an archive back (names up to their first zero or all 16 bytes), checking
// the identifier and that the directory and every lump lie inside the file.
bool Kit_ReadWad(const kit_bytes& file, kit_lump_list& out);
