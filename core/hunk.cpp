// The hunk: low-end blocks grow up from the base, high-end blocks grow down from
// the end, and the cache between them is moved out of the way as they grow.
#include "core/hunk.h"

#include <cstring>

#include "core/cache.h"
#include "core/console.h"
#include "core/memory.h"
#include "platform/ps2/sys.h"

// Header plus the size rounded up to 16. Counted wide so that a size near the int
// limit fails the room check instead of wrapping.
static int64_t Hunk_BlockSize(int size) {
  return ((static_cast<int64_t>(size) + 15) & ~int64_t{15}) + static_cast<int64_t>(sizeof(hunk_header));
}

static int64_t Hunk_FreeSpace() {
  return static_cast<int64_t>(memory_state.size) - memory_state.low_used - memory_state.high_used;
}

// Zero-fills the block and writes its header; returns the address after it.
static void* Hunk_PlaceBlock(byte* start, int32_t block_size, const char* name) {
  std::memset(start, 0, static_cast<std::size_t>(block_size));
  hunk_header header{};
  header.sentinel = HUNK_SENTINEL;
  header.size = block_size;
  // At most 8 characters, not terminated when it has 8.
  for (int i = 0; i < HUNK_NAME_LENGTH && name[i]; i++) header.name[i] = name[i];
  std::memcpy(start, &header, sizeof header);
  return start + sizeof(hunk_header);
}

void* Hunk_Alloc(int size, const char* name) {
  if (size < 0) Sys_Error("Hunk_Alloc: bad size: %i", size);
  int64_t block_size = Hunk_BlockSize(size);
  if (Hunk_FreeSpace() < block_size)
    Sys_Error("Hunk_Alloc: failed on %i bytes", static_cast<int>(block_size));

  byte* start = memory_state.base + memory_state.low_used;
  memory_state.low_used += static_cast<int32_t>(block_size);
  Cache_EvictBelow(memory_state.low_used);
  return Hunk_PlaceBlock(start, static_cast<int32_t>(block_size), name);
}

void* Hunk_AllocUnnamed(int size) { return Hunk_Alloc(size, "unknown"); }

int Hunk_GetLowMark() { return memory_state.low_used; }

void Hunk_FreeToLowMark(int mark) {
  if (mark < 0 || mark > memory_state.low_used) Sys_Error("Hunk_FreeToLowMark: bad mark %i", mark);
  std::memset(memory_state.base + mark, 0, static_cast<std::size_t>(memory_state.low_used - mark));
  memory_state.low_used = mark;
}

// Gives the temporary block's space back (flag first: the free below checks it).
static void Hunk_DropTemporary() {
  if (!memory_state.temporary_active) return;
  memory_state.temporary_active = 0;
  Hunk_FreeToHighMark(memory_state.temporary_mark);
}

void* Hunk_HighAllocName(int size, const char* name) {
  if (size < 0) Sys_Error("Hunk_HighAllocName: bad size: %i", size);
  Hunk_DropTemporary();

  int64_t block_size = Hunk_BlockSize(size);
  if (Hunk_FreeSpace() < block_size) {
    Con_PrintFormatted("Hunk_HighAlloc: failed on %i bytes\n", static_cast<int>(block_size));
    return nullptr;
  }

  memory_state.high_used += static_cast<int32_t>(block_size);
  Cache_EvictAbove(memory_state.high_used);
  byte* start = memory_state.base + memory_state.size - memory_state.high_used;
  return Hunk_PlaceBlock(start, static_cast<int32_t>(block_size), name);
}

int Hunk_GetHighMark() {
  Hunk_DropTemporary();
  return memory_state.high_used;
}

void Hunk_FreeToHighMark(int mark) {
  Hunk_DropTemporary();
  if (mark < 0 || mark > memory_state.high_used) Sys_Error("Hunk_FreeToHighMark: bad mark %i", mark);
  std::memset(memory_state.base + memory_state.size - memory_state.high_used, 0,
              static_cast<std::size_t>(memory_state.high_used - mark));
  memory_state.high_used = mark;
}

void* Hunk_AllocTemporary(int size) {
  // The rounding below must not pass the int limit.
  if (size < 0 || size > INT32_MAX - 15) Sys_Error("Hunk_AllocTemporary: bad size: %i", size);
  Hunk_DropTemporary();
  memory_state.temporary_mark = Hunk_GetHighMark();
  void* buffer = Hunk_HighAllocName((size + 15) & ~15, "temp");
  memory_state.temporary_active = 1;
  return buffer;
}

void Hunk_Check() {
  byte* const base = memory_state.base;
  int64_t offset = 0;
  while (offset < memory_state.low_used) {
    hunk_header header;
    std::memcpy(&header, base + offset, sizeof header);
    if (header.sentinel != HUNK_SENTINEL) Sys_Error("Hunk_Check: trahsed sentinal");
    if (header.size < static_cast<int32_t>(sizeof(hunk_header)) || offset + header.size > memory_state.size)
      Sys_Error("Hunk_Check: bad size");
    offset += header.size;
  }
}
