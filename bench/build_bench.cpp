// Building a TIN from mass points: the bulk builder over uniform, clustered,
// UTM-offset, exact-grid and jittered-grid points on 1, 2, 4, 8 and all
// threads (threads:0), and the fast insertion of random points into a TIN
// that exists. Each build reports points per second and the peak resident
// memory it added, in bytes per point (the input array, owned by the
// caller, is allocated before the measurement starts and not counted). With
// CGAL installed the same builds run through its Delaunay_triangulation_2
// range insertion for comparison.
//
// Run: ./build/bench/build_bench --benchmark_counters_tabular=true
// (--benchmark_filter=/1000000/ for the 1M sets only; the machine should
// be otherwise idle for the thread counts to mean anything).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench_util.h"
#include "tessaron/core/tessaron.h"
#include "testing/triangle_set.h"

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

// Uniform points over 10 km at UTM-sized coordinates.
std::vector<DDDpoint> UtmPoints(int n, uint64_t seed) {
  std::vector<DDDpoint> pts = UniformPoints(n, seed);
  for (DDDpoint& p : pts) p.x += 512000.0, p.y += 5403000.0;
  return pts;
}

// A DEM's nodes in row order: an exact integer grid, every cell
// co-circular; jittered (by up to a quarter cell), nearly so.
std::vector<DDDpoint> GridPoints(int n, double jitter, uint64_t seed) {
  const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(n))));
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-jitter, jitter);
  std::vector<DDDpoint> pts;
  pts.reserve(static_cast<size_t>(side) * static_cast<size_t>(side));
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const double x = jitter > 0 ? i + u(rng) : i, y = jitter > 0 ? j + u(rng) : j;
      pts.push_back({x, y, static_cast<float>(0.1 * i + 0.2 * j)});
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

// checkAgainstOneThread: the build on several threads must hold the one
// thread build's triangles (points in general position, a few million at
// most): reported as same_triangles, 1 or 0.
void BuildTessaron(benchmark::State& state, const std::vector<DDDpoint>& pts, int threads,
                   bool checkAgainstOneThread) {
  {
    // Checked once before the timed loop.
    Tessaron e;
    e.SetBuildThreadCount(threads);
    if (e.BuildFromPoints(pts.data(), static_cast<int>(pts.size())) != TinOk || e.m_nodeCount < 3) {
      state.SkipWithError("build failed");
      return;
    }
    state.counters["triangles"] = e.m_triangleCount;
    if (checkAgainstOneThread && threads != 1) {
      Tessaron one;
      one.SetBuildThreadCount(1);
      one.BuildFromPoints(pts.data(), static_cast<int>(pts.size()));
      using tessaron::testing::NodeTriangleSet;
      state.counters["same_triangles"] = NodeTriangleSet(e) == NodeTriangleSet(one) ? 1 : 0;
    }
  }
  MeasureBuild(state, pts, [&] {
    Tessaron e;
    e.SetBuildThreadCount(threads);
    benchmark::DoNotOptimize(e.BuildFromPoints(pts.data(), static_cast<int>(pts.size())));
  });
}

// The point sets by name, made once per size.
enum PointSet { Uniform, Clustered, Utm, ExactGrid, JitteredGrid };

const std::vector<DDDpoint>& Points(PointSet set, int n) {
  static std::vector<DDDpoint> cached;
  static PointSet cachedSet;
  static int cachedCount = -1;
  if (cachedCount != n || cachedSet != set) {
    cached = std::vector<DDDpoint>();
    switch (set) {
      case Uniform: cached = UniformPoints(n, 1); break;
      case Clustered: cached = ClusteredPoints(n, 2); break;
      case Utm: cached = UtmPoints(n, 5); break;
      case ExactGrid: cached = GridPoints(n, 0.0, 6); break;
      case JitteredGrid: cached = GridPoints(n, 0.25, 7); break;
    }
    cachedSet = set, cachedCount = n;
  }
  return cached;
}

template <PointSet kSet>
void BM_Build(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BuildTessaron(state, Points(kSet, n), static_cast<int>(state.range(1)), kSet != ExactGrid && n <= 4000000);
}

void Threads(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> sizes) {
  b->ArgNames({"points", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
  for (int64_t n : sizes)
    for (int64_t threads : {1, 2, 4, 8, 0}) b->Args({n, threads});
}

BENCHMARK(BM_Build<Uniform>)->Name("BM_BuildUniform")->Apply([](auto* b) { Threads(b, {1000000, 4000000}); });
BENCHMARK(BM_Build<Uniform>)->Name("BM_BuildUniform")->Apply([](auto* b) { Threads(b, {16000000}); })->Iterations(2);
BENCHMARK(BM_Build<Clustered>)->Name("BM_BuildClustered")->Apply([](auto* b) { Threads(b, {1000000}); });
BENCHMARK(BM_Build<Utm>)->Name("BM_BuildUtm")->Apply([](auto* b) { Threads(b, {1000000}); });
BENCHMARK(BM_Build<ExactGrid>)->Name("BM_BuildExactGrid")->Apply([](auto* b) { Threads(b, {1000000}); });
BENCHMARK(BM_Build<JitteredGrid>)->Name("BM_BuildJitteredGrid")->Apply([](auto* b) { Threads(b, {1000000}); });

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

template <PointSet kSet>
void BM_Cgal(benchmark::State& state) {
  BuildCgal(state, Points(kSet, static_cast<int>(state.range(0))));
}

void CgalSizes(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> sizes) {
  b->ArgNames({"points"})->Unit(benchmark::kMillisecond)->UseRealTime();
  for (int64_t n : sizes) b->Args({n});
}

BENCHMARK(BM_Cgal<Uniform>)->Name("BM_CgalBuildUniform")->Apply([](auto* b) { CgalSizes(b, {1000000, 4000000}); });
BENCHMARK(BM_Cgal<Uniform>)
    ->Name("BM_CgalBuildUniform")
    ->Apply([](auto* b) { CgalSizes(b, {16000000}); })
    ->Iterations(2);
BENCHMARK(BM_Cgal<Clustered>)->Name("BM_CgalBuildClustered")->Apply([](auto* b) { CgalSizes(b, {1000000}); });
BENCHMARK(BM_Cgal<Utm>)->Name("BM_CgalBuildUtm")->Apply([](auto* b) { CgalSizes(b, {1000000}); });
BENCHMARK(BM_Cgal<ExactGrid>)->Name("BM_CgalBuildExactGrid")->Apply([](auto* b) { CgalSizes(b, {1000000}); });
BENCHMARK(BM_Cgal<JitteredGrid>)->Name("BM_CgalBuildJitteredGrid")->Apply([](auto* b) { CgalSizes(b, {1000000}); });
#endif

}  // namespace

BENCHMARK_MAIN();
