// The bulk build in parts, on a pool of threads.
//
// Cutting. How many parts depends on the number of nodes only, never on the
// threads, so that the TIN is the same on every machine (where the Delaunay
// triangulation is not unique too). Parts are strips across the longer side of the extent, cut at
// coordinate values taken from a sample, so that every part holds whole
// rows or columns of gridded data: a part's hull chain facing a seam then
// runs along its outer row, and the gap to the next part is a ladder of
// cells that are already Delaunay. All that follows only needs the parts to
// be separated in lexicographic order (of x then y; for strips across y, of
// -y then x, which is the same order in a frame turned by a right angle and
// leaves every orientation as it is). A part whose nodes do not span an
// area joins its neighbour.
//
// Ranks. Part i owns the node ranks and the triangle indexes of a range of
// its own (2 n_i triangle slots for its n_i nodes, the most a triangulation
// of them can need), so the parts write the shared pages without touching
// each other's records. Within its range a part inserts its hull first,
// fanned, then the rest in BRIO order, as the one-pass build does.
//
// Joining. Neighbouring parts are joined in pairs, level by level. The gap
// between the two hulls is triangulated from the lower common tangent up
// to the upper one, each step taking the next vertex of one of the two
// chains (the one whose triangle keeps the other candidate out of its
// circle); then Lawson swaps from every side of every gap triangle make the
// pair Delaunay, and the pair's hull ring is walked again (swaps move hull
// sides between triangles). The gap triangles take the slots the two parts
// left unused: a triangulation of n nodes with b of them on the hull has
// 2n - b - 2 triangles, so the slots always suffice. Finally the triangles
// above the final count move into the slots left free below it.
#include "tessaron/triangulation/parallel_build.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "tessaron/core/adjacency.h"
#include "tessaron/core/predicates.h"
#include "tessaron/core/task_runner_internal.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/triangulation/fast_records.h"
#include "tessaron/triangulation/insertion_order.h"

namespace tessaron::internal {
namespace {

// Below this many nodes a part costs more in joining than it saves. The
// most parts: a multiple of the common thread counts (2 to 6, 10, 12, 15),
// so that the parts share out evenly.
constexpr int c_minNodesPerPart = 4096;
constexpr int c_maxParts = 60;
constexpr int c_samplesPerPart = 512;

// One task per thread over 1..count, split evenly.
template <typename Range>
void RunChunks(int threads, int count, const Range& range) {
  RunTasks(threads, threads, [&](int c) {
    const int lo = 1 + static_cast<int>(static_cast<int64_t>(c) * count / threads);
    const int hi = static_cast<int>(static_cast<int64_t>(c + 1) * count / threads);
    range(lo, hi);
  });
}

// Hands what the tasks freed back to the system. Each thread allocates from
// an arena of its own, which keeps freed blocks resident; the ordering's
// scratch arrays would otherwise add to the peak of the triangle pages that
// follow them.
void ReleaseFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// Lexicographic order of the cut: x then y, or -y then x.
struct CutOrder {
  bool acrossY;
  double Key(const DDpoint& p) const { return acrossY ? -p.y : p.x; }
  bool Less(const DDpoint& a, const DDpoint& b) const {
    return acrossY ? (a.y > b.y || (a.y == b.y && a.x < b.x)) : (a.x < b.x || (a.x == b.x && a.y < b.y));
  }
};

// A part's boundary, counter-clockwise: edge i runs from vertex[i] to
// vertex[i + 1] (cyclically) and is the hull side with edge code side[i].
struct Ring {
  std::vector<int32_t> vertex;
  std::vector<int32_t> side;
  int Size() const { return static_cast<int>(vertex.size()); }
  int Next(int i) const { return i + 1 < Size() ? i + 1 : 0; }
  int Prev(int i) const { return i > 0 ? i - 1 : Size() - 1; }
};

struct Part {
  int first = 0;  // offset of its nodes in the cut order
  int count = 0;
  int firstRank = 0;      // ranks firstRank + 1 ..
  int firstTriangle = 0;  // triangle slots firstTriangle + 1 .. + 2 * count
  int hullCount = 0;
  int used = 0;  // triangles written
  bool failed = false;
  Ring ring;
};

// The triangulation of one part, on the shared records within its ranges.
// Exact throughout: a point is located by a visibility walk (which ends in
// a Delaunay triangulation whatever way out it takes), split into its
// triangle or, lying exactly on a side, into the side and the triangle
// beyond; Lawson swaps follow each insertion.
class PartBuilder {
 public:
  PartBuilder(const FastRecords& r, int firstTriangle, double swapBound)
      : m_r(r), m_base(firstTriangle), m_swapBound(swapBound) {
    m_stack.reserve(64);
  }

  int Used() const { return m_used; }

  // Fans the hull ranks first + 1 .. first + h (clockwise) from the first
  // and swaps the fan Delaunay.
  void Fan(int first, int h) {
    for (int k = 1; k <= h - 2; ++k) {
      const int t = m_base + k;
      m_r.Nodes(t) = TriNodes{{first + 1, first + k + 1, first + k + 2}};
      m_r.Edges(t) = TriangleEdgesRecord{
          {k < h - 2 ? TIN_EdgeCode(t + 1, 2) : 0, k > 1 ? TIN_EdgeCode(t - 1, 1) : 0, 0}};
    }
    m_used = h - 2;
    m_last = m_base + 1;
    for (int k = 1; k < h - 2; ++k) m_stack.push_back(TIN_EdgeCode(m_base + k, 1));
    Swap<true>();
  }

  // Inserts node `rank`; false when it could not be placed.
  bool Insert(int rank) {
    const DDpoint p = m_r.XY(rank);
    int side = 0;
    int t = Locate(p, m_last, side);
    if (t == 0) t = Scan(p, side);
    if (t == 0) return false;
    if (side == 0) {
      const int t2 = NewTriangle();
      SplitTriangle(m_r, t, rank, t2, NewTriangle(), m_stack);
    } else {
      SplitSide(t, side, rank);
    }
    m_last = t;
    Swap<false>();
    return true;
  }

  // Lawson swaps from every side of triangles first + 1 .. first + count.
  void SwapAround(const std::vector<int32_t>& triangles) {
    for (int t : triangles)
      for (int k = 1; k <= 3; ++k) m_stack.push_back(TIN_EdgeCode(t, k));
    Swap<true>();
  }

 private:
  // Whether p is strictly inside (1), on (0) or beyond (-1) side k0 + 1 of
  // triangle nodes n.
  int SideOf(const TriNodes& n, int k0, const DDpoint& p) const {
    return -TIN_OrientationSign(m_r.XY(n.node[c_previous0[k0]]), m_r.XY(n.node[k0]), p);
  }

  // The triangle holding p, walking from `start`; `side` is the side p lies
  // on (0: strictly inside). 0 when the walk leaves the part or runs past
  // its bound, which exact predicates in a Delaunay triangulation rule out.
  int Locate(const DDpoint& p, int start, int& side) const {
    int t = start, entry = 0;
    for (int steps = 0; steps <= m_used + 2; ++steps) {
      const TriNodes& n = m_r.Nodes(t);
      int exit = 0, on = 0;
      for (int k0 = 0; k0 < 3 && exit == 0; ++k0) {
        if (entry == k0 + 1) continue;
        const int s = SideOf(n, k0, p);
        if (s < 0) exit = k0 + 1;
        if (s == 0) on = on == 0 ? k0 + 1 : -1;
      }
      if (exit == 0) {
        if (on < 0) return 0;  // on two sides: a node, which merged points rule out
        side = on;
        return t;
      }
      const int code = m_r.Edges(t).side[exit - 1];
      if (code == 0) return 0;
      const TriangleSide next = DecodeSide(code);
      t = next.triangle;
      entry = next.side;
    }
    return 0;
  }

  // Locate's result by trying every triangle of the part.
  int Scan(const DDpoint& p, int& side) const {
    for (int t = m_base + 1; t <= m_base + m_used; ++t) {
      const TriNodes& n = m_r.Nodes(t);
      int on = 0;
      bool in = true;
      for (int k0 = 0; k0 < 3 && in; ++k0) {
        const int s = SideOf(n, k0, p);
        if (s < 0) in = false;
        if (s == 0) on = on == 0 ? k0 + 1 : -1;
      }
      if (in && on >= 0) {
        side = on;
        return t;
      }
    }
    return 0;
  }

  int NewTriangle() { return m_base + ++m_used; }

  // Node p on side k of t, from a to b (apex c): t becomes (a, p, c) and a
  // new t2 (p, b, c); the triangle u beyond, (b, a, d), becomes (b, p, d)
  // and a new u2 (p, a, d). On a hull side only t splits.
  void SplitSide(int t, int k, int p) {
    const TriNodes n = m_r.Nodes(t);
    const TriangleEdgesRecord e = m_r.Edges(t);
    const int ia = (k + 1) % 3, ib = k - 1, ic = k % 3;
    const int a = n.node[ia], b = n.node[ib], c = n.node[ic];
    const int ca = e.side[ia], bc = e.side[ic], across = e.side[ib];
    const int t2 = NewTriangle();
    m_r.Nodes(t) = TriNodes{{a, p, c}};
    m_r.Nodes(t2) = TriNodes{{p, b, c}};
    if (ca != 0) SetNeighbor(m_r, ca, TIN_EdgeCode(t, 1));
    if (bc != 0) SetNeighbor(m_r, bc, TIN_EdgeCode(t2, 3));
    m_stack.push_back(TIN_EdgeCode(t, 1));
    m_stack.push_back(TIN_EdgeCode(t2, 3));
    if (across == 0) {
      m_r.Edges(t) = TriangleEdgesRecord{{ca, 0, TIN_EdgeCode(t2, 1)}};
      m_r.Edges(t2) = TriangleEdgesRecord{{TIN_EdgeCode(t, 3), 0, bc}};
      return;
    }
    const TriangleSide us = DecodeSide(across);
    const int u = us.triangle, ku = us.side;
    const TriNodes m = m_r.Nodes(u);
    const TriangleEdgesRecord f = m_r.Edges(u);
    const int jd = ku % 3;
    const int d = m.node[jd];
    const int db = f.side[(ku + 1) % 3], ad = f.side[jd];
    const int u2 = NewTriangle();
    m_r.Nodes(u) = TriNodes{{b, p, d}};
    m_r.Nodes(u2) = TriNodes{{p, a, d}};
    m_r.Edges(t) = TriangleEdgesRecord{{ca, TIN_EdgeCode(u2, 2), TIN_EdgeCode(t2, 1)}};
    m_r.Edges(t2) = TriangleEdgesRecord{{TIN_EdgeCode(t, 3), TIN_EdgeCode(u, 2), bc}};
    m_r.Edges(u) = TriangleEdgesRecord{{db, TIN_EdgeCode(t2, 2), TIN_EdgeCode(u2, 1)}};
    m_r.Edges(u2) = TriangleEdgesRecord{{TIN_EdgeCode(u, 3), TIN_EdgeCode(t, 2), ad}};
    if (db != 0) SetNeighbor(m_r, db, TIN_EdgeCode(u, 1));
    if (ad != 0) SetNeighbor(m_r, ad, TIN_EdgeCode(u2, 3));
    m_stack.push_back(TIN_EdgeCode(u, 1));
    m_stack.push_back(TIN_EdgeCode(u2, 3));
  }

  template <bool kAll>
  void Swap() {
    SwapStackedSides<kAll>(m_r, m_stack, m_swapBound);
  }

  const FastRecords& m_r;
  const int m_base;
  const double m_swapBound;
  int m_used = 0;
  int m_last = 0;
  std::vector<int32_t> m_stack;
};

// A hull side (its edge code) among triangles first..last; 0 if none.
int HullSideIn(const FastRecords& r, int first, int last) {
  for (int t = first; t <= last; ++t)
    for (int k = 1; k <= 3; ++k)
      if (r.Edges(t).side[k - 1] == 0) return TIN_EdgeCode(t, k);
  return 0;
}

// The boundary through hull side `start`, counter-clockwise. A hull side (t, s) runs clockwise from x to y, so the
// boundary passes it from y to x; the next boundary side is found by
// turning about x through the triangles at it.
Ring BoundaryOf(const FastRecords& r, int start) {
  Ring ring;
  if (start == 0) return ring;
  int code = start;
  do {
    TriangleSide s = DecodeSide(code);
    const TriNodes& n = r.Nodes(s.triangle);
    ring.vertex.push_back(n.node[s.side - 1]);
    ring.side.push_back(code);
    // About x = node (s + 1) % 3: the side of the same triangle ending at x,
    // then across, until a side without neighbour.
    int t = s.triangle, at = (s.side + 1) % 3;
    for (;;) {
      const int k = at + 1;
      const int across = r.Edges(t).side[k - 1];
      if (across == 0) {
        code = TIN_EdgeCode(t, k);
        break;
      }
      const TriangleSide o = DecodeSide(across);
      t = o.triangle;
      at = (o.side + 1) % 3;
    }
  } while (code != start);
  return ring;
}

// The ring after swaps: the same vertices, but a swap may have moved a
// hull side to another triangle. Walked again from a side still in place,
// or from one found among the group's triangles.
Ring Refreshed(const FastRecords& r, const Ring& ring, const std::vector<std::pair<int, int>>& triangles) {
  for (int i = 0; i < ring.Size(); ++i) {
    const TriangleSide s = DecodeSide(ring.side[static_cast<size_t>(i)]);
    const TriNodes& n = r.Nodes(s.triangle);
    if (r.Edges(s.triangle).side[s.side - 1] == 0 && n.node[s.side - 1] == ring.vertex[static_cast<size_t>(i)] &&
        n.node[(s.side + 1) % 3] == ring.vertex[static_cast<size_t>(ring.Next(i))])
      return BoundaryOf(r, ring.side[static_cast<size_t>(i)]);
  }
  for (const auto& range : triangles) {
    const int side = HullSideIn(r, range.first, range.second);
    if (side != 0) return BoundaryOf(r, side);
  }
  return Ring();
}

// Free triangle slots, handed out in order.
class SlotPool {
 public:
  void Add(int first, int last) {
    if (first <= last) m_ranges.push_back({first, last});
  }
  // 0 when none is left (a fault: the slots always suffice).
  int Take() {
    while (m_next < m_ranges.size() && m_ranges[m_next].first > m_ranges[m_next].second) ++m_next;
    return m_next < m_ranges.size() ? m_ranges[m_next].first++ : 0;
  }
  void Absorb(const SlotPool& other) {
    for (size_t k = other.m_next; k < other.m_ranges.size(); ++k)
      Add(other.m_ranges[k].first, other.m_ranges[k].second);
  }
  // The slots still free, in increasing order.
  std::vector<int32_t> Free() const {
    std::vector<int32_t> v;
    for (const auto& range : m_ranges)
      for (int t = range.first; t <= range.second; ++t) v.push_back(t);
    std::sort(v.begin(), v.end());
    return v;
  }

 private:
  std::vector<std::pair<int, int>> m_ranges;
  size_t m_next = 0;
};

// Triangulates the gap between the hull rings left (L) and right (R),
// which lie apart in the cut order (every L vertex before every R vertex),
// and returns the ring of the union. New triangles are appended to `made`.
Ring Join(const FastRecords& r, const CutOrder& order, const Ring& L, const Ring& R, SlotPool& pool,
          std::vector<int32_t>& made, bool& ok) {
  auto xy = [&](int rank) -> const DDpoint& { return r.XY(rank); };
  int l = 0, rr = 0;
  for (int i = 1; i < L.Size(); ++i)
    if (order.Less(xy(L.vertex[l]), xy(L.vertex[i]))) l = i;
  for (int i = 1; i < R.Size(); ++i)
    if (order.Less(xy(R.vertex[i]), xy(R.vertex[rr]))) rr = i;
  // Lower common tangent: every vertex on or left of l -> r.
  auto side = [&](int lv, int rv, int v) { return TIN_OrientationSign(xy(lv), xy(rv), xy(v)); };
  for (bool moved = true; moved;) {
    moved = false;
    while (side(L.vertex[l], R.vertex[rr], L.vertex[L.Prev(l)]) < 0) l = L.Prev(l), moved = true;
    while (side(L.vertex[l], R.vertex[rr], R.vertex[R.Next(rr)]) < 0) rr = R.Next(rr), moved = true;
  }
  // Vertices on the tangent between l and r end it sooner.
  while (side(L.vertex[l], R.vertex[rr], L.vertex[L.Next(l)]) == 0 &&
         order.Less(xy(L.vertex[l]), xy(L.vertex[L.Next(l)])))
    l = L.Next(l);
  while (side(L.vertex[l], R.vertex[rr], R.vertex[R.Prev(rr)]) == 0 &&
         order.Less(xy(R.vertex[R.Prev(rr)]), xy(R.vertex[rr])))
    rr = R.Prev(rr);
  const int l0 = l, r0 = rr;
  int below = 0;       // the side of the last gap triangle on the base
  int lowerSide = 0;   // the gap's side on the lower tangent
  int steps = 0;
  const int maxSteps = L.Size() + R.Size();
  for (; steps <= maxSteps; ++steps) {
    const int lv = L.vertex[l], rv = R.vertex[rr];
    const int lc = L.vertex[L.Next(l)], rc = R.vertex[R.Prev(rr)];
    const bool leftOk = side(lv, rv, lc) > 0;
    const bool rightOk = side(lv, rv, rc) > 0;
    if (!leftOk && !rightOk) break;
    // Counter-clockwise (l, r, lc): take lc unless rc is inside its circle.
    const bool takeLeft = leftOk && (!rightOk || TIN_ExactInCircleSign(xy(lv), xy(rv), xy(lc), xy(rc)) <= 0);
    const int t = pool.Take();
    if (t == 0) {
      ok = false;
      break;
    }
    made.push_back(t);
    if (takeLeft) {
      // Clockwise (l, lc, r): side 1 r -> l (base), 2 l -> lc (L's hull
      // side), 3 lc -> r (the next base).
      const int hull = L.side[l];
      r.Nodes(t) = TriNodes{{lv, lc, rv}};
      r.Edges(t) = TriangleEdgesRecord{{below, hull, 0}};
      SetNeighbor(r, hull, TIN_EdgeCode(t, 2));
      if (below != 0) SetNeighbor(r, below, TIN_EdgeCode(t, 1));
      below = TIN_EdgeCode(t, 3);
      l = L.Next(l);
    } else {
      // Clockwise (l, rc, r): side 1 r -> l (base), 2 l -> rc (the next
      // base), 3 rc -> r (R's hull side).
      const int hull = R.side[R.Prev(rr)];
      r.Nodes(t) = TriNodes{{lv, rc, rv}};
      r.Edges(t) = TriangleEdgesRecord{{below, 0, hull}};
      SetNeighbor(r, hull, TIN_EdgeCode(t, 3));
      if (below != 0) SetNeighbor(r, below, TIN_EdgeCode(t, 1));
      below = TIN_EdgeCode(t, 2);
      rr = R.Prev(rr);
    }
    if (lowerSide == 0) lowerSide = TIN_EdgeCode(t, 1);
  }
  if (steps > maxSteps || lowerSide == 0) ok = false;
  // The union's ring: the lower tangent, R from r0 up to the upper tangent,
  // the upper tangent, L from there back to l0.
  Ring out;
  out.vertex.push_back(L.vertex[l0]);
  out.side.push_back(lowerSide);
  const int rCount = (rr - r0 + R.Size()) % R.Size() + 1;
  for (int i = 0, k = r0; i < rCount; ++i, k = R.Next(k)) {
    out.vertex.push_back(R.vertex[k]);
    out.side.push_back(i + 1 < rCount ? R.side[k] : below);
  }
  const int lCount = (l0 - l + L.Size()) % L.Size();
  for (int i = 0, k = l; i < lCount; ++i, k = L.Next(k)) {
    out.vertex.push_back(L.vertex[k]);
    out.side.push_back(L.side[k]);
  }
  return out;
}

// Whether nodes order[first .. first + count) span an area.
template <typename NodeXY>
bool SpansArea(const NodeXY& xy, const std::vector<int32_t>& order, int first, int count) {
  if (count < 3) return false;
  const DDpoint a = xy(order[static_cast<size_t>(first)]), b = xy(order[static_cast<size_t>(first) + 1]);
  for (int i = 2; i < count; ++i)
    if (TIN_OrientationSign(a, b, xy(order[static_cast<size_t>(first + i)])) != 0) return true;
  return false;
}

}  // namespace

int MergeCoincidentPointsInParallel(const DDDpoint* points, int count, const XYbox& box, double tol, int threads,
                                    std::vector<int32_t>& nodeOf) {
  // One table holds every point (tag of its cell << 32 | 1 + index), filled
  // concurrently. A point with no earlier point of any kind within its box
  // is kept whatever was kept before it: that is nearly every point. Each
  // point is entered, then its box is looked up; of two points within each
  // other's box, the one looked up last sees the other (sequentially
  // consistent entries and reads), and the later of the two in input order
  // is marked. The few marked points are then settled in input order, as
  // the one-thread merge settles them, from the kept status of those before.
  size_t capacity = 16;
  while (capacity < static_cast<size_t>(count) * 2) capacity <<= 1;
  const size_t mask = capacity - 1;
  std::unique_ptr<uint64_t[]> table(new uint64_t[capacity]);
  auto slotValue = [&](size_t slot) { return std::atomic_ref<uint64_t>(table[slot]).load(); };
  const MergeCells cells(box, tol);
  // Calls f(j) for every point j (0-based) in the table within p's box.
  auto forEachWithin = [&](const DDDpoint& p, auto&& f) {
    const int64_t x0 = cells.X(p.x - tol), x1 = cells.X(p.x + tol);
    const int64_t y0 = cells.Y(p.y - tol), y1 = cells.Y(p.y + tol);
    for (int64_t gx = x0; gx <= x1; ++gx)
      for (int64_t gy = y0; gy <= y1; ++gy) {
        const uint64_t hash = MergeCells::Hash(gx, gy);
        const uint32_t tag = static_cast<uint32_t>(hash >> 32);
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
          const uint64_t v = slotValue(slot);
          if (v == 0) break;
          if (static_cast<uint32_t>(v >> 32) != tag) continue;
          const int j = static_cast<int>(static_cast<uint32_t>(v)) - 1;
          if (std::fabs(points[j].x - p.x) <= tol && std::fabs(points[j].y - p.y) <= tol) f(j);
        }
      }
  };
  RunTasks(threads, threads, [&](int c) {
    const size_t lo = capacity * static_cast<size_t>(c) / static_cast<size_t>(threads);
    const size_t hi = capacity * static_cast<size_t>(c + 1) / static_cast<size_t>(threads);
    std::fill(table.get() + lo, table.get() + hi, uint64_t{0});
  });
  // 0: kept, 1: to be settled, 2: kept after all, 3: merged.
  std::vector<uint8_t> state(static_cast<size_t>(count), 0);
  RunChunks(threads, count, [&](int lo, int hi) {
    for (int i = lo - 1; i < hi; ++i) {
      // Table slots are random: fetch the home slot of a point a few ahead.
      constexpr int c_lookAhead = 8;
      if (i + c_lookAhead < hi) {
        const DDDpoint& q = points[i + c_lookAhead];
        __builtin_prefetch(&table[cells.HashOf(q.x, q.y) & mask]);
      }
      const DDDpoint& p = points[i];
      const uint64_t hash = cells.HashOf(p.x, p.y);
      const uint64_t entry = (hash >> 32) << 32 | static_cast<uint32_t>(i + 1);
      for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        uint64_t expected = 0;
        if (std::atomic_ref<uint64_t>(table[slot]).compare_exchange_strong(expected, entry)) break;
      }
      forEachWithin(p, [&](int j) {
        if (j != i)
          std::atomic_ref<uint8_t>(state[static_cast<size_t>(std::max(i, j))]).store(1, std::memory_order_relaxed);
      });
    }
  });
  std::vector<int32_t> unsettled;
  for (int i = 0; i < count; ++i)
    if (state[static_cast<size_t>(i)] == 1) unsettled.push_back(i);
  for (int i : unsettled) {
    bool kept = true;
    forEachWithin(points[i], [&](int j) {
      if (j < i && (state[static_cast<size_t>(j)] == 0 || state[static_cast<size_t>(j)] == 2)) kept = false;
    });
    state[static_cast<size_t>(i)] = kept ? 2 : 3;
  }
  nodeOf.assign(static_cast<size_t>(count), 0);
  int nodes = 0;
  for (int i = 0; i < count; ++i)
    if (state[static_cast<size_t>(i)] != 3) nodeOf[static_cast<size_t>(i)] = ++nodes;
  for (int i : unsettled) {
    if (state[static_cast<size_t>(i)] != 3) continue;
    int target = 0;
    forEachWithin(points[i], [&](int j) {
      const int n = nodeOf[static_cast<size_t>(j)];
      if (j < i && n > 0 && (target == 0 || n < target)) target = n;
    });
    nodeOf[static_cast<size_t>(i)] = -target;
  }
  return nodes;
}

void RestoreNodeOrder(Tessaron& e, const DDDpoint* points, const std::vector<int32_t>& pointOf,
                      const std::vector<int32_t>& nodeAt, int threads) {
  const FastRecords r{e};
  const int triangles = e.m_triangleCount, nodes = e.m_nodeCount;
  // Each triangle's least corner, read while the coordinates are still in
  // rank order: a triangle's corners are then neighbours in memory, where
  // in node order they lie all over the pages.
  std::vector<uint8_t> turn(static_cast<size_t>(triangles) + 1, 0);
  // Without branches: which corner is least is a coin toss for the
  // predictor.
  auto less = [](const DDpoint& a, const DDpoint& b) {
    return static_cast<int>(a.x < b.x) | (static_cast<int>(a.x == b.x) & static_cast<int>(a.y < b.y));
  };
  RunChunks(threads, triangles, [&](int lo, int hi) {
    for (int t = lo; t <= hi; ++t) {
      const TriNodes& n = r.Nodes(t);
      const DDpoint* corner[3] = {&r.XY(n.node[0]), &r.XY(n.node[1]), &r.XY(n.node[2])};
      const int m = less(*corner[1], *corner[0]);
      const int least = m + less(*corner[2], *corner[m]) * (2 - m);
      turn[static_cast<size_t>(t)] = static_cast<uint8_t>(least);
    }
  });
  // Turned by k, new corner j is old corner j + k and new side j old side
  // j + k (side j joins corners j-1 and j); a neighbour's old side s
  // becomes s - k by its own turn k. Each triangle writes its own records
  // only.
  static constexpr int c_plus[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};   // (j + k) % 3
  static constexpr int c_minus[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};  // (j - k) % 3
  RunChunks(threads, triangles, [&](int lo, int hi) {
    for (int t = lo; t <= hi; ++t) {
      const int* plus = c_plus[turn[static_cast<size_t>(t)]];
      TriNodes& n = r.Nodes(t);
      TriangleEdgesRecord& s = r.Edges(t);
      const TriNodes was = n;
      const TriangleEdgesRecord old = s;
      for (int j = 0; j < 3; ++j) {
        n.node[j] = nodeAt[static_cast<size_t>(was.node[plus[j]])];
        const int code = old.side[plus[j]];
        if (code == 0) {
          s.side[j] = 0;
          continue;
        }
        const TriangleSide o = DecodeSide(code);
        s.side[j] = TIN_EdgeCode(o.triangle, c_minus[turn[static_cast<size_t>(o.triangle)]][o.side - 1] + 1);
      }
    }
  });
  // PutNodeXYZ and SetNodeEditInfo on the pages allocated before.
  RunChunks(threads, nodes, [&](int lo, int hi) {
    for (int node = lo; node <= hi; ++node) {
      const DDDpoint& p = points[pointOf[static_cast<size_t>(node)]];
      e.m_tnxy.ElementAt(node) = DDpoint{p.x, p.y};
      e.m_tnz.ElementAt(node) = p.z;
      e.m_tnodinfo.ElementAt(node) = static_cast<unsigned short>(NodeSource4);
    }
  });
}

void RunInChunks(int threads, int chunks, int count, const std::function<void(int, int, int)>& range) {
  RunTasks(threads, chunks, [&](int c) {
    const int lo = 1 + static_cast<int>(static_cast<int64_t>(c) * count / chunks);
    const int hi = static_cast<int>(static_cast<int64_t>(c + 1) * count / chunks);
    range(c, lo, hi);
  });
}

int BuildPartCount(int setting, int nodes) {
  if (setting == 1) return 1;
  return std::clamp(nodes / c_minNodesPerPart, 1, c_maxParts);
}

bool BuildInParts(Tessaron& e, const DDDpoint* points, const std::vector<int32_t>& pointOf, int parts, int threads,
                  std::vector<int32_t>& nodeAt, TinErr& result) {
  result = TinOk;
  const int nodeCount = e.m_nodeCount;
  auto xyOf = [&](int node) {
    const DDDpoint& p = points[pointOf[static_cast<size_t>(node)]];
    return DDpoint{p.x, p.y};
  };
  const XYbox box = e.m_extent;
  const CutOrder order{box.ymax - box.ymin > box.xmax - box.xmin};

  // Cut values from a regular sample of the nodes; a node goes to the part
  // of the last cut value at or below its key.
  std::vector<double> cuts;
  {
    const int samples = std::min(nodeCount, parts * c_samplesPerPart);
    std::vector<double> keys;
    keys.reserve(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
      keys.push_back(order.Key(xyOf(1 + static_cast<int>(static_cast<int64_t>(i) * nodeCount / samples))));
    std::sort(keys.begin(), keys.end());
    for (int i = 1; i < parts; ++i) {
      const double v = keys[static_cast<size_t>(static_cast<int64_t>(i) * samples / parts)];
      if (cuts.empty() || v > cuts.back()) cuts.push_back(v);
    }
  }
  auto partOf = [&](int node) {
    return static_cast<int>(std::upper_bound(cuts.begin(), cuts.end(), order.Key(xyOf(node))) - cuts.begin());
  };
  const int cutParts = static_cast<int>(cuts.size()) + 1;
  if (cutParts < 2) return false;

  // The nodes by part, in node order within each (chunks counted, then
  // placed, each on its own thread).
  std::vector<int32_t> byPart(static_cast<size_t>(nodeCount));
  std::vector<Part> part(static_cast<size_t>(cutParts));
  static_assert(c_maxParts <= 256, "a part index fits a byte");
  std::vector<uint8_t> partOfNode(static_cast<size_t>(nodeCount) + 1);
  {
    const int chunks = threads;
    std::vector<int> counts(static_cast<size_t>(chunks * cutParts), 0);
    auto chunkRange = [&](int c, int& lo, int& hi) {
      lo = 1 + static_cast<int>(static_cast<int64_t>(c) * nodeCount / chunks);
      hi = static_cast<int>(static_cast<int64_t>(c + 1) * nodeCount / chunks);
    };
    RunTasks(threads, chunks, [&](int c) {
      int lo, hi;
      chunkRange(c, lo, hi);
      // Counted apart and stored once: neighbouring chunks' counters share
      // cache lines.
      std::vector<int> mine(static_cast<size_t>(cutParts), 0);
      for (int n = lo; n <= hi; ++n) {
        const int p = partOf(n);
        partOfNode[static_cast<size_t>(n)] = static_cast<uint8_t>(p);
        ++mine[static_cast<size_t>(p)];
      }
      std::copy(mine.begin(), mine.end(), counts.begin() + c * cutParts);
    });
    std::vector<int> start(counts.size());
    int at = 0;
    for (int p = 0; p < cutParts; ++p) {
      part[static_cast<size_t>(p)].first = at;
      for (int c = 0; c < chunks; ++c) {
        const size_t k = static_cast<size_t>(c * cutParts + p);
        start[k] = at;
        at += counts[k];
      }
      part[static_cast<size_t>(p)].count = at - part[static_cast<size_t>(p)].first;
    }
    RunTasks(threads, chunks, [&](int c) {
      int lo, hi;
      chunkRange(c, lo, hi);
      std::vector<int> next(start.begin() + c * cutParts, start.begin() + (c + 1) * cutParts);
      for (int n = lo; n <= hi; ++n) byPart[static_cast<size_t>(next[partOfNode[static_cast<size_t>(n)]]++)] = n;
    });
  }
  partOfNode = std::vector<uint8_t>();
  // Parts that do not span an area join a neighbour (they lie next to each
  // other in the cut order, so the joined part is still apart from the rest).
  for (size_t i = 0; i < part.size();) {
    if (part.size() > 1 && !SpansArea(xyOf, byPart, part[i].first, part[i].count)) {
      const size_t into = i + 1 < part.size() ? i + 1 : i - 1;
      part[into].first = std::min(part[into].first, part[i].first);
      part[into].count += part[i].count;
      part.erase(part.begin() + static_cast<std::ptrdiff_t>(i));
      i = into > i ? i : into;
      continue;
    }
    ++i;
  }
  if (part.size() < 2) return false;
  const int partCount = static_cast<int>(part.size());
  {
    int rank = 0;
    for (Part& p : part) {
      p.firstRank = rank;
      p.firstTriangle = 2 * rank;
      rank += p.count;
    }
  }

  // Each part's coordinates, gathered once into its ranks (the part's nodes
  // lie all over the input), then its hull and insertion order over them,
  // and the coordinates put in that order.
  nodeAt.assign(static_cast<size_t>(nodeCount) + 1, 0);
  RunTasks(threads, partCount, [&](int i) {
    Part& p = part[static_cast<size_t>(i)];
    const int32_t* nodes = &byPart[static_cast<size_t>(p.first)];
    auto at = [&](int k) -> DDpoint& { return e.m_tnxy.ElementAt(p.firstRank + k); };
    XYbox b{1e300, 1e300, -1e300, -1e300};
    for (int k = 1; k <= p.count; ++k) {
      const DDpoint q = xyOf(nodes[k - 1]);
      at(k) = q;
      b.xmin = std::min(b.xmin, q.x), b.ymin = std::min(b.ymin, q.y);
      b.xmax = std::max(b.xmax, q.x), b.ymax = std::max(b.ymax, q.y);
    }
    auto local = [&](int k) { return at(k); };
    const std::vector<int32_t> hull = ConvexHull(local, p.count);
    p.hullCount = static_cast<int>(hull.size());
    int32_t* out = &nodeAt[static_cast<size_t>(p.firstRank) + 1];
    InsertionOrder(local, p.count, hull, b, out);
    std::vector<DDpoint> ordered(static_cast<size_t>(p.count));
    for (int k = 0; k < p.count; ++k) ordered[static_cast<size_t>(k)] = at(out[k]);
    for (int k = 0; k < p.count; ++k) {
      at(k + 1) = ordered[static_cast<size_t>(k)];
      out[k] = nodes[out[k] - 1];
    }
  });
  byPart = std::vector<int32_t>();
  e.m_tnxy.SetCountDirect(nodeCount);
  ReleaseFreedMemory();

  const int trianglePages = static_cast<int>((2L * nodeCount + 1023) / 1024);
  e.m_tnod.EnsurePages(trianglePages);
  e.m_tedg.EnsurePages(trianglePages);
  const FastRecords records{e};
  const double swapBound = TIN_SwapTestStaticBound(box.xmax - box.xmin, box.ymax - box.ymin);

  // Largest parts first, so that the last tasks to start are short.
  std::vector<int> bySize(static_cast<size_t>(partCount));
  for (int i = 0; i < partCount; ++i) bySize[static_cast<size_t>(i)] = i;
  std::stable_sort(bySize.begin(), bySize.end(), [&](int a, int b) {
    return part[static_cast<size_t>(a)].count > part[static_cast<size_t>(b)].count;
  });
  RunTasks(threads, partCount, [&](int task) {
    Part& p = part[static_cast<size_t>(bySize[static_cast<size_t>(task)])];
    PartBuilder builder(records, p.firstTriangle, swapBound);
    builder.Fan(p.firstRank, p.hullCount);
    for (int rank = p.firstRank + p.hullCount + 1; rank <= p.firstRank + p.count; ++rank)
      if (!builder.Insert(rank)) p.failed = true;
    p.used = builder.Used();
    p.ring = BoundaryOf(records, HullSideIn(records, p.firstTriangle + 1, p.firstTriangle + p.used));
  });

  // Joined in pairs, level by level: the two parts of a join are connected
  // to nothing else yet, so the swaps of one join never reach the triangles
  // of another running beside it.
  struct Group {
    Ring ring;
    SlotPool pool;
    std::vector<std::pair<int, int>> triangles;  // ranges of slots in use
  };
  std::vector<Group> groups(static_cast<size_t>(partCount));
  int triangles = 0;
  for (int i = 0; i < partCount; ++i) {
    Part& p = part[static_cast<size_t>(i)];
    Group& g = groups[static_cast<size_t>(i)];
    if (p.failed) result = TinNumericalProblem;
    g.ring = std::move(p.ring);
    g.pool.Add(p.firstTriangle + p.used + 1, p.firstTriangle + 2 * p.count);
    g.triangles.push_back({p.firstTriangle + 1, p.firstTriangle + p.used});
    triangles += p.used;
  }
  std::atomic<int> gapTriangles{0};
  std::atomic<bool> joinFailed{false};
  while (groups.size() > 1) {
    std::vector<Group> next((groups.size() + 1) / 2);
    RunTasks(threads, static_cast<int>(groups.size() / 2), [&](int k) {
      Group& left = groups[2 * static_cast<size_t>(k)];
      Group& right = groups[2 * static_cast<size_t>(k) + 1];
      Group& out = next[static_cast<size_t>(k)];
      out.pool = std::move(left.pool);
      out.pool.Absorb(right.pool);
      out.triangles = std::move(left.triangles);
      out.triangles.insert(out.triangles.end(), right.triangles.begin(), right.triangles.end());
      std::vector<int32_t> gap;
      bool ok = true;
      const Ring joined = Join(records, order, left.ring, right.ring, out.pool, gap, ok);
      PartBuilder seam(records, 0, swapBound);
      seam.SwapAround(gap);
      for (int t : gap) out.triangles.push_back({t, t});
      out.ring = Refreshed(records, joined, out.triangles);
      gapTriangles += static_cast<int>(gap.size());
      if (!ok || out.ring.Size() == 0) joinFailed = true;
    });
    if (groups.size() % 2 == 1) next.back() = std::move(groups.back());
    groups = std::move(next);
  }
  triangles += gapTriangles;
  if (joinFailed) result = TinNumericalProblem;
  SlotPool& pool = groups[0].pool;

  // The triangles above the final count move into the free slots below it.
  {
    const std::vector<int32_t> free = pool.Free();
    size_t low = 0;
    size_t high = free.size();  // free slots above `top` are skipped
    int top = 2 * nodeCount;
    while (low < free.size() && free[low] <= triangles) {
      while (high > 0 && free[high - 1] == top) --high, --top;
      const int from = top--, to = free[low++];
      const TriNodes n = records.Nodes(from);
      const TriangleEdgesRecord s = records.Edges(from);
      records.Nodes(to) = n;
      records.Edges(to) = s;
      for (int k = 1; k <= 3; ++k) {
        if (s.side[k - 1] == 0) continue;
        const TriangleSide o = DecodeSide(s.side[k - 1]);
        records.Edges(o.triangle).side[o.side - 1] = TIN_EdgeCode(to, k);
      }
    }
  }
  e.m_triangleCount = triangles;
  records.SyncCounts();
  ReleaseFreedMemory();
  return true;
}

}  // namespace tessaron::internal
