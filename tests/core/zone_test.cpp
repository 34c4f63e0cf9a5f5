// The zone: block sizes, splitting, first fit from the rover, merging on release,
// the heap check and the fatal paths.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/hunk.h"
#include "core/memory.h"
#include "core/zone.h"
#include "tests/support/fatal.h"
#include "tests/support/memory_support.h"

namespace {

constexpr int kMemory = 1 << 20;

zone_block* BlockOf(void* data) {
  return reinterpret_cast<zone_block*>(static_cast<byte*>(data) - sizeof(zone_block));
}

zone_block* At(int32_t offset) { return reinterpret_cast<zone_block*>(memory_state.base + offset); }

// The zone's free blocks, as (address, size) pairs in address order.
std::vector<std::pair<byte*, int>> FreeBlocks() {
  std::vector<std::pair<byte*, int>> found;
  const zone_block* list = &memory_state.zone->block_list;
  for (zone_block* b = At(list->next); b != list; b = At(b->next))
    if (!b->tag) found.emplace_back(reinterpret_cast<byte*>(b), b->size);
  return found;
}

// Allocates everything that is left in the zone (the rover's block), so that only
// blocks a test frees afterwards are free.
void* FillRest() {
  zone_block* rest = At(memory_state.zone->rover);
  EXPECT_EQ(rest->tag, 0);
  return Z_Malloc(rest->size - static_cast<int>(sizeof(zone_block)) - 4);
}

TEST(Zone, StartsAsOneFreeBlockAfterItsRecord) {
  TestMemory_Start(kMemory);
  auto free_blocks = FreeBlocks();
  ASSERT_EQ(free_blocks.size(), 1u);
  EXPECT_EQ(free_blocks[0].first, reinterpret_cast<byte*>(memory_state.zone) + sizeof(memory_zone));
  EXPECT_EQ(free_blocks[0].second, DEFAULT_ZONE_SIZE - 32);
  EXPECT_EQ(memory_state.zone->block_list.tag, 1);
  EXPECT_EQ(memory_state.zone->block_list.size, 0);
}

struct SizeCase {
  int size;
  int block;
};
const SizeCase kBlockSizes[] = {{0, 32}, {1, 32}, {4, 32}, {5, 40}, {12, 40}, {13, 48}, {100, 128}};

TEST(Zone, BlockSizesAndLayout) {
  TestMemory_Start(kMemory);
  for (const SizeCase& c : kBlockSizes) {
    SCOPED_TRACE(c.size);
    byte* data = static_cast<byte*>(Z_Malloc(c.size));
    zone_block* block = BlockOf(data);
    EXPECT_EQ(block->size, c.block);
    EXPECT_EQ(block->tag, 1);
    EXPECT_EQ(block->marker, ZONEID);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 8, reinterpret_cast<uintptr_t>(memory_state.base) % 8);
    int32_t trailer;
    std::memcpy(&trailer, reinterpret_cast<byte*>(block) + block->size - 4, 4);
    EXPECT_EQ(trailer, ZONEID);
    // The rest follows immediately as a free block.
    zone_block* next = At(block->next);
    EXPECT_EQ(reinterpret_cast<byte*>(next), reinterpret_cast<byte*>(block) + c.block);
    EXPECT_EQ(next->tag, 0);
  }
  Z_CheckHeap();
}

// A hole of a known size, with only that hole free: a block the size of `hole`
// allocated between used neighbours and freed again.
struct SplitCase {
  int spare;      // bytes of the hole beyond what the request needs
  int taken;      // size the allocated block gets
  int rest_free;  // size of the free block left behind (0: none)
};
const SplitCase kSplits[] = {{0, 232, 0}, {8, 232, 0}, {64, 232, 0}, {72, 160, 72}, {80, 152, 80}};

TEST(Zone, FreeBlockIsSplitOnlyWithMoreThan64BytesSpare) {
  for (const SplitCase& c : kSplits) {
    SCOPED_TRACE(c.spare);
    TestMemory_Start(kMemory);
    void* hole = Z_Malloc(200);  // a 232-byte block
    ASSERT_EQ(BlockOf(hole)->size, 232);
    Z_Malloc(1);
    FillRest();
    Z_Free(hole);
    ASSERT_EQ(FreeBlocks().size(), 1u);

    int request = 232 - c.spare - static_cast<int>(sizeof(zone_block)) - 4;
    void* data = Z_Malloc(request);
    EXPECT_EQ(data, hole);
    EXPECT_EQ(BlockOf(data)->size, c.taken);
    auto free_blocks = FreeBlocks();
    if (c.rest_free) {
      ASSERT_EQ(free_blocks.size(), 1u);
      EXPECT_EQ(free_blocks[0].first, reinterpret_cast<byte*>(BlockOf(data)) + c.taken);
      EXPECT_EQ(free_blocks[0].second, c.rest_free);
    } else {
      EXPECT_TRUE(free_blocks.empty());
    }
    Z_CheckHeap();
  }
}

TEST(Zone, ReleaseMergesFreeNeighbours) {
  TestMemory_Start(kMemory);
  void* a = Z_Malloc(100);
  void* b = Z_Malloc(50);
  void* c = Z_Malloc(20);
  Z_Malloc(1);  // used fence after c
  FillRest();
  int whole = BlockOf(a)->size + BlockOf(b)->size + BlockOf(c)->size;

  Z_Free(a);
  Z_Free(c);
  EXPECT_EQ(FreeBlocks().size(), 2u);
  Z_Free(b);  // both neighbours free: one block covers all three
  auto free_blocks = FreeBlocks();
  ASSERT_EQ(free_blocks.size(), 1u);
  EXPECT_EQ(free_blocks[0].first, reinterpret_cast<byte*>(BlockOf(a)));
  EXPECT_EQ(free_blocks[0].second, whole);
  Z_CheckHeap();
  EXPECT_EQ(Z_Malloc(whole - static_cast<int>(sizeof(zone_block)) - 4), a);
  EXPECT_TRUE(FreeBlocks().empty());
}

// A merge that swallows the rover's block moves the rover onto the merged block;
// otherwise the next search would start inside it.
TEST(Zone, RoverFollowsMerges) {
  TestMemory_Start(kMemory);
  void* x = Z_Malloc(30);
  void* y = Z_Malloc(30);
  void* z = Z_Malloc(30);
  FillRest();
  Z_Free(x);
  Z_Free(z);
  EXPECT_EQ(Z_Malloc(30), x);  // the rover is now on y
  ASSERT_EQ(memory_state.zone->rover, BlockOf(x)->next);
  Z_Free(x);
  Z_Free(y);  // y merges into x (rover moves back), then z into x
  EXPECT_EQ(memory_state.zone->rover, Memory_Offset(BlockOf(x)));
  EXPECT_EQ(Z_Malloc(3 * 64 - 28), x);
  Z_CheckHeap();
}

TEST(Zone, MergesIntoTheFollowingFreeBlock) {
  TestMemory_Start(kMemory);
  void* fence = Z_Malloc(1);
  void* a = Z_Malloc(40);
  int rest = At(memory_state.zone->rover)->size;
  Z_Free(a);  // merges with the free rest after it
  auto free_blocks = FreeBlocks();
  ASSERT_EQ(free_blocks.size(), 1u);
  EXPECT_EQ(free_blocks[0].first, reinterpret_cast<byte*>(BlockOf(a)));
  EXPECT_EQ(free_blocks[0].second, rest + 72);
  Z_Free(fence);  // and the first block into it as well
  free_blocks = FreeBlocks();
  ASSERT_EQ(free_blocks.size(), 1u);
  EXPECT_EQ(free_blocks[0].second, DEFAULT_ZONE_SIZE - 32);
  Z_CheckHeap();
}

TEST(Zone, SearchStartsAtTheRoverAndWrapsRound) {
  TestMemory_Start(kMemory);
  void* early = Z_Malloc(100);
  Z_Malloc(1);
  Z_Free(early);
  // The hole at the start is not looked at while the rover's block has room.
  void* next = Z_Malloc(100);
  EXPECT_GT(next, early);
  FillRest();
  // With nothing left after the rover, the search comes round to the hole.
  EXPECT_EQ(Z_Malloc(100), early);
  EXPECT_EQ(Z_TagMalloc(1, 5), nullptr);  // nothing left at all: null, not fatal
}

TEST(Zone, ReturnedBytesAreZero) {
  TestMemory_Start(kMemory);
  void* a = Z_Malloc(64);
  Z_Malloc(1);
  std::memset(a, 0xEE, 64);
  Z_Free(a);
  FillRest();
  byte* again = static_cast<byte*>(Z_Malloc(64));
  ASSERT_EQ(again, a);
  for (int i = 0; i < 64; i++) ASSERT_EQ(again[i], 0) << i;
}

TEST(Zone, TagIsKept) {
  TestMemory_Start(kMemory);
  void* data = Z_TagMalloc(10, 7);
  EXPECT_EQ(BlockOf(data)->tag, 7);
  Z_Free(data);
  EXPECT_EQ(FreeBlocks().size(), 1u);
}

TEST(ZoneDeathTest, FatalMessages) {
  TestMemory_Start(kMemory);
  void* data = Z_Malloc(10);
  void* hunk = Hunk_Alloc(64, "notzone");
  EXPECT_SYS_ERROR(Z_Free(nullptr), "Z_Free: NULL pointer");
  EXPECT_SYS_ERROR(Z_Free(static_cast<byte*>(hunk) + 32), "Z_Free: freed a pointer without ZONEID");
  EXPECT_SYS_ERROR(
      {
        Z_Free(data);
        Z_Free(data);
      },
      "Z_Free: freed a freed pointer");
  EXPECT_SYS_ERROR(Z_TagMalloc(10, 0), "Z_TagMalloc: tried to use a 0 tag");
  EXPECT_SYS_ERROR(Z_Malloc(DEFAULT_ZONE_SIZE), "Z_Malloc: failed on allocation of 49152 bytes");
  // A negative size fits no block (it would zero-fill far past any).
  EXPECT_SYS_ERROR(Z_Malloc(-1), "Z_Malloc: failed on allocation of -1 bytes");
  EXPECT_SYS_ERROR(Z_Malloc(-2147483647 - 1), "Z_Malloc: failed on allocation of -2147483648 bytes");
}

TEST(ZoneDeathTest, HeapCheckFindsEachDamage) {
  TestMemory_Start(kMemory);
  void* a = Z_Malloc(10);
  void* b = Z_Malloc(10);
  Z_Malloc(10);
  Z_Free(b);
  Z_CheckHeap();
  zone_block* first = BlockOf(a);
  zone_block* second = At(first->next);  // the free one
  EXPECT_SYS_ERROR(
      {
        first->size += 8;
        Z_Malloc(1);
      },
      "Z_CheckHeap: block size does not touch the next block\n");
  EXPECT_SYS_ERROR(
      {
        second->prev = second->next;
        Z_Malloc(1);
      },
      "Z_CheckHeap: next block doesn't have proper back link\n");
  EXPECT_SYS_ERROR(
      {
        first->tag = 0;
        Z_Malloc(1);
      },
      "Z_CheckHeap: two consecutive free blocks\n");
}

}  // namespace
