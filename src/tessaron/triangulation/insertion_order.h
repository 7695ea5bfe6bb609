// Internal header, not installed.
//
// The pieces of the bulk build's insertion order, shared by the one-pass
// and the parallel builder: the exact convex hull of a point set, the
// Hilbert curve index, and the randomised rounds (BRIO) ordered along the
// curve within each round.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tessaron/core/geometry.h"
#include "tessaron/core/predicates.h"
#include "tessaron/search/spatial_order.h"

namespace tessaron::internal {

inline constexpr int c_hilbertOrder = 13;  // 8192 x 8192 cells
inline constexpr int c_maxRounds = 20;     // 60 bits of the hash

inline uint64_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// The cells of the coincident-point merge: 64 tol wide, so that the
// snapping box of a point (each coordinate within tol) overlaps at most two
// cells per axis. The origin lies half a cell below the box: gridded data
// start at the box's corner and are spaced by round numbers, as the
// tolerance is, so from the corner itself their points would sit exactly on
// cell borders and every lookup would probe four cells. Coordinates are
// truncated rather than floored (floor is a library call here): every value
// looked up is above the origin, and the mapping only needs to be monotone.
struct MergeCells {
  MergeCells(const XYbox& box, double tol)
      : cell(64.0 * tol), x0(box.xmin - 0.5 * cell), y0(box.ymin - 0.5 * cell) {}
  int64_t X(double x) const { return static_cast<int64_t>((x - x0) / cell); }
  int64_t Y(double y) const { return static_cast<int64_t>((y - y0) / cell); }
  static uint64_t Hash(int64_t cx, int64_t cy) {
    return Mix(static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(cy));
  }
  uint64_t HashOf(double x, double y) const { return Hash(X(x), Y(y)); }

  double cell, x0, y0;
};

// Position of cell (x, y), both below 2^13, along the Hilbert curve of order
// 13: the order-16 curve, whose three top levels see only zero bits, with
// the axes exchanged (those levels would otherwise leave them swapped).
inline uint64_t HilbertIndex13(uint32_t x, uint32_t y) { return HilbertKey16(y, x); }
static_assert(c_hilbertOrder == 13, "HilbertIndex13 serves order 13");

// The convex hull of nodes 1..count, clockwise, without nodes on the line of
// their neighbours (monotone chain, exact orientation). Nodes strictly
// inside the polygon of the extreme points in eight directions cannot be on
// the hull and are dropped before the sort.
// xy(n) gives the coordinates of node n.
template <typename NodeXY>
std::vector<int32_t> ConvexHull(const NodeXY& xy, int count) {
  // Directions counter-clockwise from -y: min y, max x-y, max x, max x+y,
  // max y, max y-x, min x, min x+y.
  auto scores = [](const DDpoint& p, double* v) {
    v[0] = -p.y, v[1] = p.x - p.y, v[2] = p.x, v[3] = p.x + p.y;
    v[4] = p.y, v[5] = p.y - p.x, v[6] = -p.x, v[7] = -p.x - p.y;
  };
  int extreme[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  double best[8];
  scores(xy(1), best);
  for (int n = 2; n <= count; ++n) {
    double v[8];
    scores(xy(n), v);
    for (int d = 0; d < 8; ++d)
      if (v[d] > best[d]) best[d] = v[d], extreme[d] = n;
  }
  std::vector<DDpoint> ring;
  {
    std::vector<int32_t> ids;
    for (int d = 0; d < 8; ++d)
      if (ids.empty() || (extreme[d] != ids.back() && extreme[d] != ids.front())) ids.push_back(extreme[d]);
    for (int id : ids) ring.push_back(xy(id));
  }
  struct Candidate {
    double x, y;
    int32_t node;
  };
  std::vector<Candidate> candidates;
  const size_t r = ring.size();
  auto insideRing = [&](const DDpoint& p) {
    bool inside = r >= 3;
    for (size_t k = 0; k < r && inside; ++k) {
      const DDpoint& a = ring[k];
      const DDpoint& b = ring[k + 1 < r ? k + 1 : 0];
      // The orientation's fast path inline; near the line, exactly.
      const double left = (b.x - a.x) * (p.y - a.y);
      const double right = (b.y - a.y) * (p.x - a.x);
      const double det = left - right;
      if (det > c_productDifferenceBound * (std::fabs(left) + std::fabs(right))) continue;
      inside = TIN_OrientationSign(a, b, p) > 0;
    }
    return inside;
  };
  // Most nodes lie in a rectangle between the extremes: where its corners
  // are strictly inside the ring, so is all of it (the ring is convex), and
  // its nodes are dropped on two comparisons per axis. Dropping only nodes
  // strictly inside keeps every hull node, so the hull is the same.
  auto coordinate = [&](int d, bool y) { return y ? xy(extreme[d]).y : xy(extreme[d]).x; };
  // Its corners would often be extremes themselves, on the ring: shrunk a
  // little. Whether the corners are strictly inside is tested exactly.
  double x0 = std::max({coordinate(5, false), coordinate(6, false), coordinate(7, false)});
  double x1 = std::min({coordinate(1, false), coordinate(2, false), coordinate(3, false)});
  double y0 = std::max({coordinate(7, true), coordinate(0, true), coordinate(1, true)});
  double y1 = std::min({coordinate(3, true), coordinate(4, true), coordinate(5, true)});
  const double mx = (x1 - x0) / 64.0, my = (y1 - y0) / 64.0;
  x0 += mx, x1 -= mx, y0 += my, y1 -= my;
  const bool inner = x0 <= x1 && y0 <= y1 && insideRing(DDpoint{x0, y0}) && insideRing(DDpoint{x0, y1}) &&
                     insideRing(DDpoint{x1, y0}) && insideRing(DDpoint{x1, y1});
  for (int n = 1; n <= count; ++n) {
    const DDpoint p = xy(n);
    if (inner && x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1) continue;
    if (!insideRing(p)) candidates.push_back(Candidate{p.x, p.y, n});
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<int32_t> hull;  // counter-clockwise while built
  const size_t m = candidates.size();
  for (int pass = 0; pass < 2; ++pass) {
    const size_t floor = hull.size();
    for (size_t i = 0; i < m; ++i) {
      const Candidate& c = pass == 0 ? candidates[i] : candidates[m - 1 - i];
      const DDpoint p{c.x, c.y};
      while (hull.size() >= floor + 2 && TIN_OrientationSign(xy(hull[hull.size() - 2]), xy(hull.back()), p) <= 0)
        hull.pop_back();
      hull.push_back(c.node);
    }
    hull.pop_back();  // the last of each chain starts the other
  }
  std::reverse(hull.begin(), hull.end());
  return hull;
}

// Sorts keys by their high 32 bits, stably (LSD radix, three 11-bit
// digits): the low words, node indexes in increasing order, stay so.
inline void SortByHighWord(std::vector<uint64_t>& keys) {
  std::vector<uint64_t> scratch(keys.size());
  std::vector<size_t> counts(3 * 2048, 0);  // the three histograms in one pass
  for (uint64_t k : keys)
    for (int digit = 0; digit < 3; ++digit) ++counts[digit * 2048 + ((k >> (32 + 11 * digit)) & 2047)];
  for (int digit = 0; digit < 3; ++digit) {
    size_t* c = &counts[static_cast<size_t>(digit) * 2048];
    size_t sum = 0;
    for (int i = 0; i < 2048; ++i) {
      const size_t here = c[i];
      c[i] = sum;
      sum += here;
    }
    const int shift = 32 + 11 * digit;
    for (uint64_t k : keys) scratch[c[(k >> shift) & 2047]++] = k;
    keys.swap(scratch);
  }
}

// The insertion order of points 1..count (coordinates xy(k), within `box`)
// whose convex hull is `hull`: the hull first, in its order, then the rest
// in BRIO rounds along the Hilbert curve. Writes the count indexes to out.
template <typename NodeXY>
void InsertionOrder(const NodeXY& xy, int count, const std::vector<int32_t>& hull, const XYbox& box, int32_t* out) {
  const int h = static_cast<int>(hull.size());
  std::vector<bool> onHull(static_cast<size_t>(count) + 1, false);
  for (int n : hull) onHull[static_cast<size_t>(n)] = true;
  const double side = std::max(box.xmax - box.xmin, box.ymax - box.ymin);
  const double scale = side > 0.0 ? ((1u << c_hilbertOrder) - 1) / side : 0.0;
  std::vector<uint64_t> keys;
  keys.reserve(static_cast<size_t>(count - h));
  for (int n = 1; n <= count; ++n) {
    if (onHull[static_cast<size_t>(n)]) continue;
    const DDpoint p = xy(n);
    const uint32_t hx = static_cast<uint32_t>((p.x - box.xmin) * scale);
    const uint32_t hy = static_cast<uint32_t>((p.y - box.ymin) * scale);
    // Each node goes one round earlier with probability 1/8 (its hash
    // has another zero octal digit): most nodes go in one last sweep of
    // the curve, which keeps the walks short and the records in cache,
    // while the earlier, sparser rounds keep the order random enough.
    // Fixed hash: the build is reproducible.
    uint64_t hash = Mix(static_cast<uint64_t>(n));
    int zeros = 0;
    while ((hash & 7) == 0 && zeros < c_maxRounds) hash >>= 3, ++zeros;
    const uint64_t roundKey = static_cast<uint64_t>(c_maxRounds - zeros);
    // An odd round runs the curve backwards, so that it starts where the
    // previous one ended.
    uint64_t curve = HilbertIndex13(hx, hy);
    if (roundKey & 1) curve = (1ULL << (2 * c_hilbertOrder)) - 1 - curve;
    keys.push_back(roundKey << 58 | curve << 32 | static_cast<uint32_t>(n));
  }
  onHull = std::vector<bool>();
  SortByHighWord(keys);
  for (int n : hull) *out++ = n;
  for (uint64_t key : keys) *out++ = static_cast<int32_t>(key & 0xffffffffu);
}

}  // namespace tessaron::internal
