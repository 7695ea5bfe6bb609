// Element storage: the cost of a paged-array access, which every walk and
// insertion step pays several times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tessaron/core/geometry.h"
#include "tessaron/storage/paged_array.h"

namespace {

void BM_PagedArraySequentialRead(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TinArray<DDpoint> a;
  // Indices run from 1 to n, and the array is filled before the timed loop, so only reads are
  // measured.
  for (int i = 1; i <= n; ++i) a.PutElement(DDpoint{double(i), double(i)}, i);
  for (auto _ : state) {
    double sum = 0;
    for (int i = 1; i <= n; ++i) sum += a.GetElement(i).x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PagedArraySequentialRead)->Arg(1 << 20);

void BM_PagedArrayRandomRead(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TinArray<DDpoint> a;
  for (int i = 1; i <= n; ++i) a.PutElement(DDpoint{double(i), double(i)}, i);
  std::mt19937 rng(7);
  std::vector<int> order(n);
  // The remainder is 0 to n - 1, so adding 1 gives a valid index. Draws may repeat, so some
  // elements are read twice and others not at all. Drawing them beforehand keeps the generator out
  // of the timing.
  for (int& i : order) i = 1 + static_cast<int>(rng() % n);
  for (auto _ : state) {
    double sum = 0;
    for (int i : order) sum += a.GetElement(i).x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PagedArrayRandomRead)->Arg(1 << 20);

void BM_PagedArrayAppend(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Declared inside the loop so that each pass grows an empty array; its construction and
    // destruction are timed too.
    TinArray<int32_t> a;
    for (int i = 1; i <= n; ++i) a.AppendElement(i);
    // Reading the last element gives the appends a visible result, so the compiler cannot drop
    // them.
    benchmark::DoNotOptimize(a.GetElement(n));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PagedArrayAppend)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
