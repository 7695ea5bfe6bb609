#include "tessaron/products/flow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testing/fixtures.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/products/test_surfaces.h"

namespace {

using tessaron::testing::BuildSurface;
using tessaron::testing::FindSide;

int NodeAt(Tessaron& e, double x, double y) {
  for (int n = 1; n <= e.m_nodeCount; ++n) {
    DDpoint p;
    e.GetNodeXY(n, &p);
    if (p.x == x && p.y == y) return n;
  }
  return 0;
}

struct Step {
  TriangleSide side;
  int hitType;
  double param;
  DDDpoint point;
};

// Follows the path from a position until it ends (at most `limit` steps).
std::vector<Step> Follow(Tessaron& e, TriangleSide s, int hit, DDDpoint p, int limit = 1000) {
  std::vector<Step> path;
  double param = 0;
  while (s.triangle != 0 && static_cast<int>(path.size()) < limit) {
    s = TIN_NextFlowEdge(&e, s, &hit, &param, &p);
    if (s.triangle != 0) path.push_back({s, hit, param, p});
  }
  return path;
}

TEST(TIN_NextFlowEdge, TiltedPlaneRunsStraightDownhillToTheHull) {
  Tessaron e;
  BuildSurface(e, 5, [](double x, double) { return -x; });
  // Enter the triangle right of the side (1, 2) -> (1, 3) at y = 2.4.
  const TriangleSide entry = FindSide(e, NodeAt(e, 1, 2), NodeAt(e, 1, 3));
  ASSERT_NE(entry.triangle, 0);
  const std::vector<Step> path = Follow(e, entry, 0, DDDpoint{1, 2.4, -1});
  ASSERT_GE(path.size(), 7u);  // two sides per cell, four cells
  double x = 1;
  for (const Step& s : path) {
    EXPECT_EQ(s.hitType, 0);
    EXPECT_NEAR(s.point.y, 2.4, 1e-12);
    EXPECT_GT(s.point.x, x);
    EXPECT_NEAR(s.point.z, -s.point.x, 1e-5);
    x = s.point.x;
  }
  EXPECT_NEAR(path.back().point.x, 4.4, 1e-12) << "the last diagonal crossed before the hull x = 5";
  // The step that reaches x = 5 leaves through the hull and ends the path.
  int hit = 0;
  double param = 0;
  DDDpoint p = path.back().point;
  const TriangleSide last = TIN_NextFlowEdge(&e, path.back().side, &hit, &param, &p);
  EXPECT_EQ(last.triangle, 0);
}

TEST(TIN_NextFlowEdge, DescentThroughANodeReportsTheNode) {
  Tessaron e;
  BuildSurface(e, 4, [](double x, double y) { return -x - 0.5 * y; });
  // From (1, 2.5) the descent (1, 0.5) runs exactly through the node (2, 3).
  const TriangleSide entry = FindSide(e, NodeAt(e, 1, 2), NodeAt(e, 1, 3));
  int hit = 0;
  double param = 0;
  DDDpoint p{1, 2.5, -2.25f};
  const TriangleSide s = TIN_NextFlowEdge(&e, entry, &hit, &param, &p);
  ASSERT_EQ(s.triangle, entry.triangle);
  ASSERT_GE(hit, 1);
  TriNodes n;
  e.GetTriangleNodes(s.triangle, &n);
  EXPECT_EQ(n.node[hit - 1], NodeAt(e, 2, 3));
  EXPECT_TRUE(param == 0 || param == 1);
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, 3);
  // From the node the path goes on downhill.
  const std::vector<Step> path = Follow(e, s, hit, p, 50);
  ASSERT_FALSE(path.empty());
  EXPECT_GT(path.front().point.x, 2);
}

TEST(TIN_NextFlowEdge, PitEndsThePath) {
  Tessaron e;
  std::vector<DDDpoint> nodes{{0, 0, 0}};
  for (int k = 0; k < 6; ++k) nodes.push_back({std::cos(k * M_PI / 3), std::sin(k * M_PI / 3), 1.0f + 0.1f * k});
  std::vector<TriNodes> tris;
  for (int k = 0; k < 6; ++k) tris.push_back({{1, 2 + (k + 1) % 6, 2 + k}});
  tessaron::testing::BuildTin(e, nodes, tris);
  // At the centre (node 1 of triangle 1) nothing descends.
  int hit = 1;
  double param = 0;
  DDDpoint p{0, 0, 0};
  EXPECT_EQ(TIN_NextFlowEdge(&e, TriangleSide{1, 1}, &hit, &param, &p).triangle, 0);
  // From a ring node the path runs into the centre and stops there.
  const TriangleSide onRing = FindSide(e, 1, 5);  // ends at ring node 5
  ASSERT_NE(onRing.triangle, 0);
  const std::vector<Step> path = Follow(e, onRing, onRing.side, DDDpoint{nodes[4].x, nodes[4].y, nodes[4].z});
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.back().point.x, 0);
  EXPECT_EQ(path.back().point.y, 0);
  EXPECT_NE(path.back().hitType, 0);
  EXPECT_LT(path.size(), 4u);
}

TEST(TIN_NextFlowEdge, ValleyFloorFollowsTheEntrySideDownhill) {
  // Two triangles meeting along the valley floor (0,0)-(0,2), which falls
  // towards (0,0); the banks rise to x = -1 and x = 1.
  Tessaron e;
  tessaron::testing::BuildTin(e, {{0, 0, 0}, {0, 2, 1}, {1, 1, 3}, {-1, 1, 3}}, {{{1, 2, 3}}, {{1, 4, 2}}});
  // Enter triangle 1 through the floor side at (0, 1): its descent points
  // back across the floor, so the path moves to the floor's lower end.
  const TriangleSide floor = FindSide(e, 1, 2);
  ASSERT_EQ(floor.triangle, 1);
  int hit = 0;
  double param = 0;
  DDDpoint p{0, 1, 0.5f};
  const TriangleSide s = TIN_NextFlowEdge(&e, floor, &hit, &param, &p);
  EXPECT_EQ(s.triangle, 1);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(hit, 1);
}

TEST(TIN_NextFlowEdge, OutsideOrNodataTrianglesEndThePath) {
  Tessaron e;
  BuildSurface(e, 3, [](double x, double) { return -x; });
  const TriangleSide entry = FindSide(e, NodeAt(e, 1, 1), NodeAt(e, 1, 2));
  e.SetTriangleOutside(entry.triangle, 1);
  int hit = 0;
  double param = 0;
  DDDpoint p{1, 1.5, -1};
  EXPECT_EQ(TIN_NextFlowEdge(&e, entry, &hit, &param, &p).triangle, 0);
  e.SetTriangleOutside(entry.triangle, 0);
  e.PutNodeZ(NodeAt(e, 2, 2), e.GetNodataValue());
  EXPECT_EQ(TIN_NextFlowEdge(&e, entry, &hit, &param, &p).triangle, 0);
}

TEST(TIN_FirstFlowEdge, LocatesTheStartAndStepsDownhill) {
  Tessaron e;
  BuildSurface(e, 5, [](double x, double) { return -x; });
  e.PrepareSearch();
  ASSERT_NE(e.m_searchHook, nullptr);
  DDDpoint start{0.3, 2.4, 0}, at{};
  int hit = -1;
  double param = 0;
  TriangleSide s = TIN_FirstFlowEdge(&e, &start, &hit, &param, &at);
  EXPECT_NEAR(start.z, -0.3, 1e-6);
  ASSERT_NE(s.triangle, 0);
  EXPECT_EQ(hit, 0);
  EXPECT_NEAR(at.y, 2.4, 1e-12);
  EXPECT_GT(at.x, 0.3);
  int steps = 0;
  while (s.triangle != 0 && steps < 100) {
    s = TIN_NextFlowEdge(&e, s, &hit, &param, &at);
    ++steps;
    if (s.triangle != 0) {
      EXPECT_NEAR(at.y, 2.4, 1e-12);
    }
  }
  EXPECT_EQ(s.triangle, 0) << "leaves through the hull";
  DDDpoint outside{9, 9, 0};
  EXPECT_EQ(TIN_FirstFlowEdge(&e, &outside, &hit, &param, &at).triangle, 0);
}

}  // namespace
