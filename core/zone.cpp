// The zone: a circular list of blocks in address order through a sentinel in the
// zone record, first-fit allocation from a rover, and release that merges free
// neighbours so that two free blocks are never adjacent.
#include "core/zone.h"

#include <cstring>

#include "core/memory.h"
#include "platform/ps2/sys.h"

static inline zone_block* Z_Block(int32_t offset) {
  return reinterpret_cast<zone_block*>(memory_state.base + offset);
}

static inline int32_t Z_Offset(const zone_block* block) {
  return static_cast<int32_t>(reinterpret_cast<const byte*>(block) - memory_state.base);
}

void Z_ResetZone(memory_zone* zone, int size) {
  zone_block* block = reinterpret_cast<zone_block*>(reinterpret_cast<byte*>(zone) + sizeof(memory_zone));
  int32_t list = Z_Offset(&zone->block_list);
  int32_t first = Z_Offset(block);

  zone->size = 0;
  zone->block_list.size = 0;
  zone->block_list.tag = 1;  // never merged with a free block
  zone->block_list.marker = 0;
  zone->block_list.next = first;
  zone->block_list.prev = first;
  zone->block_list.reserved = 0;
  zone->rover = first;

  block->size = size - static_cast<int>(sizeof(memory_zone));
  block->tag = 0;
  block->marker = ZONEID;
  block->next = list;
  block->prev = list;
  block->reserved = 0;
}

void* Z_Malloc(int size) {
  Z_CheckHeap();
  void* buffer = Z_TagMalloc(size, 1);
  if (!buffer) Sys_Error("Z_Malloc: failed on allocation of %i bytes", size);
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  return buffer;
}

char* Z_CopyString(const char* text) {
  const int length = static_cast<int>(std::strlen(text));
  char* copy = static_cast<char*>(Z_Malloc(length + 1));
  std::memcpy(copy, text, static_cast<std::size_t>(length) + 1);
  return copy;
}

void* Z_TagMalloc(int size, int tag) {
  if (!tag) Sys_Error("Z_TagMalloc: tried to use a 0 tag");
  if (size < 0) return nullptr;  // no block has a negative size (Z_Malloc then fails)
  memory_zone* zone = memory_state.zone;

  // Header and trailer word, then 8-byte granularity (counted wide: a size near
  // the int limit simply finds no block).
  int64_t needed = static_cast<int64_t>(size) + static_cast<int64_t>(sizeof(zone_block)) + 4;
  needed = (needed + 7) & ~int64_t{7};

  // First fit, once round the circle from the rover.
  zone_block* block = Z_Block(zone->rover);
  zone_block* last = Z_Block(block->prev);
  while (block->tag || block->size < needed) {
    if (block == last) return nullptr;
    block = Z_Block(block->next);
  }

  int32_t extra = static_cast<int32_t>(block->size - needed);
  if (extra > ZONE_MIN_FRAGMENT) {
    // Split the rest off as a free block of its own.
    zone_block* rest = reinterpret_cast<zone_block*>(reinterpret_cast<byte*>(block) + (block->size - extra));
    int32_t rest_offset = Z_Offset(rest);
    rest->size = extra;
    rest->tag = 0;
    rest->marker = ZONEID;
    rest->prev = Z_Offset(block);
    rest->next = block->next;
    rest->reserved = 0;
    Z_Block(block->next)->prev = rest_offset;
    block->next = rest_offset;
    block->size = static_cast<int32_t>(needed);
  }

  block->tag = tag;
  block->marker = ZONEID;
  int32_t trailer = ZONEID;
  std::memcpy(reinterpret_cast<byte*>(block) + block->size - 4, &trailer, 4);
  zone->rover = block->next;
  return reinterpret_cast<byte*>(block) + sizeof(zone_block);
}

void Z_Free(void* pointer) {
  if (!pointer) Sys_Error("Z_Free: NULL pointer");
  zone_block* block = reinterpret_cast<zone_block*>(static_cast<byte*>(pointer) - sizeof(zone_block));
  if (block->marker != ZONEID) Sys_Error("Z_Free: freed a pointer without ZONEID");
  if (block->tag == 0) Sys_Error("Z_Free: freed a freed pointer");

  memory_zone* zone = memory_state.zone;
  block->tag = 0;

  zone_block* other = Z_Block(block->prev);
  if (!other->tag) {
    // Merge into the free block before.
    other->size += block->size;
    other->next = block->next;
    Z_Block(other->next)->prev = block->prev;
    if (zone->rover == Z_Offset(block)) zone->rover = Z_Offset(other);
    block = other;
  }

  other = Z_Block(block->next);
  if (!other->tag) {
    // Merge the free block after into this one.
    block->size += other->size;
    block->next = other->next;
    Z_Block(block->next)->prev = Z_Offset(block);
    if (zone->rover == Z_Offset(other)) zone->rover = Z_Offset(block);
  }
}

void Z_CheckHeap() {
  const memory_zone* zone = memory_state.zone;
  byte* const base = memory_state.base;
  const int32_t list = Z_Offset(&zone->block_list);

  int32_t offset = zone->block_list.next;
  const zone_block* block = reinterpret_cast<const zone_block*>(base + offset);
  while (block->next != list) {
    const zone_block* next = reinterpret_cast<const zone_block*>(base + block->next);
    if (static_cast<int64_t>(offset) + block->size != block->next)
      Sys_Error("Z_CheckHeap: block size does not touch the next block\n");
    if (next->prev != offset) Sys_Error("Z_CheckHeap: next block doesn't have proper back link\n");
    if (!block->tag && !next->tag) Sys_Error("Z_CheckHeap: two consecutive free blocks\n");
    offset = block->next;
    block = next;
  }
}
