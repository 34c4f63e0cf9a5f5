// Pack archives: writer, member lists and a checked reader.
#include "tools/kit/pack_writer.h"

#include <cstdio>
#include <cstdlib>

// The lookup is linear, so adding n members costs on the order of n squared comparisons.
void Kit_AddMember(kit_member_list& list, std::string name, kit_bytes data) {
  for (kit_member& m : list) {
    if (m.name == name) {
      m.data = std::move(data);
      return;
    }
  }
  list.push_back(kit_member{std::move(name), std::move(data)});
}

void Kit_AddTextMember(kit_member_list& list, std::string name, std::string_view text) {
  Kit_AddMember(list, std::move(name), Kit_TextBytes(text));
}

void Kit_AddMembers(kit_member_list& list, const kit_member_list& more) {
  // Each member of more is copied; more itself is left unchanged.
  for (const kit_member& m : more) Kit_AddMember(list, m.name, m.data);
}

// The first member with the name; the pointer is only good until the list is next changed.
const kit_member* Kit_FindMember(const kit_member_list& list, std::string_view name) {
  for (const kit_member& m : list)
    if (m.name == name) return &m;
  return nullptr;
}

kit_bytes Kit_BuildPak(const kit_member_list& members) {
  kit_bytes out;
  Kit_PutFixedString(out, "PACK", 4);
  // The directory offset is only known once every member's data is written; it is patched below.
  Kit_PutLong(out, 0);  // directory offset, set below
  // The directory length is known in advance: 8 members give 8 x 64 = 512.
  Kit_PutLong(out, static_cast<int32_t>(members.size() * KIT_PACK_ENTRY_SIZE));
  std::vector<int32_t> positions;
  for (const kit_member& m : members) {
    if (m.name.size() > static_cast<std::size_t>(KIT_PACK_NAME_LENGTH)) {
      std::fprintf(stderr, "Kit_BuildPak: member name too long: %s\n", m.name.c_str());
      std::exit(1);
    }
    // A member's position is the output size before its data, so the first one starts at 12.
    positions.push_back(static_cast<int32_t>(out.size()));
    Kit_PutBytes(out, m.data);
  }
  // The directory starts right after the last member's data.
  Kit_SetLong(out, 4, static_cast<int32_t>(out.size()));
  for (std::size_t i = 0; i < members.size(); i++) {
    Kit_PutFixedString(out, members[i].name, KIT_PACK_NAME_LENGTH);
    Kit_PutLong(out, positions[i]);
    Kit_PutLong(out, static_cast<int32_t>(members[i].data.size()));
  }
  return out;
}

bool Kit_WritePak(const std::string& path, const kit_member_list& members) {
  return Kit_WriteFile(path, Kit_BuildPak(members));
}

bool Kit_ReadPak(const kit_bytes& file, kit_member_list& out) {
  out.clear();
  // The header must be present before any field is read.
  if (file.size() < static_cast<std::size_t>(KIT_PACK_HEADER_SIZE)) return false;
  if (file[0] != 'P' || file[1] != 'A' || file[2] != 'C' || file[3] != 'K') return false;
  const int64_t offset = Kit_GetLong(file, 4);
  const int64_t length = Kit_GetLong(file, 8);
  const int64_t size = static_cast<int64_t>(file.size());
  // Offsets are held in 64 bits so offset + length cannot overflow; the directory must be whole
  // 64-byte entries and lie inside the file.
  if (offset < 0 || length < 0 || length % KIT_PACK_ENTRY_SIZE != 0 || offset + length > size) return false;
  for (int64_t at = offset; at < offset + length; at += KIT_PACK_ENTRY_SIZE) {
    std::string name;
    // A name ends at its first zero byte or after 56 bytes.
    for (int i = 0; i < KIT_PACK_NAME_LENGTH && file[at + i] != 0; i++)
      name.push_back(static_cast<char>(file[at + i]));
    const int64_t position = Kit_GetLong(file, at + 56);
    const int64_t member_length = Kit_GetLong(file, at + 60);
    // On a member outside the file, out keeps the entries read before it.
    if (position < 0 || member_length < 0 || position + member_length > size) return false;
    out.push_back(
        kit_member{name, kit_bytes(file.begin() + position, file.begin() + position + member_length)});
  }
  return true;
}
