// Bulk building. The points are checked first, then merged: a point within
// the snapping box (each coordinate within the tolerance) of an earlier kept
// point becomes part of it, found through a hash of grid cells. Only when
// the input is sound is the engine touched.
//
// The triangulation starts from the exact convex hull (monotone chain with
// exact orientation; points on hull sides are left to the insertion), fanned
// into triangles and made Delaunay by swaps. The other nodes go in with the
// fast insertion, in randomised rounds (BRIO: each round holds about 7/8 of
// what is left) ordered along a Hilbert curve within the round, so that each
// walk starts next to its target while the rounds keep the insertion
// randomised enough that the expected work stays linear.
//
// While building, nodes are numbered in insertion order, so that spatial
// neighbours are neighbours in memory; at the end the triangles are renamed
// and the node records written in input order.
//
// Kept points are never within each other's snapping box, so the fast
// insertion never snaps while building; every point lies in or on the hull,
// so every search succeeds.
//
// With more than one build thread and enough nodes the triangulation
// itself is made in parts (parallel_build.h); the merge before it and the
// node records after it are then written concurrently too.
//
// The insertion loop runs its common case (walk into a triangle, split it,
// swap) in BulkInserter on unchecked records (fast_records.h) and hands
// every other case to the general fast insertion; both take the same steps,
// so the TIN does not depend on which path a point took.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tessaron/triangulation/fast_records.h"
#include "tessaron/triangulation/insertion_order.h"
#include "tessaron/triangulation/parallel_build.h"
#include "tessaron/core/predicates.h"
#include "tessaron/core/task_runner_internal.h"
#include "tessaron/core/tessaron.h"

namespace {

using namespace tessaron::internal;

// Largest coordinate magnitude accepted: four multiplied differences stay
// far below the double range.
constexpr double c_maxCoordinate = 1e60;


// std::fmin / std::fmax for finite values without the library call: the
// same comparison as the x86-64 library's minsd / maxsd, so that the box
// comes out the same bit for bit (signed zeros included).
inline double Min(double a, double b) { return a < b ? a : b; }
inline double Max(double a, double b) { return a > b ? a : b; }

// The box of points[lo - 1 .. hi - 1], 1 <= lo <= hi.
XYbox BoxOf(const DDDpoint* points, int lo, int hi) {
  XYbox box{points[lo - 1].x, points[lo - 1].y, points[lo - 1].x, points[lo - 1].y};
  for (int i = lo; i < hi; ++i) {
    box.xmin = Min(box.xmin, points[i].x);
    box.ymin = Min(box.ymin, points[i].y);
    box.xmax = Max(box.xmax, points[i].x);
    box.ymax = Max(box.ymax, points[i].y);
  }
  return box;
}

// The box of a chunk without points: the bounds of any other replace it.
constexpr XYbox c_noBox{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};

// The box of the chunks' boxes, taken in order: each bound is the last of
// its least (or greatest) values in point order, as one pass over all the
// points gives it (Min and Max take the later of equal values, so that of
// -0 and 0 the later one stands).
XYbox BoxOfChunks(const std::vector<XYbox>& boxes) {
  XYbox box = boxes[0];
  for (size_t c = 1; c < boxes.size(); ++c) {
    box.xmin = Min(box.xmin, boxes[c].xmin);
    box.ymin = Min(box.ymin, boxes[c].ymin);
    box.xmax = Max(box.xmax, boxes[c].xmax);
    box.ymax = Max(box.ymax, boxes[c].ymax);
  }
  return box;
}

// For every point: its new node (k > 0) or minus the node it merges into.
// Returns the number of nodes. Cells are 64*tol wide: the snapping box of a
// point overlaps at most two cells per axis and almost always one, so that a
// lookup is nearly always one probe; a cell holds at most 32 x 32 kept
// points (they are more than tol apart). A table entry carries its cell's
// tag, so that entries of other cells are passed over without touching
// their points.
int MergeCoincidentPoints(const DDDpoint* points, int count, const XYbox& box, double tol,
                          std::vector<int32_t>& nodeOf) {
  struct Entry {
    int32_t point;  // 1 + index of a kept point, 0 = empty
    uint32_t tag;   // hash bits of its cell
  };
  nodeOf.assign(static_cast<size_t>(count), 0);
  size_t capacity = 16;
  while (capacity < static_cast<size_t>(count) * 2) capacity <<= 1;
  std::vector<Entry> table(capacity, Entry{0, 0});
  const size_t mask = capacity - 1;
  const MergeCells cells(box, tol);
  int nodes = 0;
  for (int i = 0; i < count; ++i) {
    // Table slots are random: fetch the home slot of a point a few ahead.
    constexpr int c_lookAhead = 8;
    if (i + c_lookAhead < count) {
      const DDDpoint& q = points[i + c_lookAhead];
      __builtin_prefetch(&table[cells.HashOf(q.x, q.y) & mask]);
    }
    const DDDpoint& p = points[i];
    const int64_t x0 = cells.X(p.x - tol), x1 = cells.X(p.x + tol);
    const int64_t y0 = cells.Y(p.y - tol), y1 = cells.Y(p.y + tol);
    int target = 0;
    for (int64_t gx = x0; gx <= x1; ++gx) {
      for (int64_t gy = y0; gy <= y1; ++gy) {
        const uint64_t hash = MergeCells::Hash(gx, gy);
        const uint32_t tag = static_cast<uint32_t>(hash >> 32);
        for (size_t slot = hash & mask; table[slot].point != 0; slot = (slot + 1) & mask) {
          if (table[slot].tag != tag) continue;
          const int j = table[slot].point - 1;
          if (std::fabs(points[j].x - p.x) <= tol && std::fabs(points[j].y - p.y) <= tol) {
            const int n = nodeOf[static_cast<size_t>(j)];
            if (target == 0 || n < target) target = n;
          }
        }
      }
    }
    if (target != 0) {
      nodeOf[static_cast<size_t>(i)] = -target;
      continue;
    }
    nodeOf[static_cast<size_t>(i)] = ++nodes;
    const uint64_t hash = cells.HashOf(p.x, p.y);
    size_t slot = hash & mask;
    while (table[slot].point != 0) slot = (slot + 1) & mask;
    table[slot] = Entry{i + 1, static_cast<uint32_t>(hash >> 32)};
  }
  return nodes;
}

// The insertion of one stored node in its common cases, on unchecked
// records: what SearchTriangle, AddToCursorFast (with InsertPointFast or
// AddEdgeHitFast) and SwapEdges do for it, step for step and write for
// write, so that the TIN comes out the same, triangle indexes included.
// Locate declines (nothing written) wherever the general path would do more
// than walk into a triangle and split it or one of its sides: the target in
// a node's snapping box, a side split that would fold a triangle over with
// the target not strictly inside, a hull side among the ways out, the walk
// back at its start or past its bound. The caller then runs the general
// path from the same start triangle; its walk is a function of start and
// target only, so it repeats the same steps. Gridded input puts most
// targets exactly on a side, so the side split belongs here.
class BulkInserter {
 public:
  // Where a target goes: triangle 0 declines; side 0 splits the triangle,
  // side k (1-based) splits side k and the triangle beyond it.
  struct Place {
    int triangle;
    int side;
  };

  BulkInserter(Tessaron& e, const FastRecords& r)
      : m_e(e),
        m_r(r),
        m_snap(e.m_triangleCursor.snapTolerance),
        m_edgeTolerance(e.m_triangleCursor.edgeTolerance),
        m_swapBound(TIN_SwapTestStaticBound(e.m_extent.xmax - e.m_extent.xmin, e.m_extent.ymax - e.m_extent.ymin)) {
    m_stack.reserve(64);
  }

  // Where SearchTriangle and AddToCursorFast put p from `start` (see above).
  Place Locate(const DDpoint& p, int start) const {
    int t = start;
    int entry = 0;  // 1-based side the walk came in through
    for (int steps = 0;; ++steps) {
      if (steps > m_e.m_triangleCount) return {0, 0};
      const TriNodes& n = m_r.Nodes(t);
      const DDpoint* xy[3] = {&m_r.XY(n.node[0]), &m_r.XY(n.node[1]), &m_r.XY(n.node[2])};
      for (int k = 0; k < 3; ++k)
        if (std::fabs(p.x - xy[k]->x) <= m_snap && std::fabs(p.y - xy[k]->y) <= m_snap) return {0, 0};
      int first = 0, second = 0;
      double d[3];  // doubled areas of the zero triangles, as the cursor keeps them
      for (int k = 0; k < 3; ++k) {
        if (entry == k + 1) continue;
        double a, b;
        const int sign = TIN_SideSign(*xy[c_previous0[k]], *xy[k], p, c_onLineProduct, a, b);
        d[k] = a - b;
        if (sign > 0) continue;
        if (sign == 0) {
          // On the side's line: within the side's box the search ends on
          // it; beyond, the side is a way out that never counts second.
          if (InBox(*xy[c_previous0[k]], *xy[k], p)) return SideSplit(t, xy, k + 1, p);
          if (first == 0) first = k + 1;
          continue;
        }
        if (first == 0)
          first = k + 1;
        else if (second == 0)
          second = k + 1;
      }
      if (first == 0) {
        // AddToCursorFast: no node within the snapping circle (the boxes
        // were tested), so it splits the side of the smallest zero
        // triangle of the three when that is within the tolerance (ties:
        // the lower side).
        if (entry != 0) {
          double a, b;
          TIN_SideSign(*xy[c_before0[entry]], *xy[entry - 1], p, c_onLineProduct, a, b);
          d[entry - 1] = a - b;
        }
        int best = 0;
        for (int k = 1; k < 3; ++k)
          if (d[k] < d[best]) best = k;
        if (d[best] <= m_edgeTolerance) return SideSplit(t, xy, best + 1, p);
        return {t, 0};
      }
      int code = m_r.Edges(t).side[first - 1];
      if (second != 0) {
        // DetermineEntryEdge: towards the neighbour whose centroid is nearer.
        const int other = m_r.Edges(t).side[second - 1];
        if (code <= 0 || other <= 0) return {0, 0};
        if (CentroidDistance2(DecodeSide(other).triangle, p) < CentroidDistance2(DecodeSide(code).triangle, p))
          code = other;
      }
      if (code <= 0) return {0, 0};
      const TriangleSide next = DecodeSide(code);
      t = next.triangle;
      entry = next.side;
      if (t == start) return {0, 0};
    }
  }

  // AddToCursorFast's counts, InsertPointFast or AddEdgeHitFast for `node`
  // at `place`, then SwapEdges.
  void Insert(const Place& place, int node) {
    ++m_e.m_dataNodeCount;
    if (place.side == 0) {
      const int t2 = m_e.m_triangleCount + 1;
      const int t3 = m_e.m_triangleCount + 2;
      m_e.m_triangleCount += 2;
      m_e.m_dataTriangleCount += 2;
      SplitTriangle(m_r, place.triangle, node, t2, t3, m_stack);
    } else {
      SplitSide(place.triangle, place.side, node);
    }
    SwapStackedSides<false>(m_r, m_stack, m_swapBound);
  }

 private:
  // The target within the bounding box of side s -> e, ends included.
  static bool InBox(const DDpoint& s, const DDpoint& e, const DDpoint& p) {
    return Min(s.x, e.x) <= p.x && p.x <= Max(s.x, e.x) && Min(s.y, e.y) <= p.y && p.y <= Max(s.y, e.y);
  }

  // IsSideSplitSound for side k of t: the split of side k at p leaves every
  // new triangle strictly clockwise (a hull side: p not strictly inside).
  // Where it is not sound, a p strictly inside goes into the triangle, any
  // other is declined (the general path places it exactly).
  Place SideSplit(int t, const DDpoint* const* xy, int k, const DDpoint& p) const {
    const int k0 = k - 1;
    const DDpoint& s = *xy[c_previous0[k0]];
    const DDpoint& e = *xy[k0];
    const DDpoint& x = *xy[c_after0[k]];
    const int onSide = TIN_OrientationSign(s, e, p);
    const bool nearEnds = TIN_OrientationSign(e, x, p) < 0 && TIN_OrientationSign(x, s, p) < 0;
    const bool inside = onSide < 0 && nearEnds;
    bool sound = false;
    if (nearEnds) {
      const int across = m_r.Edges(t).side[k0];
      if (across == 0) {
        sound = onSide >= 0;
      } else {
        const TriangleSide b = DecodeSide(across);
        const DDpoint& y = m_r.XY(m_r.Nodes(b.triangle).node[c_after0[b.side]]);
        sound = TIN_OrientationSign(s, y, p) < 0 && TIN_OrientationSign(e, p, y) < 0;
      }
    }
    if (sound) return {t, k};
    if (inside) return {t, 0};
    return {0, 0};
  }

  // AddEdgeHitFast's writes: side k of a (s -> e, apex x) split at `node`
  // into a and a new t (e, x, node); the triangle b beyond (e -> s, apex
  // y) into b and a new u (s, y, node). The sides facing the node's far
  // corners go on the stack, in the same order.
  void SplitSide(int a, int k, int node) {
    const int k0 = k - 1;
    TriNodes na = m_r.Nodes(a);
    TriangleEdgesRecord& ea = m_r.Edges(a);
    const int s = na.node[c_previous0[k0]], e = na.node[k0], x = na.node[c_after0[k]];
    const int across = ea.side[k0];
    const int aNext = ea.side[c_after0[k]];  // a's side k + 1 (e -> x)
    const int t = ++m_e.m_triangleCount;
    ++m_e.m_dataTriangleCount;
    m_r.Nodes(t) = TriNodes{{e, x, node}};
    na.node[k0] = node;
    m_r.Nodes(a) = na;
    m_r.Edges(t) = TriangleEdgesRecord{{across, aNext, TIN_EdgeCode(a, TIN_NextSide(k))}};
    ea.side[c_after0[k]] = TIN_EdgeCode(t, 3);
    if (aNext != 0) SetNeighbor(m_r, aNext, TIN_EdgeCode(t, 2));
    int u = 0, b = 0, j = 0;
    if (across != 0) {
      const TriangleSide bs = DecodeSide(across);
      b = bs.triangle, j = bs.side;
      const int j0 = j - 1;
      TriNodes nb = m_r.Nodes(b);
      TriangleEdgesRecord& eb = m_r.Edges(b);
      const int y = nb.node[c_after0[j]];
      const int bNext = eb.side[c_after0[j]];  // b's side j + 1 (s -> y)
      u = ++m_e.m_triangleCount;
      ++m_e.m_dataTriangleCount;
      m_r.Nodes(u) = TriNodes{{s, y, node}};
      nb.node[j0] = node;
      m_r.Nodes(b) = nb;
      m_r.Edges(u) = TriangleEdgesRecord{{TIN_EdgeCode(a, k), bNext, TIN_EdgeCode(b, TIN_NextSide(j))}};
      ea.side[k0] = TIN_EdgeCode(u, 1);
      eb.side[j0] = TIN_EdgeCode(t, 1);
      eb.side[c_after0[j]] = TIN_EdgeCode(u, 3);
      if (bNext != 0) SetNeighbor(m_r, bNext, TIN_EdgeCode(u, 2));
    }
    if (u != 0) m_stack.push_back(TIN_EdgeCode(u, 1));
    m_stack.push_back(TIN_EdgeCode(t, 1));
    m_stack.push_back(TIN_EdgeCode(a, TIN_PreviousSide(k)));
    if (b != 0) m_stack.push_back(TIN_EdgeCode(b, TIN_PreviousSide(j)));
    m_stack.push_back(TIN_EdgeCode(t, 2));
    m_stack.push_back(TIN_EdgeCode(t, 3));
    if (u != 0) {
      m_stack.push_back(TIN_EdgeCode(u, 2));
      m_stack.push_back(TIN_EdgeCode(u, 3));
    }
  }

  // GetTriangleCenter's centroid (same expression, bit for bit), squared
  // distance to p as DetermineEntryEdge takes it.
  double CentroidDistance2(int t, const DDpoint& p) const {
    const TriNodes& n = m_r.Nodes(t);
    const DDpoint& a = m_r.XY(n.node[0]);
    const DDpoint& b = m_r.XY(n.node[1]);
    const DDpoint& c = m_r.XY(n.node[2]);
    const double dx = p.x - (a.x + b.x + c.x) * 0.3333333333333333;
    const double dy = p.y - (a.y + b.y + c.y) * 0.3333333333333333;
    return dx * dx + dy * dy;
  }

  Tessaron& m_e;
  const FastRecords& m_r;
  const double m_snap;
  const double m_edgeTolerance;
  const double m_swapBound;  // every node lies in the extent
  std::vector<int32_t> m_stack;  // pending sides, as edge codes
};

}  // namespace

int Tessaron::GetMergedPointCount() const { return m_mergedPointCount; }

// A triangle at a node without elevation carries no surface: it lies outside
// the data area, as a stored TIN keeps it (a TIN with such nodes and no
// outside triangle has no valid mask file and cannot be saved). The edges
// along the new boundary get their attributes as an open would repair them,
// and the data counts follow the mask.
void Tessaron::ExcludeZlessTriangles() {
  int inside = 0;
  for (int t = 1; t <= m_triangleCount; ++t) {
    if (IsZLessTriangle(t))
      SetTriangleOutside(t, 1);
    else
      ++inside;
  }
  ReconnectTopology();
  RefreshDataNodes();
  int dataNodes = 0;
  for (int n = 1; n <= m_nodeCount; ++n) dataNodes += IsNodeInsideDataArea(n) ? 1 : 0;
  m_dataTriangleCount = inside;
  m_dataNodeCount = dataNodes;
}

TinErr Tessaron::BuildFromPoints(const DDDpoint* points, int count) {
  static const wchar_t* const process = L"BuildFromPoints";
  if (points == nullptr) return SetErrorInfo(L"No points given", process, TinNullArgument);
  if (m_nodeCount != 0 || m_triangleCount != 0) return SetErrorInfo(L"TIN is not empty", process, TinInvalidArgument);
  if (count < 3) return SetErrorInfo(L"Fewer than three points", process, TinInvalidArgument);
  // Many points are checked, boxed and merged on the build threads; each
  // chunk is a run of points small enough to stay one chunk per thread.
  const int threads = ThreadCountFor(m_buildThreadCount);
  const bool inParallel = threads > 1 && BuildPartCount(m_buildThreadCount, count) > 1;
  const int chunks = inParallel ? threads : 1;
  // The in-circle test multiplies four coordinate differences: beyond this
  // magnitude it would overflow, and the cell and curve indexes with it.
  auto bad = [](const DDDpoint& p) {
    return !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || std::fabs(p.x) > c_maxCoordinate ||
           std::fabs(p.y) > c_maxCoordinate;
  };
  std::vector<int> firstBad(static_cast<size_t>(chunks), count);
  std::vector<XYbox> boxes(static_cast<size_t>(chunks), c_noBox);
  RunInChunks(chunks, chunks, count, [&](int c, int lo, int hi) {
    for (int i = lo - 1; i < hi; ++i)
      if (bad(points[i])) {
        firstBad[static_cast<size_t>(c)] = i;
        return;
      }
    if (lo <= hi) boxes[static_cast<size_t>(c)] = BoxOf(points, lo, hi);
  });
  for (const int i : firstBad) {
    if (i == count) continue;
    const DDDpoint& p = points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      return SetErrorInfo(L"Non-finite point coordinate", process, TinInvalidArgument);
    return SetErrorInfo(L"Point coordinate out of range", process, TinInvalidArgument);
  }

  // Merging, on scratch arrays only.
  const XYbox allBox = BoxOfChunks(boxes);
  std::vector<int32_t> nodeOf;
  const double tol = Tessaron::SnappingToleranceOf(&allBox);
  const int nodeCount = inParallel ? MergeCoincidentPointsInParallel(points, count, allBox, tol, threads, nodeOf)
                            : MergeCoincidentPoints(points, count, allBox, tol, nodeOf);
  if (nodeCount < 3) return SetErrorInfo(L"Fewer than three distinct points", process, TinInvalidArgument);
  std::vector<int32_t> pointOf(static_cast<size_t>(nodeCount) + 1, 0);  // node -> input index
  for (int i = 0; i < count; ++i)
    if (nodeOf[static_cast<size_t>(i)] > 0) pointOf[static_cast<size_t>(nodeOf[static_cast<size_t>(i)])] = i;
  auto xyOf = [&](int node) {
    const DDDpoint& p = points[pointOf[static_cast<size_t>(node)]];
    return DDpoint{p.x, p.y};
  };
  {
    const DDpoint a = xyOf(1), b = xyOf(2);
    int n = 3;
    while (n <= nodeCount && TIN_OrientationSign(a, b, xyOf(n)) == 0) ++n;
    if (n > nodeCount) return SetErrorInfo(L"All points are collinear", process, TinInvalidArgument);
  }

  // From here on the input is sound. The hull and the ordering read the
  // points; the coordinates go into `tnxy` in insertion order for the
  // build: the walks and swaps read the coordinates of spatial neighbours,
  // which are neighbours in memory only in insertion order. The records are
  // put back into node order at the end.
  const int nodePages = (nodeCount + 1023) / 1024;
  m_tnxy.EnsurePages(nodePages);
  m_tnz.EnsurePages(nodePages);
  m_tnodinfo.EnsurePages(nodePages);
  RunInChunks(chunks, chunks, nodeCount, [&](int c, int lo, int hi) {
    if (lo > hi) {
      boxes[static_cast<size_t>(c)] = c_noBox;
      return;
    }
    const DDpoint first = xyOf(lo);
    XYbox b{first.x, first.y, first.x, first.y};
    for (int node = lo + 1; node <= hi; ++node) {
      const DDpoint p = xyOf(node);
      b.xmin = Min(b.xmin, p.x);
      b.ymin = Min(b.ymin, p.y);
      b.xmax = Max(b.xmax, p.x);
      b.ymax = Max(b.ymax, p.y);
    }
    boxes[static_cast<size_t>(c)] = b;
  });
  const XYbox box = BoxOfChunks(boxes);
  m_nodeCount = nodeCount;
  m_extent = box;
  DefineTolerances(&m_extent);

  // Enough nodes for several threads: built in parts; otherwise, or where
  // the nodes cannot be cut into parts that each span an area, in one pass.
  std::vector<int32_t> nodeAt;  // insertion rank -> node
  TinErr result = TinOk;
  TriangleCursor& c = m_triangleCursor;
  const int parts = BuildPartCount(m_buildThreadCount, nodeCount);
  if (parts < 2 || !BuildInParts(*this, points, pointOf, parts, threads, nodeAt, result)) {
    std::vector<int32_t> hull = ConvexHull(xyOf, nodeCount);
    const int h = static_cast<int>(hull.size());

    // Insertion order: the hull, then the rest in BRIO rounds along the
    // Hilbert curve.
    nodeAt.assign(static_cast<size_t>(nodeCount) + 1, 0);
    InsertionOrder(xyOf, nodeCount, hull, box, &nodeAt[1]);
    hull = std::vector<int32_t>();
    for (int rank = 1; rank <= nodeCount; ++rank) {
      // A gather from all over the input, through two tables: fetch the
      // table entry further ahead than the point it leads to.
      constexpr int c_lookAhead = 16;
      if (rank + 2 * c_lookAhead <= nodeCount)
        __builtin_prefetch(&pointOf[static_cast<size_t>(nodeAt[static_cast<size_t>(rank + 2 * c_lookAhead)])]);
      if (rank + c_lookAhead <= nodeCount)
        __builtin_prefetch(&points[pointOf[static_cast<size_t>(nodeAt[static_cast<size_t>(rank + c_lookAhead)])]]);
      const DDpoint p = xyOf(nodeAt[static_cast<size_t>(rank)]);
      PutNodeXY(rank, &p);
    }

    // The triangle pages once, after the scratch arrays of the ordering are
    // gone: they are the bulk of the memory (2n triangles at most).
    const int trianglePages = static_cast<int>((2L * nodeCount + 1023) / 1024);
    tessaron::internal::ReturnFreeHeap();
    m_tnod.EnsurePages(trianglePages);
    m_tedg.EnsurePages(trianglePages);

    // Fan from rank 1 over the hull ranks 1..h (clockwise): triangle t =
    // (1, t+1, t+2); side 1 faces side 2 of t+1, side 3 is on the hull.
    for (int t = 1; t <= h - 2; ++t) {
      PutTriangleNodes(TriNodes{{1, t + 1, t + 2}}, t);
      const TriNeighbor nb[3] = {t < h - 2 ? TriNeighbor{t + 1, 2} : TriNeighbor{0, 0},
                                 t > 1 ? TriNeighbor{t - 1, 1} : TriNeighbor{0, 0}, TriNeighbor{0, 0}};
      PutRegularTriangleEdges(t, nb);
    }
    m_triangleCount = h - 2;
    for (int t = 1; t < h - 2; ++t) m_swapStack.Push(TIN_EdgeCode(t, 1));
    SwapEdges();

    c.Init(0);
    const FastRecords records{*this};
    BulkInserter inserter(*this, records);
    for (int rank = h + 1; rank <= nodeCount; ++rank) {
      const DDpoint xy = records.XY(rank);
      // SearchTriangle starts from the cursor's triangle, or afresh from the last.
      const int start = c.triangle >= 1 && c.triangle <= m_triangleCount ? c.triangle : m_triangleCount;
      const BulkInserter::Place place = inserter.Locate(xy, start);
      if (place.triangle != 0) {
        inserter.Insert(place, rank);
        c.triangle = place.triangle;
        continue;
      }
      records.SyncCounts();
      c.triangle = start;
      c.ResetStatus();
      LoadTriangleCursor(c);
      DDDpoint p{xy.x, xy.y, 0.0f};  // the elevation is not read for a stored node
      if (!SearchTriangle(xy, c) || AddToCursorFast(p, c, rank) != rank) {
        result = TinNumericalProblem;  // cannot happen with the exact hull; reported, not hidden
        continue;
      }
    }
    records.SyncCounts();
    if (c.triangle >= 1 && c.triangle <= m_triangleCount) LoadTriangleCursor(c);
  }

  // Back to node order: triangles renamed and started at their least
  // corners, node records rewritten.
  RestoreNodeOrder(*this, points, pointOf, nodeAt, parts > 1 ? threads : 1);
  nodeAt = std::vector<int32_t>();
  m_tnz.SetCountDirect(nodeCount);
  m_tnodinfo.SetCountDirect(nodeCount);
  int merged = 0;
  for (int i = 0; i < count; ++i) {
    const int n = nodeOf[static_cast<size_t>(i)];
    if (n >= 0) continue;
    DDDpoint p = points[i];
    SnapToNode(p, -n, c_nodeInfoSnapped);
    ++merged;
  }
  m_mergedPointCount = merged;
  // The elevation range per chunk, combined in order as for the boxes.
  struct ZRange {
    float min = 3.4028235e38f, max = -3.4028235e38f;
    bool nodata = false;
  };
  std::vector<ZRange> ranges(static_cast<size_t>(chunks));
  RunInChunks(chunks, chunks, nodeCount, [&](int k, int lo, int hi) {
    ZRange r;
    for (int node = lo; node <= hi; ++node) {
      const float z = m_tnz.ElementAt(node);
      if (z != m_nodataZ) {
        if (z < r.min) r.min = z;
        if (z > r.max) r.max = z;
      } else {
        r.nodata = true;
      }
    }
    ranges[static_cast<size_t>(k)] = r;
  });
  m_zMin = 3.4028235e38f;
  m_zMax = -3.4028235e38f;
  bool anyNodata = false;
  for (const ZRange& r : ranges) {
    if (r.min < m_zMin) m_zMin = r.min;
    if (r.max > m_zMax) m_zMax = r.max;
    anyNodata = anyNodata || r.nodata;
  }
  c.Init(0);
  m_dataNodeCount = m_nodeCount;
  m_dataTriangleCount = m_triangleCount;
  if (anyNodata) ExcludeZlessTriangles();
  if (result != TinOk) SetErrorInfo(L"A point could not be inserted", process, result);
  const TinErr prepared = PrepareSearch();
  return result != TinOk ? result : prepared;
}
