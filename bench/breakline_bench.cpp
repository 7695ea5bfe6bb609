// Breaklines into a living TIN: 10,000 polylines of 2 to 20 vertices into a
// TIN of 1M uniform points over a 10 km square, constrained (mode 1) and
// conforming (mode 0). The lines do not cross: each lies in its own 100 m
// cell of a 100 x 100 grid, x-monotone; their vertices are new points, so
// every line inserts its vertices too. Lines come in cell order (rows), as
// a survey's would.
//
// With CGAL installed, the same vertices and segments go into a
// Constrained_Delaunay_triangulation_2 built on the same 1M points
// (insert with the previous vertex's face as hint, then insert_constraint),
// and for the conforming side the same CDT is made conforming
// (make_conforming_Delaunay_2); the vertices each adds are reported beside
// ours.
//
// Counters: lines per second (items), vertices added, allocations per line
// (global operator new over the timed insertions), special edges made, the
// swaps the lean loops did while forcing pieces in and restoring around
// them, and the sides they left to the general loops; the label is a digest
// of every record after the timed insertion, so that a change meant to
// leave the results alone can be seen to. Once
// before the timed loop, on 20k points and 300 lines, the constrained
// triangle set is compared with CGAL's (counter matches_cgal).
//
// The third argument is the order the 1M points are handed over in: 0 as
// drawn (node indices scattered over the square, as with a host that sends
// points in no spatial order), 1 along a Hilbert curve (neighbouring nodes
// have neighbouring indices, as with a survey sent in scan order). The
// triangles and lines are the same; only the records' places in memory
// differ, and line insertion is bound by the latency of the records it
// reads first. CGAL sorts its points itself when inserting a range, so its
// side needs no such variant.
//
// Run: ./build/bench/breakline_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "bench_util.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/search/spatial_order.h"
#include "testing/triangle_set.h"
#include "tessaron/triangulation/breakline.h"
#include "tessaron/triangulation/bulk_build.h"
#include "tessaron/triangulation/lean_swap.h"

#ifdef TESSARON_BENCH_WITH_CGAL
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_conformer_2.h>
#endif

namespace {

constexpr int c_baseCount = 1000000;
constexpr int c_lineCount = 10000;
constexpr double c_size = 10000.0;

float Plane(double x, double y) { return static_cast<float>(0.01 * x - 0.02 * y + 100.0); }

std::vector<DDDpoint> UniformPoints(int n, uint64_t seed, double size) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, size);
  std::vector<DDDpoint> pts(static_cast<size_t>(n));
  for (DDDpoint& p : pts) {
    p.x = u(rng), p.y = u(rng);
    p.z = Plane(p.x, p.y);
  }
  return pts;
}

using Line = std::vector<DDDpoint>;

// One x-monotone line of 2 to 20 vertices in each cell of a grid of
// `perSide` x `perSide` cells over the square, in row order.
std::vector<Line> GridLines(int perSide, double size, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> count(2, 20);
  std::uniform_real_distribution<double> u(0.05, 0.95);
  const double cell = size / perSide;
  std::vector<Line> lines;
  for (int j = 0; j < perSide; ++j)
    for (int i = 0; i < perSide; ++i) {
      const int n = count(rng);
      Line line;
      for (int k = 0; k < n; ++k) {
        const double x = (i + 0.05 + 0.9 * k / (n - 1)) * cell, y = (j + u(rng)) * cell;
        line.push_back({x, y, Plane(x, y)});
      }
      lines.push_back(std::move(line));
    }
  return lines;
}

const std::vector<DDDpoint>& Base() {
  static const std::vector<DDDpoint> pts = UniformPoints(c_baseCount, 1, c_size);
  return pts;
}
// The same points along a Hilbert curve over the square.
const std::vector<DDDpoint>& SpatiallyOrderedBase() {
  static const std::vector<DDDpoint> pts = [] {
    const std::vector<DDDpoint>& base = Base();
    const std::vector<uint32_t> order =
        tessaron::internal::HilbertOrder(base.data(), static_cast<uint32_t>(base.size()), XYbox{0.0, 0.0, c_size, c_size});
    std::vector<DDDpoint> sorted;
    sorted.reserve(order.size());
    for (uint32_t i : order) sorted.push_back(base[i]);
    return sorted;
  }();
  return pts;
}
const std::vector<Line>& Lines() {
  static const std::vector<Line> lines = GridLines(100, c_size, 2);
  return lines;
}

// Inserts the lines; false when one failed.
bool InsertLines(Tessaron& e, const std::vector<Line>& lines) {
  bool ok = true;
  for (const Line& line : lines) {
    TinFeature f;
    f.flags = TinFeatureBreaksSurface;
    int node = c_featureNodeAtPoint;
    for (size_t k = 1; k < line.size(); ++k) {
      DDDpoint a = line[k - 1], b = line[k];
      f.node1 = node;
      f.node2 = c_featureNodeAtPoint;
      ok = e.AddLineZ(&a, &b, &f) == 1 && ok;
      node = f.node2;
    }
  }
  return ok;
}

// FNV-1a over the bytes of every channel the insertion writes, the outside
// mask and the counts, in hex.
std::string DigestRecords(Tessaron& e) {
  tessaron::bench::Fnv1a d;
  d.AddArray(e.m_tnod);
  d.AddArray(e.m_tedg);
  d.AddArray(e.m_teval);
  d.AddArray(e.m_tnxy);
  d.AddArray(e.m_tnz);
  d.AddArray(e.m_tnodinfo);
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    d.Add(e.m_outsideMask.GetBit(t));
    d.Add(e.m_ttval.GetElement(t));
  }
  for (int v : {e.m_nodeCount, e.m_triangleCount, e.m_edgeRecordCount, e.m_freeEdgeRecord, e.m_dataNodeCount,
                e.m_dataTriangleCount})
    d.Add(v);
  return d.Hex();
}

long SpecialEdges(Tessaron& e) {
  long type4 = 0, type2 = 0, tagged = 0;
  e.GetSpecialEdgeCounts(true, &type4, &type2, &tagged);
  return type4 + type2;
}

#ifdef TESSARON_BENCH_WITH_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel>;

void InsertCgalLines(Cdt& cdt, const std::vector<Line>& lines) {
  Cdt::Face_handle hint;
  for (const Line& line : lines) {
    Cdt::Vertex_handle prev;
    for (size_t k = 0; k < line.size(); ++k) {
      Cdt::Vertex_handle v = cdt.insert(Kernel::Point_2(line[k].x, line[k].y), hint);
      if (k > 0) cdt.insert_constraint(prev, v);
      // Taken after the constraint: it rebuilds the faces it crosses.
      hint = v->face();
      prev = v;
    }
  }
}


// 20k points and a 17 x 17 grid of lines, constrained, against CGAL.
bool MatchesCgal() {
  const std::vector<DDDpoint> pts = UniformPoints(20000, 9, 1000.0);
  const std::vector<Line> lines = GridLines(17, 1000.0, 10);
  Tessaron e;
  TIN_BuildFromPoints(&e, pts.data(), static_cast<int>(pts.size()));
  e.m_triangulationMode = 1;
  if (!InsertLines(e, lines)) return false;
  Cdt cdt;
  for (const DDDpoint& p : pts) cdt.insert(Kernel::Point_2(p.x, p.y));
  InsertCgalLines(cdt, lines);
  return tessaron::testing::CornerSet(e) == tessaron::testing::PeerCornerSet(cdt);
}
#endif

// range(0): the triangulation mode; range(1): the battery size (-1: sized
// from the node count, 1: the single search cursor); range(2): the order of
// the points (0 as drawn, 1 along a Hilbert curve); range(3): 0 forces and
// restores constrained pieces through the general loops only (the records
// come out the same).
void BM_BreaklinesTessaron(benchmark::State& state) {
#ifdef TESSARON_BENCH_WITH_CGAL
  static const bool matches = MatchesCgal();
  state.counters["matches_cgal"] = matches ? 1 : 0;
#endif
  long long allocations = 0;
  double added = 0, special = 0, leanSwaps = 0, leanRestorationSwaps = 0, leanHandOvers = 0;
  bool failed = false;
  std::string digest;
  for (auto _ : state) {
    state.PauseTiming();
    Tessaron e;
    e.m_batterySize = static_cast<int>(state.range(1));
    TIN_BuildFromPoints(&e, (state.range(2) == 0 ? Base() : SpatiallyOrderedBase()).data(), c_baseCount);
    e.m_triangulationMode = static_cast<int>(state.range(0));
    const long long before = tessaron::bench::AllocationCount();
    const LeanSwapCounts leanBefore = TIN_LeanSwapCounts();
    TIN_SetLeanSwap(state.range(3) != 0);
    state.ResumeTiming();
    failed = !InsertLines(e, Lines()) || failed;
    state.PauseTiming();
    TIN_SetLeanSwap(true);
    allocations = tessaron::bench::AllocationCount() - before;
    const LeanSwapCounts leanAfter = TIN_LeanSwapCounts();
    leanSwaps = static_cast<double>(leanAfter.swaps - leanBefore.swaps);
    leanRestorationSwaps = static_cast<double>(leanAfter.restorationSwaps - leanBefore.restorationSwaps);
    leanHandOvers = static_cast<double>(leanAfter.handOvers - leanBefore.handOvers);
    added = e.m_nodeCount - c_baseCount;
    special = static_cast<double>(SpecialEdges(e));
    digest = DigestRecords(e);
    state.ResumeTiming();
  }
  if (failed) state.SkipWithError("a line failed");
  state.SetItemsProcessed(state.iterations() * c_lineCount);
  state.counters["vertices_added"] = added;
  state.counters["special_edges"] = special;
  state.counters["allocs_per_line"] = static_cast<double>(allocations) / c_lineCount;
  state.counters["lean_swaps"] = leanSwaps;
  state.counters["lean_restoration_swaps"] = leanRestorationSwaps;
  state.counters["lean_hand_overs"] = leanHandOvers;
  state.SetLabel("records " + digest);
}
BENCHMARK(BM_BreaklinesTessaron)
    ->Args({1, -1, 0, 1})
    ->Args({1, -1, 0, 0})
    ->Args({1, 1, 0, 1})
    ->Args({0, -1, 0, 1})
    ->Args({1, -1, 1, 1})
    ->Args({1, -1, 1, 0})
    ->Args({0, -1, 1, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef TESSARON_BENCH_WITH_CGAL
// range(0): 1 constrained (insert_constraint), 0 conforming (then
// make_conforming_Delaunay_2).
void BM_BreaklinesCgal(benchmark::State& state) {
  std::vector<Kernel::Point_2> base;
  base.reserve(c_baseCount);
  for (const DDDpoint& p : Base()) base.emplace_back(p.x, p.y);
  double added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Cdt cdt;
    cdt.insert(base.begin(), base.end());
    const double before = static_cast<double>(cdt.number_of_vertices());
    state.ResumeTiming();
    InsertCgalLines(cdt, Lines());
    if (state.range(0) == 0) CGAL::make_conforming_Delaunay_2(cdt);
    state.PauseTiming();
    added = static_cast<double>(cdt.number_of_vertices()) - before;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * c_lineCount);
  state.counters["vertices_added"] = added;
}
BENCHMARK(BM_BreaklinesCgal)->Arg(1)->Arg(0)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
