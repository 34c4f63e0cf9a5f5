// Maths: angle triples to direction vectors, and which side of a plane a box lies
// on, over many boxes and the kinds of plane a map holds (axial and not).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/maths.h"
#include "tests/bench/bench_support.h"

namespace {

constexpr int COUNT = 1024;

void BM_AnglesToVectors(benchmark::State& state) {
  std::vector<vector3> angles(COUNT);
  for (int i = 0; i < COUNT; ++i)
    angles[i] = {static_cast<float>((i * 13) % 180) - 90.0f, static_cast<float>((i * 29) % 360),
                 static_cast<float>((i * 7) % 60) - 30.0f};
  vector3 forward, right, up;
  for (auto _ : state) {
    for (const vector3& a : angles) {
      AnglesToVectors(a, forward, right, up);
      benchmark::DoNotOptimize(forward);
      benchmark::DoNotOptimize(right);
      benchmark::DoNotOptimize(up);
    }
  }
  state.SetItemsProcessed(state.iterations() * COUNT);
}
KELVO_BENCHMARK(BM_AnglesToVectors, 50);

plane MakePlane(vector3 normal, float distance) {
  plane p{};
  p.normal = normal;
  p.distance = distance;
  p.type = normal.x == 1 ? 0 : normal.y == 1 ? 1 : normal.z == 1 ? 2 : 3;
  for (int i = 0; i < 3; ++i)
    if (normal[i] < 0) p.signbits = static_cast<byte>(p.signbits | (1 << i));
  return p;
}

// Every box against every plane: three axial planes and five slanted ones with
// every mix of signs among them, through the same shortcut the world code takes.
void BM_BoxOnPlaneSideFast(benchmark::State& state) {
  std::vector<plane> planes = {
      MakePlane({1, 0, 0}, 64),
      MakePlane({0, 1, 0}, -128),
      MakePlane({0, 0, 1}, 32),
      MakePlane({0.6f, 0.8f, 0}, 100),
      MakePlane({-0.6f, 0, 0.8f}, -40),
      MakePlane({0, -0.8f, -0.6f}, 12),
      MakePlane({-0.48f, -0.6f, -0.64f}, 300),
      MakePlane({0.48f, -0.6f, 0.64f}, -8),
  };
  std::vector<vector3> mins(COUNT), maxs(COUNT);
  for (int i = 0; i < COUNT; ++i) {
    const float x = static_cast<float>((i * 97) % 1024) - 512.0f;
    const float y = static_cast<float>((i * 61) % 1024) - 512.0f;
    const float z = static_cast<float>((i * 23) % 512) - 256.0f;
    const float size = static_cast<float>(8 + (i % 16) * 8);
    mins[i] = {x, y, z};
    maxs[i] = {x + size, y + size * 0.5f, z + size * 2};
  }
  for (auto _ : state) {
    int sides = 0;
    for (int i = 0; i < COUNT; ++i)
      for (const plane& p : planes) sides += BoxOnPlaneSideFast(mins[i], maxs[i], &p);
    benchmark::DoNotOptimize(sides);
  }
  state.SetItemsProcessed(state.iterations() * COUNT * static_cast<int64_t>(planes.size()));
}
KELVO_BENCHMARK(BM_BoxOnPlaneSideFast, 50);

}  // namespace
