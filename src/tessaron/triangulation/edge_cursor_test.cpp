#include <gtest/gtest.h>

#include <vector>

#include "tessaron/api/editing_api.h"
#include "tessaron/core/tessaron.h"
#include "testing/fixtures.h"
#include "testing/tin_validator.h"

namespace {

using namespace tessaron::testing;

// A(0,0) C(4,0) D(2,1) B(2,-1): triangle 1 = (A, D, C) above the diagonal
// A-C, triangle 2 = (A, C, B) below it. Both apexes see the diagonal at
// about 127 degrees, so it fails the Delaunay test from both sides.
void BuildRhombus(Tessaron& e, double by = -1.0) {
  BuildTin(e, {{0, 0, 0}, {4, 0, 4}, {2, 1, 3}, {2, by, 1}}, {{{1, 3, 2}}, {{1, 2, 4}}});
  ASSERT_EQ(e.PrepareSearch(), TinOk);
}

EdgeCursor_* LoadedCursor(Tessaron& e, TriangleSide s) {
  EdgeCursor_* c = e.MakeEdgeCursor();
  c->engine = &e;
  c->side = s;
  c->needsLoad = true;
  e.LoadEdgeCursor(c, LoadAll);
  return c;
}

std::vector<TriangleSide> g_seen;
unsigned char RecordAndKeep(EdgeCursor_* c) {
  g_seen.push_back(c->side);
  return 1;
}

TEST(CheckEdges, TakesTheSideAppendedLastFirstAndPushedOnesAfterAll) {
  Tessaron e;
  BuildGrid(e, 3);
  e.m_delaunayCheck = RecordAndKeep;
  g_seen.clear();
  TriangleSide s0{1, 1}, s1{2, 2}, s2{3, 3}, s3{4, 1};
  TIN_AppendEdgeCursor(&e, &s1);
  TIN_AppendEdgeCursor(&e, &s2);
  TIN_PushEdgeCursor(&e, &s0);
  TIN_AppendEdgeCursor(&e, &s3);
  EXPECT_EQ(e.CheckEdges(1), 0);
  EXPECT_EQ(g_seen, (std::vector<TriangleSide>{s3, s2, s1, s0}));
  EXPECT_EQ(e.m_edgeCursorHead, nullptr);
  EXPECT_EQ(e.m_edgeCursorTail, nullptr);
  // Recycled, not freed: the next cursor is one of them.
  EdgeCursor_* again = TIN_AppendEdgeCursor(&e, &s0);
  EXPECT_NE(e.m_freeEdgeCursors, nullptr);
  EXPECT_NE(again, nullptr);
}

TEST(CheckDelaunay, CountsAForcedBadEdgeTwiceUntilSwapped) {
  Tessaron e;
  BuildRhombus(e);
  EXPECT_EQ(e.CheckDelaunay(), 2);
  EdgeCursor_* c = LoadedCursor(e, TriangleSide{1, 1});
  EXPECT_EQ(TIN_CheckDelaunay(c), 0);
  EXPECT_FALSE(c->isDelaunay);
  EXPECT_TRUE(c->convex);
  TIN_DestroyEdgeCursor(c);
  TriangleSide diagonal{1, 1};
  TIN_AppendEdgeCursor(&e, &diagonal);
  EXPECT_EQ(e.CheckEdges(1), 1);
  EXPECT_EQ(e.CheckDelaunay(), 0);
  EXPECT_TRUE(ValidateDelaunayTin(e));
}

TEST(CheckDelaunay, CoCircularSideStays) {
  Tessaron e;
  BuildTwoTriangles(e);  // the unit square's corners lie on one circle
  EdgeCursor_* c = LoadedCursor(e, TriangleSide{1, 2});
  EXPECT_EQ(TIN_CheckDelaunay(c), 1);
  TIN_DestroyEdgeCursor(c);
  // The hull is reported Delaunay, never swapped.
  c = LoadedCursor(e, TriangleSide{1, 1});
  EXPECT_EQ(TIN_CheckDelaunay(c), 1);
  EXPECT_EQ(TIN_CheckConvex(c), 0);
  TIN_DestroyEdgeCursor(c);
}

TEST(SwapEdge, RetargetsQueuedCursorsOfTheMovedSides) {
  Tessaron e;
  BuildRhombus(e);
  // A's next side (A -> D) moves into triangle 2 with the swap.
  TriangleSide next{1, 2};
  EdgeCursor_* queued = TIN_AppendEdgeCursor(&e, &next);
  queued->needsLoad = false;
  EdgeCursor_* c = LoadedCursor(e, TriangleSide{1, 1});
  ASSERT_EQ(TIN_CheckConvex(c), 1);
  EXPECT_EQ(e.SwapEdge(c, 0), 0);
  EXPECT_EQ(queued->side, (TriangleSide{2, 2}));
  EXPECT_TRUE(queued->needsLoad);
  TriNodes t2;
  e.GetTriangleNodes(2, &t2);
  EXPECT_EQ(t2.node[0], 1);  // side 2 of triangle 2 runs A -> D again
  EXPECT_EQ(t2.node[1], 3);
  // The cursor names the new diagonal B -> D... from triangle 1.
  EXPECT_EQ(c->side, (TriangleSide{1, 2}));
  EXPECT_TRUE(c->needsLoad);
  TIN_DestroyEdgeCursor(c);
  e.CheckEdges(0);
  EXPECT_TRUE(ValidateDelaunayTin(e));
}

TEST(SwapEdge, NonConvexPairIsNotSwapped) {
  Tessaron e;
  BuildRhombus(e);
  EdgeCursor_* c = LoadedCursor(e, TriangleSide{1, 1});
  c->convex = false;
  TriNodes before, after;
  e.GetTriangleNodes(1, &before);
  EXPECT_EQ(e.SwapEdge(c, 1), 1);
  e.GetTriangleNodes(1, &after);
  EXPECT_EQ(before.node[0], after.node[0]);
  EXPECT_EQ(before.node[2], after.node[2]);
  EXPECT_EQ(e.m_edgeCursorTail, nullptr);
  TIN_DestroyEdgeCursor(c);
}

TEST(SwapEdge, DataBorderBetweenWellShapedTrianglesGetsASplitPoint) {
  Tessaron e;
  BuildRhombus(e);
  e.SetTriangleOutside(2, 1);
  e.m_dataTriangleCount = 1;
  e.m_dataNodeCount = 3;
  EdgeCursor_* c = LoadedCursor(e, TriangleSide{1, 1});
  EXPECT_TRUE(c->isBoundary);
  ASSERT_EQ(TIN_CheckDelaunay(c), 0);
  EXPECT_EQ(e.SwapEdge(c, 1), 0);
  TIN_DestroyEdgeCursor(c);
  EXPECT_EQ(e.CheckDelaunay(), 2);  // not swapped
  ASSERT_NE(e.m_pointCursorTail, nullptr);
  EXPECT_EQ(e.m_pointCursorTail->point.x, 2.0);  // the midpoint lies between the crossings
  EXPECT_EQ(e.m_pointCursorTail->point.y, 0.0);
  EXPECT_EQ(e.m_pointCursorTail->point.z, 2.0f);
  EXPECT_EQ(e.CheckPoints(), 1);
  EXPECT_EQ(e.m_nodeCount, 5);
  EXPECT_EQ(e.CheckDelaunay(), 0);
  EXPECT_TRUE(ValidateDelaunayTin(e));

  // A fixed triangulation mode keeps the border as it is.
  Tessaron fixed;
  BuildRhombus(fixed);
  fixed.SetTriangleOutside(2, 1);
  fixed.m_triangulationMode = 1;
  c = LoadedCursor(fixed, TriangleSide{1, 1});
  EXPECT_EQ(TIN_CheckDelaunay(c), 1);
  TIN_DestroyEdgeCursor(c);
}

TEST(SwapEdge, SpecialSideOfAThinTriangleMovesAroundIt) {
  Tessaron probe;
  BuildRhombus(probe);
  const double h = probe.GetTriangleZero() / 8.0;  // doubled area of (A, C, B) = 4h
  // Nodes A C D B as in the rhombus, E(2,-3) below; B lies just under A-C.
  Tessaron e;
  BuildTin(e, {{0, 0, 0}, {4, 0, 4}, {2, 1, 3}, {2, -h, 1}, {2, -3, 0}},
           {{{1, 3, 2}}, {{1, 2, 4}}, {{1, 4, 5}}, {{4, 2, 5}}});
  ASSERT_EQ(e.PrepareSearch(), TinOk);
  const int special = c_edgeSpecial, tag = 5;
  e.UpdateEdgeInfo(TIN_EdgeCode(1, 1), &special, &tag);  // the diagonal A-C
  e.PutTagValue(TinElementTriangle, 1, 9);
  EdgeCursor_* c = LoadedCursor(e, TriangleSide{1, 1});
  ASSERT_TRUE(c->isBoundary);
  ASSERT_EQ(TIN_CheckDelaunay(c), 0);
  EXPECT_EQ(e.SwapEdge(c, 0), 0);
  TIN_DestroyEdgeCursor(c);
  EXPECT_TRUE(ValidateTin(e));
  // The line now runs A -> B -> C around the thin triangle, whose apex B
  // is marked; the new diagonal D-B is regular.
  int value = 0;
  e.GetTagValue(TinElementTriangle, 2, &value);
  EXPECT_EQ(value, 9);
  EXPECT_NE(e.GetNodeEditInfo(4) & c_nodeInfoOnEdge, 0);
  int specialSides = 0;
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    TriNodes n;
    TriEdges x;
    e.GetTriangleNodes(t, &n);
    e.GetTriangleEdges(t, &x);
    for (int k = 1; k <= 3; ++k) {
      const int from = n.node[(k + 1) % 3], to = n.node[k - 1];
      const bool onLine = (from == 4 || to == 4) && (from == 1 || to == 1 || from == 2 || to == 2);
      const EdgeInfo& s = x.edge[k - 1];
      if (onLine) {
        EXPECT_EQ(s.attribute, c_edgeSpecial) << from << "->" << to;
        EXPECT_EQ(s.tagValue, 5);
        ++specialSides;
      } else if (s.triangle != 0) {
        EXPECT_EQ(s.attribute, c_edgeRegular) << from << "->" << to;
      }
    }
  }
  EXPECT_EQ(specialSides, 4);  // two edges, each seen from both sides
}

// Rejects every side and asks for it to be looked at again.
unsigned char RejectAndRequeue(EdgeCursor_* c) {
  TriangleSide again = c->side;
  TIN_AppendEdgeCursor(c->engine, &again);
  return 0;
}

TEST(CheckEdges, AHookThatNeverSettlesIsStoppedAndReported) {
  // The hook queues every side it sees again: without the bound the queue
  // would never empty.
  Tessaron e;
  BuildGrid(e, 8);
  ASSERT_EQ(e.PrepareSearch(), TinOk);
  e.m_delaunayCheck = RejectAndRequeue;
  DDDpoint p{3.3, 4.6, 1.0f};
  EXPECT_EQ(e.AddPoint(&p), 82);
  EXPECT_EQ(e.GetErrorInfo()->GetCode(), TinNumericalProblem);
  EXPECT_EQ(e.m_edgeCursorHead, nullptr);
  EXPECT_TRUE(ValidateTin(e));
}

}  // namespace
