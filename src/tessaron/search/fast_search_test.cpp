/*
 * Tests the triangle walk and the exhaustive scan behind it, together with the cursor's tolerance
 * checks and the choice of the side to leave by. A search starts from the triangle named in the
 * cursor, or from the last triangle when it names none, and leaves its result there as a triangle
 * plus an optional node or edge hit. Hits and side arguments are 1-based positions within the
 * triangle, with 0 for none, while GetEdgeInfo, IsCoincident and CheckRelation take 0-based ones.
 */
#include <gtest/gtest.h>

#include <random>

#include "tessaron/api/fast_search_api.h"
#include "tessaron/core/predicates.h"
#include "tessaron/core/tessaron.h"
#include "testing/fixtures.h"
#include "testing/tin_validator.h"

namespace {

using tessaron::testing::BuildGrid;
using tessaron::testing::BuildSixAroundNode;
using tessaron::testing::BuildTwoTriangles;

// Triangles are clockwise, so a positive orientation sign means beyond a side. Zero is accepted,
// which counts the boundary as inside; no tolerance enters, so this judges search results
// independently of the cursor.
bool Contains(Tessaron& e, int t, const DDpoint& p) {
  DDpoint a, b, c;
  e.QueryTriangleXYs(t, a, b, c);
  return TIN_OrientationSign(a, b, p) <= 0 && TIN_OrientationSign(b, c, p) <= 0 && TIN_OrientationSign(c, a, p) <= 0;
}

TEST(TriangleCursor, CoincidenceAndToleranceTests) {
  TriangleCursor c;
  // The edge tolerance is stored doubled, 2 * 0.5 = 1, because it is compared with doubled areas;
  // the snapping tolerance is also kept squared for the distance test.
  c.SetTolerances(0.01, 0.5);
  EXPECT_EQ(c.GetSnappingTolerance(), 0.01);
  EXPECT_EQ(c.edgeTolerance, 1.0);
  EXPECT_DOUBLE_EQ(c.snapTolerance2, 0.0001);
  c.nodes[0] = 7, c.nodes[1] = 8, c.nodes[2] = 9;
  c.nodeXY[0] = {0, 0}, c.nodeXY[1] = {0, 1}, c.nodeXY[2] = {1, 0};  // clockwise
  // Both offsets are 0.0099, inside the box of 0.01, but the distance is about 0.014. With offsets
  // of 0.007 the distance is about 0.0099, so the circle test then returns the node number, 8, not
  // its position.
  c.target = {0.0099, 1.0099};
  EXPECT_TRUE(c.IsCoincident(1));
  EXPECT_FALSE(c.IsCoincident(0));
  EXPECT_EQ(c.GetNodeWithinTolerance(), 0);  // in the box, outside the circle
  c.target = {0.007, 1.007};
  EXPECT_EQ(c.GetNodeWithinTolerance(), 8);
  c.target = {0.25, 0.25};
  EXPECT_TRUE(c.IsTargetInsideTriangleNoTolerance());
  // Position 1 is the side ending at the second node, along x = 0, with the inside at x > 0. The
  // doubled area here is 0.25, below the edge tolerance of 1, and the answer is still InnerSide:
  // that tolerance does not blur this relation.
  EXPECT_EQ(c.CheckRelation(1), InnerSide);
  c.target = {0.0, 0.5};
  EXPECT_EQ(c.CheckRelation(1), OnSide);
  c.target = {0.0, 2.0};
  EXPECT_EQ(c.CheckRelation(1), OnSideLine);
  c.target = {-0.1, 0.5};
  EXPECT_EQ(c.CheckRelation(1), OuterSide);
  EXPECT_TRUE(c.sideChecked[1]);
  c.ResetStatus();
  EXPECT_FALSE(c.sideChecked[1]);
}

TEST(TriangleCursor, BestZeroTriangleEdgeIncludesTheTolerance) {
  TriangleCursor c;
  c.nodeXY[0] = {0, 0}, c.nodeXY[1] = {0, 4}, c.nodeXY[2] = {4, 0};
  // Side 2 runs from (0,0) to (0,4): doubled area with (x, 2) is 4x.
  c.SetTolerances(0.001, 0.125);  // edge tolerance 0.25
  // These values are exact in binary, so the test sits right on the bound. The other two sides
  // have doubled areas of 8 and 7.75 and cannot compete; the 1% shift below gives 0.2525, just
  // over.
  c.target = {0.0625, 2.0};        // doubled area exactly 0.25
  EXPECT_EQ(c.GetBestZeroTriangleEdge(), 2);
  c.ResetStatus();
  c.target = {0.0625 * 1.01, 2.0};
  EXPECT_EQ(c.GetBestZeroTriangleEdge(), 0);
}

TEST(SearchTriangle, NodeHitBeforeSideTests) {
  Tessaron e;
  BuildTwoTriangles(e);
  const double s = e.m_triangleCursor.snapTolerance;
  TriangleCursor& c = e.m_triangleCursor;
  c.Init(0);
  // The target is 0.9 tolerances off node 3 on both axes, inside the box though about 1.27
  // tolerances away. Its x is also past the side x = 1, so testing sides first would lose the node
  // hit.
  ASSERT_TRUE(e.SearchTriangle({1.0 + 0.9 * s, 1.0 - 0.9 * s}, c));
  ASSERT_NE(c.nodeHit, 0);
  EXPECT_EQ(c.nodes[c.nodeHit - 1], 3);
  EXPECT_EQ(c.edgeHit, 0);
}

TEST(SearchTriangle, TwoNodesInTheBoxTheLowerPositionWins) {
  Tessaron e;
  // Clockwise: node 2 sits 1.5 snapping tolerances above node 1.
  tessaron::testing::BuildTin(e, {{0, 0, 0}, {0, 1.5e-12, 0}, {1, 0, 0}}, {{{1, 2, 3}}});
  ASSERT_EQ(e.m_triangleCursor.snapTolerance, 1e-12);
  TriangleCursor& c = e.m_triangleCursor;
  // The target is 0.75e-12 from both nodes, within the 1e-12 box of each. The node loop returns at
  // its first match, so position decides, not distance.
  ASSERT_TRUE(e.SearchTriangle({0.0, 0.75e-12}, c));
  EXPECT_EQ(c.nodeHit, 1);
}

TEST(SearchTriangle, EdgeHitsAndOutsidePoints) {
  Tessaron e;
  BuildGrid(e, 4);
  struct Case {
    const char* name;
    DDpoint p;
    bool found;
    bool edge;
  } cases[] = {
      {"interior", {1.3, 2.6}, true, false},
      {"axis-parallel side", {2.0, 1.5}, true, true},
      {"horizontal side", {2.5, 3.0}, true, true},
      {"hull side", {4.0, 0.5}, true, true},
      {"beyond the hull", {4.5, 0.5}, false, false},
      {"on a hull line, beyond its ends", {5.0, 0.0}, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The first pass walks, the second scans all triangles from the last down; both must classify
    // a point alike. The scan takes its target from the cursor, so it is set by hand there.
    for (int loop = 0; loop < 2; ++loop) {
      TriangleCursor c = e.m_triangleCursor;
      c.Init(0);
      bool found;
      if (loop == 0) {
        found = e.SearchTriangle(k.p, c);
      } else {
        c.target = k.p;
        found = e.SearchTriangleByLooping(c);
      }
      EXPECT_EQ(found, k.found);
      if (!found) continue;
      EXPECT_EQ(c.edgeHit != 0, k.edge);
      EXPECT_EQ(c.nodeHit, 0);
      EXPECT_TRUE(Contains(e, c.triangle, k.p));
    }
  }
}

TEST(SearchTriangle, RandomTargetsMatchBruteForce) {
  Tessaron e;
  BuildGrid(e, 12);
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0.0, 12.0);
  TriangleCursor& c = e.m_triangleCursor;
  // Only the first search starts afresh; each later one walks on from the triangle the previous
  // search ended in.
  c.Init(0);
  for (int i = 0; i < 500; ++i) {
    const DDpoint p{u(rng), u(rng)};
    ASSERT_TRUE(e.SearchTriangle(p, c));
    EXPECT_TRUE(Contains(e, c.triangle, p));
    // The bound is checked before the step is counted, so a walk may count one step more than
    // there are triangles before it gives way to the scan.
    EXPECT_LE(c.steps, e.m_triangleCount + 1);
  }
}

TEST(DetermineEntryEdge, NearerCentroidAndHullSides) {
  Tessaron e;
  BuildSixAroundNode(e);
  // Triangle 1 = (centre, node 3, node 2): side 1 (node 2 -> centre) and
  // side 2 (centre -> node 3) have neighbours, side 3 is on the hull.
  TriangleCursor c = e.m_triangleCursor;
  c.Init(1);
  e.LoadTriangleCursor(c);
  EdgeInfo s1, s2, s3;
  e.GetEdgeInfo(1, 0, &s1);
  e.GetEdgeInfo(1, 1, &s2);
  e.GetEdgeInfo(1, 2, &s3);
  ASSERT_NE(s1.triangle, 0);
  ASSERT_NE(s2.triangle, 0);
  ASSERT_EQ(s3.triangle, 0);
  DDpoint c1, c2;
  e.GetTriangleCenter(s1.triangle, c1);
  e.GetTriangleCenter(s2.triangle, c2);
  EdgeInfo out;
  c.target = c1;
  e.DetermineEntryEdge(1, 2, c, out);
  EXPECT_EQ(out.triangle, s1.triangle);
  c.target = c2;
  e.DetermineEntryEdge(1, 2, c, out);
  EXPECT_EQ(out.triangle, s2.triangle);
  c.target = {(c1.x + c2.x) / 2, (c1.y + c2.y) / 2};  // equidistant: the first side
  e.DetermineEntryEdge(1, 2, c, out);
  EXPECT_EQ(out.triangle, s1.triangle);
  // A hull side is never preferred to a side with a neighbour.
  c.target = {10, 10};
  // A hull side has no neighbour, so the other side is returned without comparing centroids. Both
  // argument orders are tried because each takes its own early return.
  e.DetermineEntryEdge(3, 2, c, out);
  EXPECT_EQ(out.triangle, s2.triangle);
  e.DetermineEntryEdge(2, 3, c, out);
  EXPECT_EQ(out.triangle, s2.triangle);
}

TEST(FastSearch, CursorQueriesAndCentre) {
  Tessaron e;
  BuildTwoTriangles(e);
  DDpoint centre;
  e.GetTriangleCenter(1, centre);  // (0,0) (1,1) (1,0)
  // Exact equality is intended: the centroid is the sum times this constant, and dividing by 3
  // could differ in the last bit.
  EXPECT_EQ(centre.x, 2.0 * 0.3333333333333333);
  EXPECT_EQ(centre.y, 1.0 * 0.3333333333333333);
  EXPECT_TRUE(e.IsDataTriangle(1));
  e.SetTriangleOutside(1, 1);
  EXPECT_FALSE(e.IsDataTriangle(1));
  e.PutNodeZ(4, e.GetNodataValue());
  EXPECT_FALSE(e.IsDataTriangle(2));
  // Triangle 1 is now marked outside and triangle 2 has a node without height, but the walk looks
  // at neither: (0.2, 0.7) lies above the diagonal, in triangle 2.
  ASSERT_TRUE(e.SearchTriangle({0.2, 0.7}, e.m_triangleCursor));
  TriangleCursor copy;
  e.QueryTriangleCursor(copy);
  EXPECT_EQ(copy.triangle, 2);
  EXPECT_EQ(copy.target.x, 0.2);
  e.ResetTriangleCursors();
  EXPECT_EQ(e.m_triangleCursor.triangle, 0);
  Tessaron empty;
  EXPECT_FALSE(empty.SearchTriangle({0, 0}, empty.m_triangleCursor));
}

TEST(DetermineRandStep, PowersOfTwo) {
  // The step is the smallest power of two not below n: for 3 it is 4, for 2049 it is 4096. The
  // exact value repeats the step when n is itself a power of two and is 0 otherwise.
  struct Case {
    int n, step, exact;
    bool ok;
  } cases[] = {{0, 0, 0, false}, {-5, 0, 0, false}, {1, 1, 1, true},   {3, 4, 0, true},
               {1000, 1024, 0, true}, {1024, 1024, 1024, true}, {2048, 2048, 2048, true}, {2049, 4096, 0, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.n);
    // Starting from -1 shows that both outputs are written, as zeros, even when n is refused.
    int step = -1, exact = -1;
    EXPECT_EQ(TIN_DetermineRandStep(k.n, &step, &exact), k.ok);
    EXPECT_EQ(step, k.step);
    EXPECT_EQ(exact, k.exact);
  }
  int step = 0;
  EXPECT_FALSE(TIN_DetermineRandStep(4, &step, nullptr));
  EXPECT_EQ(Tessaron::CalculateRandStep(0), 0);
  EXPECT_EQ(Tessaron::CalculateRandStep(5000), 8192);
}

}  // namespace
