// Byte buffers for the content kit: little-endian writers and readers, and whole
// files on the host.
#include "tools/kit/bytes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Only the low 8 bits of value are kept, so 300 is stored as 44 and -1 as 255.
void Kit_PutByte(kit_bytes& out, int value) { out.push_back(static_cast<unsigned char>(value)); }

// Low byte first, then the next 8 bits; higher bits are dropped, so 0x1234 gives 34 12 and -1
// gives FF FF.
void Kit_PutShort(kit_bytes& out, int value) {
  uint32_t v = static_cast<uint32_t>(value);
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

// Converting to unsigned first keeps the shifts well defined for negative values; 0x01020304 gives
// 04 03 02 01.
void Kit_PutLong(kit_bytes& out, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; i++) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void Kit_PutFloat(kit_bytes& out, float value) {
  uint32_t v;
  static_assert(sizeof v == sizeof value);
  // memcpy moves the float's IEEE bit pattern into an integer, so the bytes are the same four that
  // Kit_GetFloat turns back into the float; 1.0f is written as 00 00 80 3F.
  std::memcpy(&v, &value, sizeof v);
  Kit_PutLong(out, static_cast<int32_t>(v));
}

void Kit_PutBytes(kit_bytes& out, const kit_bytes& data) { out.insert(out.end(), data.begin(), data.end()); }

// Exactly size bytes are always appended, and a size of zero or less appends none.
void Kit_PutFixedString(kit_bytes& out, std::string_view text, int size) {
  for (int i = 0; i < size; i++)
    out.push_back(i < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[i]) : 0);
}

// alignment must be positive, because zero would divide by zero; a length of 5 with alignment 4
// gains three zero bytes.
void Kit_PadTo(kit_bytes& out, int alignment) {
  while (out.size() % static_cast<std::size_t>(alignment) != 0) out.push_back(0);
}

void Kit_SetLong(kit_bytes& out, std::size_t at, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  // at() throws std::out_of_range unless all four bytes already exist, so this can only patch a
  // slot that was written earlier.
  for (int i = 0; i < 4; i++) out.at(at + i) = static_cast<unsigned char>(v >> (8 * i));
}

int32_t Kit_GetLong(const kit_bytes& data, std::size_t at, bool* bad) {
  // Checking at first keeps data.size() - at from wrapping around when at lies past the end.
  if (at > data.size() || data.size() - at < 4) {
    if (bad) *bad = true;
    return 0;
  }
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(data[at + i]) << (8 * i);
  return static_cast<int32_t>(v);
}

int Kit_GetShort(const kit_bytes& data, std::size_t at, bool* bad) {
  if (at > data.size() || data.size() - at < 2) {
    if (bad) *bad = true;
    return 0;
  }
  // The int16_t cast sign-extends, so bytes FF FF read as -1 and not 65535.
  return static_cast<int16_t>(data[at] | (data[at + 1] << 8));
}

float Kit_GetFloat(const kit_bytes& data, std::size_t at, bool* bad) {
  const int32_t bits = Kit_GetLong(data, at, bad);
  float f;
  static_assert(sizeof bits == sizeof f);
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

kit_bytes Kit_TextBytes(std::string_view text) { return kit_bytes(text.begin(), text.end()); }

bool Kit_MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  // mkdir is tried on each prefix that ends just before a '/', then on the whole path; "a/b" tries
  // "a" and then "a/b". Starting at 1 skips the empty prefix of an absolute path.
  for (std::size_t i = 1; i <= path.size(); i++) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  // An existing folder's EEXIST is accepted, and this stat also rejects a path that names a plain
  // file.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Kit_WriteFile(const std::string& path, const kit_bytes& data) {
  std::size_t slash = path.rfind('/');
  // A slash at position 0 means the file sits in the root, which needs no folder creation.
  if (slash != std::string::npos && slash > 0 && !Kit_MakeDirectories(path.substr(0, slash))) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // fwrite is skipped for an empty buffer, so an empty file counts as written.
  std::size_t written = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), f);
  bool ok = written == data.size();
  // fclose flushes buffered data, so its failure also means the write failed.
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

bool Kit_ReadFile(const std::string& path, kit_bytes& out) {
  out.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char block[4096];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, f)) > 0) out.insert(out.end(), block, block + got);
  // The read loop stops both at end of file and on an error, and ferror tells which one happened;
  // on an error, out keeps the bytes read before it.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}
