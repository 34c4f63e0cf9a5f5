// The cache: entries placed in the gap between the hunk's ends, first fit in
// address order, evicted least recently used first when nothing fits, and moved
// (or dropped) when the hunk grows into them.
#include "core/cache.h"

#include <cstring>

#include "core/cmd.h"
#include "core/console.h"
#include "core/memory.h"
#include "platform/ps2/sys.h"

// Both lists start and end here, and a link value of CACHE_LINK_HEAD stands for this header,
// because it lives outside the block that the offsets index.
cache_header cache_head;

// Turns a stored link back into a header: CACHE_LINK_HEAD gives cache_head, and any other value is
// a byte offset from memory_state.base.
cache_header* Cache_Link(int32_t link) {
  if (link == CACHE_LINK_HEAD) return &cache_head;
  return reinterpret_cast<cache_header*>(memory_state.base + link);
}

static int32_t Cache_LinkTo(const cache_header* entry) {
  if (entry == &cache_head) return CACHE_LINK_HEAD;
  return static_cast<int32_t>(reinterpret_cast<const byte*>(entry) - memory_state.base);
}

// The data starts right after its header, so stepping back one header size from user->data finds
// the entry.
cache_header* Cache_HeaderOf(const cache_user* user) {
  return reinterpret_cast<cache_header*>(static_cast<byte*>(user->data) - sizeof(cache_header));
}

static void* Cache_DataOf(cache_header* entry) {
  return reinterpret_cast<byte*>(entry) + sizeof(cache_header);
}

static byte* Cache_End(const cache_header* entry) {
  return const_cast<byte*>(reinterpret_cast<const byte*>(entry)) + entry->size;
}

void Cache_Init() {
  cache_head.size = 0;
  cache_head.user = nullptr;
  std::memset(cache_head.name, 0, sizeof cache_head.name);
  cache_head.next = cache_head.prev = CACHE_LINK_HEAD;
  cache_head.lru_next = cache_head.lru_prev = CACHE_LINK_HEAD;
  Cmd_AddCommand("flush", Cache_Flush_f);
}

// Links the entry as the most recently used, just after the head. The entry must not already be in
// the recency list, or the engine stops.
void Cache_MakeLRU(cache_header* entry) {
  if (entry->lru_next != CACHE_LINK_NONE || entry->lru_prev != CACHE_LINK_NONE)
    Sys_Error("Cache_MakeLRU: active link");
  int32_t link = Cache_LinkTo(entry);
  Cache_Link(cache_head.lru_next)->lru_prev = link;
  entry->lru_next = cache_head.lru_next;
  entry->lru_prev = CACHE_LINK_HEAD;
  cache_head.lru_next = link;
}

void Cache_UnlinkLRU(cache_header* entry) {
  if (entry->lru_next == CACHE_LINK_NONE || entry->lru_prev == CACHE_LINK_NONE)
    Sys_Error("Cache_UnlinkLRU: NULL link");
  Cache_Link(entry->lru_next)->lru_prev = entry->lru_prev;
  Cache_Link(entry->lru_prev)->lru_next = entry->lru_next;
  entry->lru_prev = entry->lru_next = CACHE_LINK_NONE;
}

// A new entry of `size` bytes at `place`, linked in address order before `before`
// (the head to link it last), and made the most recently used.
static cache_header* Cache_Place(byte* place, int size, cache_header* before) {
  cache_header* entry = reinterpret_cast<cache_header*>(place);
  std::memset(entry, 0, sizeof(cache_header));
  entry->size = size;
  int32_t link = Cache_LinkTo(entry);
  entry->next = Cache_LinkTo(before);
  entry->prev = before->prev;
  Cache_Link(before->prev)->next = link;
  before->prev = link;
  entry->lru_prev = entry->lru_next = CACHE_LINK_NONE;
  Cache_MakeLRU(entry);
  return entry;
}

// With skip_bottom set, no entry is placed in the gap below the lowest entry. The relocation path
// sets it.
cache_header* Cache_TryAlloc(int size, bool skip_bottom) {
  byte* const low_end = memory_state.base + memory_state.low_used;
  byte* const high_end = memory_state.base + memory_state.size - memory_state.high_used;

  if (!skip_bottom && cache_head.next == CACHE_LINK_HEAD) {
    // The free space is counted in 64 bits so that the subtraction cannot overflow.
    if (static_cast<int64_t>(memory_state.size) - memory_state.high_used - memory_state.low_used < size)
      Sys_Error("Cache_TryAlloc: %i is greater then free hunk", size);
    return Cache_Place(low_end, size, &cache_head);
  }

  // First gap in address order that holds the entry. While the low end is being
  // moved up past entries, a place below it is no gap: candidates never start
  // there.
  byte* candidate = low_end;
  for (int32_t link = cache_head.next; link != CACHE_LINK_HEAD;) {
    cache_header* entry = Cache_Link(link);
    if (!skip_bottom || link != cache_head.next) {
      // For example, with the low end at offset 900, an entry at offset 1000 and a size of 64, the
      // gap is 100 bytes, so the new entry goes at 900.
      if (reinterpret_cast<byte*>(entry) - candidate >= size) return Cache_Place(candidate, size, entry);
    }
    byte* end = Cache_End(entry);
    // The next gap starts after this entry, but never below the low end.
    candidate = end > low_end ? end : low_end;
    link = entry->next;
  }

  // Then the gap up to the high end.
  if (high_end - candidate >= size) return Cache_Place(candidate, size, &cache_head);
  return nullptr;
}

// The data is copied without its header. The old entry must be freed while user->data still points
// at it, because Cache_Free finds the header through that pointer; only after that is the pointer
// aimed at the copy.
void Cache_Relocate(cache_header* entry) {
  cache_header* moved = Cache_TryAlloc(entry->size, true);
  if (!moved) {
    // No room: the owner loads its data again.
    Cache_Free(entry->user);
    return;
  }
  std::memcpy(Cache_DataOf(moved), Cache_DataOf(entry),
              static_cast<std::size_t>(entry->size) - sizeof(cache_header));
  moved->user = entry->user;
  std::memcpy(moved->name, entry->name, sizeof moved->name);
  Cache_Free(entry->user);
  moved->user->data = Cache_DataOf(moved);
}

// Each relocation removes the lowest entry from the front of the address list, so the loop reaches
// the next entry until one starts at or above the new low end.
void Cache_EvictBelow(int new_low_used) {
  byte* const low_end = memory_state.base + new_low_used;
  while (cache_head.next != CACHE_LINK_HEAD) {
    cache_header* lowest = Cache_Link(cache_head.next);
    if (reinterpret_cast<byte*>(lowest) >= low_end) return;
    Cache_Relocate(lowest);
  }
}

void Cache_EvictAbove(int new_high_used) {
  byte* const high_end = memory_state.base + memory_state.size - new_high_used;
  cache_header* relocated = nullptr;
  while (cache_head.prev != CACHE_LINK_HEAD) {
    cache_header* highest = Cache_Link(cache_head.prev);
    if (Cache_End(highest) <= high_end) return;
    // If the entry now highest is the one just moved from, the move did not free the top, so the
    // entry is dropped instead of being moved again.
    if (highest == relocated) {
      // Moving it did not get it out of the way.
      Cache_Free(highest->user);
    } else {
      Cache_Relocate(highest);
      relocated = highest;
    }
  }
}

// A hit makes the entry the most recently used, which protects it from the eviction loop in
// Cache_Alloc.
void* Cache_Lookup(cache_user* user) {
  if (!user->data) return nullptr;
  cache_header* entry = Cache_HeaderOf(user);
  Cache_UnlinkLRU(entry);
  Cache_MakeLRU(entry);
  return user->data;
}

// The entry leaves both lists, and the null data pointer tells the owner to load its data again.
void Cache_Free(cache_user* user) {
  if (!user->data) Sys_Error("Cache_Free: not allocated");
  cache_header* entry = Cache_HeaderOf(user);
  Cache_Link(entry->prev)->next = entry->next;
  Cache_Link(entry->next)->prev = entry->prev;
  entry->prev = entry->next = CACHE_LINK_NONE;
  user->data = nullptr;
  Cache_UnlinkLRU(entry);
}

void* Cache_Alloc(cache_user* user, int size, const char* name) {
  if (user->data) Sys_Error("Cache_Alloc: allready allocated");
  if (size <= 0) Sys_Error("Cache_Alloc: size %i", size);

  int entry_size = Cache_EntrySize(size);

  cache_header* entry;
  // Tries to place the entry, and on each failure evicts the least recently used entry. When the
  // recency list is empty and the entry still does not fit, the engine stops.
  for (;;) {
    entry = Cache_TryAlloc(entry_size, false);
    if (entry) break;
    if (cache_head.lru_prev == CACHE_LINK_HEAD) Sys_Error("Cache_Alloc: out of memory");
    Cache_Free(Cache_Link(cache_head.lru_prev)->user);
  }

  // Names longer than 15 characters are cut, and the name is always terminated.
  std::strncpy(entry->name, name, CACHE_NAME_LENGTH - 1);
  entry->name[CACHE_NAME_LENGTH - 1] = 0;
  entry->user = user;
  user->data = Cache_DataOf(entry);
  // Cache_Place has already made the entry the most recent; Lookup moves it there again and
  // returns the data pointer.
  return Cache_Lookup(user);
}

void Cache_Flush_f() {
  while (cache_head.next != CACHE_LINK_HEAD) Cache_Free(Cache_Link(cache_head.next)->user);
}

void Cache_ReportFree() {
  // This is the gap between the hunk's two ends. For example, 2097152 bytes prints as "2.0
  // megabyte data cache".
  int free_bytes = memory_state.size - memory_state.high_used - memory_state.low_used;
  Con_DeveloperPrint("%4.1f megabyte data cache\n", static_cast<double>(free_bytes) / (1024 * 1024));
}
