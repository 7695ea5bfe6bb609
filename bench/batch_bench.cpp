// Batch interpolation on a TIN of 1M uniform random points: 1M random and
// 1M raster-order queries (a 1000 x 1000 grid of cell centres, row by row)
// answered
//  - by TIN_Interpolate one by one (automatic battery),
//  - by TIN_InterpolateBatch on 1, 2, 4, 8 and all hardware threads,
//  - by the batch call on the same points built in spatial node order
//    (TIN_BuildFromPointsSpatial) on one thread,
//  - and, when CGAL is found, by Triangulation_hierarchy_2 locate plus
//    barycentric interpolation on the queries as given, and by the plain
//    Delaunay_triangulation_2 walk over the queries pre-sorted along a
//    Hilbert curve (CGAL::hilbert_sort, not timed), each walk starting from
//    the previous face.
// Each iteration answers all 1M queries; items/s is queries per second.
// Before timing, the batch's values are compared bit for bit with
// TIN_Interpolate's on a sample; "fallback" is the share of the queries the
// lean path leaves to the full query. BM_HilbertOrder times the ordering
// alone.
// The machine is shared with other jobs: compare medians of repetitions
// (--benchmark_repetitions=5 --benchmark_report_aggregates_only=true).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench_util.h"
#include "cgal_peer.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/search/locator.h"
#include "tessaron/search/spatial_order.h"
#include "tessaron/surface/batch_locate_internal.h"
#include "tessaron/surface/batch_interpolation.h"
#include "tessaron/surface/linear_interpolation.h"
#include "tessaron/triangulation/bulk_build.h"
#include "tessaron/triangulation/spatial_build.h"


namespace {

constexpr int c_pointCount = 1000000;
constexpr int c_rasterSide = 1000;
constexpr double c_side = 1000.0;

double Surface(double x, double y) { return 100.0 + 10.0 * std::sin(x / 37.0) * std::cos(y / 23.0); }

struct Fixture {
  std::vector<DDDpoint> points;
  Tessaron engine;   // nodes in input order
  Tessaron spatial;  // nodes along the Hilbert curve
  std::vector<DDpoint> random;
  std::vector<DDpoint> raster;

  Fixture() {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(0.0, c_side);
    points.resize(c_pointCount);
    for (DDDpoint& p : points) {
      p.x = u(rng), p.y = u(rng);
      p.z = Surface(p.x, p.y);
    }
    TIN_BuildFromPoints(&engine, points.data(), c_pointCount);
    engine.m_batterySize = -1;
    engine.PrepareSearch();
    std::vector<int> map(c_pointCount);
    TIN_BuildFromPointsSpatial(&spatial, points.data(), c_pointCount, map.data());
    spatial.m_batterySize = -1;
    spatial.PrepareSearch();
    random.resize(c_pointCount);
    for (DDpoint& p : random) p = DDpoint{u(rng), u(rng)};
    const double cell = c_side / c_rasterSide;
    for (int r = 0; r < c_rasterSide; ++r)
      for (int c = 0; c < c_rasterSide; ++c) raster.push_back(DDpoint{(c + 0.5) * cell, c_side - (r + 0.5) * cell});
  }
};

Fixture& Shared() {
  static Fixture* f = new Fixture;  // built once, kept for every benchmark
  return *f;
}

// The values must follow the surface (to the linear interpolation error on
// this terrain) before anything is timed.
bool CheckSurface(const std::vector<DDpoint>& q, const std::vector<float>& z) {
  for (size_t i = 0; i < q.size(); i += q.size() / 97)
    if (!(std::fabs(z[i] - Surface(q[i].x, q[i].y)) < 0.05)) return false;
  return true;
}

const std::vector<DDpoint>& Queries(int which) { return which == 0 ? Shared().random : Shared().raster; }

void BM_Single(benchmark::State& state) {
  Tessaron& e = Shared().engine;
  const std::vector<DDpoint>& q = Queries(static_cast<int>(state.range(0)));
  std::vector<float> z(q.size());
  for (auto _ : state) {
    for (size_t i = 0; i < q.size(); ++i) z[i] = TIN_Interpolate(&e, &q[i]);
    benchmark::DoNotOptimize(z.data());
  }
  if (!CheckSurface(q, z)) state.SkipWithError("values do not follow the surface");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(q.size()));
}
BENCHMARK(BM_Single)->ArgName("raster")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The batch's values must be TIN_Interpolate's to the bit: checked on a
// sample before anything is timed.
bool SameBitsAsSingleQueries(Tessaron& e, const std::vector<DDpoint>& q, const std::vector<float>& z) {
  for (size_t i = 0; i < q.size(); i += 7) {
    const float single = TIN_Interpolate(&e, &q[i]);
    if (std::memcmp(&single, &z[i], sizeof single) != 0) return false;
  }
  return true;
}

// The share of the queries that the lean path hands to the full query, in
// the order and with the start grid the batch call uses.
double FallbackShare(Tessaron& e, const std::vector<DDpoint>& q, bool raster) {
  const uint32_t n = static_cast<uint32_t>(q.size());
  const XYbox box = e.m_extent;
  std::vector<uint32_t> order(n);
  if (raster) {
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
  } else {
    order = tessaron::internal::HilbertOrder(q.data(), n, box, 1, 11);
  }
  const TinStartGrid grid = TIN_BuildStartGrid(&e, box, static_cast<int>(n / 256));
  std::vector<float> z(n);
  std::vector<uint32_t> rest;
  tessaron::internal::AnswerPlainLinear(&e, grid, q.data(), order.data(), n, z.data(), rest);
  return static_cast<double>(rest.size()) / n;
}

void RunBatch(benchmark::State& state, Tessaron& e) {
  const std::vector<DDpoint>& q = Queries(static_cast<int>(state.range(0)));
  const int threads = static_cast<int>(state.range(1));
  std::vector<float> z(q.size());
  TIN_InterpolateBatch(&e, q.data(), static_cast<int64_t>(q.size()), z.data(), Linear, threads);
  if (!SameBitsAsSingleQueries(e, q, z)) {
    state.SkipWithError("batch values differ from TIN_Interpolate's");
    return;
  }
  state.counters["fallback"] = FallbackShare(e, q, state.range(0) == 1);
  for (auto _ : state) {
    TIN_InterpolateBatch(&e, q.data(), static_cast<int64_t>(q.size()), z.data(), Linear, threads);
    benchmark::DoNotOptimize(z.data());
  }
  if (!CheckSurface(q, z)) state.SkipWithError("values do not follow the surface");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(q.size()));
  state.counters["threads"] = threads == 0 ? TIN_HardwareThreads() : threads;
}
void BM_Batch(benchmark::State& state) { RunBatch(state, Shared().engine); }
void BM_BatchSpatialNodes(benchmark::State& state) { RunBatch(state, Shared().spatial); }
BENCHMARK(BM_Batch)
    ->ArgNames({"raster", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchSpatialNodes)
    ->ArgNames({"raster", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The spatial order of the batch call alone, on one thread: 1M random
// queries along the curve of the order the call picks for 1M points.
void BM_HilbertOrder(benchmark::State& state) {
  const std::vector<DDpoint>& q = Shared().random;
  const XYbox box = Shared().engine.m_extent;
  for (auto _ : state) {
    std::vector<uint32_t> order = tessaron::internal::HilbertOrder(q.data(), static_cast<uint32_t>(q.size()), box, 1, 11);
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(q.size()));
}
BENCHMARK(BM_HilbertOrder)->Unit(benchmark::kMillisecond);

#ifdef TESSARON_BENCH_WITH_CGAL
using namespace tessaron::bench::cgal;

// Inserted in CGAL's spatial order, each point from the previous one's
// vertex, with its elevation as the vertex info.
template <typename T>
T* BuildCgal() {
  std::vector<K::Point_2> pts;
  pts.reserve(c_pointCount);
  for (const DDDpoint& p : Shared().points) pts.emplace_back(p.x, p.y);
  CGAL::spatial_sort(pts.begin(), pts.end());
  auto* t = new T;
  typename T::Vertex_handle hint;
  for (const K::Point_2& p : pts) {
    hint = t->insert(p, hint == typename T::Vertex_handle() ? typename T::Face_handle() : hint->face());
    hint->info() = static_cast<float>(Surface(p.x(), p.y()));
  }
  return t;
}

void BM_CgalHierarchy(benchmark::State& state) {
  static Hierarchy* h = BuildCgal<Hierarchy>();
  const std::vector<DDpoint>& q = Queries(static_cast<int>(state.range(0)));
  std::vector<float> z(q.size());
  for (auto _ : state) {
    for (size_t i = 0; i < q.size(); ++i) {
      const K::Point_2 p(q[i].x, q[i].y);
      z[i] = BarycentricZ(*h, h->locate(p), p);
    }
    benchmark::DoNotOptimize(z.data());
  }
  if (!CheckSurface(q, z)) state.SkipWithError("CGAL values do not follow the surface");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(q.size()));
}
BENCHMARK(BM_CgalHierarchy)->ArgName("raster")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CgalWalkHilbertSorted(benchmark::State& state) {
  static Delaunay* d = BuildCgal<Delaunay>();
  std::vector<K::Point_2> sorted;
  for (const DDpoint& p : Queries(static_cast<int>(state.range(0)))) sorted.emplace_back(p.x, p.y);
  CGAL::hilbert_sort(sorted.begin(), sorted.end());
  std::vector<float> z(sorted.size());
  for (auto _ : state) {
    Delaunay::Face_handle hint;
    for (size_t i = 0; i < sorted.size(); ++i) {
      hint = d->locate(sorted[i], hint);
      z[i] = BarycentricZ(*d, hint, sorted[i]);
    }
    benchmark::DoNotOptimize(z.data());
  }
  for (size_t i = 0; i < sorted.size(); i += sorted.size() / 97)
    if (!(std::fabs(z[i] - Surface(sorted[i].x(), sorted[i].y())) < 0.05))
      state.SkipWithError("CGAL values do not follow the surface");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sorted.size()));
}
BENCHMARK(BM_CgalWalkHilbertSorted)->ArgName("raster")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
