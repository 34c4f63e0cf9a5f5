// WAD2 picture archives: writer and checked reader.
#include "tools/kit/wad_writer.h"

void Kit_AddLump(kit_lump_list& list, std::string name, char type, kit_bytes data) {
  list.push_back(kit_lump{std::move(name), type, std::move(data)});
}

// Linear search that returns the first lump with the name; Kit_AddLump allows duplicates, so later
// ones are hidden. The pointer stays valid only while the list is unchanged.
const kit_lump* Kit_FindLump(const kit_lump_list& list, std::string_view name) {
  for (const kit_lump& l : list)
    if (l.name == name) return &l;
  return nullptr;
}

// The layout is a 12-byte header, then each lump's data padded to 4 bytes, then the directory. The
// directory offset at byte 8 is known only after the data, so it is patched in then.
kit_bytes Kit_BuildWad(const kit_lump_list& lumps) {
  kit_bytes out;
  Kit_PutFixedString(out, "WAD2", 4);
  Kit_PutLong(out, static_cast<int32_t>(lumps.size()));
  Kit_PutLong(out, 0);  // directory offset, set below
  std::vector<int32_t> positions;
  for (const kit_lump& l : lumps) {
    // Each recorded position comes after the previous lump's padding, so every lump starts on a
    // multiple of 4.
    positions.push_back(static_cast<int32_t>(out.size()));
    Kit_PutBytes(out, l.data);
    Kit_PadTo(out, 4);
  }
  Kit_SetLong(out, 8, static_cast<int32_t>(out.size()));
  for (std::size_t i = 0; i < lumps.size(); i++) {
    const int32_t size = static_cast<int32_t>(lumps[i].data.size());
    Kit_PutLong(out, positions[i]);
    Kit_PutLong(out, size);  // stored size: no compression
    Kit_PutLong(out, size);
    Kit_PutByte(out, lumps[i].type);
    Kit_PutByte(out, 0);  // compression
    Kit_PutShort(out, 0);
    Kit_PutFixedString(out, lumps[i].name, KIT_WAD_NAME_LENGTH);
  }
  return out;
}

bool Kit_ReadWad(const kit_bytes& file, kit_lump_list& out) {
  out.clear();
  if (file.size() < static_cast<std::size_t>(KIT_WAD_HEADER_SIZE)) return false;
  if (file[0] != 'W' || file[1] != 'A' || file[2] != 'D' || file[3] != '2') return false;
  const int64_t count = Kit_GetLong(file, 4);
  const int64_t offset = Kit_GetLong(file, 8);
  const int64_t size = static_cast<int64_t>(file.size());
  // The arithmetic is done in 64 bits so that count * KIT_WAD_ENTRY_SIZE cannot overflow.
  if (count < 0 || offset < 0 || offset + count * KIT_WAD_ENTRY_SIZE > size) return false;
  for (int64_t i = 0; i < count; i++) {
    const int64_t at = offset + i * KIT_WAD_ENTRY_SIZE;
    const int64_t position = Kit_GetLong(file, at);
    // Only the size at +8 is used; the size at +4 and the compression byte are not read.
    const int64_t lump_size = Kit_GetLong(file, at + 8);
    if (position < 0 || lump_size < 0 || position + lump_size > size) return false;
    std::string name;
    // The name ends at the first zero byte or at KIT_WAD_NAME_LENGTH characters, whichever comes
    // first.
    for (int k = 0; k < KIT_WAD_NAME_LENGTH && file[at + 16 + k] != 0; k++)
      name.push_back(static_cast<char>(file[at + 16 + k]));
    out.push_back(kit_lump{name, static_cast<char>(file[at + 12]),
                           kit_bytes(file.begin() + position, file.begin() + position + lump_size)});
  }
  return true;
}
