// The memory manager's shared state and its start-up: the one block the host hands
// over, divided into the hunk (two stack-like ends), the cache between them and
// the zone, which lives in the hunk's first block named "zone".
#pragma once

#include <cstdint>

#include "core/defs.h"

struct memory_zone;

// Links inside the block (zone and cache lists) are 32-bit offsets from `base`,
// so the records keep one size whatever the pointer size.
struct memory_state_record {
  int32_t low_used;          // bytes in use at the low end, from the base (the low mark)
  int32_t size;              // size of the whole block
  int32_t high_used;         // bytes in use at the high end, down from the end (the high mark)
  byte* base;                // start of the block
  int32_t temporary_active;  // 1 while the temporary block exists
  memory_zone* zone;         // the main zone
  int32_t temporary_mark;    // high mark to which the temporary block is freed
};

extern memory_state_record memory_state;

constexpr int DEFAULT_ZONE_SIZE = 0xC000;  // 48 KiB unless "-zone <KB>" says otherwise

// Takes the block: hunk and cache empty, then the zone as a hunk block.
void Memory_Init(void* base, int size);

// Conversions between addresses inside the block and the offsets the lists store.
inline int32_t Memory_Offset(const void* address) {
  return static_cast<int32_t>(static_cast<const byte*>(address) - memory_state.base);
}
inline byte* Memory_Address(int32_t offset) { return memory_state.base + offset; }
