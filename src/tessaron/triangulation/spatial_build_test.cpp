#include "tessaron/triangulation/spatial_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/surface/batch_interpolation.h"
#include "tessaron/triangulation/bulk_build.h"
#include "testing/tin_validator.h"

namespace {

// A triangle as its three corners, rotated to start at the smallest, and
// whether it lies outside the data area.
using Corners = std::array<std::pair<double, double>, 3>;
std::set<std::pair<Corners, bool>> TrianglesOf(Tessaron& e) {
  std::set<std::pair<Corners, bool>> out;
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    DDpoint a, b, c;
    e.QueryTriangleXYs(t, a, b, c);
    Corners k{{{a.x, a.y}, {b.x, b.y}, {c.x, c.y}}};
    std::rotate(k.begin(), std::min_element(k.begin(), k.end()), k.end());
    out.insert({k, e.HasOutsideMask(t)});
  }
  return out;
}

// Mean distance from node k to node k + 1, and from the centroid of
// triangle t to that of t + 1.
double MeanNodeStep(Tessaron& e) {
  double sum = 0;
  for (int k = 1; k < e.m_nodeCount; ++k) {
    DDpoint a, b;
    e.GetNodeXY(k, &a);
    e.GetNodeXY(k + 1, &b);
    sum += std::hypot(a.x - b.x, a.y - b.y);
  }
  return sum / (e.m_nodeCount - 1);
}

double MeanTriangleStep(Tessaron& e) {
  double sum = 0;
  for (int t = 1; t < e.m_triangleCount; ++t) {
    DDpoint a, b;
    e.GetTriangleCenter(t, a);
    e.GetTriangleCenter(t + 1, b);
    sum += std::hypot(a.x - b.x, a.y - b.y);
  }
  return sum / (e.m_triangleCount - 1);
}

TEST(TIN_BuildFromPointsSpatial, SameTrianglesNumberedAlongTheCurveWithTheMap) {
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> u(0.0, 500.0);
  std::vector<DDDpoint> pts(20000);
  for (DDDpoint& p : pts) p = DDDpoint{u(rng), u(rng), 0.0};
  // Duplicates: exact copies and copies within the snapping box.
  const XYbox box{0, 0, 500, 500};
  const double half = 0.5 * Tessaron::SnappingToleranceOf(&box);
  for (int i = 0; i < 200; ++i) {
    DDDpoint d = pts[i * 37];
    if (i % 2) d.x += half;
    pts.push_back(d);
  }
  std::shuffle(pts.begin(), pts.end(), rng);
  // Some points without elevation: triangles outside the data area, and
  // special edges with their records along its border.
  for (size_t i = 0; i < pts.size(); ++i)
    pts[i].z = i % 97 == 5 ? -3.4028235e38f : static_cast<float>(0.1 * pts[i].x + std::sin(pts[i].y / 20.0));
  const int n = static_cast<int>(pts.size());

  Tessaron plain, spatial;
  ASSERT_EQ(TIN_BuildFromPoints(&plain, pts.data(), n), TinOk);
  std::vector<int> map(n, -1);
  ASSERT_EQ(TIN_BuildFromPointsSpatial(&spatial, pts.data(), n, map.data()), TinOk);
  EXPECT_TRUE(tessaron::testing::ValidateDelaunayTin(spatial));
  EXPECT_EQ(spatial.m_nodeCount, plain.m_nodeCount);
  EXPECT_EQ(spatial.GetMergedPointCount(), 200);
  EXPECT_EQ(TrianglesOf(spatial), TrianglesOf(plain));
  EXPECT_EQ(spatial.m_dataTriangleCount, plain.m_dataTriangleCount);
  // Neighbouring nodes and triangles lie close together, where input and
  // creation order scatter them.
  EXPECT_LT(MeanNodeStep(spatial) * 20, MeanNodeStep(plain));
  EXPECT_LT(MeanTriangleStep(spatial) * 2, MeanTriangleStep(plain));

  const double snap = spatial.m_snapping.tol;
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    ASSERT_GE(map[i], 1);
    ASSERT_LE(map[i], spatial.m_nodeCount);
    DDpoint p;
    spatial.GetNodeXY(map[i], &p);
    EXPECT_LE(std::fabs(p.x - pts[i].x), snap);
    EXPECT_LE(std::fabs(p.y - pts[i].y), snap);
  }

  // The same surface: the two numberings differ only in the rounding of
  // the weights.
  std::vector<DDpoint> q(5000);
  for (DDpoint& p : q) p = DDpoint{u(rng), u(rng)};
  std::vector<float> a(q.size()), b(q.size());
  plain.PrepareSearch();
  spatial.PrepareSearch();
  ASSERT_EQ(TIN_InterpolateBatch(&plain, q.data(), 5000, a.data(), Linear, 1), TinOk);
  ASSERT_EQ(TIN_InterpolateBatch(&spatial, q.data(), 5000, b.data(), Linear, 1), TinOk);
  for (size_t i = 0; i < q.size(); ++i) {
    ASSERT_EQ(a[i] == -3.4028235e38f, b[i] == -3.4028235e38f) << i;
    EXPECT_NEAR(a[i], b[i], 1e-4) << i;
  }
}

TEST(TIN_BuildFromPointsSpatial, ErrorsAreTheBulkBuildersAndLeaveTheMap) {
  const DDDpoint good[4] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  const DDDpoint bad[4] = {{0, 0, 1}, {NAN, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  const DDDpoint line[4] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}};
  struct Case {
    const char* name;
    const DDDpoint* points;
    int count;
  } cases[] = {{"null points", nullptr, 4}, {"too few", good, 2}, {"non-finite", bad, 4}, {"collinear", line, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tessaron a, b;
    int map[4] = {-7, -7, -7, -7};
    EXPECT_EQ(TIN_BuildFromPointsSpatial(&a, c.points, c.count, map), TIN_BuildFromPoints(&b, c.points, c.count));
    EXPECT_EQ(a.m_nodeCount, 0);
    EXPECT_EQ(map[0], -7);
  }
  EXPECT_EQ(TIN_BuildFromPointsSpatial(nullptr, good, 4, nullptr), TinNullArgument);
  Tessaron e;
  EXPECT_EQ(TIN_BuildFromPointsSpatial(&e, good, 4, nullptr), TinOk);
  EXPECT_EQ(e.m_nodeCount, 4);
}

}  // namespace
