// Derived products over a 1M-point TIN: every contour at 100 levels, the
// Thiessen polygon of every node (computed and precomputed corners), and
// 10,000 flow paths.
//
// The TIN is a jittered 1000 x 1000 grid triangulated directly through the
// record accessors (each cell split along the same diagonal, the adjacency
// written from the grid's structure), with a terrain-like z: two scales of
// undulation over a gentle slope.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench_util.h"
#include "jittered_grid.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/products/contour.h"
#include "tessaron/products/flow.h"
#include "tessaron/products/thiessen.h"

namespace {

constexpr int c_side = 1000;  // nodes per row

double Terrain(double x, double y) {
  return 100 + 30 * std::sin(x / 70) * std::cos(y / 90) + 10 * std::sin(x / 13 + y / 17) + 0.05 * x;
}

constexpr int c_cells = c_side - 1;

// The grid's numbering (see jittered_grid.h): node (i, j) and the lower
// triangle {a, c, b} of cell (i, j), a = (i, j).
int Node(int i, int j) { return j * c_side + i + 1; }
int Lower(int i, int j) { return 2 * (j * c_cells + i) + 1; }

std::unique_ptr<Tessaron> BuildTerrain() {
  auto e = std::make_unique<Tessaron>();
  tessaron::bench::BuildJitteredGrid(*e, c_side, 20261222, 0.3, Terrain);
  e->PrepareSearch();
  return e;
}

Tessaron& Terrain1M() {
  static std::unique_ptr<Tessaron> engine = BuildTerrain();
  return *engine;
}

void BM_ContoursAllLevels(benchmark::State& state) {
  Tessaron& e = Terrain1M();
  const double interval = (static_cast<double>(e.m_zMax) - e.m_zMin) / 100;
  long vertices = 0, lines = 0, crossings = 0;
  for (auto _ : state) {
    vertices = lines = crossings = 0;
    TinContour c(&e);
    double step = interval;
    c.SetEnvironment(TINCNT_Interval, &step);
    if (c.PreContouring(0, e.m_zMin + interval / 2, nullptr) != 1) {
      state.SkipWithError("no levels");
      return;
    }
    std::vector<DDpoint> v;
    for (double level = c.GetCurrentLevel(); level != FLT_MAX; level = c.PrepareNextElevation())
      for (int32_t t = c.FindStartTriangle(0); t != 0; t = c.FindStartTriangle(1)) {
        const int n = c.FollowContour(t, level);
        if (n == 0) continue;
        v.resize(n);
        c.GetContourVertices(v.data(), nullptr);
        vertices += n;
        // A part of k vertices crosses k - 1 triangles.
        crossings += n - 1;
        ++lines;
      }
    c.PostContouring();
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(crossings), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["vertices/s"] =
      benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peakRSS_MB"] = tessaron::bench::PeakRssBytes() / 1e6;
}
BENCHMARK(BM_ContoursAllLevels)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ThiessenAllNodes(benchmark::State& state) {
  Tessaron& e = Terrain1M();
  const bool table = state.range(0) != 0;
  if (e.m_searchHook == nullptr) {
    state.SkipWithError("the engine has no point location yet");
    return;
  }
  long corners = 0;
  for (auto _ : state) {
    corners = 0;
    TinThiessen th(&e);
    if (table && th.PreCalcThsnNodes() != 1) {
      state.SkipWithError("no table");
      return;
    }
    double sum = 0;
    for (int n = 1; n <= e.m_nodeCount; ++n) {
      DDpoint* v = table ? th.QueryFirstThiessenVertex(n) : th.GetFirstThiessenVertex(n);
      while (v != nullptr) {
        sum += v->x;
        ++corners;
        if (th.ThsnTerminated()) break;
        v = table ? th.QueryNextThiessenVertex() : th.GetNextThiessenVertex();
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["corners"] = static_cast<double>(corners);
  state.counters["nodes/s"] = benchmark::Counter(e.m_nodeCount, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ThiessenAllNodes)->Arg(0)->Arg(1)->ArgName("table")->Unit(benchmark::kMillisecond)->Iterations(3);

// 10,000 paths from random interior nodes (node steps need no search), or
// from random points (TIN_FirstFlowEdge, which locates them) when asked.
void BM_FlowPaths(benchmark::State& state) {
  Tessaron& e = Terrain1M();
  const bool fromPoints = state.range(0) != 0;
  if (fromPoints && e.m_searchHook == nullptr) {
    state.SkipWithError("the engine has no point location yet");
    return;
  }
  constexpr int c_paths = 10000;
  constexpr int c_maxSteps = 100000;  // level ground can make a path circle
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> cell(1, c_cells - 2);
  std::uniform_real_distribution<double> coord(1, c_cells - 1);
  long steps = 0;
  for (auto _ : state) {
    steps = 0;
    rng.seed(7);
    for (int k = 0; k < c_paths; ++k) {
      int hit;
      double param = 0;
      DDDpoint p;
      TriangleSide s;
      if (fromPoints) {
        DDDpoint start{coord(rng), coord(rng), 0};
        s = TIN_FirstFlowEdge(&e, &start, &hit, &param, &p);
      } else {
        const int i = cell(rng), j = cell(rng);
        e.GetNodeXYZ(Node(i, j), &p);
        s = TriangleSide{Lower(i, j), 1};  // side 1 of the lower triangle ends at its node 1, (i, j)
        hit = 1;
      }
      for (int n = 0; s.triangle != 0 && n < c_maxSteps; ++n) {
        s = TIN_NextFlowEdge(&e, s, &hit, &param, &p);
        ++steps;
      }
    }
  }
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["paths/s"] = benchmark::Counter(c_paths, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FlowPaths)->Arg(0)->Arg(1)->ArgName("fromPoints")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
