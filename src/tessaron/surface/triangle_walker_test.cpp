#include "tessaron/surface/triangle_walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/triangulation/bulk_build.h"
#include "testing/fixtures.h"

namespace {

using tessaron::testing::BuildGrid;

std::vector<int32_t> Walk(TriangleWalker& w, const DDpoint& from, const DDpoint& to) {
  std::vector<int32_t> out;
  if (!w.SetLine(from, to)) return out;
  for (int32_t t = w.GetNextTriangle(); t != 0; t = w.GetNextTriangle()) {
    out.push_back(t);
    if (out.size() > 100000) break;
  }
  EXPECT_EQ(w.GetNextTriangle(), 0);
  return out;
}

// The part of the segment inside the open triangle, by clipping against the
// three sides: the parameter interval [lo, hi] of from + u (to - from).
struct Clip {
  double lo, hi;
};
// With `closed`, the closed triangle: an interval of length 0 then means
// the segment touches it.
Clip ClipToTriangle(Tessaron& e, int t, const DDpoint& from, const DDpoint& to, bool closed = false) {
  DDpoint p[3];
  e.QueryTriangleXYs(t, p[0], p[1], p[2]);
  double lo = 0.0, hi = 1.0;
  for (int k = 0; k < 3; ++k) {
    const DDpoint& a = p[k];
    const DDpoint& b = p[(k + 1) % 3];
    // Positive inside a clockwise triangle.
    auto f = [&](const DDpoint& q) { return (a.x - b.x) * (q.y - a.y) - (a.y - b.y) * (q.x - a.x); };
    const double f0 = f(from), f1 = f(to);
    if (f0 < 0.0 && f1 < 0.0) return {1.0, 0.0};
    if (!closed && f0 <= 0.0 && f1 <= 0.0) return {1.0, 0.0};
    if (f0 >= 0.0 && f1 >= 0.0) continue;
    const double u = f0 / (f0 - f1);
    if (f0 < 0.0) lo = std::max(lo, u);
    if (f1 < 0.0) hi = std::min(hi, u);
  }
  return {lo, hi};
}

// Triangles whose interior the segment crosses, in order along it. `clear`
// is false when some triangle is too close to call (touching within 1e-9).
std::vector<int32_t> BruteForce(Tessaron& e, const DDpoint& from, const DDpoint& to, bool& clear) {
  std::vector<std::pair<double, int32_t>> hits;
  clear = true;
  const double len = std::hypot(to.x - from.x, to.y - from.y);
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    const Clip c = ClipToTriangle(e, t, from, to);
    const double inside = (c.hi - c.lo) * len;
    if (inside > 1e-9)
      hits.emplace_back(c.lo, t);
    else if (inside > -1e-9)
      clear = false;
  }
  std::sort(hits.begin(), hits.end());
  std::vector<int32_t> out;
  for (const auto& h : hits) out.push_back(h.second);
  return out;
}

TEST(TriangleWalker, SmallCases) {
  Tessaron e;
  BuildGrid(e, 4);
  ASSERT_EQ(e.PrepareSearch(), TinOk);
  TriangleWalker w(&e);
  struct Case {
    const char* name;
    DDpoint from, to;
  } cases[] = {
      {"inside one triangle", {0.6, 0.2}, {0.8, 0.3}},
      {"into the neighbour", {0.6, 0.2}, {0.2, 0.6}},
      {"across the grid", {0.3, 0.1}, {3.7, 3.2}},
      {"entering from the left", {-2.0, 1.3}, {1.7, 1.6}},
      {"entering from below, the search leaving elsewhere", {0.5, -5.0}, {0.7, 3.5}},
      {"leaving at the top", {2.2, 3.3}, {2.9, 7.0}},
      {"crossing the whole TIN", {-1.0, 0.35}, {5.0, 3.45}},
      {"through a node", {0.2, 0.6}, {2.2, 1.6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int32_t> got = Walk(w, c.from, c.to);
    bool clear;
    const std::vector<int32_t> want = BruteForce(e, c.from, c.to, clear);
    ASSERT_FALSE(want.empty());
    if (clear) {
      EXPECT_EQ(got, want);
      continue;
    }
    // Where the line runs through nodes the walker may list triangles that
    // only touch it; the crossed ones must all come, in order.
    auto it = got.begin();
    for (int32_t t : want) {
      it = std::find(it, got.end(), t);
      ASSERT_NE(it, got.end()) << "triangle " << t << " missing";
    }
  }
}

TEST(TriangleWalker, NothingToWalk) {
  Tessaron e;
  BuildGrid(e, 4);
  ASSERT_EQ(e.PrepareSearch(), TinOk);
  TriangleWalker w(&e);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    DDpoint from, to;
  } cases[] = {
      {"wholly left of the extent", {-3.0, 1.0}, {-1.0, 2.0}},
      {"wholly above the extent", {1.0, 5.0}, {3.0, 9.0}},
      {"outside the hull, missing it", {-1.0, 3.5}, {0.4, 5.0}},
      {"outside, parallel to a hull side", {-1.0, -0.5}, {5.0, -0.5}},
      {"zero length outside", {-1.0, 2.0}, {-1.0, 2.0}},
      {"NaN start", {nan, 1.0}, {1.0, 1.0}},
      {"infinite end", {1.0, 1.0}, {inf, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(w.SetLine(c.from, c.to));
    EXPECT_EQ(w.GetNextTriangle(), 0);
  }
  TriangleWalker none(nullptr);
  EXPECT_FALSE(none.SetLine({1.0, 1.0}, {2.0, 2.0}));
  EXPECT_EQ(none.GetNextTriangle(), 0);
}

TEST(TriangleWalker, DegenerateSegmentsEndCleanly) {
  Tessaron e;
  BuildGrid(e, 4);
  ASSERT_EQ(e.PrepareSearch(), TinOk);
  TriangleWalker w(&e);
  // Zero length inside: its triangle once.
  EXPECT_EQ(Walk(w, {1.3, 2.2}, {1.3, 2.2}).size(), 1u);
  // Along the hull and from node to node: every listed triangle touches the
  // segment, and the walk ends.
  struct Case {
    const char* name;
    DDpoint from, to;
  } cases[] = {
      {"along the bottom hull side", {0.5, 0.0}, {3.5, 0.0}},
      {"along the left hull side, node to node", {0.0, 0.0}, {0.0, 4.0}},
      {"node to node across", {0.0, 1.0}, {4.0, 3.0}},
      {"node to the far corner", {0.0, 0.0}, {4.0, 4.0}},
      {"along a diagonal of edges", {0.5, 0.5}, {3.5, 3.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int32_t> got = Walk(w, c.from, c.to);
    EXPECT_FALSE(got.empty());
    for (int32_t t : got) {
      const Clip clip = ClipToTriangle(e, t, c.from, c.to, true);
      EXPECT_GE(clip.hi - clip.lo, -1e-9) << "triangle " << t << " does not touch the segment";
    }
  }
}

TEST(TriangleWalker, RandomSegmentsMatchBruteForce) {
  std::mt19937_64 rng(1303);
  std::uniform_real_distribution<double> u(0.0, 100.0);
  std::vector<DDDpoint> pts;
  for (int i = 0; i < 400; ++i) pts.push_back(DDDpoint{u(rng), u(rng), 0.0f});
  Tessaron e;
  ASSERT_EQ(TIN_BuildFromPoints(&e, pts.data(), static_cast<int>(pts.size())), TinOk);
  TriangleWalker w(&e);
  // Ends drawn over a box wider than the hull: segments inside, entering,
  // leaving, crossing and missing it.
  std::uniform_real_distribution<double> wide(-30.0, 130.0);
  int compared = 0, walked = 0;
  for (int i = 0; i < 10000; ++i) {
    const DDpoint from{wide(rng), wide(rng)};
    const DDpoint to = i % 4 == 0 ? DDpoint{u(rng), u(rng)} : DDpoint{wide(rng), wide(rng)};
    bool clear;
    const std::vector<int32_t> want = BruteForce(e, from, to, clear);
    if (!clear) continue;
    ++compared;
    const std::vector<int32_t> got = Walk(w, from, to);
    if (!got.empty()) ++walked;
    ASSERT_EQ(got, want) << "segment " << i << " (" << from.x << ", " << from.y << ") -> (" << to.x << ", "
                         << to.y << ")";
  }
  EXPECT_GT(compared, 9900);
  EXPECT_GT(walked, 5000);
}

}  // namespace
