// The memory manager: zone churn of small blocks (with the whole-zone check that
// every Z_Malloc makes first, against the unchecked tagged allocation), hunk
// allocation freed back to a mark, and cache allocation under constant eviction.
#include <benchmark/benchmark.h>

#include "core/cache.h"
#include "core/defs.h"
#include "core/hunk.h"
#include "core/zone.h"
#include "tests/bench/bench_support.h"

namespace {

constexpr int MEMORY_SIZE = 4 << 20;
constexpr int ZONE_KILOBYTES = 1024;  // room for thousands of small live blocks
constexpr int CHURN_SLOTS = 16;
constexpr int CHURN_SIZES[] = {24, 40, 64, 100, 16, 200, 48, 80};

// Allocates `live` blocks that stay for the whole run (the strings, aliases and
// variable texts a running game holds), then fills the churn slots.
void StartZone(int live, void* (*allocate)(int), void* slots[CHURN_SLOTS]) {
  BenchMemory_Start(MEMORY_SIZE, ZONE_KILOBYTES);
  for (int i = 0; i < live; ++i) allocate(CHURN_SIZES[i % countof(CHURN_SIZES)]);
  for (int i = 0; i < CHURN_SLOTS; ++i) slots[i] = allocate(CHURN_SIZES[i % countof(CHURN_SIZES)]);
}

void* CheckedAllocate(int size) { return Z_Malloc(size); }
void* TaggedAllocate(int size) { return Z_TagMalloc(size, 1); }

// One iteration frees a block and allocates one of another size in its place.
void ZoneChurn(benchmark::State& state, void* (*allocate)(int)) {
  void* slots[CHURN_SLOTS];
  StartZone(static_cast<int>(state.range(0)), allocate, slots);
  unsigned i = 0;
  for (auto _ : state) {
    const unsigned slot = i % CHURN_SLOTS;
    Z_Free(slots[slot]);
    slots[slot] = allocate(CHURN_SIZES[(i * 3 + 1) % countof(CHURN_SIZES)]);
    benchmark::DoNotOptimize(slots[slot]);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ZoneMallocFree(benchmark::State& state) { ZoneChurn(state, CheckedAllocate); }
KELVO_BENCHMARK(BM_ZoneMallocFree, 2000)->Arg(0)->Arg(64)->Arg(512)->Arg(2048);

// The same churn without the check and the zero fill: the difference is the
// price of Z_Malloc's safety.
void BM_ZoneTagMallocFree(benchmark::State& state) { ZoneChurn(state, TaggedAllocate); }
KELVO_BENCHMARK(BM_ZoneTagMallocFree, 2000)->Arg(0)->Arg(64)->Arg(512)->Arg(2048);

// A level's worth of named hunk blocks of mixed sizes, freed back to the mark.
void BM_HunkAllocFreeToMark(benchmark::State& state) {
  BenchMemory_Start(MEMORY_SIZE);
  constexpr int SIZES[] = {64, 1000, 256, 4096, 12, 700, 2048, 128, 16384, 300, 96, 5000};
  int64_t bytes = 0;
  for (auto _ : state) {
    const int mark = Hunk_GetLowMark();
    for (int size : SIZES) benchmark::DoNotOptimize(Hunk_Alloc(size, "bench"));
    bytes += Hunk_GetLowMark() - mark;
    Hunk_FreeToLowMark(mark);
  }
  state.SetItemsProcessed(state.iterations() * countof(SIZES));
  state.SetBytesProcessed(bytes);
}
KELVO_BENCHMARK(BM_HunkAllocFreeToMark, 2000);

// Owners asking for their data in turn, with more data than the cache holds: every
// request misses, and the allocation evicts least recently used entries first.
void BM_CacheAllocEvict(benchmark::State& state) {
  BenchMemory_Start(MEMORY_SIZE);
  constexpr int USERS = 96;
  constexpr int SIZES[] = {16384, 49152, 100000, 8000, 65536, 30000, 2000, 120000};
  static cache_user users[USERS];
  for (cache_user& user : users) user.data = nullptr;
  unsigned i = 0;
  int64_t misses = 0;
  for (auto _ : state) {
    const unsigned n = i % USERS;
    if (!Cache_Lookup(&users[n])) {
      benchmark::DoNotOptimize(Cache_Alloc(&users[n], SIZES[n % countof(SIZES)], "bench"));
      ++misses;
    }
    ++i;
  }
  state.counters["miss_ratio"] = static_cast<double>(misses) / static_cast<double>(state.iterations());
}
KELVO_BENCHMARK(BM_CacheAllocEvict, 5000);

// Hits only: the recency-list update every lookup of cached data pays.
void BM_CacheLookupHit(benchmark::State& state) {
  BenchMemory_Start(MEMORY_SIZE);
  constexpr int USERS = 64;
  static cache_user users[USERS];
  for (cache_user& user : users) user.data = nullptr;
  for (cache_user& user : users) Cache_Alloc(&user, 4096, "bench");
  unsigned i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Cache_Lookup(&users[(i * 7) % USERS]));
    ++i;
  }
}
KELVO_BENCHMARK(BM_CacheLookupHit, 10000);

}  // namespace
