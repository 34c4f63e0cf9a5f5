// The zone: a small first-fit heap inside one hunk block, with single-block
// allocation and release, for strings, aliases, variable texts and the like.
#pragma once

#include <cstdint>

constexpr int32_t ZONEID = 0x1d4a11;   // marker in every block header and in-use trailer
constexpr int ZONE_MIN_FRAGMENT = 64;  // a free rest this size or smaller is not split off

// Header in front of every zone block. The caller's data starts right after it,
// 8-byte aligned; an allocated block also ends with a ZONEID trailer word.
struct zone_block {
  int32_t size;      // whole block including this header and the trailer word
  int32_t tag;       // 0 = free; anything else = in use (Z_Malloc uses 1)
  int32_t marker;    // ZONEID
  int32_t next;      // next block in address order, as a memory offset (circular)
  int32_t prev;      // previous block, as a memory offset
  int32_t reserved;  // keeps the header at 24 bytes
};
static_assert(sizeof(zone_block) == 24);

// At the start of the zone's hunk block.
struct memory_zone {
  int32_t size;           // reserved; stays 0
  zone_block block_list;  // list sentinel: size 0, tag 1 (never merged), marker 0
  int32_t rover;          // memory offset of the block where the next search starts
};
static_assert(sizeof(memory_zone) == 32);

// The zone becomes one free block of size - 32 bytes after its record.
void Z_ResetZone(memory_zone* zone, int size);

// Zero-filled block from the main zone; running out is fatal. The whole zone is
// checked first.
void* Z_Malloc(int size);
// Block with the given non-zero tag, or null when nothing fits.
void* Z_TagMalloc(int size, int tag);
void Z_Free(void* pointer);
// A zone copy of the text with its NUL (Z_Malloc's rules).
char* Z_CopyString(const char* text);
// Checks the block list of the main zone; any inconsistency is fatal.
void Z_CheckHeap();
