#include "tessaron/core/adjacency.h"

#include <gtest/gtest.h>

#include "tessaron/api/adjacency_api.h"
#include "tessaron/core/tessaron.h"
#include "testing/fixtures.h"
#include "testing/tin_validator.h"

namespace {

using tessaron::testing::ValidateTin;

TEST(EdgeCode, BothWays) {
  struct Case {
    int triangle, side, code;
  } cases[] = {{1, 1, 1}, {1, 3, 3}, {2, 1, 4}, {0, 0, 0}, {1000000, 2, 2999999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(TIN_EdgeCode(c.triangle, c.side), c.code);
    EXPECT_EQ(TIN_DecodeEdge(c.code), (TriangleSide{c.triangle, c.side}));
  }
}

TEST(TriangleEdges, RegularAndHullSides) {
  Tessaron e;
  tessaron::testing::BuildTwoTriangles(e);
  TriEdges t;
  e.GetTriangleEdges(1, &t);
  EXPECT_EQ(t.edge[1].attribute, 1);  // the diagonal
  EXPECT_EQ(t.edge[1].tagValue, 0);
  EXPECT_EQ(t.edge[1].triangle, 2);
  EXPECT_EQ(t.edge[1].side, 1);
  EXPECT_EQ(t.edge[0].attribute, 9);  // hull
  // A hull side cannot keep an attribute: written as 4 it reads back as 9.
  t.edge[0].attribute = 4;
  e.PutTriangleEdges(1, &t);
  e.GetTriangleEdges(1, &t);
  EXPECT_EQ(t.edge[0].attribute, 9);
  EXPECT_EQ(e.m_tedg.GetElement(1).side[0], 0);
  EXPECT_EQ(e.GetNeighborEdge(TriangleSide{1, 2}), (TriangleSide{2, 1}));
  EXPECT_EQ(e.GetNeighborEdge(TriangleSide{1, 1}), (TriangleSide{0, 0}));
  EXPECT_THROW(
      {
        EdgeInfo x;
        e.GetEdgeInfo(0, &x);
      },
      TinFdsException);
  EXPECT_TRUE(ValidateTin(e));
}

TEST(TriangleEdges, SpecialEdgesUseOneRecordPerSideAndRecycleSlots) {
  Tessaron e;
  tessaron::testing::BuildSixAroundNode(e);
  // Side 2 of triangle 5 is the spoke from the centre to a ring node.
  const int code = TIN_EdgeCode(5, 2);
  const int four = 4, seven = 7;
  e.UpdateEdgeInfo(code, &four, &seven);
  EXPECT_EQ(e.m_edgeRecordCount, 2);
  EXPECT_TRUE(e.HasBreaklines());
  EdgeInfo a, b;
  e.GetEdgeInfo(code, &a);
  EXPECT_EQ(a.attribute, 4);
  EXPECT_EQ(a.tagValue, 7);
  e.GetEdgeInfo(TriangleSide{a.triangle, a.side}, &b);
  EXPECT_EQ(b.attribute, 4);
  EXPECT_EQ(b.tagValue, 7);
  EXPECT_EQ(b.triangle, 5);
  EXPECT_TRUE(e.IsSurfaceBreakEdge(&a));
  EXPECT_TRUE(ValidateTin(e));
  long type4 = 0, type2 = 0, tagged = 0;
  e.GetSpecialEdgeCounts(true, &type4, &type2, &tagged);
  EXPECT_EQ(type4, 1);
  EXPECT_EQ(tagged, 1);

  const int one = 1, zero = 0;
  e.UpdateEdgeInfo(code, &one, &zero);
  EXPECT_FALSE(e.HasBreaklines());  // the records are free, the count stays
  EXPECT_EQ(e.m_edgeRecordCount, 2);
  const int freedLast = e.m_freeEdgeRecord;
  const int two = 2;
  e.UpdateEdgeInfo(TIN_EdgeCode(1, 2), &two, nullptr);
  EXPECT_EQ(-e.m_tedg.GetElement(1).side[1], freedLast);  // most recently freed slot first
  EXPECT_EQ(e.m_edgeRecordCount, 2);
  EXPECT_TRUE(e.HasEdgeType(2));
  EXPECT_FALSE(e.HasEdgeType(4));
  EXPECT_TRUE(e.HasEdgeType(1));
  EXPECT_TRUE(ValidateTin(e));
}

TEST(TriangleEdges, SpecialEdgeCountsHalveInteriorEdges) {
  Tessaron e;
  tessaron::testing::BuildSixAroundNode(e);
  const int four = 4;
  e.UpdateEdgeInfo(TIN_EdgeCode(1, 2), &four, nullptr);
  e.UpdateEdgeInfo(TIN_EdgeCode(3, 2), &four, nullptr);
  EdgeInfo x;
  e.GetEdgeInfo(TIN_EdgeCode(3, 2), &x);
  e.SetTriangleOutside(x.triangle, 1);  // one side of the second edge is outside
  long type4 = 0, regular = 0, outside = 0;
  e.GetEdgeCounts(true, &regular, &type4, nullptr, nullptr, &outside);
  EXPECT_EQ(type4, 2);
  // 12 edges: 2 special spokes, 6 hull sides and 4 regular spokes; the one
  // bordering the outside triangle is seen from its inside side only.
  EXPECT_EQ(regular, 4);
  EXPECT_EQ(outside, 1);  // the outside triangle's hull side
  e.SetTriangleOutside(x.triangle, 0);
  e.GetEdgeCounts(false, &regular, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(regular, 4);  // cached
}

TEST(TriangleEdges, OldGenerationCoding) {
  Tessaron e;
  tessaron::testing::BuildTwoTriangles(e);
  struct Case {
    int attribute, neighbourCode;
    int32_t stored;
  } cases[] = {{2, 5, -0x40000005}, {2, 0, -0x40000000}, {4, 5, -5}, {1, 5, 5}, {1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const TriangleSide nb = TIN_DecodeEdge(c.neighbourCode);
    e.UpdateEdgeInfoV7(1, 0, nb.triangle, nb.side, c.attribute);
    EXPECT_EQ(e.m_tedg.GetElement(1).side[0], c.stored);
    TriEdges t;
    e.GetTriangleEdgesV7(1, &t);
    EXPECT_EQ(t.edge[0].attribute & ~8, c.attribute);
    EXPECT_EQ(TIN_EdgeCode(t.edge[0].triangle, t.edge[0].side), c.neighbourCode);
  }
  // Values with no neighbour of their own.
  e.m_tedg.GetElement(1).side[0] = -0x3FFFFFFF;
  TriEdges t;
  e.GetTriangleEdgesV7(1, &t);
  EXPECT_EQ(t.edge[0].attribute, 2 | 8);
  e.m_tedg.GetElement(1).side[0] = -0x7FFFFFFF;
  e.GetTriangleEdgesV7(1, &t);
  EXPECT_EQ(t.edge[0].attribute, 4 | 8);
  EXPECT_EQ(t.edge[0].triangle, 0);
}

TEST(TriangleEdges, MoveTriangleEdgesRecordRetargetsNeighbours) {
  Tessaron e;
  tessaron::testing::BuildSixAroundNode(e);
  const int four = 4;
  e.UpdateEdgeInfo(TIN_EdgeCode(6, 2), &four, nullptr);  // give triangle 6 a special spoke
  e.MoveTriangleEdgesRecord(6, 7);
  e.m_triangleCount = 7;
  // Triangle 6 is now a stale copy; remove it by moving 7 back over it.
  e.MoveTriangleEdgesRecord(7, 6);
  e.m_triangleCount = 6;
  EXPECT_TRUE(ValidateTin(e));
  EdgeInfo x;
  e.GetEdgeInfo(TIN_EdgeCode(6, 2), &x);
  EXPECT_EQ(x.attribute, 4);
  EXPECT_EQ(e.m_teval.GetElement(-e.m_tedg.GetElement(6).side[1]).ownCode, TIN_EdgeCode(6, 2));
}

TEST(EdgeFan, InteriorNodeHasSixEdges) {
  Tessaron e;
  tessaron::testing::BuildSixAroundNode(e);
  TinSimpleArray<TriangleSide> fan(4, 4);
  const TriangleSide start{1, 2};  // node 1 -> a ring node
  ASSERT_EQ(e.QueryEdgeFan(start, false, fan), TinOk);
  ASSERT_EQ(fan.GetCount(), 6);
  EXPECT_EQ(fan.Get(1), start);
  TriNodes n;
  for (int i = 1; i <= 6; ++i) {
    const TriangleSide s = fan.Get(i);
    e.GetTriangleNodes(s.triangle, &n);
    EXPECT_EQ(n.node[(s.side + 1) % 3], 1) << "edge " << i << " does not leave the centre";
  }
}

TEST(EdgeFan, HullNodeWithMarker) {
  Tessaron e;
  tessaron::testing::BuildSixAroundNode(e);
  // Ring node 2 lies on the hull with two triangles; the three-triangle case
  // needs the grid: its node at (1, 0) bottom row has three.
  Tessaron g;
  tessaron::testing::BuildGrid(g, 2);
  // Node 2 is (1, 0). Find the edge leaving it in the middle of its fan.
  TinSimpleArray<TriangleSide> fan(4, 4);
  TriangleSide start{0, 0};
  for (int t = 1; t <= g.m_triangleCount && start.triangle == 0; ++t) {
    TriNodes n;
    g.GetTriangleNodes(t, &n);
    for (int k = 1; k <= 3; ++k)
      if (n.node[(k + 1) % 3] == 2 && n.node[k - 1] == 5) start = TriangleSide{t, k};  // (1,0) -> (1,1)
  }
  ASSERT_NE(start.triangle, 0);
  ASSERT_EQ(g.QueryEdgeFan(start, false, fan), TinOk);
  ASSERT_EQ(fan.GetCount(), 4);
  EXPECT_EQ(fan.Get(1), start);
  EXPECT_LT(fan.Get(3).side, 0);  // the marker names a hull side
  EXPECT_EQ(g.GetNeighborEdge(TriangleSide{fan.Get(3).triangle, -fan.Get(3).side}).triangle, 0);
  ASSERT_EQ(g.QueryEdgeFan(start, true, fan), TinOk);
  EXPECT_EQ(fan.GetCount(), 3);
}

TEST(EdgeFan, InconsistentAdjacencyIsReported) {
  Tessaron e;
  tessaron::testing::BuildSixAroundNode(e);
  e.UpdateRegularEdgeNeighbor(2, 0, 40, 1);  // a neighbour beyond the triangle count
  TinSimpleArray<TriangleSide> fan(4, 4);
  EXPECT_EQ(e.QueryEdgeFan(TriangleSide{1, 2}, false, fan), TinInconsistent);
}

TEST(HullWalk, GoesRoundTheHullAndEndsOnInteriorNodes) {
  Tessaron g;
  tessaron::testing::BuildGrid(g, 3);
  TriangleSide hull{0, 0};
  int hullSides = 0;
  for (int t = 1; t <= g.m_triangleCount; ++t)
    for (int k = 1; k <= 3; ++k)
      if (g.GetNeighborEdge(TriangleSide{t, k}).triangle == 0) {
        ++hullSides;
        if (hull.triangle == 0) hull = TriangleSide{t, k};
      }
  ASSERT_EQ(hullSides, 12);
  for (bool cw : {true, false}) {
    SCOPED_TRACE(cw);
    TriangleSide s = hull;
    int steps = 0;
    do {
      TriangleSide next = cw ? TIN_NextCWhullEdge(&g, &s) : TIN_NextCCWhullEdge(&g, &s);
      ASSERT_NE(next.triangle, 0);
      ASSERT_EQ(g.GetNeighborEdge(next).triangle, 0);
      TriNodes a, b;
      g.GetTriangleNodes(s.triangle, &a);
      g.GetTriangleNodes(next.triangle, &b);
      if (cw)  // next starts where s ends
        EXPECT_EQ(b.node[(next.side + 1) % 3], a.node[s.side - 1]);
      else
        EXPECT_EQ(b.node[next.side - 1], a.node[(s.side + 1) % 3]);
      s = next;
    } while (!(s == hull) && ++steps < 100);
    EXPECT_EQ(steps, 11);
  }
  // Started on an interior side the walk ends with (0, 0) instead of looping.
  Tessaron six;
  tessaron::testing::BuildSixAroundNode(six);
  TriangleSide interior{1, 2};
  EXPECT_EQ(TIN_NextCCWhullEdge(&six, &interior), (TriangleSide{0, 0}));
  TriangleSide zero{0, 0};
  EXPECT_EQ(TIN_NextCWhullEdge(&six, &zero), (TriangleSide{0, 0}));
}

TEST(Navigation, Rotations) {
  Tessaron e;
  tessaron::testing::BuildSixAroundNode(e);
  const TriangleSide spoke{1, 2};
  TriangleSide out;
  e.QueryNextEdgeInTriangle(spoke, out);
  EXPECT_EQ(out, (TriangleSide{1, 3}));
  e.QueryPreviousEdgeInTriangle(spoke, out);
  EXPECT_EQ(out, (TriangleSide{1, 1}));
  // Clockwise then counter-clockwise around the centre comes back.
  TriangleSide cw, back;
  e.QueryNextClockwiseEdge(spoke, cw);
  e.QueryNextCClockwiseEdge(cw, back);
  EXPECT_EQ(back, spoke);
  TriangleSide s = spoke, ccw;
  e.QueryNextCClockwiseEdge(spoke, ccw);
  EXPECT_EQ(TIN_NextCCWEdge(&e, &s), ccw);
  TriangleSide hull{1, 3};  // ring side: the hull
  EXPECT_EQ(TIN_NextCWEdge(&e, &hull), (TriangleSide{0, 0}));
  EXPECT_EQ(TIN_NextCCWEdge(&e, &hull), (TriangleSide{0, 0}));
}

}  // namespace
