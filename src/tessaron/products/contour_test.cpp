#include "tessaron/products/contour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "testing/fixtures.h"
#include "testing/tin_validator.h"
#include "tessaron/products/test_surfaces.h"
#include "tessaron/core/tessaron.h"

namespace {

using tessaron::testing::BuildSurface;
using tessaron::testing::BuildTin;

struct Line {
  double level;
  std::vector<DDpoint> v;
};

// Every line of every prepared level.
std::vector<Line> TraceAll(TinContour& c) {
  std::vector<Line> lines;
  int guard = 0;
  for (double level = c.GetCurrentLevel(); level != FLT_MAX; level = c.PrepareNextElevation()) {
    for (int32_t t = c.FindStartTriangle(0); t != 0; t = c.FindStartTriangle(1)) {
      EXPECT_LT(++guard, 1000000) << "tracing does not end";
      if (guard >= 1000000) return lines;
      const int n = c.FollowContour(t, level);
      if (n == 0) continue;
      Line l{level, std::vector<DDpoint>(n)};
      std::vector<double> z(n);
      c.GetContourVertices(l.v.data(), z.data());
      for (double zi : z) EXPECT_EQ(zi, level);
      lines.push_back(std::move(l));
    }
  }
  c.PostContouring();
  return lines;
}

std::vector<Line> Contours(Tessaron& e, double base, double interval, XYbox* box = nullptr) {
  TinContour c(&e);
  EXPECT_EQ(c.SetEnvironment(TINCNT_Interval, &interval), 1);
  if (c.PreContouring(0, base, box) != 1) return {};
  return TraceAll(c);
}

bool Same(const DDpoint& a, const DDpoint& b) { return a.x == b.x && a.y == b.y; }

TEST(TinContour, PlaneGivesStraightLinesFromHullToHull) {
  Tessaron e;
  BuildSurface(e, 6, [](double x, double) { return x; });
  const std::vector<Line> lines = Contours(e, 0.5, 1.0);
  ASSERT_EQ(lines.size(), 6u);  // 0.5 .. 5.5, one line each
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].level);
    EXPECT_DOUBLE_EQ(lines[i].level, 0.5 + static_cast<double>(i));
    for (const DDpoint& p : lines[i].v) EXPECT_NEAR(p.x, lines[i].level, 1e-9);
    const double y0 = lines[i].v.front().y, y1 = lines[i].v.back().y;
    EXPECT_EQ(std::fmin(y0, y1), 0.0);
    EXPECT_EQ(std::fmax(y0, y1), 6.0);
    for (size_t k = 1; k < lines[i].v.size(); ++k)
      EXPECT_GT(std::fabs(lines[i].v[k].y - lines[i].v[k - 1].y), 0.0) << "monotone, no duplicates";
  }
  EXPECT_TRUE(tessaron::testing::ValidateTin(e));
}

TEST(TinContour, StartInTheMiddleTracesTwoPartsJoinedAtTheStart) {
  Tessaron e;
  BuildSurface(e, 6, [](double x, double) { return x; });
  TinContour c(&e);
  double interval = 1;
  c.SetEnvironment(TINCNT_Interval, &interval);
  ASSERT_EQ(c.PreContouring(0, 0.5, nullptr), 1);
  while (c.GetCurrentLevel() < 2.5) c.PrepareNextElevation();
  // The lower triangle of cell (2, 3): interior, so the line runs both ways.
  const int t = 2 * (3 * 6 + 2) + 1;
  const int n = c.FollowContour(t, 2.5);
  ASSERT_EQ(n, 13);  // y = 0, 0.5, ..., 6: the rows' sides and diagonals
  std::vector<DDpoint> v(n);
  c.GetContourVertices(v.data(), nullptr);
  const double dir = v.back().y > v.front().y ? 1 : -1;
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(v[k].x, 2.5, 1e-12);
    EXPECT_NEAR(v[k].y, dir > 0 ? 0.5 * k : 6 - 0.5 * k, 1e-12);
  }
  EXPECT_EQ(c.FindStartTriangle(0), 0) << "every triangle of the level is crossed now";
}

TEST(TinContour, LevelAtNodeElevationPassesThroughTheNodes) {
  Tessaron e;
  BuildSurface(e, 4, [](double x, double) { return x; });
  const std::vector<Line> lines = Contours(e, 0.0, 1.0);
  bool sawLevel2 = false;
  for (const Line& l : lines) {
    if (l.level != 2.0) continue;
    sawLevel2 = true;
    ASSERT_EQ(l.v.size(), 5u);
    for (const DDpoint& p : l.v) {
      EXPECT_EQ(p.x, 2.0);
      EXPECT_EQ(p.y, std::round(p.y)) << "a node position";
    }
  }
  EXPECT_TRUE(sawLevel2);
}

TEST(TinContour, ConeContoursClose) {
  Tessaron e;
  BuildSurface(e, 12, [](double x, double y) { return std::hypot(x - 6, y - 6); }, 0.2, 7);
  const std::vector<Line> lines = Contours(e, 1.5, 1.0);
  int rings = 0;
  for (const Line& l : lines) {
    if (l.level > 4.0) continue;  // the outer levels reach the hull
    SCOPED_TRACE(l.level);
    ++rings;
    ASSERT_GE(l.v.size(), 4u);
    EXPECT_TRUE(Same(l.v.front(), l.v.back()));
    for (const DDpoint& p : l.v) EXPECT_NEAR(std::hypot(p.x - 6, p.y - 6), l.level, 0.25);
  }
  EXPECT_EQ(rings, 4);  // the series reaches down to 0.5: 0.5 .. 3.5, one closed line each
}

// A level exactly at a pit's or a peak's elevation touches the surface in
// one point: no line, where a level just above the pit still closes.
TEST(TinContour, LevelAtAPitOrAPeakGivesNoLine) {
  Tessaron e;
  std::vector<DDDpoint> nodes;
  for (int j = 0; j <= 8; ++j)
    for (int i = 0; i <= 8; ++i) nodes.push_back({double(i), double(j), float((i - 4) * (i - 4) + (j - 4) * (j - 4))});
  nodes[2 * 9 + 2].z = 40.0f;  // a peak above the corners (32); the pit is node (4, 4) at 0
  std::vector<TriNodes> triangles;
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) {
      const int a = j * 9 + i + 1, b = a + 1, c = a + 10, d = a + 9;
      triangles.push_back({{a, c, b}});
      triangles.push_back({{a, d, c}});
    }
  BuildTin(e, nodes, triangles);
  for (double level : {0.0, 40.0}) {
    SCOPED_TRACE(level);
    TinContour c(&e);
    double one = level;
    ASSERT_EQ(c.PreContouringElevList(1, &one), 1);
    for (const Line& l : TraceAll(c)) ADD_FAILURE() << "a line of " << l.v.size() << " vertices";
  }
  TinContour c(&e);
  double above = 0.5;
  ASSERT_EQ(c.PreContouringElevList(1, &above), 1);
  const std::vector<Line> lines = TraceAll(c);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(Same(lines[0].v.front(), lines[0].v.back()));
}

TEST(TinContour, BoxRestrictsTheTrianglesTraced) {
  Tessaron e;
  BuildSurface(e, 10, [](double x, double) { return x; });
  XYbox box{2.2, 2.2, 4.8, 4.8};
  const std::vector<Line> lines = Contours(e, 0.5, 1.0, &box);
  ASSERT_EQ(lines.size(), 3u);  // the cells from x = 2 to 5 overlap the box: 2.5, 3.5, 4.5
  for (const Line& l : lines) {
    SCOPED_TRACE(l.level);
    EXPECT_TRUE(l.level == 2.5 || l.level == 3.5 || l.level == 4.5);
    for (const DDpoint& p : l.v) {
      EXPECT_NEAR(p.x, l.level, 1e-9);
      EXPECT_GE(p.y, 2.0);  // triangles overlapping the box reach one cell past it at most
      EXPECT_LE(p.y, 5.0);
    }
  }
}

TEST(TinContour, ExplicitLevelsAreSortedInPlace) {
  Tessaron e;
  BuildSurface(e, 5, [](double x, double) { return x; });
  double levels[] = {3.25, 0.5, 4.75, 2.0};
  TinContour c(&e);
  ASSERT_EQ(c.PreContouringElevList(4, levels), 1);
  EXPECT_EQ(levels[0], 0.5);
  EXPECT_EQ(levels[1], 2.0);
  EXPECT_EQ(levels[2], 3.25);
  EXPECT_EQ(levels[3], 4.75);
  const std::vector<Line> lines = TraceAll(c);
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].level, levels[i]);
    for (const DDpoint& p : lines[i].v) EXPECT_NEAR(p.x, levels[i], 1e-9);
  }
  double outside[] = {10.0, 20.0};
  EXPECT_EQ(c.PreContouringElevList(2, outside), 0);
  double bad[] = {1.0, std::nan("")};
  EXPECT_EQ(c.PreContouringElevList(2, bad), 0);
}

TEST(TinContour, VerticesLieOnSidesAtTheLevel) {
  Tessaron e;
  auto terrain = [](double x, double y) { return 20 + 6 * std::sin(x * 0.45) * std::cos(y * 0.3) + 0.8 * x - 0.3 * y; };
  BuildSurface(e, 30, terrain, 0.35, 42);
  const std::vector<Line> lines = Contours(e, 13.0, 1.7);
  ASSERT_GT(lines.size(), 10u);
  // All sides, for a brute-force search of the side each vertex lies on.
  struct Side {
    DDpoint a, b;
    float za, zb;
  };
  std::vector<Side> sides;
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    TriNodes n;
    e.GetTriangleNodes(t, &n);
    for (int k = 0; k < 3; ++k) {
      DDpoint a, b;
      e.GetNodeXY(n.node[k], &a);
      e.GetNodeXY(n.node[(k + 1) % 3], &b);
      sides.push_back({a, b, e.GetNodeZ(n.node[k]), e.GetNodeZ(n.node[(k + 1) % 3])});
    }
  }
  size_t checked = 0;
  for (const Line& l : lines) {
    for (const DDpoint& p : l.v) {
      bool found = false;
      for (const Side& s : sides) {
        const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
        const double len2 = dx * dx + dy * dy;
        const double f = ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / len2;
        if (f < -1e-12 || f > 1 + 1e-12) continue;
        const double ex = s.a.x + f * dx - p.x, ey = s.a.y + f * dy - p.y;
        if (ex * ex + ey * ey > 1e-18) continue;
        const double z = s.za + f * (s.zb - s.za);
        if (std::fabs(z - l.level) <= 1e-5 * std::fmax(1.0, std::fabs(l.level))) {
          found = true;
          break;
        }
      }
      EXPECT_TRUE(found) << "vertex (" << p.x << ", " << p.y << ") at level " << l.level;
      if (!found) return;
      ++checked;
    }
  }
  EXPECT_GT(checked, 200u);
}

// A vertex on a side is computed from the side's lower end, so the same
// triangles listed in another order, each starting at another corner (as
// in a TIN built from another set holding these triangles), give the same
// vertices to the bit, though the lines start elsewhere and run the other
// way.
TEST(TinContour, VerticesDoNotDependOnTheOrderOfTheTriangles) {
  Tessaron a;
  BuildSurface(a, 12, [](double x, double y) { return std::sin(x * 0.7) * 3.0 + std::cos(y * 0.45) * 2.0 + 0.1 * x; },
               0.3, 5);
  std::vector<DDDpoint> nodes;
  for (int n = 1; n <= a.m_nodeCount; ++n) {
    DDpoint p;
    a.GetNodeXY(n, &p);
    nodes.push_back(DDDpoint{p.x, p.y, a.GetNodeZ(n)});
  }
  std::vector<TriNodes> triangles;
  for (int t = a.m_triangleCount; t >= 1; --t) {
    TriNodes n;
    a.GetTriangleNodes(t, &n);
    const int k = t % 3;
    triangles.push_back(TriNodes{{n.node[k], n.node[(k + 1) % 3], n.node[(k + 2) % 3]}});
  }
  Tessaron b;
  BuildTin(b, nodes, triangles);
  auto vertices = [](Tessaron& e) {
    std::vector<std::pair<double, std::pair<double, double>>> out;
    for (const Line& l : Contours(e, 0.25, 0.5))
      for (const DDpoint& p : l.v) out.push_back({l.level, {p.x, p.y}});
    // A closed line repeats its start, which differs between the two.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  const auto va = vertices(a), vb = vertices(b);
  EXPECT_GT(va.size(), 200u);
  EXPECT_EQ(va, vb);
}

TEST(TinContour, NodeExactlyAtTheWorkingElevationEndsThePartSafely) {
  // A fan around node 1, whose elevation is chosen so that it equals the
  // working elevation level + eps exactly: the triangles around it span the
  // level on all three sides.
  Tessaron e;
  std::vector<DDDpoint> nodes{{0, 0, 0.5f}};
  for (int k = 0; k < 6; ++k) {
    const double a = k * M_PI / 3;
    nodes.push_back({std::cos(a), std::sin(a), k % 2 == 0 ? 0.0f : 1.0f});
  }
  std::vector<TriNodes> tris;
  for (int k = 0; k < 6; ++k) tris.push_back({{1, 2 + (k + 1) % 6, 2 + k}});
  BuildTin(e, nodes, tris);
  TinContour c(&e);
  const double level = 0.5 - c.GetElevationEpsilon();
  ASSERT_EQ(level + c.GetElevationEpsilon(), 0.5);
  double levels[] = {level};
  ASSERT_EQ(c.PreContouringElevList(1, levels), 1);
  const std::vector<Line> lines = TraceAll(c);
  for (const Line& l : lines) EXPECT_LE(l.v.size(), 14u);
  // Starting in such a triangle traces nothing.
  TinContour d(&e);
  ASSERT_EQ(d.PreContouringElevList(1, levels), 1);
  EXPECT_EQ(d.FollowContour(1, level), 0);
}

TEST(TinContour, NodeWithoutElevationBreaksTheLine) {
  Tessaron e;
  BuildSurface(e, 4, [](double x, double) { return x; });
  e.PutNodeZ(2 * 5 + 2 + 1, e.GetNodataValue());  // node (2, 2)
  double levels[] = {1.5};
  TinContour c(&e);
  ASSERT_EQ(c.PreContouringElevList(1, levels), 1);
  std::vector<Line> lines;
  // A triangle whose only spanned side lies opposite the node can be a start
  // of its own: a one-vertex piece at the dead end.
  for (Line& l : TraceAll(c))
    if (l.v.size() > 1) lines.push_back(std::move(l));
  ASSERT_EQ(lines.size(), 2u) << "one line below the node, one above";
  for (const Line& l : lines)
    for (const DDpoint& p : l.v) EXPECT_NEAR(p.x, 1.5, 1e-12);
  const double lowTop = std::fmin(std::fmax(lines[0].v.front().y, lines[0].v.back().y),
                                  std::fmax(lines[1].v.front().y, lines[1].v.back().y));
  EXPECT_LE(lowTop, 2.0);
}

TEST(TinContour, FlatAndNodataTrianglesDoNotLoop) {
  Tessaron e;
  const float nodata = e.GetNodataValue();
  // Square of four triangles; one corner without elevation, the rest flat
  // at the level searched.
  BuildTin(e, {{0, 0, 1}, {2, 0, 1}, {2, 2, nodata}, {0, 2, 1}, {1, 1, 1}},
           {{{1, 5, 2}}, {{2, 5, 3}}, {{3, 5, 4}}, {{4, 5, 1}}});
  TinContour c(&e);
  double levels[] = {1.0};
  ASSERT_EQ(c.PreContouringElevList(1, levels), 1);
  const std::vector<Line> lines = TraceAll(c);
  EXPECT_TRUE(lines.empty());
}

TEST(TinContour, EnvironmentKeys) {
  Tessaron e;
  BuildSurface(e, 3, [](double x, double) { return x; });
  TinContour c(&e);
  double interval = 0.5, first = 0;
  int32_t keep = 1, count = 0;
  EXPECT_EQ(c.SetEnvironment(TINCNT_Interval, &interval), 1);
  EXPECT_EQ(c.SetEnvironment(TINCNT_KeepTree, &keep), 1);
  EXPECT_EQ(c.SetEnvironment(TINCNT_Ignored, nullptr), 1);
  EXPECT_EQ(c.SetEnvironment(static_cast<TINCNT_EnvType>(1), &keep), 0);
  EXPECT_EQ(c.SetEnvironment(static_cast<TINCNT_EnvType>(9), &keep), 0);
  int32_t tooMany = 5;
  EXPECT_EQ(c.SetEnvironment(TINCNT_LevelCount, &tooMany), 0) << "beyond the tree";
  EXPECT_EQ(c.GetEnvironment(TINCNT_Interval, &first), 1);
  EXPECT_EQ(first, 0.5);
  keep = 0;
  c.SetEnvironment(TINCNT_KeepTree, &keep);
  ASSERT_EQ(c.PreContouring(0, 0.25, nullptr), 1);
  EXPECT_EQ(c.GetEnvironment(TINCNT_LevelCount, &count), 1);
  EXPECT_EQ(count, 6);  // 0.25 .. 2.75
  EXPECT_EQ(c.GetEnvironment(TINCNT_FirstLevel, &first), 1);
  EXPECT_NEAR(first, 0.25, 1e-9);
}

TEST(TinContour, PreparationFailures) {
  Tessaron e;
  BuildSurface(e, 3, [](double x, double) { return x; });
  TinContour none(nullptr);
  EXPECT_EQ(none.PreContouring(0, 0, nullptr), 0);
  Tessaron empty;
  TinContour onEmpty(&empty);
  double one = 1;
  onEmpty.SetEnvironment(TINCNT_Interval, &one);
  EXPECT_EQ(onEmpty.PreContouring(0, 0, nullptr), 0) << "an empty TIN has no levels";
  EXPECT_EQ(onEmpty.FindStartTriangle(0), 0);
  EXPECT_EQ(onEmpty.PrepareNextElevation(), FLT_MAX);
  TinContour c(&e);
  EXPECT_EQ(c.PreContouring(0, 0, nullptr), 0) << "no interval";
  double tiny = 1e-9;
  c.SetEnvironment(TINCNT_Interval, &tiny);
  EXPECT_EQ(c.PreContouring(0, 0, nullptr), 0) << "absurd level count";
  double interval = 1;
  c.SetEnvironment(TINCNT_Interval, &interval);
  // A base above the surface still yields the series within it.
  ASSERT_EQ(c.PreContouring(0, 100.5, nullptr), 1);
  EXPECT_DOUBLE_EQ(c.GetCurrentLevel(), 0.5);
}

TEST(TinContour, SeriesLevelsAreThePreparedSeries) {
  Tessaron e;
  BuildSurface(e, 12, [](double x, double y) { return 0.37 * x - 0.11 * y + 3.0; });
  struct Case {
    double interval, base;
  } cases[] = {{0.5, 0.0}, {0.3, 100.25}, {1.0, -7.3}, {0.07, 2.0}, {1e-9, 0.0}, {50.0, 0.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.interval << " from " << k.base);
    double interval = k.interval;
    TinContour listed(&e), prepared(&e);
    listed.SetEnvironment(TINCNT_Interval, &interval);
    prepared.SetEnvironment(TINCNT_Interval, &interval);
    const std::vector<double> levels = listed.SeriesLevels(k.base);
    std::vector<double> stepped;
    if (prepared.PreContouring(0, k.base, nullptr))
      for (double level = prepared.GetCurrentLevel(); level != FLT_MAX; level = prepared.PrepareNextElevation())
        stepped.push_back(level);
    prepared.PostContouring();
    EXPECT_EQ(levels, stepped);
    EXPECT_EQ(listed.GetLevelsAsked(), prepared.GetLevelsAsked());
    EXPECT_EQ(listed.FindStartTriangle(0), 0) << "nothing is left prepared";
  }
}

// One generator per group of a sorted list, its tree sorted together with
// the other groups' (TinContourGroups), against a generator given the
// group's levels alone: the same branches in the same order, so the same
// lines. The levels sit where the sorting's shortcuts could go wrong: at a
// node's elevation and within eps below one (eps lets a level reach a
// triangle its value does not), outside the surface, and split into groups
// right between such neighbours.
TEST(TinContourGroups, EachGroupGetsTheTreeOfItsOwnLevels) {
  Tessaron e;
  BuildSurface(e, 14, [](double x, double y) { return 4.0 * std::sin(x / 3.0) + 0.25 * y; }, 0.3, 7);
  e.PutNodeZ(5 * 15 + 5 + 1, e.GetNodataValue());
  e.PutNodeZ(9 * 15 + 2 + 1, e.GetNodataValue());
  const double atNode = e.GetNodeZ(3 * 15 + 7 + 1), nearNode = e.GetNodeZ(8 * 15 + 8 + 1);
  TinContour probe(&e);
  double one = 1.0;
  probe.SetEnvironment(TINCNT_Interval, &one);
  probe.SeriesLevels(0.0);
  const double halfEps = probe.GetElevationEpsilon() / 2;
  std::vector<double> levels = {-100.0, -3.0, -1.5, 0.0, 0.75, atNode - halfEps, atNode, 1.6, 2.5,
                                nearNode - halfEps, 3.0, 4.0, 5.5, 100.0};
  std::sort(levels.begin(), levels.end());
  ASSERT_EQ(std::adjacent_find(levels.begin(), levels.end()), levels.end());
  const std::size_t n = levels.size();
  auto indexOf = [&](double level) {
    return static_cast<std::size_t>(std::find(levels.begin(), levels.end(), level) - levels.begin());
  };
  const std::size_t below = indexOf(atNode), near = indexOf(nearNode - halfEps);
  std::vector<std::size_t> single(n + 1);
  for (std::size_t i = 0; i <= n; ++i) single[i] = i;
  const std::vector<std::vector<std::size_t>> splits = {
      {0, n}, single, {0, below, n}, {0, near, near + 1, n}, {0, 1, below, below + 1, n - 1, n}, {0, 3, 3, n}};

  // Per level, the triangles of two elevations or more whose range holds it.
  std::vector<uint64_t> reaching(n, 0);
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    float z[3];
    e.GetTriangleNodeZs(t, &z[0], &z[1], &z[2]);
    std::vector<double> valid;
    for (float v : z)
      if (v != e.GetNodataValue()) valid.push_back(v);
    if (valid.size() < 2) continue;
    const auto [lo, hi] = std::minmax_element(valid.begin(), valid.end());
    for (std::size_t i = 0; i < n; ++i) reaching[i] += levels[i] >= *lo && levels[i] <= *hi ? 1 : 0;
  }

  for (const std::vector<std::size_t>& starts : splits) {
    SCOPED_TRACE(::testing::Message() << starts.size() - 1 << " groups, the second from " << starts[1]);
    TinContourGroups groups(&e, levels);
    for (int32_t p = groups.PartCount() - 1; p >= 0; --p) groups.Measure(p);
    EXPECT_EQ(groups.TrianglesPerLevel(), reaching);
    ASSERT_TRUE(groups.Split(starts));
    for (int32_t p = groups.PartCount() - 1; p >= 0; --p) groups.Sort(p);
    ASSERT_EQ(groups.GroupCount(), starts.size() - 1);
    for (std::size_t g = 0; g < groups.GroupCount(); ++g) {
      SCOPED_TRACE(::testing::Message() << "group " << g);
      std::vector<double> own(levels.begin() + static_cast<std::ptrdiff_t>(starts[g]),
                              levels.begin() + static_cast<std::ptrdiff_t>(starts[g + 1]));
      TinContour alone(&e), sorted(&e);
      const int ready = alone.PreContouringElevList(static_cast<int>(own.size()), own.data());
      ASSERT_EQ(sorted.PreContouringGroup(groups, g), ready);
      if (!ready) continue;
      for (int32_t i = 0; i < static_cast<int32_t>(own.size()); ++i) {
        std::vector<int32_t> a(static_cast<std::size_t>(e.m_triangleCount)), b(a.size());
        a.resize(static_cast<std::size_t>(alone.GetTrisFromTree(i, a.data())));
        b.resize(static_cast<std::size_t>(sorted.GetTrisFromTree(i, b.data())));
        EXPECT_EQ(a, b) << "level " << own[static_cast<std::size_t>(i)];
      }
      const std::vector<Line> expected = TraceAll(alone), got = TraceAll(sorted);
      ASSERT_EQ(got.size(), expected.size());
      for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].level, expected[k].level);
        ASSERT_EQ(got[k].v.size(), expected[k].v.size());
        for (std::size_t j = 0; j < got[k].v.size(); ++j) EXPECT_TRUE(Same(got[k].v[j], expected[k].v[j]));
      }
    }
  }

  // Refusals: another engine's groups, a group beyond the last, a split
  // that does not cover the levels in order.
  TinContourGroups groups(&e, levels);
  for (int32_t p = 0; p < groups.PartCount(); ++p) groups.Measure(p);
  for (const std::vector<std::size_t>& bad : std::vector<std::vector<std::size_t>>{{}, {1, n}, {0, n - 1}, {0, 5, 4, n}})
    EXPECT_FALSE(groups.Split(bad));
  EXPECT_EQ(groups.GroupCount(), 0u);
  ASSERT_TRUE(groups.Split({0, n}));
  for (int32_t p = 0; p < groups.PartCount(); ++p) groups.Sort(p);
  Tessaron other;
  BuildSurface(other, 4, [](double x, double) { return x; });
  TinContour stranger(&other), beyond(&e);
  EXPECT_EQ(stranger.PreContouringGroup(groups, 0), 0);
  EXPECT_EQ(beyond.PreContouringGroup(groups, 1), 0);
  EXPECT_EQ(beyond.FindStartTriangle(0), 0);
}

}  // namespace
