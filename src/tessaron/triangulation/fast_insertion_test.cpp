#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "testing/fixtures.h"
#include "testing/tin_validator.h"

namespace {

using tessaron::testing::BuildTin;
using tessaron::testing::BuildTwoTriangles;
using tessaron::testing::ValidateDelaunayTin;
using tessaron::testing::ValidateOptions;
using tessaron::testing::ValidateTin;

std::vector<int> Nodes(Tessaron& e, int t) {
  TriNodes n;
  e.GetTriangleNodes(t, &n);
  return {n.node[0], n.node[1], n.node[2]};
}

void BuildOneTriangle(Tessaron& e) {
  // Clockwise: (0,0) (0,10) (10,0).
  BuildTin(e, {{0, 0, 1}, {0, 10, 2}, {10, 0, 3}}, {{{1, 2, 3}}});
}

TEST(AddPointFast, SplitsTheOnlyTriangleIntoThree) {
  Tessaron e;
  BuildOneTriangle(e);
  DDDpoint p{2, 3, 7.5f};
  EXPECT_EQ(e.AddPointFast(p), 4);
  EXPECT_EQ(e.m_triangleCount, 3);
  EXPECT_EQ(Nodes(e, 1), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(Nodes(e, 2), (std::vector<int>{1, 4, 3}));
  EXPECT_EQ(Nodes(e, 3), (std::vector<int>{4, 2, 3}));
  EXPECT_EQ(e.GetNodeEditInfo(4), NodeSource4);
  EXPECT_EQ(e.m_dataNodeCount, 4);
  EXPECT_EQ(e.m_dataTriangleCount, 3);
  EXPECT_EQ(e.m_zMax, 7.5f);
  EXPECT_TRUE(e.m_swapStack.IsEmpty());
  EXPECT_TRUE(ValidateDelaunayTin(e));
}

TEST(AddPointFast, PointOnAnInteriorSideSplitsBothTriangles) {
  Tessaron e;
  BuildTwoTriangles(e);  // 1 = (1,3,2), 2 = (1,4,3); diagonal (0,0)-(1,1)
  DDDpoint p{0.5, 0.5, 1.0f};
  EXPECT_EQ(e.AddPointFast(p), 5);
  ASSERT_EQ(e.m_triangleCount, 4);
  // The walk starts in triangle 2 and hits its side 2 (node 1 -> node 4)?
  // No: the diagonal is triangle 2's side 1 (node 3 -> node 1), so S = 3,
  // E = 1, X = 4, and Y = node 2 of triangle 1. The centre of the square is
  // co-circular with every new pair, so no swap reorders the result.
  EXPECT_EQ(Nodes(e, 3), (std::vector<int>{1, 4, 5}));  // (E, X, P)
  EXPECT_EQ(Nodes(e, 4), (std::vector<int>{3, 2, 5}));  // (S, Y, P)
  EXPECT_EQ(e.CheckDelaunay(), 0);
  EXPECT_TRUE(ValidateDelaunayTin(e));
}

TEST(AddPointFast, PointOnAHullSideAddsOneTriangle) {
  Tessaron e;
  BuildTwoTriangles(e);
  DDDpoint p{1.0, 0.25, 1.0f};
  EXPECT_EQ(e.AddPointFast(p), 5);
  EXPECT_EQ(e.m_triangleCount, 3);
  EXPECT_EQ(e.m_dataTriangleCount, 3);
  ValidateOptions o;
  o.delaunay = true;
  o.allowCollinearHull = true;
  EXPECT_TRUE(ValidateTin(e, o));
}

TEST(AddToCursorFast, ZeroTriangleAtTheEdgeToleranceGoesOnTheSide) {
  Tessaron e;
  // Two triangles over a wide quadrilateral with the side (0,0)-(0,4)
  // between them.
  BuildTin(e, {{0, 0, 0}, {0, 4, 0}, {3, 2, 0}, {-3, 2, 0}}, {{{1, 2, 3}}, {{1, 4, 2}}});
  const double tol = e.m_triangleCursor.edgeTolerance;
  // Doubled area of (x, 2) with the side is 4|x|.
  DDDpoint p{tol / 4.0, 2.0, 0.0f};
  TriangleCursor& c = e.m_triangleCursor;
  c.Init(0);
  ASSERT_TRUE(e.SearchTriangle({p.x, p.y}, c));
  ASSERT_EQ(c.edgeHit, 0);
  ASSERT_NE(c.GetBestZeroTriangleEdge(), 0);
  c.ResetStatus();
  e.SearchTriangle({p.x, p.y}, c);
  EXPECT_EQ(e.AddToCursorFast(p, c, 0), 5);
  EXPECT_EQ(e.m_triangleCount, 4);  // a side split, not three triangles out of one
  EXPECT_TRUE(ValidateTin(e));
}

TEST(AddPointFast, HullPointNearButInsideAHullSideKeepsTheHullConvex) {
  Tessaron e;
  BuildOneTriangle(e);
  const double tol = e.m_triangleCursor.edgeTolerance;
  // Inside, within the edge tolerance of the hull side (0,0)-(0,10).
  DDDpoint p{tol / 40.0, 5.0, 0.0f};
  EXPECT_EQ(e.AddPointFast(p), 4);
  EXPECT_EQ(e.m_triangleCount, 3);  // one triangle into three: no dent in the hull
  ValidateOptions o;
  o.allowCollinearHull = false;
  EXPECT_TRUE(ValidateTin(e, o));
}

TEST(AddPointFast, SnappingFlagsAndNewZ) {
  struct Case {
    bool useNewZ;
    float expectZ;
  } cases[] = {{false, 3.0f}, {true, 9.0f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.useNewZ);
    Tessaron e;
    BuildTwoTriangles(e);  // node 3 = (1,1), z 3
    e.SetUseNewZIfSnapped(k.useNewZ);
    const double s = e.m_triangleCursor.snapTolerance;
    DDDpoint p{1.0 - 0.5 * s, 1.0, 9.0f};
    EXPECT_EQ(e.AddPointFast(p), -3);
    EXPECT_EQ(e.m_nodeCount, 4);
    EXPECT_EQ(e.GetNodeZ(3), k.expectZ);
    EXPECT_EQ(e.GetNodeEditInfo(3), 1 | c_nodeInfoSnapped);
    EXPECT_TRUE(ValidateTin(e));
  }
  // Within the snapping circle of a node that the node test did not report.
  Tessaron e;
  BuildTwoTriangles(e);
  const double s = e.m_triangleCursor.snapTolerance;
  DDDpoint p{0.5 * s, 0.5 * s, 1.0f};
  TriangleCursor& c = e.m_triangleCursor;
  ASSERT_TRUE(e.SearchTriangle({p.x, p.y}, c));
  c.nodeHit = 0;
  EXPECT_EQ(e.AddToCursorFast(p, c, 0), -1);
  EXPECT_EQ(e.GetNodeEditInfo(1), 1 | c_nodeInfoSnappedZ);
}

TEST(AddPointFast, OutsideThePointIsRefused) {
  Tessaron e;
  BuildTwoTriangles(e);
  DDDpoint p{3, 3, 0};
  EXPECT_EQ(e.AddPointFast(p), 0);
  EXPECT_EQ(e.m_nodeCount, 4);
  EXPECT_EQ(e.m_triangleCount, 2);
  EXPECT_TRUE(ValidateTin(e));
}

TEST(NeedSwap, CoCircularKeepsTheDiagonalAndCheckDelaunayCountsBothSides) {
  Tessaron e;
  BuildTwoTriangles(e);
  SimpleEdgeCursor c;
  c.Init(TriangleSide{2, 1});  // the diagonal seen from triangle 2
  e.LoadSimpleEdgeCursor(c, LoadAll);
  EXPECT_EQ(c.triangleB, 1);
  EXPECT_FALSE(e.NeedSwap(c));
  EXPECT_EQ(e.CheckDelaunay(), 0);

  // A kite whose diagonal (0,0)-(0,4) is the wrong one: the apexes (±1, 2)
  // lie inside each other's circles.
  Tessaron k;
  BuildTin(k, {{0, 0, 0}, {0, 4, 0}, {1, 2, 0}, {-1, 2, 0}}, {{{1, 2, 3}}, {{1, 4, 2}}});
  EXPECT_EQ(k.CheckDelaunay(), 2);
  SimpleEdgeCursor d;
  d.Init(TriangleSide{1, 2});
  k.LoadSimpleEdgeCursor(d, LoadAll);
  ASSERT_TRUE(k.NeedSwap(d));
  EXPECT_TRUE(k.SwapEdge(d, false));
  EXPECT_EQ(k.CheckDelaunay(), 0);
  EXPECT_TRUE(ValidateDelaunayTin(k));
  // A hull side cannot swap.
  d.Init(TriangleSide{1, 1});
  k.LoadSimpleEdgeCursor(d, LoadAll);
  ASSERT_EQ(d.triangleB, 0);
  EXPECT_FALSE(k.SwapEdge(d, false));
}

TEST(AddPointFast, RandomPointsGiveADelaunayTin) {
  struct Case {
    const char* name;
    double offset;
    double scale;
  } cases[] = {{"unit", 0.0, 1.0}, {"utm", 5.4e6, 1000.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tessaron e;
    const double o = k.offset, s = k.scale;
    BuildTin(e, {{o - s, o - s, 0}, {o - s, o + 3 * s, 0}, {o + 3 * s, o - s, 0}}, {{{1, 2, 3}}});
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 3000; ++i) {
      DDDpoint p{o + s * u(rng), o + s * u(rng), static_cast<float>(u(rng))};
      ASSERT_GT(e.AddPointFast(p), 0);
    }
    EXPECT_EQ(e.m_nodeCount, 3003);
    EXPECT_EQ(e.m_triangleCount, 2 * 3003 - 2 - 3);
    EXPECT_EQ(e.CheckDelaunay(), 0);
    EXPECT_TRUE(ValidateDelaunayTin(e));
  }
}

TEST(AddPointFast, ExactGridAndCollinearRows) {
  Tessaron e;
  BuildTin(e, {{-1, -1, 0}, {-1, 41, 0}, {41, -1, 0}, {41, 41, 0}}, {{{1, 2, 4}}, {{1, 4, 3}}});
  // Rows first (many collinear points), then the rest of the grid.
  std::vector<DDDpoint> pts;
  for (int j = 0; j <= 40; j += 10)
    for (int i = 0; i <= 40; ++i) pts.push_back({double(i), double(j), 0});
  for (int j = 0; j <= 40; ++j)
    if (j % 10 != 0)
      for (int i = 0; i <= 40; ++i) pts.push_back({double(i), double(j), 0});
  for (DDDpoint& p : pts) ASSERT_GT(e.AddPointFast(p), 0);
  EXPECT_EQ(e.CheckDelaunay(), 0);
  EXPECT_TRUE(ValidateDelaunayTin(e));
  // Inserting every point again only snaps.
  for (DDDpoint& p : pts) ASSERT_LT(e.AddPointFast(p), 0);
  EXPECT_EQ(e.m_nodeCount, 4 + 41 * 41);
}

TEST(LoadSimpleEdgeCursor, SidesThatDoNotExist) {
  Tessaron e;
  BuildTwoTriangles(e);
  for (int side : {0, 4, -1}) {
    SCOPED_TRACE(side);
    SimpleEdgeCursor c;
    c.Init(TriangleSide{1, side});
    e.LoadSimpleEdgeCursor(c, LoadAll);
    EXPECT_EQ(c.triangleB, 0);
    EXPECT_FALSE(e.NeedSwap(c));
    EXPECT_FALSE(e.SwapEdge(c, true));
    DDDpoint p{0.5, 0.25, 0};
    TriangleCursor t = e.m_triangleCursor;
    ASSERT_TRUE(e.SearchTriangle({p.x, p.y}, t));
    EXPECT_EQ(e.AddEdgeHitFast(p, t, side, 5), 0);
    EdgeInfo out;
    e.DetermineEntryEdge(side, 1, t, out);
    EXPECT_EQ(out.triangle, 0);
  }
  EXPECT_EQ(e.m_triangleCount, 2);
  EXPECT_TRUE(ValidateTin(e));
}

}  // namespace
