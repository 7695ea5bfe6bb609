// Point location and elevation queries on a 1000 x 1000 jittered grid TIN
// (1M nodes, 2M triangles): TIN_Interpolate at 1M query points with the
// automatically sized battery and with the single search cursor, in random
// and in raster-scan order; a profile of 10,000 vertices across the TIN; and,
// when CGAL is found, its Triangulation_hierarchy_2 locate plus barycentric
// interpolation on the same nodes and queries; and the random queries with
// larger batteries than the automatic one, to show how walk length scales.
//
// Each iteration answers all 1M queries; items/s is queries per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench_util.h"
#include "cgal_peer.h"
#include "jittered_grid.h"
#include "tessaron/api/cursor_api.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/search/battery.h"
#include "tessaron/surface/linear_interpolation.h"
#include "tessaron/surface/profile.h"


namespace {

constexpr int c_gridSide = 1000;
constexpr int c_queryCount = 1000000;
constexpr int c_profileVertices = 10000;

struct Fixture {
  Tessaron engine;
  std::vector<DDpoint> random;
  std::vector<DDpoint> raster;
  std::vector<DDpoint> profile;

  Fixture() {
    tessaron::bench::BuildJitteredGrid(engine, c_gridSide);
    engine.m_batterySize = -1;
    engine.PrepareSearch();
    std::mt19937_64 rng(42);
    const double side = c_gridSide - 1;
    std::uniform_real_distribution<double> u(0.0, side);
    random.resize(c_queryCount);
    for (DDpoint& p : random) p = DDpoint{u(rng), u(rng)};
    raster = random;
    std::sort(raster.begin(), raster.end(), [](const DDpoint& a, const DDpoint& b) {
      const int ra = static_cast<int>(a.y), rb = static_cast<int>(b.y);
      return ra != rb ? ra < rb : a.x < b.x;
    });
    // Along the diagonal, each vertex off it by up to half a cell.
    std::uniform_real_distribution<double> off(-0.5, 0.5);
    for (int k = 0; k < c_profileVertices; ++k) {
      const double s = 1.0 + (side - 2.0) * k / (c_profileVertices - 1);
      const double o = off(rng);
      profile.push_back(DDpoint{s + o, s - o});
    }
  }
};

Fixture& Shared() {
  static Fixture* f = new Fixture;  // built once, kept for every benchmark
  return *f;
}

// Checks a sample against the plane once before timing.
bool CheckPlane(Tessaron& e, const std::vector<DDpoint>& points) {
  for (size_t i = 0; i < points.size(); i += points.size() / 97) {
    const float z = TIN_Interpolate(&e, &points[i]);
    if (std::fabs(z - tessaron::bench::JitteredGridZ(points[i].x, points[i].y)) > 1e-3) return false;
  }
  return true;
}

long g_steps = 0;
int CountStep(TinCursor*, int*, double, double, double, int, int) { return ++g_steps, 1; }

// Average walk steps per query over a sample, counted through the step hook.
double StepsPerQuery(Tessaron& e, const std::vector<DDpoint>& points) {
  std::vector<TinCursor*> cursors{e.m_searchCursor};
  if (TinBattery* b = e.m_battery; b != nullptr)
    for (int i = 0; i < b->columns * b->rows + 8; ++i) cursors.push_back(b->cursors[i]);
  for (TinCursor* c : cursors) c->diveStep = CountStep;
  g_steps = 0;
  const size_t sample = std::min<size_t>(points.size(), 20000);
  for (size_t i = 0; i < sample; ++i) TIN_Interpolate(&e, &points[i]);
  for (TinCursor* c : cursors) c->diveStep = nullptr;
  return static_cast<double>(g_steps) / sample;
}

void RunInterpolate(benchmark::State& state, const std::vector<DDpoint>& points) {
  Fixture& f = Shared();
  Tessaron& e = f.engine;
  const bool battery = state.range(0) != 0;
  if (e.m_battery == nullptr) {
    state.SkipWithError("no battery was built");
    return;
  }
  e.m_searchHook = battery ? TIN_SearchBattery : TIN_SearchSingle;
  if (!CheckPlane(e, points)) {
    state.SkipWithError("interpolation does not reproduce the plane");
    return;
  }
  const double steps = StepsPerQuery(e, points);
  for (auto _ : state) {
    double sum = 0;
    for (const DDpoint& p : points) sum += TIN_Interpolate(&e, &p);
    benchmark::DoNotOptimize(sum);
  }
  e.m_searchHook = TIN_SearchBattery;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
  state.counters["battery_cells"] = e.m_batterySize;
  state.counters["steps_per_query"] = steps;
  state.counters["peak_rss_MB"] = tessaron::bench::PeakRssBytes() / 1e6;
}

void BM_InterpolateRandom(benchmark::State& state) { RunInterpolate(state, Shared().random); }
void BM_InterpolateRaster(benchmark::State& state) { RunInterpolate(state, Shared().raster); }
BENCHMARK(BM_InterpolateRandom)->ArgName("battery")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpolateRandom)->ArgName("battery")->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpolateRaster)->ArgName("battery")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpolateRaster)->ArgName("battery")->Arg(0)->Unit(benchmark::kMillisecond);

// The same random queries with batteries of other sizes than the automatic
// one (node count / 500 + 1), to show how the walk length scales.
void BM_InterpolateRandomBatterySize(benchmark::State& state) {
  Fixture& f = Shared();
  Tessaron& e = f.engine;
  const int automatic = e.m_batterySize;
  e.m_batterySize = static_cast<int>(state.range(0));
  TIN_CreateBattery(&e);
  TIN_IniBattery(&e);
  const double steps = StepsPerQuery(e, f.random);
  for (auto _ : state) {
    double sum = 0;
    for (const DDpoint& p : f.random) sum += TIN_Interpolate(&e, &p);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.random.size()));
  state.counters["steps_per_query"] = steps;
  e.m_batterySize = automatic;
  TIN_CreateBattery(&e);
  TIN_IniBattery(&e);
}
BENCHMARK(BM_InterpolateRandomBatterySize)->ArgName("cells")->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_Profile(benchmark::State& state) {
  Fixture& f = Shared();
  Tessaron& e = f.engine;
  int records = 0;
  for (auto _ : state) {
    TIN_CreateProfile(&e);
    for (const DDpoint& v : f.profile) records = TIN_AddProfilePoint(&e, &v);
    TIN_DestroyProfile(&e);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.profile.size()));
  state.counters["records"] = records;
}
BENCHMARK(BM_Profile)->Unit(benchmark::kMillisecond);

#ifdef TESSARON_BENCH_WITH_CGAL
using namespace tessaron::bench::cgal;

Hierarchy& SharedCgal() {
  static Hierarchy* h = [] {
    Tessaron& e = Shared().engine;
    std::vector<K::Point_2> points;
    points.reserve(e.m_nodeCount);
    for (int n = 1; n <= e.m_nodeCount; ++n) {
      DDpoint p;
      e.GetNodeXY(n, &p);
      points.emplace_back(p.x, p.y);
    }
    CGAL::spatial_sort(points.begin(), points.end());
    auto* t = new Hierarchy;
    Hierarchy::Vertex_handle hint;
    for (const K::Point_2& p : points) {
      hint = t->insert(p);
      hint->info() = static_cast<float>(tessaron::bench::JitteredGridZ(p.x(), p.y()));
    }
    return t;
  }();
  return *h;
}

float CgalInterpolate(Hierarchy& t, const DDpoint& q) {
  const K::Point_2 p(q.x, q.y);
  Hierarchy::Locate_type lt;
  int li;
  const Hierarchy::Face_handle f = t.locate(p, lt, li);
  if (lt == Hierarchy::OUTSIDE_CONVEX_HULL || lt == Hierarchy::OUTSIDE_AFFINE_HULL) return -3.4028235e38f;
  return BarycentricZ(t, f, p);
}

void RunCgal(benchmark::State& state, const std::vector<DDpoint>& points) {
  Hierarchy& t = SharedCgal();
  for (size_t i = 0; i < points.size(); i += points.size() / 97) {
    const float z = CgalInterpolate(t, points[i]);
    if (std::fabs(z - tessaron::bench::JitteredGridZ(points[i].x, points[i].y)) > 1e-3) {
      state.SkipWithError("CGAL interpolation does not reproduce the plane");
      return;
    }
  }
  for (auto _ : state) {
    double sum = 0;
    for (const DDpoint& p : points) sum += CgalInterpolate(t, p);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
void BM_CgalHierarchyRandom(benchmark::State& state) { RunCgal(state, Shared().random); }
void BM_CgalHierarchyRaster(benchmark::State& state) { RunCgal(state, Shared().raster); }
BENCHMARK(BM_CgalHierarchyRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgalHierarchyRaster)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
