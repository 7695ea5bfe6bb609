#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/battery.h"
#include "tessaron/search/walking_cursor.h"
#include "tessaron/triangulation/bulk_build.h"
#include "tessaron/api/editing_api.h"
#include "testing/fixtures.h"
#include "testing/tin_validator.h"

namespace {

using namespace tessaron::testing;

// A triangle as its corners' coordinates, rotated to start at the smallest
// corner, so that equal triangles compare equal whatever their numbering.
using Corners = std::array<double, 6>;

std::vector<Corners> TriangleSet(Tessaron& e) {
  std::vector<Corners> out;
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    DDpoint p[3];
    e.QueryTriangleXYs(t, p[0], p[1], p[2]);
    int first = 0;
    for (int k = 1; k < 3; ++k)
      if (p[k].x < p[first].x || (p[k].x == p[first].x && p[k].y < p[first].y)) first = k;
    Corners c;
    for (int k = 0; k < 3; ++k) c[2 * k] = p[(first + k) % 3].x, c[2 * k + 1] = p[(first + k) % 3].y;
    out.push_back(c);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<DDDpoint> Uniform(int n, double x0, double y0, double size, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, size);
  std::vector<DDDpoint> pts(static_cast<size_t>(n));
  for (DDDpoint& p : pts) {
    p.x = x0 + u(rng), p.y = y0 + u(rng);
    p.z = static_cast<float>(0.01 * (p.x - x0) - 0.02 * (p.y - y0));
  }
  return pts;
}

std::vector<DDDpoint> Clustered(int n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1000.0), spread(0.5, 40.0);
  std::normal_distribution<double> g(0.0, 1.0);
  std::vector<std::array<double, 3>> clusters(40);
  for (auto& c : clusters) c = {u(rng), u(rng), spread(rng)};
  std::uniform_int_distribution<size_t> pick(0, clusters.size() - 1);
  std::vector<DDDpoint> pts(static_cast<size_t>(n));
  for (DDDpoint& p : pts) {
    const auto& c = clusters[pick(rng)];
    p = {c[0] + c[2] * g(rng), c[1] + c[2] * g(rng), 1.0f};
  }
  return pts;
}

// An insertion order in which about a third of the points lie beyond the
// hull when they come: sorted by distance from the centre scaled by a random
// factor, so the front moves outwards while points fill in behind it.
void OrderOutwards(std::vector<DDDpoint>& pts, uint64_t seed) {
  double cx = 0, cy = 0;
  for (const DDDpoint& p : pts) cx += p.x, cy += p.y;
  cx /= static_cast<double>(pts.size()), cy /= static_cast<double>(pts.size());
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::pair<double, DDDpoint>> keyed;
  for (const DDDpoint& p : pts) keyed.push_back({std::hypot(p.x - cx, p.y - cy) * (1.0 + 0.05 * u(rng)), p});
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < pts.size(); ++i) pts[i] = keyed[i].second;
}

// Grows a TIN from the first three points (written as one clockwise
// triangle) by AddPoint of every other point; returns how many lay beyond
// the hull when inserted.
int GrowIncrementally(Tessaron& e, const std::vector<DDDpoint>& pts) {
  std::vector<DDDpoint> first(pts.begin(), pts.begin() + 3);
  const DDpoint a{first[0].x, first[0].y}, b{first[1].x, first[1].y}, c{first[2].x, first[2].y};
  const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  BuildTin(e, first, {area < 0 ? TriNodes{{1, 2, 3}} : TriNodes{{1, 3, 2}}});
  // Tolerances of the whole data, as a host that knows its extent sets them.
  XYbox box{1e300, 1e300, -1e300, -1e300};
  for (const DDDpoint& p : pts)
    box = {std::min(box.xmin, p.x), std::min(box.ymin, p.y), std::max(box.xmax, p.x), std::max(box.ymax, p.y)};
  e.DefineTolerances(&box);
  EXPECT_EQ(e.PrepareSearch(), TinOk);
  int beyond = 0;
  for (size_t i = 3; i < pts.size(); ++i) {
    DDDpoint p = pts[i];
    const DDpoint xy{p.x, p.y};
    if (TIN_Search(&e, &xy)->exitSide != 0) ++beyond;
    const int before = e.m_nodeCount;
    const int r = e.AddPoint(&p);
    EXPECT_EQ(r, before + 1) << "point " << i;
    if (r != before + 1) break;
  }
  return beyond;
}

TEST(AddPoint, IncrementalEqualsBulk) {
  struct Case {
    const char* name;
    std::vector<DDDpoint> pts;
  };
  const int n = 20000;
  const std::vector<Case> cases = {
      {"uniform", Uniform(n, 0.0, 0.0, 1000.0, 11)},
      {"clustered", Clustered(n, 12)},
      {"utm", Uniform(n, 500000.0, 5000000.0, 10000.0, 13)},
  };
  for (Case k : cases) {
    SCOPED_TRACE(k.name);
    OrderOutwards(k.pts, 21);
    Tessaron grown;
    const int beyond = GrowIncrementally(grown, k.pts);
    EXPECT_GT(beyond, n / 5) << beyond;
    EXPECT_LT(beyond, n / 2) << beyond;
    Tessaron bulk;
    ASSERT_EQ(TIN_BuildFromPoints(&bulk, k.pts.data(), n), TinOk);
    EXPECT_EQ(grown.m_nodeCount, n);
    EXPECT_EQ(grown.m_triangleCount, bulk.m_triangleCount);
    EXPECT_TRUE(TriangleSet(grown) == TriangleSet(bulk));
    EXPECT_TRUE(ValidateDelaunayTin(grown));
    EXPECT_EQ(grown.CheckDelaunay(), 0);
    EXPECT_EQ(grown.m_dataNodeCount, n);
    EXPECT_EQ(grown.m_dataTriangleCount, grown.m_triangleCount);
  }
}

TEST(AddPoint, ExactGridStaysValid) {
  struct Case {
    const char* name;
    double x0, y0, step;
  };
  for (const Case& k : {Case{"unit", 0, 0, 1}, Case{"utm", 500000, 5000000, 0.5}, Case{"tiny", 0, 0, 1e-6}}) {
    SCOPED_TRACE(k.name);
    const int m = 40;
    std::vector<DDDpoint> pts;
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i) pts.push_back({k.x0 + i * k.step, k.y0 + j * k.step, float(i + j)});
    std::mt19937_64 rng(5);
    std::shuffle(pts.begin(), pts.end(), rng);
    // A first triangle that is not degenerate.
    for (size_t i = 2; i < pts.size(); ++i) {
      const double area = (pts[1].x - pts[0].x) * (pts[i].y - pts[0].y) - (pts[1].y - pts[0].y) * (pts[i].x - pts[0].x);
      if (area != 0) {
        std::swap(pts[2], pts[i]);
        break;
      }
    }
    Tessaron e;
    GrowIncrementally(e, pts);
    EXPECT_EQ(e.m_nodeCount, m * m);
    EXPECT_EQ(e.m_triangleCount, 2 * (m - 1) * (m - 1));
    EXPECT_TRUE(ValidateDelaunayTin(e));
    EXPECT_EQ(e.CheckDelaunay(), 0);
  }
}

}  // namespace
