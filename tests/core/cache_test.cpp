// The cache: entry sizes, placement, recency eviction, moving out of the hunk's
// way at both ends, the "flush" command and the fatal paths.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cache.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/hunk.h"
#include "core/memory.h"
#include "tests/support/fatal.h"
#include "tests/support/memory_support.h"

namespace {

// Each test restarts a one-megabyte pool with TestMemory_Start, so no placement depends on an
// earlier test.
constexpr int kMemory = 1 << 20;
constexpr int kHeader = static_cast<int>(sizeof(cache_header));

byte* HeaderAt(const cache_user& user) { return reinterpret_cast<byte*>(Cache_HeaderOf(&user)); }
byte* LowEnd() { return memory_state.base + memory_state.low_used; }
byte* HighEnd() { return memory_state.base + memory_state.size - memory_state.high_used; }
// Free bytes between the low and high hunk blocks; tests size entries as fractions of this so that
// a chosen number of them fits.
int Gap() { return memory_state.size - memory_state.low_used - memory_state.high_used; }

// A data size whose entry is exactly `entry` bytes (a multiple of 16).
int DataFor(int entry) { return entry - kHeader; }

void Fill(const cache_user& user, int count, byte value) { std::memset(user.data, value, count); }
// True when each of the first count data bytes still equals value; it shows that an entry's
// contents survived a move.
bool Holds(const cache_user& user, int count, byte value) {
  const byte* data = static_cast<const byte*>(user.data);
  for (int i = 0; i < count; i++)
    if (data[i] != value) return false;
  return true;
}

TEST(Cache, EntrySizeIsDataPlusHeaderRoundedTo16) {
  // One data byte plus the header, rounded up to 16; with a 40-byte header this would be (1 + 40 +
  // 15) & ~15 = 48, so 8 data bytes still fit that entry and 9 need 64.
  const int smallest = (1 + kHeader + 15) & ~15;
  const int largest_data = smallest - kHeader;  // still the smallest entry
  struct {
    int size, entry;
  } cases[] = {{1, smallest}, {largest_data, smallest}, {largest_data + 1, smallest + 16}};

  TestMemory_Start(kMemory);
  byte* expected_place = LowEnd();
  cache_user users[3] = {};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(cases[i].size);
    EXPECT_EQ(Cache_EntrySize(cases[i].size), cases[i].entry);
    ASSERT_NE(Cache_Alloc(&users[i], cases[i].size, "entry"), nullptr);
    // Entries follow each other from the low end.
    EXPECT_EQ(HeaderAt(users[i]), expected_place);
    EXPECT_EQ(Cache_HeaderOf(&users[i])->size, cases[i].entry);
    EXPECT_EQ(static_cast<byte*>(users[i].data), expected_place + kHeader);
    expected_place += cases[i].entry;
  }
}

TEST(Cache, AllocFillsTheHeaderAndLookupFindsTheData) {
  TestMemory_Start(kMemory);
  cache_user user = {};
  void* data = Cache_Alloc(&user, 100, "a-name-longer-than-fifteen");
  EXPECT_EQ(data, user.data);
  EXPECT_EQ(Cache_Lookup(&user), data);
  cache_header* header = Cache_HeaderOf(&user);
  EXPECT_EQ(header->user, &user);
  // The header keeps 15 characters of the name plus a terminator, so a longer name is cut.
  EXPECT_STREQ(header->name, "a-name-longer-t");
  // Freeing clears the user's data pointer, and a later lookup then returns null.
  Cache_Free(&user);
  EXPECT_EQ(user.data, nullptr);
  EXPECT_EQ(Cache_Lookup(&user), nullptr);
}

TEST(Cache, FullCacheEvictsTheLeastRecentlyUsed) {
  TestMemory_Start(kMemory);
  // Rounding down to a multiple of 16 makes each entry exactly this size, so three of them fit in
  // the gap and the remainder is smaller than a fourth.
  const int entry = (Gap() / 3) & ~15;  // three fit, a fourth does not
  cache_user a = {}, b = {}, c = {}, d = {};
  Cache_Alloc(&a, DataFor(entry), "a");
  Cache_Alloc(&b, DataFor(entry), "b");
  Cache_Alloc(&c, DataFor(entry), "c");
  Fill(a, DataFor(entry), 0xA1);
  Fill(c, DataFor(entry), 0xC1);
  byte* b_place = HeaderAt(b);
  // The lookup marks a as most recent, so b, allocated earliest after a, becomes the oldest and d
  // takes its address.
  Cache_Lookup(&a);  // b is now the least recently used

  Cache_Alloc(&d, DataFor(entry), "d");
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(HeaderAt(d), b_place);
  EXPECT_TRUE(Holds(a, DataFor(entry), 0xA1));
  EXPECT_TRUE(Holds(c, DataFor(entry), 0xC1));
}

TEST(Cache, LowAllocationMovesTheLowestEntryUp) {
  TestMemory_Start(kMemory);
  cache_user a = {}, b = {};
  Cache_Alloc(&a, 1000, "first");
  Cache_Alloc(&b, 1000, "second");
  Fill(a, 1000, 0x5A);
  byte* b_end = HeaderAt(b) + Cache_HeaderOf(&b)->size;

  // The 16-byte block overlaps a's first bytes; a is copied rather than freed, and its header
  // keeps the name and the user pointer.
  Hunk_Alloc(16, "level");  // reaches into a only
  ASSERT_NE(a.data, nullptr);
  // No room between the new low end and b: a goes to the gap after b.
  EXPECT_EQ(HeaderAt(a), b_end);
  EXPECT_TRUE(Holds(a, 1000, 0x5A));
  EXPECT_STREQ(Cache_HeaderOf(&a)->name, "first");
  EXPECT_EQ(Cache_HeaderOf(&a)->user, &a);
  EXPECT_EQ(Cache_Lookup(&a), a.data);
}

TEST(Cache, LowAllocationPastAWholeEntryMovesItOnce) {
  TestMemory_Start(kMemory);
  cache_user a = {};
  Cache_Alloc(&a, 100, "small");
  // A known pattern written before the hunk grows, so that Holds can show the bytes were carried
  // along.
  Fill(a, 100, 0x33);
  Hunk_Alloc(4000, "level");  // far past a's end
  ASSERT_NE(a.data, nullptr);
  // Placed at the new low end, not stepped up through the new hunk block.
  EXPECT_EQ(HeaderAt(a), LowEnd());
  EXPECT_TRUE(Holds(a, 100, 0x33));
}

TEST(Cache, LowAllocationFreesAnEntryThatCannotMove) {
  TestMemory_Start(kMemory);
  cache_user a = {};
  Cache_Alloc(&a, DataFor(Gap() - 16), "big");
  // Even a zero-byte block reaches this entry, which fills all but 16 bytes of the gap; with no
  // room left it is freed, and both the address list and the recency list point back at the head.
  Hunk_Alloc(0, "level");
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(cache_head.next, CACHE_LINK_HEAD);
  EXPECT_EQ(cache_head.lru_next, CACHE_LINK_HEAD);
  // The owner loads it again, smaller this time.
  EXPECT_NE(Cache_Alloc(&a, 100, "again"), nullptr);
}

TEST(Cache, HighAllocationMovesTheHighestEntryDownIntoAGap) {
  TestMemory_Start(kMemory);
  const int entry = (Gap() / 3) & ~15;
  cache_user a = {}, b = {}, c = {};
  Cache_Alloc(&a, DataFor(entry), "a");
  Cache_Alloc(&b, DataFor(entry), "b");
  Cache_Alloc(&c, DataFor(entry), "c");
  Fill(c, DataFor(entry), 0xCC);
  byte* b_place = HeaderAt(b);
  // Freeing b leaves a hole of exactly one entry between a and c.
  Cache_Free(&b);

  // Gap() minus three entries is the free tail past c; adding 16 makes the high block overlap c by
  // 16 bytes, so c moves down into b's old slot.
  ASSERT_NE(Hunk_HighAllocName(Gap() - 3 * entry + 16, "video"), nullptr);  // reaches c
  ASSERT_NE(c.data, nullptr);
  EXPECT_EQ(HeaderAt(c), b_place);
  EXPECT_TRUE(Holds(c, DataFor(entry), 0xCC));
  EXPECT_LE(HeaderAt(c) + entry, HighEnd());
}

TEST(Cache, HighAllocationNeverMovesAnEntryBelowTheLowest) {
  TestMemory_Start(kMemory);
  const int entry = (Gap() / 3) & ~15;
  cache_user a = {}, b = {};
  Cache_Alloc(&a, DataFor(entry), "a");
  Cache_Alloc(&b, DataFor(entry), "b");
  // The hole left by a sits below b, the lowest entry; the cache does not move b there, so b is
  // freed and the address list empties.
  Cache_Free(&a);  // the only gap big enough is the one below the lowest entry

  ASSERT_NE(Hunk_HighAllocName(Gap() - 2 * entry + 16, "video"), nullptr);  // reaches b
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(cache_head.prev, CACHE_LINK_HEAD);
}

TEST(Cache, TemporaryBlockMakesRoomLikeAnyHighBlock) {
  TestMemory_Start(kMemory);
  cache_user a = {};
  // The entry takes all but 64 bytes of the gap, so a 100-byte temporary block from the high side
  // forces it out.
  Cache_Alloc(&a, DataFor(Gap() - 64), "all");
  ASSERT_NE(Hunk_AllocTemporary(100), nullptr);
  EXPECT_EQ(a.data, nullptr);
}

TEST(Cache, FlushFreesEveryEntry) {
  TestMemory_Start(kMemory);
  cache_user users[4] = {};
  for (cache_user& user : users) Cache_Alloc(&user, 500, "entry");
  // Runs "flush" through the command layer; afterwards the address list and the recency list both
  // point back at the head.
  Cmd_ExecuteLine("flush", COMMAND_FROM_LOCAL);
  for (cache_user& user : users) EXPECT_EQ(user.data, nullptr);
  EXPECT_EQ(cache_head.next, CACHE_LINK_HEAD);
  EXPECT_EQ(cache_head.lru_prev, CACHE_LINK_HEAD);
  // The space is whole again.
  cache_user big = {};
  // An entry that fills the whole 16-aligned gap fits at the low end, so the flush left no
  // fragment behind.
  Cache_Alloc(&big, DataFor(Gap() & ~15), "big");
  EXPECT_EQ(HeaderAt(big), LowEnd());
}

TEST(Cache, ReportFreeIsADeveloperPrint) {
  TestMemory_Start(kMemory);
  // Takes 300 KB off the high end so that the free size reads 0.7 megabytes; without a "developer"
  // variable the report prints nothing.
  Hunk_HighAllocName(300 * 1024, "video");
  testing::internal::CaptureStdout();
  Cache_ReportFree();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // Registering "developer" at 1 turns the report on; the variable is static so that it outlives
  // this function.
  static console_variable developer{"developer", "1"};
  Cvar_RegisterVariable(&developer);
  char expected[64];
  // The %4.1f format pads to four characters, which gives the leading space in " 0.7".
  std::snprintf(expected, sizeof expected, "%4.1f megabyte data cache\n", Gap() / 1048576.0);
  testing::internal::CaptureStdout();
  Cache_ReportFree();
  EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::HasSubstr(expected));
  EXPECT_STREQ(expected, " 0.7 megabyte data cache\n");
}

struct FatalCase {
  const char* label;
  void (*action)();
  std::string message;
};

// These are globals because the lambdas in kFatal capture nothing and so cannot reach locals.
cache_user g_user, g_other;

const FatalCase kFatal[] = {
    {"allocated twice",
     [] {
       Cache_Alloc(&g_user, 10, "x");
       Cache_Alloc(&g_user, 10, "x");
     },
     "Cache_Alloc: allready allocated"},
    {"size 0", [] { Cache_Alloc(&g_user, 0, "x"); }, "Cache_Alloc: size 0"},
    {"negative size", [] { Cache_Alloc(&g_user, -5, "x"); }, "Cache_Alloc: size -5"},
    {"free of nothing", [] { Cache_Free(&g_user); }, "Cache_Free: not allocated"},
    {"linked twice",
     [] {
       Cache_Alloc(&g_user, 10, "x");
       // Cache_Alloc has already linked the entry into the recency list, so linking it again is
       // fatal.
       Cache_MakeLRU(Cache_HeaderOf(&g_user));
     },
     "Cache_MakeLRU: active link"},
    {"unlinked twice",
     [] {
       Cache_Alloc(&g_user, 10, "x");
       Cache_UnlinkLRU(Cache_HeaderOf(&g_user));
       Cache_UnlinkLRU(Cache_HeaderOf(&g_user));
     },
     "Cache_UnlinkLRU: NULL link"},
    // An entry missing from the recency list leaves nothing to evict.
    {"nothing to evict",
     [] {
       Cache_Alloc(&g_user, 10, "x");
       Cache_UnlinkLRU(Cache_HeaderOf(&g_user));
       // With its only entry off the recency list, the cache has nothing to evict and is not
       // empty, so the request ends in the out-of-memory message.
       Cache_Alloc(&g_other, kMemory, "y");
     },
     "Cache_Alloc: out of memory"},
};

TEST(CacheDeathTest, FatalMessages) {
  for (const FatalCase& c : kFatal) {
    SCOPED_TRACE(c.label);
    // Each case calls TestMemory_Start before its action, so it begins from a fresh pool.
    EXPECT_SYS_ERROR(
        {
          TestMemory_Start(kMemory);
          c.action();
        },
        c.message);
  }
}

// Too big for the whole gap: the empty cache's own message, also once
// everything has been evicted for it.
TEST(CacheDeathTest, TooBigForTheGapIsATryAllocFailure) {
  TestMemory_Start(kMemory);
  // Gap() bytes of data plus the header, once rounded, exceed the gap, and the message quotes that
  // rounded entry size.
  const int size = Gap();
  const std::string message =
      "Cache_TryAlloc: " + std::to_string(Cache_EntrySize(size)) + " is greater then free hunk";
  EXPECT_SYS_ERROR(Cache_Alloc(&g_user, size, "big"), message);
  // A small entry is allocated first: it is evicted to make room, and the now empty cache fails
  // with the same message.
  EXPECT_SYS_ERROR(
      {
        Cache_Alloc(&g_other, 1000, "small");
        Cache_Alloc(&g_user, size, "big");
      },
      message);
}

}  // namespace
