// Start-up for the benchmark programs, and their registration: the memory manager
// on a block from malloc, with the command, alias and variable registries emptied
// first so a benchmark may start afresh after another in the same process.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

// Memory of `size` bytes with a zone of zone_kilobytes (0: the default size).
// Every earlier pointer into engine memory is void afterwards.
void BenchMemory_Start(int size, int zone_kilobytes = 0);

// With KELVO_BENCH_FIXED in the environment (bash build.sh callgrind sets it) a
// benchmark runs exactly N iterations instead of timing itself, so that an
// instruction count repeats exactly from run to run.
template <int64_t N>
void BenchFixedIterations(benchmark::internal::Benchmark* b) {
  if (std::getenv("KELVO_BENCH_FIXED")) b->Iterations(N);
}

// Registers a benchmark with its fixed iteration count for instruction counting.
#define KELVO_BENCHMARK(function, fixed_iterations) \
  BENCHMARK(function)->Apply(BenchFixedIterations<fixed_iterations>)
