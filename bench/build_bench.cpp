// Building a TIN from mass points: the bulk builder over uniform and
// clustered points, and the fast insertion of random points into a TIN that
// exists. Each build reports points per second and the peak resident memory
// it added, in bytes per point (the input array, owned by the caller, is
// allocated before the measurement starts and not counted). With CGAL
// installed the same builds run through its Delaunay_triangulation_2 range
// insertion for comparison.
//
// Run: ./build/bench/build_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench_util.h"
#include "tessaron/core/tessaron.h"

#ifdef TESSARON_BENCH_WITH_CGAL
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

namespace {

std::vector<DDDpoint> UniformPoints(int n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 10000.0);
  std::vector<DDDpoint> pts(static_cast<size_t>(n));
  for (DDDpoint& p : pts) p = {u(rng), u(rng), static_cast<float>(u(rng) * 0.01)};
  return pts;
}

// Gaussian clusters of very different spreads, as survey data come.
std::vector<DDDpoint> ClusteredPoints(int n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 10000.0);
  std::uniform_real_distribution<double> spread(1.0, 300.0);
  struct Cluster {
    double x, y, s;
  };
  std::vector<Cluster> clusters(200);
  for (Cluster& c : clusters) c = {u(rng), u(rng), spread(rng)};
  std::uniform_int_distribution<size_t> pick(0, clusters.size() - 1);
  std::normal_distribution<double> g(0.0, 1.0);
  std::vector<DDDpoint> pts(static_cast<size_t>(n));
  for (DDDpoint& p : pts) {
    const Cluster& c = clusters[pick(rng)];
    p = {c.x + c.s * g(rng), c.y + c.s * g(rng), 0.0f};
  }
  return pts;
}

// Resets the kernel's peak-RSS mark so that the next reading covers only
// what follows; false where the kernel does not offer it.
bool ResetPeakRss() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool ok = std::fputs("5", f) >= 0;
  std::fclose(f);
  return ok;
}

double PeakRssSinceReset() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  double kb = 0;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
  std::fclose(f);
  return kb * 1024.0;
}

template <typename Build>
void MeasureBuild(benchmark::State& state, const std::vector<DDDpoint>& pts, Build build) {
  double bytesPerPoint = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);  // what earlier builds freed must not be counted as reused
    const bool reset = ResetPeakRss();
    const double before = tessaron::bench::CurrentRssBytes();
    state.ResumeTiming();
    build();
    state.PauseTiming();
    if (reset) bytesPerPoint = (PeakRssSinceReset() - before) / static_cast<double>(pts.size());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
  state.counters["bytes_per_point"] = bytesPerPoint;
}

void BuildTessaron(benchmark::State& state, const std::vector<DDDpoint>& pts) {
  {
    // Checked once before the timed loop.
    Tessaron e;
    if (e.BuildFromPoints(pts.data(), static_cast<int>(pts.size())) != TinOk || e.m_nodeCount < 3) {
      state.SkipWithError("build failed");
      return;
    }
    state.counters["triangles"] = e.m_triangleCount;
  }
  MeasureBuild(state, pts, [&] {
    Tessaron e;
    benchmark::DoNotOptimize(e.BuildFromPoints(pts.data(), static_cast<int>(pts.size())));
  });
}

void BM_BuildUniform(benchmark::State& state) {
  const std::vector<DDDpoint> pts = UniformPoints(static_cast<int>(state.range(0)), 1);
  BuildTessaron(state, pts);
}
BENCHMARK(BM_BuildUniform)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildClustered(benchmark::State& state) {
  const std::vector<DDDpoint> pts = ClusteredPoints(static_cast<int>(state.range(0)), 2);
  BuildTessaron(state, pts);
}
BENCHMARK(BM_BuildClustered)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// AddPointFast of n random points, in random order, into a TIN built from n
// other points over a larger square (so that none falls outside). Random
// order is the point: every walk crosses a good part of the TIN.
void BM_AddPointFastRandom(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<DDDpoint> base = UniformPoints(n, 3);
  std::vector<DDDpoint> extra = UniformPoints(n, 4);
  for (DDDpoint& p : extra) p.x = 500.0 + 0.9 * p.x, p.y = 500.0 + 0.9 * p.y;
  bool lost = false;
  for (auto _ : state) {
    state.PauseTiming();
    Tessaron e;
    e.BuildFromPoints(base.data(), n);
    state.ResumeTiming();
    for (DDDpoint p : extra) benchmark::DoNotOptimize(e.AddPointFast(p));
    state.PauseTiming();
    lost = lost || e.m_nodeCount != 2 * n;
    state.ResumeTiming();
  }
  if (lost) state.SkipWithError("points lost");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddPointFastRandom)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef TESSARON_BENCH_WITH_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel>;

void BuildCgal(benchmark::State& state, const std::vector<DDDpoint>& pts) {
  std::vector<Kernel::Point_2> cp;
  cp.reserve(pts.size());
  for (const DDDpoint& p : pts) cp.emplace_back(p.x, p.y);
  {
    Delaunay dt;
    dt.insert(cp.begin(), cp.end());
    state.counters["triangles"] = static_cast<double>(dt.number_of_faces());
  }
  MeasureBuild(state, pts, [&] {
    Delaunay dt;
    dt.insert(cp.begin(), cp.end());
    benchmark::DoNotOptimize(dt.number_of_vertices());
  });
}

void BM_CgalBuildUniform(benchmark::State& state) {
  const std::vector<DDDpoint> pts = UniformPoints(static_cast<int>(state.range(0)), 1);
  BuildCgal(state, pts);
}
BENCHMARK(BM_CgalBuildUniform)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CgalBuildClustered(benchmark::State& state) {
  const std::vector<DDDpoint> pts = ClusteredPoints(static_cast<int>(state.range(0)), 2);
  BuildCgal(state, pts);
}
BENCHMARK(BM_CgalBuildClustered)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
