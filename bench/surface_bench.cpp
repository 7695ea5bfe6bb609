// Natural-neighbour queries and line walking on a Delaunay TIN of 1M random
// points (bulk built), with the automatically sized battery:
//  - GetNaturalNeighborZ at 1M query points in random and in coherent
//    (raster band) order, with the heap allocations counted per query once
//    the engine is warm;
//  - when CGAL is found, its Sibson interpolation on the same points and
//    queries: natural_neighbor_coordinates_2 on a Triangulation_hierarchy_2
//    (Epick kernel) and the linear Sibson interpolant sum(w z) / sum(w);
//  - TriangleWalker over 10,000 random segments.
//
// Each natural-neighbour iteration answers all 1M queries; items/s is
// queries per second.
// The replaced global operator new below hands out malloc blocks that its
// own operator delete frees; g++ cannot see that pairing through inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "bench_util.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/search/battery.h"
#include "tessaron/surface/linear_interpolation.h"
#include "tessaron/surface/natural_neighbor.h"
#include "tessaron/surface/triangle_walker.h"
#include "tessaron/triangulation/bulk_build.h"

#ifdef TESSARON_BENCH_WITH_CGAL
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_hierarchy_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/natural_neighbor_coordinates_2.h>
#include <CGAL/spatial_sort.h>
#endif

// Every operator new of the program is counted, so that a benchmark can
// show that warm queries allocate nothing (the scratch lists grow with
// malloc/realloc; their blocks are compared separately).
namespace {
std::atomic<long> g_newCalls{0};
}
void* operator new(std::size_t n) {
  g_newCalls.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int c_pointCount = 1000000;
constexpr int c_queryCount = 1000000;
constexpr int c_segmentCount = 10000;
constexpr double c_side = 1000.0;

double Surface(double x, double y) { return 100.0 * std::sin(x / 90.0) * std::cos(y / 130.0) + 0.05 * x; }

struct Fixture {
  Tessaron engine;
  std::vector<DDDpoint> points;
  std::vector<DDpoint> random;
  std::vector<DDpoint> coherent;
  std::vector<std::pair<DDpoint, DDpoint>> segments;
  bool built = false;

  Fixture() {
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> u(0.0, c_side);
    points.resize(c_pointCount);
    for (DDDpoint& p : points) {
      p.x = u(rng), p.y = u(rng);
      p.z = static_cast<float>(Surface(p.x, p.y));
    }
    // Stored in Morton order, as a survey's points usually come and as CGAL
    // sorts them before inserting: node and triangle records then lie in
    // memory roughly as they lie on the ground.
    auto morton = [](const DDDpoint& p) {
      auto spread = [](uint64_t v) {
        v &= 0xffff;
        v = (v | (v << 8)) & 0x00ff00ff;
        v = (v | (v << 4)) & 0x0f0f0f0f;
        v = (v | (v << 2)) & 0x33333333;
        v = (v | (v << 1)) & 0x55555555;
        return v;
      };
      return spread(static_cast<uint64_t>(p.x / c_side * 65535.0)) |
             (spread(static_cast<uint64_t>(p.y / c_side * 65535.0)) << 1);
    };
    std::sort(points.begin(), points.end(), [&](const DDDpoint& a, const DDDpoint& b) { return morton(a) < morton(b); });
    engine.m_batterySize = -1;
    built = engine.BuildFromPoints(points.data(), c_pointCount) == TinOk && engine.PrepareSearch() == TinOk;
    std::uniform_real_distribution<double> q(1.0, c_side - 1.0);
    random.resize(c_queryCount);
    for (DDpoint& p : random) p = DDpoint{q(rng), q(rng)};
    coherent = random;
    // Bands one unit high, each swept left to right.
    std::sort(coherent.begin(), coherent.end(), [](const DDpoint& a, const DDpoint& b) {
      const int ra = static_cast<int>(a.y), rb = static_cast<int>(b.y);
      return ra != rb ? ra < rb : a.x < b.x;
    });
    std::uniform_real_distribution<double> wide(-0.1 * c_side, 1.1 * c_side);
    for (int i = 0; i < c_segmentCount; ++i) segments.push_back({{wide(rng), wide(rng)}, {wide(rng), wide(rng)}});
  }
};

Fixture& Shared() {
  static Fixture* f = new Fixture;  // built once, kept for every benchmark
  return *f;
}

// Values within the range of the surface at a sample, before timing.
bool Plausible(Tessaron& e, const std::vector<DDpoint>& points) {
  for (size_t i = 0; i < points.size(); i += points.size() / 97) {
    double z;
    if (e.GetNaturalNeighborZ(points[i].x, points[i].y, false, z) != TinOk) return false;
    if (std::fabs(z - Surface(points[i].x, points[i].y)) > 5.0) return false;
  }
  return true;
}

void RunNaturalNeighbor(benchmark::State& state, const std::vector<DDpoint>& points) {
  Fixture& f = Shared();
  Tessaron& e = f.engine;
  if (!f.built || !Plausible(e, points)) {
    state.SkipWithError("the TIN was not built or the values are off");
    return;
  }
  double z;
  for (const DDpoint& p : points) e.GetNaturalNeighborZ(p.x, p.y, false, z);  // warm
  const void* blocks[3] = {e.m_nnNodes.Data(), e.m_nnWeights.Data(), e.m_nnWeightTriangles.Data()};
  const long before = g_newCalls.load();
  long answered = 0;
  for (auto _ : state) {
    double sum = 0;
    for (const DDpoint& p : points)
      if (e.GetNaturalNeighborZ(p.x, p.y, false, z) == TinOk) sum += z, ++answered;
    benchmark::DoNotOptimize(sum);
  }
  const long calls = g_newCalls.load() - before;
  const bool regrown = blocks[0] != e.m_nnNodes.Data() || blocks[1] != e.m_nnWeights.Data() ||
                       blocks[2] != e.m_nnWeightTriangles.Data();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
  state.counters["new_per_query"] = static_cast<double>(calls) / (state.iterations() * points.size());
  state.counters["scratch_regrown"] = regrown ? 1 : 0;
  state.counters["answered"] = static_cast<double>(answered) / state.iterations();
  state.counters["battery_cells"] = e.m_batterySize;
  state.counters["peak_rss_MB"] = tessaron::bench::PeakRssBytes() / 1e6;
}
// Argument: battery cells, 0 for the automatic size (node count / 500 + 1).
void WithBattery(benchmark::State& state, const std::vector<DDpoint>& points) {
  Tessaron& e = Shared().engine;
  const int automatic = e.m_batterySize;
  if (state.range(0) != 0) {
    e.m_batterySize = static_cast<int>(state.range(0));
    TIN_CreateBattery(&e);
    TIN_IniBattery(&e);
  }
  RunNaturalNeighbor(state, points);
  if (state.range(0) != 0) {
    e.m_batterySize = automatic;
    TIN_CreateBattery(&e);
    TIN_IniBattery(&e);
  }
}
void BM_NaturalNeighborRandom(benchmark::State& state) { WithBattery(state, Shared().random); }
void BM_NaturalNeighborCoherent(benchmark::State& state) { WithBattery(state, Shared().coherent); }
BENCHMARK(BM_NaturalNeighborRandom)->ArgName("cells")->Arg(0)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaturalNeighborCoherent)->ArgName("cells")->Arg(0)->Unit(benchmark::kMillisecond);

// The planar value at the same random points, for the share of the walk.
void BM_LinearRandom(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    double sum = 0;
    for (const DDpoint& p : f.random) sum += TIN_Interpolate(&f.engine, &p);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.random.size()));
}
BENCHMARK(BM_LinearRandom)->Unit(benchmark::kMillisecond);

void BM_TriangleWalker(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.built) {
    state.SkipWithError("the TIN was not built");
    return;
  }
  TriangleWalker walker(&f.engine);
  long triangles = 0;
  for (auto _ : state) {
    triangles = 0;
    for (const auto& s : f.segments) {
      if (!walker.SetLine(s.first, s.second)) continue;
      while (walker.GetNextTriangle() != 0) ++triangles;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.segments.size()));
  state.counters["triangles_per_segment"] = static_cast<double>(triangles) / f.segments.size();
  state.counters["triangles_per_s"] =
      benchmark::Counter(static_cast<double>(triangles) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TriangleWalker)->Unit(benchmark::kMillisecond);

#ifdef TESSARON_BENCH_WITH_CGAL
using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vbi = CGAL::Triangulation_vertex_base_with_info_2<double, K>;
using Vbh = CGAL::Triangulation_hierarchy_vertex_base_2<Vbi>;
using Tds = CGAL::Triangulation_data_structure_2<Vbh, CGAL::Triangulation_face_base_2<K>>;
using Hierarchy = CGAL::Triangulation_hierarchy_2<CGAL::Delaunay_triangulation_2<K, Tds>>;

Hierarchy& SharedCgal() {
  static Hierarchy* h = [] {
    std::vector<K::Point_2> pts;
    for (const DDDpoint& p : Shared().points) pts.emplace_back(p.x, p.y);
    CGAL::spatial_sort(pts.begin(), pts.end());
    auto* t = new Hierarchy;
    Hierarchy::Vertex_handle hint;
    for (const K::Point_2& p : pts) {
      hint = t->insert(p, hint == Hierarchy::Vertex_handle() ? Hierarchy::Face_handle() : hint->face());
      // The same float-rounded elevation the TIN stores.
      hint->info() = static_cast<float>(Surface(p.x(), p.y()));
    }
    return t;
  }();
  return *h;
}

struct CgalSibson {
  Hierarchy& t;
  std::vector<std::pair<Hierarchy::Vertex_handle, double>> coords;
  bool operator()(const DDpoint& q, double& z) {
    coords.clear();
    const auto r = CGAL::natural_neighbors_2(t, K::Point_2(q.x, q.y), std::back_inserter(coords));
    if (!r.third) return false;
    double sum = 0;
    for (const auto& c : coords) sum += c.second * c.first->info();
    z = sum / r.second;
    return true;
  }
};

void RunCgal(benchmark::State& state, const std::vector<DDpoint>& points) {
  CgalSibson sibson{SharedCgal(), {}};
  Tessaron& e = Shared().engine;
  // The same values as ours, checked on a sample before timing.
  for (size_t i = 0; i < points.size(); i += points.size() / 97) {
    double theirs, ours;
    if (!sibson(points[i], theirs) || e.GetNaturalNeighborZ(points[i].x, points[i].y, false, ours) != TinOk ||
        std::fabs(theirs - ours) > 1e-9 * std::max(1.0, std::fabs(theirs))) {
      state.SkipWithError("CGAL's Sibson value differs from ours");
      return;
    }
  }
  for (auto _ : state) {
    double sum = 0, z;
    for (const DDpoint& p : points)
      if (sibson(p, z)) sum += z;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
  state.counters["peak_rss_MB"] = tessaron::bench::PeakRssBytes() / 1e6;
}
void BM_CgalSibsonRandom(benchmark::State& state) { RunCgal(state, Shared().random); }
void BM_CgalSibsonCoherent(benchmark::State& state) { RunCgal(state, Shared().coherent); }
BENCHMARK(BM_CgalSibsonRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgalSibsonCoherent)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
