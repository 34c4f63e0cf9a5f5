// Memory start-up: the layout it leaves and the zone size switch.
#include <string>

#include "core/args.h"
#include "core/cache.h"
#include "core/hunk.h"
#include "core/memory.h"
#include "core/zone.h"
#include "tests/support/fatal.h"
#include "tests/support/memory_support.h"

namespace {

constexpr int kMemory = 1 << 20;

const hunk_header* ZoneHeader() {
  return reinterpret_cast<const hunk_header*>(reinterpret_cast<const byte*>(memory_state.zone) -
                                              sizeof(hunk_header));
}

TEST(Memory, StartsWithEmptyEndsAndTheZoneOnTheHunk) {
  const char* argv[] = {"kelvo"};
  COM_SetupArguments(1, argv);
  TestMemory_Start(kMemory);
  EXPECT_EQ(memory_state.size, kMemory);
  EXPECT_EQ(memory_state.high_used, 0);
  EXPECT_EQ(memory_state.temporary_active, 0);
  EXPECT_EQ(cache_head.next, CACHE_LINK_HEAD);
  EXPECT_EQ(cache_head.lru_next, CACHE_LINK_HEAD);
  // The zone is the last low-end block so far, of the default size.
  EXPECT_STREQ(ZoneHeader()->name, "zone");
  EXPECT_EQ(ZoneHeader()->size, DEFAULT_ZONE_SIZE + 16);
  EXPECT_EQ(reinterpret_cast<const byte*>(memory_state.zone) + DEFAULT_ZONE_SIZE,
            memory_state.base + memory_state.low_used);
  Hunk_Check();
  Z_CheckHeap();
}

TEST(Memory, ZoneSizeSwitchIsInKilobytes) {
  const char* argv[] = {"kelvo", "-zone", "64"};
  COM_SetupArguments(3, argv);
  TestMemory_Start(kMemory);
  EXPECT_EQ(ZoneHeader()->size, 64 * 1024 + 16);
  const zone_block* block =
      reinterpret_cast<const zone_block*>(memory_state.base + memory_state.zone->block_list.next);
  EXPECT_EQ(block->size, 64 * 1024 - 32);
  EXPECT_EQ(block->tag, 0);
}

struct BadZoneCase {
  const char* value;  // null: "-zone" is the last argument
  const char* message;
};
const BadZoneCase kBadZones[] = {
    {nullptr, "Memory_Init: you must specify a size in KB after -zone"},
    // No room for the zone's own record.
    {"0", "Memory_Init: you must specify a size in KB after -zone"},
    // The byte count would not fit an int.
    {"3000000", "Memory_Init: you must specify a size in KB after -zone"},
    {"-2", "Hunk_Alloc: bad size: -2048"},
    {"2000", "Hunk_Alloc: failed on 2048016 bytes"},
};

TEST(MemoryDeathTest, BadZoneSizesAreFatal) {
  for (const BadZoneCase& c : kBadZones) {
    SCOPED_TRACE(c.value ? c.value : "(last)");
    const char* argv[] = {"kelvo", "-zone", c.value};
    EXPECT_SYS_ERROR(
        {
          COM_SetupArguments(c.value ? 3 : 2, argv);
          TestMemory_Start(kMemory);
        },
        c.message);
  }
}

}  // namespace
