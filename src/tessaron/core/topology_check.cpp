// The full consistency check of a TIN's records, for data that comes from
// outside (a stored TIN, records filled by a host) before anything walks it.
//
// The open checks counts against file sizes; the channels check each index
// against their count. Neither sees records that are each in range but do
// not fit together: a triangle naming a wrong but existing node, a zeroed
// edge channel (every side on the hull), copies of one triangle. Walks over
// such records wander or answer wrongly. The check proves that the records
// describe one triangulated disc without overlaps, in one pass over the
// nodes, one over the triangles and one around the hull:
//  1. every node coordinate finite, every stored elevation finite or nodata,
//     the stored extent within reach of the nodes (see ExtentFitsNodes);
//  2. every triangle names three distinct existing nodes, clockwise (a flat
//     triangle is let through: collinear nodes on the hull make them);
//  3. every side either has no neighbour (a hull side) or a neighbour in
//     range whose side points back and joins the same two nodes the other
//     way; a side with a stored edge record names an existing record;
//  4. the hull sides form one closed chain, turning clockwise only, one turn
//     in all: a convex polygon;
//  5. Euler's relation V - E + T = 1 of a disc, over the nodes in triangles;
//  6. the triangle areas sum to the area inside the hull.
// With 3 and 5 the triangles form a surface with one boundary, with 2 each
// is laid down the same way round, and 4 and 6 leave room for no second
// layer: they tile the hull. Memory: five bytes per node, eight per hull side.
//
// A large TIN is checked on several threads, each taking the next run of
// nodes or triangles not yet taken; the runs only read the records (the
// nodes a triangle uses are marked by atomic stores). What depends on the
// order, the hull side leaving each node and the first fault, is kept per
// run and settled afterwards, run after run, so that the fault reported is
// the one a single pass in order meets first. The areas are summed run by
// run and the sums added in run order: the same whatever the thread count.
#include "tessaron/core/task_runner_internal.h"
#include "tessaron/core/topology_check_internal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tessaron/core/predicates.h"

namespace {

// Summed areas and the hull's area may differ by rounding only: relative to
// the sum of the absolute triangle areas.
constexpr double c_areaRelativeTolerance = 1e-9;
// The hull turns once: its exterior angles sum to -2 pi, give or take far
// less than a quarter turn even on a hull of a million collinear-ish nodes.
constexpr double c_turnTolerance = 0.5;
constexpr double c_pi = 3.14159265358979323846;
// Nodes a thread checks at a time, per triangle of a triangle run: a node
// costs a fraction of a triangle.
constexpr int c_nodesPerRunTriangle = 4;
// Triangles a thread looks ahead to fetch their records early.
constexpr int c_lookAhead = 32;

// The first fault a run meets: a message with its two numbers, or a storage
// exception thrown on the way.
struct Fault {
  const wchar_t* what = nullptr;
  long long a = 0, b = 0;
  std::exception_ptr thrown;
  bool Found() const { return what != nullptr || thrown != nullptr; }
};

struct NodeRun {
  Fault fault;
  XYbox box{};
};

struct TriangleRun {
  Fault fault;
  long double areaSum = 0.0L, areaAbs = 0.0L;
  long long pairs = 0, downSides = 0;
  std::vector<std::pair<int32_t, int32_t>> hull;  // (from, to) of each hull side, in order
};

// Lowers `first` to `run` unless it is lower already.
void NoteFaultyRun(std::atomic<size_t>& first, size_t run) {
  size_t seen = first.load(std::memory_order_relaxed);
  while (run < seen && !first.compare_exchange_weak(seen, run, std::memory_order_relaxed)) {
  }
}

// Calls check(i) for every run i in [0, runs) on up to `threads` threads, the
// caller's among them, each taking the next run not yet taken. Runs beyond
// `firstFaulty` are skipped: the fault to report lies in or before it.
// check must not throw.
template <class Check>
void ForEachRun(size_t runs, int threads, const std::atomic<size_t>& firstFaulty, Check&& check) {
  tessaron::internal::RunTasks(threads, static_cast<int>(runs), [&](int i) {
    if (static_cast<size_t>(i) <= firstFaulty.load(std::memory_order_relaxed)) check(static_cast<size_t>(i));
  });
}

// The stored extent covers the nodes of the data area, so it lies within the
// box of all nodes; one that reaches beyond that box by more than the box's
// own size is damage (such as -1e300).
bool ExtentFitsBox(const XYbox& extent, const XYbox& box) {
  const double slack = std::fmax(box.xmax - box.xmin, box.ymax - box.ymin);
  return extent.xmin >= box.xmin - slack && extent.ymin >= box.ymin - slack && extent.xmax <= box.xmax + slack &&
         extent.ymax <= box.ymax + slack && extent.xmin <= extent.xmax && extent.ymin <= extent.ymax;
}

void CheckNodes(Tessaron& e, int from, int to, NodeRun& out) {
  const DDpoint& first = e.m_tnxy.GetElement(from);
  out.box = XYbox{first.x, first.y, first.x, first.y};
  for (int n = from; n <= to; ++n) {
    const DDpoint& p = e.m_tnxy.GetElement(n);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      out.fault.what = L"node %lld has a coordinate that is not a finite number";
      out.fault.a = n;
      return;
    }
    const float z = e.m_tnz.GetElement(n);
    if (!std::isfinite(z) && z != e.m_nodataZ) {
      out.fault.what = L"node %lld has an elevation that is not a finite number";
      out.fault.a = n;
      return;
    }
    out.box.xmin = std::fmin(out.box.xmin, p.x), out.box.xmax = std::fmax(out.box.xmax, p.x);
    out.box.ymin = std::fmin(out.box.ymin, p.y), out.box.ymax = std::fmax(out.box.ymax, p.y);
  }
}

// Triangles from..to: each on its own, and each pair of neighbours from its
// lower triangle. `used` marks the nodes in triangles.
void CheckTriangles(Tessaron& e, int from, int to, const DDpoint& origin, uint8_t* used, TriangleRun& out) {
  const int nodes = e.m_nodeCount, triangles = e.m_triangleCount;
  const int records = e.m_teval.IsInitialised() ? e.m_teval.GetCount() : 0;
  auto fail = [&](const wchar_t* what, long long a = 0, long long b = 0) {
    out.fault.what = what;
    out.fault.a = a;
    out.fault.b = b;
  };
  // Nodes and neighbours are all over memory (nodes keep the input order):
  // the records of a triangle some way ahead are fetched early, checked
  // only for range so that no address is computed from garbage.
  auto prefetch = [&](int t) {
    const TriNodes& n = e.m_tnod.ElementAt(t);
    for (int k = 0; k < 3; ++k)
      if (n.node[k] >= 1 && n.node[k] <= nodes) __builtin_prefetch(&e.m_tnxy.ElementAt(n.node[k]));
    const TriangleEdgesRecord& r = e.m_tedg.ElementAt(t);
    for (int k = 0; k < 3; ++k) {
      const int across = (r.side[k] + 2) / 3;  // a plain code; records are not followed
      if (r.side[k] > 0 && across > t && across <= triangles) {
        __builtin_prefetch(&e.m_tnod.ElementAt(across));
        __builtin_prefetch(&e.m_tedg.ElementAt(across));
      }
    }
  };
  for (int t = from; t <= to; ++t) {
    if (t + c_lookAhead <= triangles) prefetch(t + c_lookAhead);
    const TriNodes n = e.m_tnod.GetElement(t);
    for (int k = 0; k < 3; ++k)
      if (n.node[k] < 1 || n.node[k] > nodes) return fail(L"triangle %lld names node %lld, which does not exist", t, n.node[k]);
    if (n.node[0] == n.node[1] || n.node[1] == n.node[2] || n.node[0] == n.node[2])
      return fail(L"triangle %lld names one node twice", t);
    DDpoint xy[3];
    for (int k = 0; k < 3; ++k) {
      xy[k] = e.m_tnxy.GetElement(n.node[k]);
      std::atomic_ref<uint8_t>(used[n.node[k]]).store(1, std::memory_order_relaxed);
    }
    if (TIN_OrientationSign(xy[0], xy[1], xy[2]) > 0) return fail(L"triangle %lld is not clockwise", t);
    const long double ax = xy[0].x - origin.x, ay = xy[0].y - origin.y;
    const long double bx = xy[1].x - origin.x, by = xy[1].y - origin.y;
    const long double cx = xy[2].x - origin.x, cy = xy[2].y - origin.y;
    const long double doubled = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);  // negative: clockwise
    out.areaSum += doubled;
    out.areaAbs += std::fabs(doubled);

    const TriangleEdgesRecord& r = e.m_tedg.GetElement(t);
    for (int k = 0; k < 3; ++k) {
      const int32_t v = r.side[k];
      int code = v;
      if (v < 0) {
        if (v == INT32_MIN || -v > records) return fail(L"side %lld of triangle %lld names no edge record", k + 1, t);
        code = e.m_teval.GetElement(-v).neighbourCode;
      }
      const int sideFrom = n.node[(k + 2) % 3], sideTo = n.node[k];
      if (code < 0) return fail(L"side %lld of triangle %lld names a neighbour that does not exist", k + 1, t);
      // TIN_DecodeEdge in unsigned 32 bits: its 64-bit signed division would
      // cost more than the rest of the check of a side.
      const uint32_t u = static_cast<uint32_t>(code), ut = (u + 2) / 3;
      const TriangleSide across{static_cast<int32_t>(ut), static_cast<int32_t>(u + 3 - 3 * ut)};
      if (across.triangle == 0) {
        if (code != 0) return fail(L"side %lld of triangle %lld names no neighbour", k + 1, t);
        out.hull.emplace_back(sideFrom, sideTo);
        continue;
      }
      if (across.triangle < 1 || across.triangle > triangles || across.side < 1 || across.side > 3)
        return fail(L"side %lld of triangle %lld names a neighbour that does not exist", k + 1, t);
      if (across.triangle == t) return fail(L"triangle %lld is its own neighbour", t);
      // Each pair once, from its lower triangle: that the side seen from the
      // higher one points back down is then confirmed by the counts.
      if (across.triangle < t) {
        ++out.downSides;
        continue;
      }
      ++out.pairs;
      int back = e.m_tedg.GetElement(across.triangle).side[across.side - 1];
      if (back < 0) {
        if (back == INT32_MIN || -back > records)
          return fail(L"side %lld of triangle %lld names no edge record", across.side, across.triangle);
        back = e.m_teval.GetElement(-back).neighbourCode;
      }
      if (back != TIN_EdgeCode(t, k + 1))
        return fail(L"the neighbour across side %lld of triangle %lld does not point back", k + 1, t);
      const TriNodes& m = e.m_tnod.GetElement(across.triangle);
      const int j = across.side - 1;
      if (m.node[(j + 2) % 3] != sideTo || m.node[j] != sideFrom)
        return fail(L"triangle %lld and its neighbour across side %lld do not share that side", t, k + 1);
    }
  }
}

}  // namespace

TinErr tessaron::internal::CheckTopology(Tessaron& e, int threads, int runTriangles) {
  static const wchar_t* const process = L"CheckTopology";
  wchar_t text[160];
  auto fail = [&](const wchar_t* what, long long a = 0, long long b = 0) {
    std::swprintf(text, sizeof text / sizeof text[0], what, a, b);
    return e.SetErrorInfo(text, process, TinInconsistent);
  };
  // A fault a run found: its message, or the exception it met rethrown.
  auto report = [&](const Fault& f) {
    if (f.thrown) std::rethrow_exception(f.thrown);
    return fail(f.what, f.a, f.b);
  };
  threads = tessaron::internal::ThreadCountFor(threads);
  runTriangles = std::max(runTriangles, 1);

  const int nodes = e.m_nodeCount, triangles = e.m_triangleCount;
  if (nodes < 0 || triangles < 0) return fail(L"negative node or triangle count");
  if (e.m_tnxy.GetCount() < nodes || e.m_tnz.GetCount() < nodes)
    return fail(L"the node records hold fewer than %lld nodes", nodes);
  if (e.m_tnod.GetCount() < triangles || e.m_tedg.GetCount() < triangles)
    return fail(L"the triangle records hold fewer than %lld triangles", triangles);
  // The runs only read: every channel they touch is in memory first.
  e.m_tnxy.EnsureLoaded();
  e.m_tnz.EnsureLoaded();

  if (nodes > 0) {
    const long long perRun = static_cast<long long>(runTriangles) * c_nodesPerRunTriangle;
    const size_t runs = static_cast<size_t>((nodes + perRun - 1) / perRun);
    std::vector<NodeRun> found(runs);
    std::atomic<size_t> firstFaulty{runs};
    ForEachRun(runs, threads, firstFaulty, [&](size_t i) {
      const int from = static_cast<int>(static_cast<long long>(i) * perRun + 1);
      const int to = static_cast<int>(std::min<long long>(nodes, from + perRun - 1));
      try {
        CheckNodes(e, from, to, found[i]);
      } catch (...) {
        found[i].fault.thrown = std::current_exception();
      }
      if (found[i].fault.Found()) NoteFaultyRun(firstFaulty, i);
    });
    XYbox box = found[0].box;
    for (const NodeRun& run : found) {
      if (run.fault.Found()) return report(run.fault);
      box.xmin = std::fmin(box.xmin, run.box.xmin), box.xmax = std::fmax(box.xmax, run.box.xmax);
      box.ymin = std::fmin(box.ymin, run.box.ymin), box.ymax = std::fmax(box.ymax, run.box.ymax);
    }
    if (!ExtentFitsBox(e.m_extent, box)) return fail(L"the stored extent does not fit the nodes");
  }
  if (triangles == 0) return TinOk;
  if (nodes < 3) return fail(L"%lld triangles over %lld nodes", triangles, nodes);
  e.m_tnod.EnsureLoaded();
  e.m_tedg.EnsureLoaded();
  e.m_teval.EnsureLoaded();

  // Whether a triangle uses the node, and the node its outgoing hull side
  // leads to (0: none yet).
  std::vector<uint8_t> used(static_cast<size_t>(nodes) + 1, 0);
  std::vector<int32_t> hullNext(static_cast<size_t>(nodes) + 1, 0);
  const DDpoint origin = e.m_tnxy.GetElement(1);  // areas relative to it: UTM offsets cancel first
  const size_t runs = static_cast<size_t>((static_cast<long long>(triangles) + runTriangles - 1) / runTriangles);
  std::vector<TriangleRun> found(runs);
  std::atomic<size_t> firstFaulty{runs};
  ForEachRun(runs, threads, firstFaulty, [&](size_t i) {
    const int from = static_cast<int>(static_cast<long long>(i) * runTriangles + 1);
    const int to = static_cast<int>(std::min<long long>(triangles, static_cast<long long>(from) + runTriangles - 1));
    try {
      CheckTriangles(e, from, to, origin, used.data(), found[i]);
    } catch (...) {
      found[i].fault.thrown = std::current_exception();
    }
    if (found[i].fault.Found()) NoteFaultyRun(firstFaulty, i);
  });

  long double areaSum = 0.0L, areaAbs = 0.0L;
  long long hullSides = 0, pairs = 0, downSides = 0;
  int hullStart = 0;
  for (const TriangleRun& run : found) {
    // The run's hull sides all come before its fault, if it has one.
    for (const auto& [from, to] : run.hull) {
      if (hullNext[static_cast<size_t>(from)] != 0) return fail(L"two hull sides leave node %lld", from);
      hullNext[static_cast<size_t>(from)] = to;
      if (hullStart == 0) hullStart = from;
      ++hullSides;
    }
    if (run.fault.Found()) return report(run.fault);
    areaSum += run.areaSum;
    areaAbs += run.areaAbs;
    pairs += run.pairs;
    downSides += run.downSides;
  }
  found = {};

  // Every confirmed pair accounts for one side pointing down, a different
  // one each; as many as there are leave none unconfirmed.
  if (pairs != downSides) return fail(L"a neighbour does not point back");
  if (hullSides < 3) return fail(L"the hull has %lld sides", hullSides);
  if ((3LL * triangles + hullSides) % 2 != 0) return fail(L"the sides do not pair up");
  long long vertices = 0;
  for (int n = 1; n <= nodes; ++n) vertices += used[static_cast<size_t>(n)] ? 1 : 0;
  const long long edges = (3LL * triangles + hullSides) / 2;
  if (vertices - edges + triangles != 1)
    return fail(L"the triangles do not form a disc (Euler characteristic %lld)", vertices - edges + triangles);

  // Around the hull: one chain through every hull side, clockwise turns only,
  // one turn in all, and its area.
  long double hullArea = 0.0L;
  double turning = 0.0;
  int a = hullStart, b = hullNext[static_cast<size_t>(hullStart)];
  for (long long i = 0; i < hullSides; ++i) {
    const int c = hullNext[static_cast<size_t>(b)];
    if (c == 0) return fail(L"the hull is not closed at node %lld", b);
    if (i + 1 < hullSides && b == hullStart) return fail(L"the hull sides form more than one chain");
    const DDpoint& pa = e.m_tnxy.GetElement(a);
    const DDpoint& pb = e.m_tnxy.GetElement(b);
    const DDpoint& pc = e.m_tnxy.GetElement(c);
    if (TIN_OrientationSign(pa, pb, pc) > 0) return fail(L"the hull turns left at node %lld", b);
    const double ux = pb.x - pa.x, uy = pb.y - pa.y, vx = pc.x - pb.x, vy = pc.y - pb.y;
    turning += std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    const long double x0 = pa.x - origin.x, y0 = pa.y - origin.y, x1 = pb.x - origin.x, y1 = pb.y - origin.y;
    hullArea += x0 * y1 - x1 * y0;
    a = b;
    b = c;
  }
  if (a != hullStart) return fail(L"the hull sides form more than one chain");
  if (std::fabs(turning + 2.0 * c_pi) > c_turnTolerance) return fail(L"the hull winds more than once");
  if (std::fabs(areaSum - hullArea) > c_areaRelativeTolerance * areaAbs)
    return fail(L"the triangles do not tile the hull");
  return TinOk;
}

TinErr Tessaron::CheckTopology() { return tessaron::internal::CheckTopology(*this, 0); }

// Reads every node.
bool Tessaron::ExtentFitsNodes() {
  if (m_nodeCount < 1) return true;
  const DDpoint& first = m_tnxy.GetElement(1);
  XYbox box{first.x, first.y, first.x, first.y};
  for (int n = 2; n <= m_nodeCount; ++n) {
    const DDpoint& p = m_tnxy.GetElement(n);
    box.xmin = std::fmin(box.xmin, p.x), box.xmax = std::fmax(box.xmax, p.x);
    box.ymin = std::fmin(box.ymin, p.y), box.ymax = std::fmax(box.ymax, p.y);
  }
  return ExtentFitsBox(m_extent, box);
}
