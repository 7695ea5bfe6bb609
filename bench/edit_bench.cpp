// Editing a living TIN: AddPoint of 100k points one by one into a TIN of 1M
// points, with the battery as the search hook, in random order and in
// spatially coherent order (sorted along a Hilbert curve). With CGAL
// installed the same points go into a Triangulation_hierarchy_2 by
// single-point insert (random order) and into a Delaunay_triangulation_2 by
// insert with the previous vertex's face as hint (coherent order).
//
// The base TIN's nodes come in the points' order (random), or numbered along
// the curve (sortedBase), which is what memory locality hangs on; the
// battery is the automatic one or a dense one (battery = its cell count).
// lean:0 turns the common-case split and swap loop off, for a side-by-side
// with the general path in the same run.
//
// Each run reports points per second and the heap allocations per inserted
// point (global operator new counted over the timed insertions). The base
// TIN is rebuilt, untimed, for every iteration. Before the timed loop the
// incremental result is checked once: on 20k points its triangles equal
// CGAL's (counter matches_cgal) and, at full size, the triangle counts agree.
// An untimed run of each case before the timed ones digests what the
// insertions leave (counter channels: every record of every channel, the
// counts and the outside mask) and where the search leaves the battery
// (counter cursors: the fields of the cursor each insertion located with,
// after it, and of every battery cursor at the end), so that a faster walk
// or restoration shows at once whether it still writes the same TIN and
// moves the cursors the same way. Digests are printed modulo 2^52 to fit a
// double counter exactly.
//
// Run: ./build/bench/edit_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>


#include "allocation_counter.h"
#include "bench_util.h"
#include "tessaron/core/tessaron.h"
#include "testing/triangle_set.h"
#include "tessaron/search/battery.h"
#include "tessaron/triangulation/bulk_build.h"
#include "tessaron/triangulation/editing_internal.h"

#ifdef TESSARON_BENCH_WITH_CGAL
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_hierarchy_2.h>
#include <CGAL/Triangulation_hierarchy_vertex_base_2.h>
#endif

namespace {

constexpr int c_baseCount = 1000000;
constexpr int c_insertCount = 100000;

std::vector<DDDpoint> UniformPoints(int n, uint64_t seed, double lo, double hi) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<DDDpoint> pts(static_cast<size_t>(n));
  for (DDDpoint& p : pts) p = {u(rng), u(rng), static_cast<float>(u(rng) * 0.01)};
  return pts;
}

// Index along a Hilbert curve over a 2^16 grid of the square [0, size)^2.
uint64_t HilbertIndex(double x, double y, double size) {
  const uint32_t n = 1u << 16;
  uint32_t ix = static_cast<uint32_t>(std::clamp(x / size, 0.0, 0.999999) * n);
  uint32_t iy = static_cast<uint32_t>(std::clamp(y / size, 0.0, 0.999999) * n);
  uint64_t d = 0;
  for (uint32_t s = n / 2; s > 0; s /= 2) {
    const uint32_t rx = (ix & s) > 0, ry = (iy & s) > 0;
    d += static_cast<uint64_t>(s) * s * ((3 * rx) ^ ry);
    if (ry == 0) {
      if (rx == 1) ix = s - 1 - ix, iy = s - 1 - iy;
      std::swap(ix, iy);
    }
  }
  return d;
}

std::vector<DDDpoint> Coherent(std::vector<DDDpoint> pts) {
  std::sort(pts.begin(), pts.end(), [](const DDDpoint& a, const DDDpoint& b) {
    return HilbertIndex(a.x, a.y, 10000.0) < HilbertIndex(b.x, b.y, 10000.0);
  });
  return pts;
}

const std::vector<DDDpoint>& Base() {
  static const std::vector<DDDpoint> pts = UniformPoints(c_baseCount, 1, 0.0, 10000.0);
  return pts;
}
// The same points numbered along the curve, as a host that sorts its points
// before building gets them: neighbouring nodes then lie near each other in
// memory, as CGAL's vertices do after its own spatial sort.
const std::vector<DDDpoint>& SortedBase() {
  static const std::vector<DDDpoint> pts = Coherent(Base());
  return pts;
}
// Inside the base's hull, so that every point is a plain insertion.
const std::vector<DDDpoint>& ExtraRandom() {
  static const std::vector<DDDpoint> pts = UniformPoints(c_insertCount, 2, 500.0, 9500.0);
  return pts;
}
const std::vector<DDDpoint>& ExtraCoherent() {
  static const std::vector<DDDpoint> pts = Coherent(ExtraRandom());
  return pts;
}

// batterySize -1 sizes the battery from the node count (one cell per 500
// nodes, at most 5000 cells), which the first insertion re-sizes for editing
// (one cell per 64 nodes); a host may ask for its own size.
void BuildBase(Tessaron& e, int batterySize, bool sorted) {
  e.m_batterySize = batterySize;
  TIN_BuildFromPoints(&e, (sorted ? SortedBase() : Base()).data(), c_baseCount);
}

#ifdef TESSARON_BENCH_WITH_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel>;
using HierarchyVb = CGAL::Triangulation_hierarchy_vertex_base_2<CGAL::Triangulation_vertex_base_2<Kernel>>;
using HierarchyTds = CGAL::Triangulation_data_structure_2<HierarchyVb>;
using Hierarchy = CGAL::Triangulation_hierarchy_2<CGAL::Delaunay_triangulation_2<Kernel, HierarchyTds>>;

std::vector<Kernel::Point_2> ToCgal(const std::vector<DDDpoint>& pts) {
  std::vector<Kernel::Point_2> out;
  out.reserve(pts.size());
  for (const DDDpoint& p : pts) out.emplace_back(p.x, p.y);
  return out;
}


// 20k points grown one by one from three, against CGAL on the same points.
bool MatchesCgal() {
  std::vector<DDDpoint> pts = UniformPoints(20000, 9, 0.0, 1000.0);
  Tessaron e;
  TIN_BuildFromPoints(&e, pts.data(), 3);
  for (size_t i = 3; i < pts.size(); ++i) e.AddPoint(&pts[i]);
  Delaunay dt;
  for (const auto& p : ToCgal(pts)) dt.insert(p);
  return tessaron::testing::CornerSet(e) == tessaron::testing::PeerCornerSet(dt);
}
#endif

using Digest = tessaron::bench::Fnv1a;

double ChannelDigest(Tessaron& e) {
  Digest d;
  for (int v : {e.m_nodeCount, e.m_triangleCount, e.m_edgeRecordCount, e.m_dataNodeCount, e.m_dataTriangleCount,
                e.m_freeEdgeRecord})
    d.Add(v);
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    for (int32_t n : e.m_tnod.GetElement(t).node) d.Add(n);
    for (int32_t c : e.m_tedg.GetElement(t).side) d.Add(c);
    d.Add(e.HasOutsideMask(t));
  }
  for (int n = 1; n <= e.m_nodeCount; ++n) {
    const DDpoint p = e.m_tnxy.GetElement(n);
    d.Add(p.x), d.Add(p.y);
    d.Add(e.m_tnz.GetElement(n));
    if (e.m_tnodinfo.GetCount() >= n) d.Add(e.m_tnodinfo.GetElement(n));
  }
  for (int r = 1; r <= e.m_edgeRecordCount; ++r) {
    const EdgeRecord& x = e.m_teval.GetElement(r);
    d.Add(x.neighbourCode), d.Add(x.ownCode), d.Add(x.attribute), d.Add(x.tagValue);
  }
  return d.Value52();
}

// The fields a walk leaves behind (no padding bytes).
void AddCursor(Digest& d, const TinCursor& c) {
  d.Add(c.triangle), d.Add(c.previousTriangle), d.Add(c.nextTriangle), d.Add(c.invalid);
  for (int32_t n : c.nodes) d.Add(n);
  d.Add(c.r), d.Add(c.s), d.Add(c.t), d.Add(c.r0), d.Add(c.s0), d.Add(c.t0);
  d.Add(c.point.x), d.Add(c.point.y), d.Add(c.z);
  d.Add(c.nodeHit), d.Add(c.edgeHit), d.Add(c.entrySide), d.Add(c.exitSide), d.Add(c.crossedEdgeKind);
  d.Add(c.outsideDataArea), d.Add(c.triangleOutside), d.Add(c.hasNodataZ), d.Add(c.loopGuardHit);
}

struct Digests {
  double channels = 0.0;
  double cursors = 0.0;
};

Digests RunDigests(const benchmark::State& state, const std::vector<DDDpoint>& extra) {
  Tessaron e;
  BuildBase(e, static_cast<int>(state.range(0)), state.range(1) != 0);
  Digest d;
  for (DDDpoint p : extra) {
    e.AddPoint(&p);
    if (e.m_battery != nullptr && e.m_battery->latest != nullptr) AddCursor(d, *e.m_battery->latest);
  }
  if (const TinBattery* b = e.m_battery; b != nullptr)
    for (int i = 0; i < b->rows * b->columns + 8; ++i) AddCursor(d, *b->cursors[i]);
  return Digests{ChannelDigest(e), d.Value52()};
}

void InsertTessaron(benchmark::State& state, const std::vector<DDDpoint>& extra) {
#ifdef TESSARON_BENCH_WITH_CGAL
  static const bool matches = MatchesCgal();
  state.counters["matches_cgal"] = matches ? 1 : 0;
#endif
  TIN_SetLeanRestoration(state.range(2) != 0);
  const Digests digests = RunDigests(state, extra);
  long long allocations = 0;
  bool lost = false;
  int triangles = 0;
  int cells = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Tessaron e;
    BuildBase(e, static_cast<int>(state.range(0)), state.range(1) != 0);
    const long long before = tessaron::bench::AllocationCount();
    state.ResumeTiming();
    for (DDDpoint p : extra) benchmark::DoNotOptimize(e.AddPoint(&p));
    state.PauseTiming();
    allocations = tessaron::bench::AllocationCount() - before;
    lost = lost || e.m_nodeCount != c_baseCount + c_insertCount;
    triangles = e.m_triangleCount;
    cells = e.m_battery != nullptr ? e.m_battery->rows * e.m_battery->columns : 0;
    state.ResumeTiming();
  }
  TIN_SetLeanRestoration(true);
  if (lost) state.SkipWithError("points lost");
  state.SetItemsProcessed(state.iterations() * c_insertCount);
  state.counters["allocs_per_point"] = static_cast<double>(allocations) / c_insertCount;
  state.counters["triangles"] = triangles;
  // The battery's cells after the insertions: an automatic one is re-sized
  // for editing by the first insertion.
  state.counters["battery_cells"] = cells;
  state.counters["channels"] = digests.channels;
  state.counters["cursors"] = digests.cursors;
}

// Both bases with the automatic and a dense battery; the general path
// (lean 0) beside the lean one for the automatic battery.
void InsertionCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"battery", "sortedBase", "lean"});
  for (const int sorted : {0, 1})
    for (const int battery : {-1, 16000}) b->Args({battery, sorted, 1});
  for (const int sorted : {0, 1}) b->Args({-1, sorted, 0});
  b->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_AddPointRandom(benchmark::State& state) { InsertTessaron(state, ExtraRandom()); }
BENCHMARK(BM_AddPointRandom)->Apply(InsertionCases);

void BM_AddPointCoherent(benchmark::State& state) { InsertTessaron(state, ExtraCoherent()); }
BENCHMARK(BM_AddPointCoherent)->Apply(InsertionCases);

#ifdef TESSARON_BENCH_WITH_CGAL
template <typename Triangulation, bool hint>
void InsertCgal(benchmark::State& state, const std::vector<DDDpoint>& extraPoints) {
  const std::vector<Kernel::Point_2> base = ToCgal(Base());
  const std::vector<Kernel::Point_2> extra = ToCgal(extraPoints);
  long long allocations = 0;
  double triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Triangulation dt;
    dt.insert(base.begin(), base.end());
    const long long before = tessaron::bench::AllocationCount();
    state.ResumeTiming();
    if constexpr (hint) {
      typename Triangulation::Face_handle f;
      for (const auto& p : extra) f = dt.insert(p, f)->face();
    } else {
      for (const auto& p : extra) benchmark::DoNotOptimize(dt.insert(p));
    }
    state.PauseTiming();
    allocations = tessaron::bench::AllocationCount() - before;
    triangles = static_cast<double>(dt.number_of_faces());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * c_insertCount);
  state.counters["allocs_per_point"] = static_cast<double>(allocations) / c_insertCount;
  state.counters["triangles"] = triangles;
}

void BM_CgalHierarchyInsertRandom(benchmark::State& state) { InsertCgal<Hierarchy, false>(state, ExtraRandom()); }
BENCHMARK(BM_CgalHierarchyInsertRandom)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CgalInsertWithHintCoherent(benchmark::State& state) { InsertCgal<Delaunay, true>(state, ExtraCoherent()); }
BENCHMARK(BM_CgalInsertWithHintCoherent)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
