// The cache: evictable entries for data that can be loaded again, kept in the gap
// between the hunk's two ends and moved or dropped when either end needs room.
// Each entry is in two circular lists through cache_head: address order and
// recency order.
#pragma once

#include <cstdint>

// The owner's handle: points at the entry's data while it exists, null once the
// cache has freed it. Read the data only through Cache_Lookup.
struct cache_user {
  void* data;
};

constexpr int CACHE_NAME_LENGTH = 16;  // with the terminator

// Header in front of every cache entry. The owner may live outside the block, so
// `user` stays a pointer; the list links are memory offsets (or the values below).
struct cache_header {
  int32_t size;                  // whole entry including this header, a multiple of 16
  cache_user* user;              // the owner's handle
  char name[CACHE_NAME_LENGTH];  // at most 15 characters, always terminated
  int32_t prev, next;            // address order
  int32_t lru_prev, lru_next;    // recency order: next toward the most recently used
};

constexpr int32_t CACHE_LINK_NONE = -1;  // not in the list
constexpr int32_t CACHE_LINK_HEAD = -2;  // cache_head, which lives outside the block

// Sentinel of both lists: next is the lowest entry, prev the highest; lru_next is
// the most recently used entry, lru_prev the least.
extern cache_header cache_head;

// Entry size for a data size: the data plus the header, rounded up to 16 (counted
// wide, so that a size near the int limit gives a huge entry, never a small one).
constexpr int Cache_EntrySize(int size) {
  int64_t wide =
      (static_cast<int64_t>(size) + static_cast<int64_t>(sizeof(cache_header)) + 15) & ~int64_t{15};
  return wide > INT32_MAX ? INT32_MAX & ~15 : static_cast<int>(wide);
}

void Cache_Init();
void* Cache_Alloc(cache_user* user, int size, const char* name);
void* Cache_Lookup(cache_user* user);
void Cache_Free(cache_user* user);
void Cache_Flush_f();
void Cache_ReportFree();

// Making room for the hunk, called by its allocations.
void Cache_EvictBelow(int new_low_used);
void Cache_EvictAbove(int new_high_used);

// Internal steps, exposed for the tests.
cache_header* Cache_TryAlloc(int size, bool skip_bottom);
void Cache_Relocate(cache_header* entry);
void Cache_MakeLRU(cache_header* entry);
void Cache_UnlinkLRU(cache_header* entry);
cache_header* Cache_HeaderOf(const cache_user* user);
cache_header* Cache_Link(int32_t link);
