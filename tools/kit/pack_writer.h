// Pack archives as the file system reads them: a 12-byte header ("PACK", directory
// offset, directory length), the members' data, then a directory of 64-byte entries
// (56-byte name, position, length). Also the list of named members that the sample
// game and the tests assemble archives from, and a checked reader for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/kit/bytes.h"

constexpr int KIT_PACK_HEADER_SIZE = 12;
constexpr int KIT_PACK_ENTRY_SIZE = 64;
constexpr int KIT_PACK_NAME_LENGTH = 56;  // a name may fill the field unterminated

// One file of an archive (or of a game folder): its path inside the game, its bytes.
struct kit_member {
  std::string name;
  kit_bytes data;
};
using kit_member_list = std::vector<kit_member>;

// Adds a member; a member of the same name already in the list is replaced in place,
// so a later contribution overrides an earlier one and keeps its position.
void Kit_AddMember(kit_member_list& list, std::string name, kit_bytes data);
void Kit_AddTextMember(kit_member_list& list, std::string name, std::string_view text);
// Appends every member of more, each as by Kit_AddMember.
void Kit_AddMembers(kit_member_list& list, const kit_member_list& more);
const kit_member* Kit_FindMember(const kit_member_list& list, std::string_view name);

// The archive bytes: header, members' data in list order (each starting at the
// offset the previous one ended), directory last. Duplicate names are written as
// given. A name longer than 56 characters cannot be stored: the kit stops with a
// message (a mistake in the caller).
kit_bytes Kit_BuildPak(const kit_member_list& members);
bool Kit_WritePak(const std::string& path, const kit_member_list& members);

// Reads an archive back, checking the identifier and that the directory and every
// member lie inside the file. False (with out partly filled) on a malformed archive.
bool Kit_ReadPak(const kit_bytes& file, kit_member_list& out);
