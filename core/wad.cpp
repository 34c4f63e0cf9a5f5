// The picture archive: loads a WAD2 file onto the hunk, checks and decodes its
// directory, converts its picture headers in place, and finds lumps by name.
#include "core/wad.h"

#include <cstdint>
#include <cstring>

#include "core/files.h"
#include "core/hunk.h"
#include "core/msg.h"
#include "core/text.h"
#include "platform/ps2/sys.h"

// The whole loaded file. Lump positions are offsets from this address. The three globals are set
// only after every entry has passed its checks.
byte* wad_base;
int wad_numlumps;
wad_lump* wad_lumps;

// Names longer than 16 characters are cut to their first 16. The zero padding lets W_GetLumpinfo
// compare all 16 bytes with memcmp.
void W_NormaliseName(const char* name, char* out) {
  int i = 0;
  for (; i < WAD_NAME_LENGTH && name[i]; i++) {
    const char c = name[i];
    out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  for (; i < WAD_NAME_LENGTH; i++) out[i] = 0;
}

// The words are read as little-endian and stored back in host order with memcpy. Later reads
// therefore use COM_ReadHostLong, as W_LoadWadFile does right after the call.
void W_SwapPictureHeader(byte* picture) {
  for (int i = 0; i < 2; i++) {
    const std::int32_t value = COM_ReadLittleLong(picture + 4 * i);
    std::memcpy(picture + 4 * i, &value, sizeof value);
  }
}

void W_LoadWadFile(const char* path) {
  byte* data = COM_LoadToHunk(path);
  if (!data) Sys_Error("W_LoadWadFile: couldn't load %s", path);
  // Every header, directory and lump offset below is checked against this length.
  const std::int64_t file_length = last_file_size;
  if (file_length < WAD_HEADER_SIZE || std::memcmp(data, "WAD2", 4) != 0)
    Sys_Error("Wad file %s doesn't have WAD2 id\n", path);

  const std::int32_t count = COM_ReadLittleLong(data + 4);
  const std::int32_t directory_offset = COM_ReadLittleLong(data + 8);
  // The sum is computed in 64 bits, so a huge count times 32 cannot wrap to a small value that
  // passes.
  if (count < 0 || directory_offset < 0 ||
      directory_offset + static_cast<std::int64_t>(count) * WAD_ENTRY_SIZE > file_length)
    Sys_Error("W_LoadWadFile: %s has a directory outside the file", path);

  // The decoded directory lives on the hunk beside the file.
  auto* lumps = static_cast<wad_lump*>(Hunk_Alloc(count * static_cast<int>(sizeof(wad_lump)), "wadlumps"));
  for (int i = 0; i < count; i++) {
    byte* entry = data + directory_offset + i * WAD_ENTRY_SIZE;
    wad_lump& lump = lumps[i];
    lump.position = COM_ReadLittleLong(entry);
    lump.stored_size = COM_ReadLittleLong(entry + 4);
    lump.size = COM_ReadLittleLong(entry + 8);
    lump.type = static_cast<char>(entry[12]);
    lump.compression = static_cast<char>(entry[13]);
    lump.reserved1 = static_cast<char>(entry[14]);
    lump.reserved2 = static_cast<char>(entry[15]);
    // A stored name may fill all 16 bytes with no NUL. The zeroed 17-byte copy gives it a
    // terminator for W_NormaliseName and COM_PrintableName.
    char stored_name[WAD_NAME_LENGTH + 1] = {};
    std::memcpy(stored_name, entry + 16, WAD_NAME_LENGTH);
    W_NormaliseName(stored_name, lump.name);

    // The file's own directory is fixed up in place as well.
    std::memcpy(entry, &lump.position, 4);
    std::memcpy(entry + 8, &lump.size, 4);
    std::memcpy(entry + 16, lump.name, WAD_NAME_LENGTH);

    if (lump.position < 0 || lump.size < 0 ||
        static_cast<std::int64_t>(lump.position) + lump.size > file_length)
      Sys_Error("W_LoadWadFile: lump %s of %s lies outside the file",
                COM_PrintableName(stored_name, WAD_NAME_LENGTH, i), path);
    if (lump.type != TYP_PICTURE) continue;
    // A picture needs at least its 8-byte header before the width and height are read.
    if (lump.size < PICTURE_HEADER_SIZE)
      Sys_Error("W_LoadWadFile: picture %s of %s has a bad size",
                COM_PrintableName(stored_name, WAD_NAME_LENGTH, i), path);
    byte* picture = data + lump.position;
    W_SwapPictureHeader(picture);
    const std::int32_t width = COM_ReadHostLong(picture);
    const std::int32_t height = COM_ReadHostLong(picture + 4);
    // The product is computed in 64 bits and must fit in the pixel bytes after the header. A 320 ×
    // 200 picture needs a lump size of at least 64008.
    if (width < 0 || height < 0 ||
        static_cast<std::int64_t>(width) * height > lump.size - PICTURE_HEADER_SIZE)
      Sys_Error("W_LoadWadFile: picture %s of %s has a bad size",
                COM_PrintableName(stored_name, WAD_NAME_LENGTH, i), path);
  }

  wad_base = data;
  wad_numlumps = count;
  wad_lumps = lumps;
}

// Lookup is a linear search of the normalised names, so it ignores case. The first of any
// duplicate names wins. A missing name is fatal, so the result is never null.
wad_lump* W_GetLumpinfo(const char* name) {
  char clean[WAD_NAME_LENGTH];
  W_NormaliseName(name, clean);
  for (int i = 0; i < wad_numlumps; i++)
    if (std::memcmp(wad_lumps[i].name, clean, WAD_NAME_LENGTH) == 0) return &wad_lumps[i];
  Sys_Error("W_GetLumpinfo: %s not found", name);
}

// For a picture, the width and height at this address are already in host order.
byte* W_LumpDataByName(const char* name) { return wad_base + W_GetLumpinfo(name)->position; }
