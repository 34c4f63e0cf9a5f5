// Byte buffers for the content kit: little-endian writers and readers, and reading
// and writing whole files on the host (creating the folders on the way).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using kit_bytes = std::vector<unsigned char>;

void Kit_PutByte(kit_bytes& out, int value);
void Kit_PutShort(kit_bytes& out, int value);  // 16 bits, little-endian
void Kit_PutLong(kit_bytes& out, int32_t value);
void Kit_PutFloat(kit_bytes& out, float value);
void Kit_PutBytes(kit_bytes& out, const kit_bytes& data);
// The text cut to size bytes, then zero bytes up to size (no terminator when the text
// fills the field).
void Kit_PutFixedString(kit_bytes& out, std::string_view text, int size);
// Appends zero bytes until the length is a multiple of alignment.
void Kit_PadTo(kit_bytes& out, int alignment);
// Overwrites four bytes at an existing position.
void Kit_SetLong(kit_bytes& out, std::size_t at, int32_t value);

// Little-endian readers; a read past the end gives 0 and sets *bad when it is given.
int32_t Kit_GetLong(const kit_bytes& data, std::size_t at, bool* bad = nullptr);
int Kit_GetShort(const kit_bytes& data, std::size_t at, bool* bad = nullptr);
float Kit_GetFloat(const kit_bytes& data, std::size_t at, bool* bad = nullptr);

kit_bytes Kit_TextBytes(std::string_view text);

// Creates every folder of the path (the path itself included). True when the last
// one exists afterwards.
bool Kit_MakeDirectories(const std::string& path);
// Writes the whole file, creating its folders first. True when every byte was written.
bool Kit_WriteFile(const std::string& path, const kit_bytes& data);
bool Kit_ReadFile(const std::string& path, kit_bytes& out);
