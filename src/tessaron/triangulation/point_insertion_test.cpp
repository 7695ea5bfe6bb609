/*
 * Inserts points into small hand-built TINs and large random ones and checks the triangles, node
 * flags, data counts and search cursors that result. Large inputs come from the point generators;
 * GrowIncrementally or a bulk build turns them into an engine, and TriangleSet compares two
 * engines by geometry alone. Small cases start from the unit square and often install
 * KeepEverySide, so that the layout before any swap can be read by triangle number. An engine
 * assembled by hand needs PrepareSearch before its first insertion. Generators are seeded, so each
 * run repeats the same points in the same order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/battery.h"
#include "tessaron/surface/linear_interpolation.h"
#include "tessaron/search/walking_cursor.h"
#include "tessaron/triangulation/bulk_build.h"
#include "tessaron/api/editing_api.h"
#include "tessaron/api/open_save_api.h"
#include "tessaron/io/io_test_support.h"
#include "testing/fixtures.h"
#include "testing/tin_validator.h"

namespace {

using namespace tessaron::testing;

// A triangle as its corners' coordinates, rotated to start at the smallest
// corner, so that equal triangles compare equal whatever their numbering.
using Corners = std::array<double, 6>;

// The corners are rotated, not sorted, so the winding survives and a triangle turned over would
// not compare equal. Sorting the list afterwards removes the triangle numbering. Coordinates are
// compared exactly, which works because both engines hold the same input doubles.
std::vector<Corners> TriangleSet(Tessaron& e) {
  std::vector<Corners> out;
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    DDpoint p[3];
    e.QueryTriangleXYs(t, p[0], p[1], p[2]);
    int first = 0;
    // Ties in x are decided by y. For (1,1) (1,0) (0,0) the start is the third corner and the
    // result is (0,0) (1,1) (1,0), the same cycle.
    for (int k = 1; k < 3; ++k)
      if (p[k].x < p[first].x || (p[k].x == p[first].x && p[k].y < p[first].y)) first = k;
    Corners c;
    for (int k = 0; k < 3; ++k) c[2 * k] = p[(first + k) % 3].x, c[2 * k + 1] = p[(first + k) % 3].y;
    out.push_back(c);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Draws x before y for each point, so a longer run with the same seed and square begins with the
// points of a shorter one. The elevation is a tilted plane relative to the square's own corner,
// which keeps it small even when x0 and y0 are large.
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

// Spreads n points over 40 normal clouds with centres in a 1000 by 1000 square and deviations of
// 0.5 to 40, so the density varies strongly. Points may fall outside that square.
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
  // The mean of the points serves as the centre; an empty list would divide by zero here.
  double cx = 0, cy = 0;
  for (const DDDpoint& p : pts) cx += p.x, cy += p.y;
  cx /= static_cast<double>(pts.size()), cy /= static_cast<double>(pts.size());
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::pair<double, DDDpoint>> keyed;
  // Each key is drawn once and stored, because a random factor drawn inside the comparison would
  // give the sort an inconsistent order. With factors from 1 to 1.05, a point at distance 400 gets
  // a key between 400 and 420 and so may come after one at 415.
  for (const DDDpoint& p : pts) keyed.push_back({std::hypot(p.x - cx, p.y - cy) * (1.0 + 0.05 * u(rng)), p});
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < pts.size(); ++i) pts[i] = keyed[i].second;
}

// Grows a TIN from the first three points (written as one clockwise
// triangle) by AddPoint of every other point; returns how many lay beyond
// the hull when inserted.
int GrowIncrementally(Tessaron& e, const std::vector<DDDpoint>& pts) {
  // The first three points must not lie on one line, since they become the starting triangle.
  std::vector<DDDpoint> first(pts.begin(), pts.begin() + 3);
  const DDpoint a{first[0].x, first[0].y}, b{first[1].x, first[1].y}, c{first[2].x, first[2].y};
  // Twice the signed area: negative means a, b, c already run clockwise. For (0,0) (1,0) (0,1) it
  // is 1, so the nodes are written as 1, 3, 2.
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
    // AddPoint takes a modifiable point and may overwrite its coordinates when it snaps to a node,
    // so it gets a copy.
    DDDpoint p = pts[i];
    const DDpoint xy{p.x, p.y};
    // The search has to precede the insertion: afterwards the point is a node of the TIN and no
    // longer beyond the hull.
    if (TIN_Search(&e, &xy)->exitSide != 0) ++beyond;
    const int before = e.m_nodeCount;
    const int r = e.AddPoint(&p);
    // The new node must take the next free number. A smaller result would mean a merge with an
    // existing node, and -1 a refusal. The loop then stops, as all later numbers would be off too.
    EXPECT_EQ(r, before + 1) << "point " << i;
    if (r != before + 1) break;
  }
  return beyond;
}

// Random points have practically no four on one circle, so their Delaunay triangulation is unique
// and both ways of building must give identical triangles. Coordinates with large offsets leave
// fewer digits for the differences between points.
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
  // Each case is copied because OrderOutwards rearranges its points. The grown and the bulk engine
  // then both receive the rearranged list.
  for (Case k : cases) {
    SCOPED_TRACE(k.name);
    OrderOutwards(k.pts, 21);
    Tessaron grown;
    const int beyond = GrowIncrementally(grown, k.pts);
    // Guards the test's own input: between 4000 and 10000 of the 20000 points must have extended
    // the hull, so that both hull extension and interior splits are exercised heavily.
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

// The result is only validated, not compared with a bulk build, because either diagonal of a
// co-circular quadrilateral is a correct answer.
TEST(AddPoint, NearlyCoCircularPointsStayValid) {
  // Rings of points on circles at UTM-sized offsets: every quadrilateral of
  // a ring is within rounding of co-circular.
  for (double x0 : {0.0, 500000.0}) {
    SCOPED_TRACE(x0);
    std::vector<DDDpoint> pts;
    for (int ring = 1; ring <= 4; ++ring)
      for (int i = 0; i < 360; ++i) {
        const double a = i * M_PI / 180.0;
        pts.push_back({x0 + 250.0 * ring * std::cos(a), 5000000.0 * (x0 > 0) + 250.0 * ring * std::sin(a), 1.0f});
      }
    std::mt19937_64 rng(6);
    std::shuffle(pts.begin(), pts.end(), rng);
    Tessaron e;
    GrowIncrementally(e, pts);
    EXPECT_EQ(e.m_nodeCount, static_cast<int>(pts.size()));
    EXPECT_TRUE(ValidateDelaunayTin(e));
    EXPECT_EQ(e.CheckDelaunay(), 0);
  }
}

// Every grid cell is an exact tie between its two diagonals, and many points fall exactly on
// existing sides or in line with hull sides.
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
        // When the third point already serves, i is 2 and the swap changes nothing. Otherwise the
        // first point off the line through the first two takes its place, as GrowIncrementally
        // requires.
        std::swap(pts[2], pts[i]);
        break;
      }
    }
    Tessaron e;
    GrowIncrementally(e, pts);
    EXPECT_EQ(e.m_nodeCount, m * m);
    // Whichever diagonals are chosen, the full grid has two triangles per cell: for m = 40 that is
    // 2 * 39 * 39 = 3042. A gap along the straight border would lower the count.
    EXPECT_EQ(e.m_triangleCount, 2 * (m - 1) * (m - 1));
    EXPECT_TRUE(ValidateDelaunayTin(e));
    EXPECT_EQ(e.CheckDelaunay(), 0);
  }
}

// Installed as m_delaunayCheck, it accepts every side as it is, so no swap follows an insertion
// and the plain split can be inspected.
unsigned char KeepEverySide(EdgeCursor_*) { return 1; }

TriNodes NodesOf(Tessaron& e, int t) {
  TriNodes n;
  e.GetTriangleNodes(t, &n);
  return n;
}

// The data counts a host sets after marking triangles outside by hand.
void RecountDataArea(Tessaron& e) {
  const auto counts = CountDataArea(e);
  e.m_dataNodeCount = counts.nodes;
  e.m_dataTriangleCount = counts.triangles;
}

// The order counts: 1, 3, 5 and 3, 5, 1 are the same triangle but compare different, since the
// side numbers depend on which node comes first.
bool SameNodes(const TriNodes& a, const TriNodes& b) {
  return a.node[0] == b.node[0] && a.node[1] == b.node[1] && a.node[2] == b.node[2];
}

// The unit square in two triangles (see BuildTwoTriangles), ready to insert.
class SquareTest : public ::testing::Test {
 protected:
  // Nodes 1, 2 and 3 are (0,0), (1,0) and (1,1), and triangle 1 lies below the diagonal.
  // Elevations follow z = x + 2y, which the tests use to predict surface values.
  void SetUp() override {
    BuildTwoTriangles(e);
    ASSERT_EQ(e.PrepareSearch(), TinOk);
  }
  Tessaron e;
};

TEST_F(SquareTest, ThreeWaySplitLayoutBeforeSwaps) {
  e.m_delaunayCheck = KeepEverySide;
  DDDpoint p{0.7, 0.2, 1.1f};
  ASSERT_EQ(e.AddPoint(&p), 5);
  ASSERT_EQ(e.m_triangleCount, 4);
  // The point lies in triangle 1 (nodes 1, 3, 2). That record is reused for one part and the other
  // two are appended as 3 and 4, while triangle 2 keeps its number.
  EXPECT_TRUE(SameNodes(NodesOf(e, 1), TriNodes{{1, 3, 5}}));
  EXPECT_TRUE(SameNodes(NodesOf(e, 3), TriNodes{{1, 5, 2}}));
  EXPECT_TRUE(SameNodes(NodesOf(e, 4), TriNodes{{5, 3, 2}}));
  EXPECT_EQ(e.GetNodeEditInfo(5), NodeSource4);
  EXPECT_EQ(e.m_dataNodeCount, 5);
  EXPECT_EQ(e.m_dataTriangleCount, 4);
  EXPECT_EQ(e.m_edgeCursorHead, nullptr);
  EXPECT_TRUE(ValidateTin(e));
}

// A hit on a node returns that node's number and adds neither node nor triangle.
TEST_F(SquareTest, NodeHitsMergeAndFlagTheNode) {
  DDDpoint exact{1.0, 1.0, 7.0f};
  EXPECT_EQ(e.AddPoint(&exact), 3);
  EXPECT_EQ(e.GetNodeEditInfo(3), 1 | NodeSource4 | c_nodeInfoSnapped);
  EXPECT_EQ(e.GetNodeZ(3), 3.0f);  // elevation kept without the use-new-Z option
  const double s = e.GetDefaultSnappingTolerance();
  // Half the tolerance in each direction is a distance of about 0.71 s, so the point is within
  // snapping range without matching exactly.
  DDDpoint near{1.0 - 0.5 * s, 0.0 + 0.5 * s, 9.0f};
  e.SetUseNewZIfSnapped(true);
  EXPECT_EQ(e.AddPoint(&near), 2);
  EXPECT_EQ(near.x, 1.0);  // the caller's point takes the node's coordinates
  EXPECT_EQ(near.y, 0.0);
  EXPECT_NE(e.GetNodeEditInfo(2) & c_nodeInfoSnappedZ, 0);
  EXPECT_EQ(e.GetNodeZ(2), 9.0f);
  EXPECT_EQ(e.m_nodeCount, 4);
  EXPECT_EQ(e.m_triangleCount, 2);
}

TEST_F(SquareTest, SpecialSideSplitKeepsAttributeAndTagOnBothHalves) {
  struct Case {
    int attribute;
    bool keepEdgeFlag;
  };
  for (const Case k : {Case{c_edgeSpecial, false}, Case{c_edgeSurfaceBreak, false}, Case{c_edgeSurfaceBreak, true}}) {
    SCOPED_TRACE(k.attribute * 10 + k.keepEdgeFlag);
    Tessaron t;
    BuildTwoTriangles(t);
    ASSERT_EQ(t.PrepareSearch(), TinOk);
    const int tag = 7;
    t.UpdateEdgeInfo(TIN_EdgeCode(1, 2), &k.attribute, &tag);  // the diagonal (0,0)-(1,1)
    DDDpoint p{0.5, 0.5, 1.5f};
    const DDpoint xy{p.x, p.y};
    // Called directly because the keep-edge flag is an argument here. The cursor must come from a
    // search for the same point.
    ASSERT_EQ(t.AddPointToCursor(TIN_Search(&t, &xy), &p, NodeSource4, k.keepEdgeFlag, 0), 5);
    EXPECT_EQ(t.m_triangleCount, 4);
    EXPECT_EQ((t.GetNodeEditInfo(5) & c_nodeInfoOnEdge) != 0, !k.keepEdgeFlag);
    int halves = 0;
    for (int tri = 1; tri <= t.m_triangleCount; ++tri) {
      const TriNodes n = NodesOf(t, tri);
      TriEdges x;
      t.GetTriangleEdges(tri, &x);
      for (int side = 1; side <= 3; ++side) {
        // Side k runs from node k-1 to node k, both counted from 1 and cyclic. For side 1 the
        // start is index 2, the third node, and the end is index 0.
        const int from = n.node[(side + 1) % 3], to = n.node[side - 1];
        // Leaves out the new sides from node 5 to nodes 2 and 4, which are not part of the split
        // diagonal.
        const bool onDiagonal = (from == 5 || to == 5) && (from == 1 || to == 1 || from == 3 || to == 3);
        if (!onDiagonal) continue;
        EXPECT_EQ(x.edge[side - 1].attribute, k.attribute);
        EXPECT_EQ(x.edge[side - 1].tagValue, tag);
        ++halves;
      }
    }
    // Two halves, each read from the triangles on both of its sides. A neighbour record left
    // without the attribute would already have failed above.
    EXPECT_EQ(halves, 4);
    EXPECT_TRUE(ValidateTin(t));
  }
}

TEST_F(SquareTest, OutsideMaskAndTagPassToTheNewTrianglesWithTheDataCounts) {
  e.m_delaunayCheck = KeepEverySide;
  e.SetTriangleOutside(2, 1);  // the upper triangle
  e.PutTagValue(TinElementTriangle, 2, 9);
  // The mask was set by hand, so the counts are set to match: one inside triangle with its three
  // nodes. The insertions below adjust these counts step by step.
  e.m_dataTriangleCount = 1;
  e.m_dataNodeCount = 3;
  DDDpoint out{0.2, 0.7, 1.6f};
  ASSERT_EQ(e.AddPoint(&out), 5);
  for (int t : {2, 3, 4}) {
    EXPECT_TRUE(e.HasOutsideMask(t)) << t;
    int v = 0;
    e.GetTagValue(TinElementTriangle, t, &v);
    EXPECT_EQ(v, 9) << t;
  }
  // Splitting an outside triangle adds nothing to the data area, neither triangles nor the node.
  EXPECT_EQ(e.m_dataTriangleCount, 1);
  EXPECT_EQ(e.m_dataNodeCount, 3);
  EXPECT_FALSE(e.IsNodeInsideDataArea(5));  // builds the data-node set
  DDDpoint in{0.7, 0.2, 1.1f};
  ASSERT_EQ(e.AddPoint(&in), 6);
  EXPECT_FALSE(e.HasOutsideMask(5));
  EXPECT_FALSE(e.HasOutsideMask(6));
  // Splitting the one inside triangle into three raises its count from 1 to 3, and the new node
  // raises the node count from 3 to 4.
  EXPECT_EQ(e.m_dataTriangleCount, 3);
  EXPECT_EQ(e.m_dataNodeCount, 4);
  EXPECT_TRUE(e.IsNodeInsideDataArea(6));  // kept up to date
  // On the border of the two: the inside half counts, the node counts once.
  DDDpoint border{0.5, 0.5, 1.5f};
  ASSERT_EQ(e.AddPoint(&border), 7);
  EXPECT_EQ(e.m_dataTriangleCount, 4);
  EXPECT_EQ(e.m_dataNodeCount, 5);
  EXPECT_TRUE(ValidateTin(e));
}

// One triangle is added per hull side that has the point strictly on its outer side. From (2,2)
// the right and the top side qualify; from (2,0) only the right, as the bottom side is in line
// with the point and would give a flat triangle. (0.5,-3) lies beyond the bottom side alone.
TEST_F(SquareTest, HullExtensionCoversExactlyTheSidesSeenStrictly) {
  struct Case {
    const char* name;
    DDpoint p;
    int triangles;  // added
  };
  const Case cases[] = {
      {"one side", {2.0, 0.5}, 1},
      {"corner", {2.0, 2.0}, 2},
      {"collinear with the bottom", {2.0, 0.0}, 1},
      {"three sides of a wider hull", {0.5, -3.0}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tessaron t;
    BuildTwoTriangles(t);
    ASSERT_EQ(t.PrepareSearch(), TinOk);
    // Without swaps, the added triangles are exactly those between the point and the sides it
    // sees.
    t.m_delaunayCheck = KeepEverySide;
    DDDpoint p{k.p.x, k.p.y, 0.0f};
    ASSERT_EQ(t.AddPoint(&p), 5);
    EXPECT_EQ(t.m_triangleCount, 2 + k.triangles);
    EXPECT_EQ(t.m_dataTriangleCount, 2 + k.triangles);
    // The extent must grow with the hull; for the last case it stays at 1.
    EXPECT_EQ(t.m_extent.xmax, std::max(1.0, k.p.x));
    EXPECT_TRUE(ValidateTin(t));
  }
}

TEST_F(SquareTest, PointBeyondAnOutsideHullTriangleGivesOutsideTriangles) {
  e.SetTriangleOutside(1, 1);  // (0,0) (1,1) (1,0): holds the right hull side
  RecountDataArea(e);
  DDDpoint p{2.0, 0.5, 0.0f};
  ASSERT_EQ(e.AddPoint(&p), 5);
  // The new triangle 3 inherits the mask of the hull triangle it is attached to. No swap
  // interferes: the circle through triangle 1 has centre (0.5,0.5) and radius 0.71, and the point
  // is 1.5 away.
  EXPECT_TRUE(e.HasOutsideMask(3));
  EXPECT_EQ(e.m_dataTriangleCount, 1);
  EXPECT_FALSE(e.m_insertingInside);
  EXPECT_TRUE(ValidateTin(e));
}

TEST(AddPoint, HullSidePointOnTheLineSplitsTheSide) {
  // One triangle whose hull side (0,0) -> (3,1) holds (1.5, 0.5) exactly.
  Tessaron e;
  BuildTin(e, {{0, 0, 0}, {0, 3, 0}, {3, 1, 0}}, {{{1, 2, 3}}});
  ASSERT_EQ(e.PrepareSearch(), TinOk);
  DDDpoint p{1.5, 0.5, 0.0f};
  ASSERT_EQ(e.AddPoint(&p), 4);
  // A hull side has a triangle on one side only, so the split adds one triangle instead of two.
  // Treating the point as beyond the hull would have built a flat triangle.
  EXPECT_EQ(e.m_triangleCount, 2);
  EdgeInfo halves[2];
  e.GetEdgeInfo(1, 2, &halves[0]);
  e.GetEdgeInfo(2, 0, &halves[1]);
  // Both halves still lie on the hull, where the neighbour number is 0.
  EXPECT_EQ(halves[0].triangle, 0);
  EXPECT_EQ(halves[1].triangle, 0);
  EXPECT_TRUE(ValidateTin(e));
}

TEST_F(SquareTest, AddPointWithoutElevationReadsTheSurface) {
  DDpoint p{0.7, 0.2};
  ASSERT_EQ(e.AddPoint(&p), 5);
  EXPECT_FLOAT_EQ(e.GetNodeZ(5), 1.1f);  // z = x + 2y
  DDpoint beyond{3.0, 0.5};
  // Beyond the hull there is no surface to take an elevation from, so the point is refused.
  EXPECT_EQ(e.AddPoint(&beyond), -1);
  // The point at (0.9,0.05) lies in the triangle of nodes 1, 5 and 2. One corner without a value
  // is enough to refuse it.
  e.PutNodeZ(2, e.GetNodataValue());  // node (1,0) of the lower triangles
  RecountDataArea(e);
  DDpoint lower{0.9, 0.05};
  EXPECT_EQ(e.AddPoint(&lower), -1);
  DDpoint upper{0.1, 0.8};
  // The triangle around (0.1,0.8) does not have node 2 as a corner, so the refusal that follows
  // comes from the outside mask alone.
  e.SetTriangleOutside(TIN_Search(&e, &upper)->triangle, 1);
  RecountDataArea(e);
  EXPECT_EQ(e.AddPoint(&upper), -1);
  DDDpoint upperZ{0.1, 0.8, 1.7f};
  // A point with its own elevation needs no surface, but this entry still accepts points only
  // inside the data area.
  EXPECT_EQ(e.AddPointToDataArea(&upperZ), -1);
  EXPECT_EQ(e.m_nodeCount, 5);
  EXPECT_TRUE(ValidateTin(e));
}

TEST_F(SquareTest, BadInputIsRefusedAndChangesNothing) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  // Covers a bad value in each coordinate, plus 1e61, which is finite but too large to be
  // accepted.
  const DDDpoint bad[] = {{nan, 0.5, 0.0f}, {0.5, inf, 0.0f}, {0.5, 0.5, static_cast<float>(inf)},
                          {0.5, 0.5, std::nanf("")}, {1e61, 0.5, 0.0f}};
  for (DDDpoint p : bad) {
    EXPECT_EQ(e.AddPoint(&p), -1);
    EXPECT_EQ(e.GetErrorInfo()->GetCode(), TinInvalidArgument);
  }
  DDpoint nanXY{nan, 0.2};
  EXPECT_EQ(e.AddPoint(&nanXY), -1);
  EXPECT_EQ(e.AddNode(0), -1);
  EXPECT_EQ(e.AddNode(5), -1);
  EXPECT_EQ(e.GetErrorInfo()->GetCode(), TinInvalidIndex);
  EXPECT_EQ(e.m_nodeCount, 4);
  EXPECT_EQ(e.m_triangleCount, 2);
  // A node record written but not yet triangulated is linked in under its
  // own index.
  const DDDpoint q{0.3, 0.6, 1.5f};
  e.PutNodeXYZ(5, &q);
  // The count has to include the record first; before that, the same index 5 was refused as
  // invalid.
  e.m_nodeCount = 5;
  EXPECT_EQ(e.AddNode(5), 5);
  EXPECT_EQ(e.m_nodeCount, 5);
  EXPECT_EQ(e.m_triangleCount, 4);
  EXPECT_TRUE(ValidateDelaunayTin(e));
  // Inserting it again finds it in place.
  EXPECT_EQ(e.AddNode(5), 5);
  EXPECT_EQ(e.m_triangleCount, 4);
}

// Swaps may not turn the breaking diagonal, so it is split where it stands in the way. Such splits
// can add nodes beyond the 3000 given, which is why the returned number is only required to exceed
// the four corners.
TEST(AddPoint, SpecialLineSurvivesDenseInsertion) {
  Tessaron e;
  BuildTin(e, {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}, {{{1, 3, 2}}, {{1, 4, 3}}});
  ASSERT_EQ(e.PrepareSearch(), TinOk);
  const int breaking = c_edgeSurfaceBreak, tag = 3;
  e.UpdateEdgeInfo(TIN_EdgeCode(1, 2), &breaking, &tag);
  std::vector<DDDpoint> pts = Uniform(3000, 0.0, 0.0, 100.0, 7);
  for (DDDpoint p : pts) ASSERT_GT(e.AddPoint(&p), 4);
  double length = 0.0;
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    const TriNodes n = NodesOf(e, t);
    TriEdges x;
    e.GetTriangleEdges(t, &x);
    for (int k = 1; k <= 3; ++k) {
      if (x.edge[k - 1].attribute != c_edgeSurfaceBreak) continue;
      EXPECT_EQ(x.edge[k - 1].tagValue, tag);
      DDpoint a, b;
      e.GetNodeXY(n.node[(k + 1) % 3], &a);
      e.GetNodeXY(n.node[k - 1], &b);
      // Every piece must still lie on the line y = x, within rounding of the computed split
      // points.
      EXPECT_NEAR(a.x, a.y, 1e-9);
      EXPECT_NEAR(b.x, b.y, 1e-9);
      length += std::hypot(b.x - a.x, b.y - a.y);
    }
  }
  // The pieces must add up to the whole diagonal, about 141.42, counted twice: 282.84. A lost or
  // overlapping piece would change the sum even if each piece were on the line.
  EXPECT_NEAR(length, 2.0 * 100.0 * std::sqrt(2.0), 1e-9);  // each edge seen from both sides
  EXPECT_TRUE(ValidateDelaunayTin(e));
  EXPECT_EQ(e.CheckDelaunay(), 0);
}

TEST(AddPoint, BatteryCursorsOnRewrittenTrianglesReloadOthersStay) {
  std::vector<DDDpoint> pts = Uniform(4000, 0.0, 0.0, 1000.0, 3);
  Tessaron e;
  e.m_batterySize = 64;
  ASSERT_EQ(TIN_BuildFromPoints(&e, pts.data(), static_cast<int>(pts.size())), TinOk);
  ASSERT_NE(e.m_battery, nullptr);
  TinBattery* b = e.m_battery;
  const int cursors = b->rows * b->columns;
  std::vector<TriNodes> before(static_cast<size_t>(cursors));
  for (int i = 0; i < cursors; ++i) {
    // Clearing the mark on each cursor means that one found set after the insertion was set by it.
    b->cursors[i]->invalid = false;
    if (b->cursors[i]->triangle > 0) before[i] = NodesOf(e, b->cursors[i]->triangle);
  }
  const DDpoint mid{500.5, 500.25};
  TinCursor* where = TIN_WhichCursor(b, &mid);
  e.MoveCursor(where, &mid);
  const int standing = where->triangle;
  DDDpoint p{mid.x, mid.y, 1.0f};
  ASSERT_GT(e.AddPoint(&p), 4000);
  int kept = 0;
  for (int i = 0; i < cursors; ++i) {
    const TinCursor* c = b->cursors[i];
    // The cursor moved to the point is left out, as are those that stand on no triangle and have
    // no recorded nodes.
    if (c == where || c->triangle <= 0) continue;
    // A rewritten triangle keeps its number, so the change shows only in its nodes. A cursor there
    // must be marked for reloading.
    if (!SameNodes(before[i], NodesOf(e, c->triangle))) EXPECT_TRUE(c->invalid) << i;
    else if (!c->invalid) ++kept;
  }
  // One insertion rewrites only a few triangles near the point, so nearly all cursors have to stay
  // valid. Marking the whole battery would pass the check above but fail here.
  EXPECT_GE(kept, cursors - 4);
  EXPECT_GT(standing, 0);
  EXPECT_TRUE(ValidateDelaunayTin(e));
}

// Every battery cursor that counts as valid caches exactly the triangle it
// names: its nodes and their coordinates. A stale cursor would walk on
// geometry that no longer exists. Read over the battery and the batteries
// it replaced, whose cursors a host may still hold.
int StaleCursors(Tessaron& e) {
  int stale = 0;
  for (const TinBattery* b = e.m_battery; b != nullptr; b = b->retired) {
    // The bound also takes in eight cursors stored after those of the grid cells.
    for (int i = 0; i < b->rows * b->columns + 8; ++i) {
      const TinCursor* c = b->cursors[i];
      if (c->invalid || c->triangle < 1) continue;
      const TriNodes n = NodesOf(e, c->triangle);
      for (int k = 0; k < 3; ++k) {
        DDpoint xy;
        e.GetNodeXY(n.node[k], &xy);
        // The cached coordinates are copies of the node's, so exact comparison is right. One
        // mismatch counts the cursor once and ends its check.
        if (c->nodes[k] != n.node[k] || c->nodeXY[k].x != xy.x || c->nodeXY[k].y != xy.y) {
          ++stale;
          break;
        }
      }
    }
  }
  return stale;
}

// Editing a large TIN: an automatic battery (hundreds of nodes per cell) is
// re-sized for editing before the first insertion and filled in as the
// points come, a dense battery of the host's is kept; either way it gets
// start hints, no valid cursor goes stale, the result is the bulk build's,
// and a search that starts from a hint ends where a walk from anywhere else
// does.
TEST(AddPoint, LargeTinBatteryFitsEditingAndStaysHonest) {
  struct Case {
    const char* name;
    int batterySize;
    bool coherent;
    bool regridded;
  };
  const int base = 70000, extra = 4000;
  std::vector<DDDpoint> pts = Uniform(base + extra, 0.0, 0.0, 1000.0, 31);
  std::vector<DDDpoint> sorted(pts.begin() + base, pts.end());
  std::sort(sorted.begin(), sorted.end(), [](const DDDpoint& a, const DDDpoint& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  Tessaron bulk;
  ASSERT_EQ(TIN_BuildFromPoints(&bulk, pts.data(), base + extra), TinOk);
  const auto expected = TriangleSet(bulk);
  for (const Case& k : {Case{"automatic, random", -1, false, true}, Case{"automatic, sorted", -1, true, true},
                        Case{"dense, random", 2000, false, false}}) {
    SCOPED_TRACE(k.name);
    Tessaron e;
    e.m_batterySize = k.batterySize;
    ASSERT_EQ(TIN_BuildFromPoints(&e, pts.data(), base), TinOk);
    ASSERT_NE(e.m_battery, nullptr);
    const int cellsBefore = e.m_battery->rows * e.m_battery->columns;
    // A cursor the host took before the re-size: it must stay a live cursor
    // that edits keep honest.
    const DDpoint probe{500.0, 500.0};
    TinCursor* held = TIN_Search(&e, &probe);
    for (int i = 0; i < extra; ++i) {
      DDDpoint p = k.coherent ? sorted[static_cast<size_t>(i)] : pts[static_cast<size_t>(base + i)];
      ASSERT_EQ(e.AddPoint(&p), base + i + 1);
      if (i % 50 == 0) {
        // Checked every 50 points only, because each check walks over all batteries and their
        // cursors.
        ASSERT_EQ(StaleCursors(e), 0) << "after point " << i;
      }
    }
    const int cellsAfter = e.m_battery->rows * e.m_battery->columns;
    if (k.regridded) EXPECT_GT(cellsAfter, 4 * cellsBefore);
    else EXPECT_EQ(cellsAfter, cellsBefore);
    EXPECT_NE(e.m_battery->startHints, nullptr);
    EXPECT_EQ(StaleCursors(e), 0);
    EXPECT_TRUE(TriangleSet(e) == expected);
    EXPECT_TRUE(ValidateDelaunayTin(e));
    e.MoveCursor(held, &probe);
    // The held cursor must agree with a fresh search, although its battery may have been replaced
    // since.
    EXPECT_EQ(held->triangle, TIN_Search(&e, &probe)->triangle);
    // Random queries: the battery's walks start from hints nearly always,
    // the held cursor walks on from its previous query.
    for (int i = 0; i < 300; ++i) {
      // The offset moves the query off the data point, where several triangles meet and different
      // walks could end in different ones.
      const DDpoint q{pts[static_cast<size_t>(i)].x + 0.37, pts[static_cast<size_t>(i)].y + 0.29};
      TinCursor* c = TIN_Search(&e, &q);
      e.MoveCursor(held, &q);
      if (c->exitSide != 0 || held->exitSide != 0) continue;  // beyond the hull
      // Both cursors belong to the same engine, so triangle numbers can be compared directly.
      ASSERT_EQ(c->triangle, held->triangle) << "query " << i;
    }
  }
}

TEST(AddPoint, InterpolationAfterInsertionsEqualsAFreshBuild) {
  std::vector<DDDpoint> pts = Uniform(12000, 0.0, 0.0, 1000.0, 4);
  Tessaron grown;
  grown.m_batterySize = 100;
  ASSERT_EQ(TIN_BuildFromPoints(&grown, pts.data(), 2000), TinOk);
  for (size_t i = 2000; i < pts.size(); ++i) {
    DDDpoint p = pts[i];
    ASSERT_EQ(grown.AddPoint(&p), static_cast<int>(i + 1));
  }
  Tessaron fresh;
  ASSERT_EQ(TIN_BuildFromPoints(&fresh, pts.data(), static_cast<int>(pts.size())), TinOk);
  // Equal triangles are a precondition for comparing elevations, so the test ends here if they
  // differ.
  ASSERT_TRUE(TriangleSet(grown) == TriangleSet(fresh));
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> u(1.0, 999.0);
  int differ = 0;
  for (int i = 0; i < 2000; ++i) {
    const DDpoint q{u(rng), u(rng)};
    const float a = TIN_Interpolate(&grown, &q), b = TIN_Interpolate(&fresh, &q);
    // Compared without tolerance: the value may not depend on how triangles are numbered or on the
    // route the search took.
    if (a != b) ++differ;
  }
  EXPECT_EQ(differ, 0);
}

TEST(AddPoint, EditedTinSavedReopensWithTheSameRecords) {
  Tessaron e;
  BuildTin(e, {{0, 0, 0}, {100, 0, 1}, {100, 100, 2}, {0, 100, 3}}, {{{1, 3, 2}}, {{1, 4, 3}}});
  ASSERT_EQ(e.PrepareSearch(), TinOk);
  const int special = c_edgeSpecial, tag = 4;
  e.UpdateEdgeInfo(TIN_EdgeCode(1, 2), &special, &tag);
  e.PutTagValue(TinElementTriangle, 2, 6);
  // The points reach 10 units beyond the square on every side, so the saved TIN includes triangles
  // added outside the first hull.
  for (DDDpoint p : Uniform(500, -10.0, -10.0, 120.0, 17)) ASSERT_GT(e.AddPoint(&p), 0);
  ASSERT_TRUE(ValidateTin(e));
  TempDir dir;
  ASSERT_EQ(TIN_SaveTin(&e, dir.Sub("edited").c_str(), TinVersion90001, nullptr, 0, nullptr), TinOk);
  Tessaron* back = nullptr;
  ASSERT_EQ(TIN_OpenTin(dir.Sub("edited").c_str(), nullptr, 0, 0, &back), TinOk);
  // The loops below index both engines with the same numbers, so unequal counts must end the test
  // first.
  ASSERT_EQ(back->m_nodeCount, e.m_nodeCount);
  ASSERT_EQ(back->m_triangleCount, e.m_triangleCount);
  EXPECT_EQ(back->m_dataTriangleCount, e.m_dataTriangleCount);
  for (int n = 1; n <= e.m_nodeCount; ++n) {
    DDDpoint a, b;
    e.GetNodeXYZ(n, &a);
    back->GetNodeXYZ(n, &b);
    EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << n;
    EXPECT_EQ(e.GetNodeEditInfo(n), back->GetNodeEditInfo(n)) << n;
  }
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    // Nodes are compared by triangle number and in order, since a saved TIN must keep its
    // numbering as well as its shape.
    EXPECT_TRUE(SameNodes(NodesOf(e, t), NodesOf(*back, t))) << t;
    TriEdges a, b;
    e.GetTriangleEdges(t, &a);
    back->GetTriangleEdges(t, &b);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(a.edge[k].triangle, b.edge[k].triangle);
      EXPECT_EQ(a.edge[k].side, b.edge[k].side);
      EXPECT_EQ(a.edge[k].attribute, b.edge[k].attribute);
      EXPECT_EQ(a.edge[k].tagValue, b.edge[k].tagValue);
    }
    int ta = 0, tb = 0;
    e.GetTagValue(TinElementTriangle, t, &ta);
    back->GetTagValue(TinElementTriangle, t, &tb);
    EXPECT_EQ(ta, tb) << t;
  }
  EXPECT_TRUE(ValidateTin(*back));
  TIN_CloseTin(back);
}

TEST_F(SquareTest, PendingPointsTakeTheSurfaceWhenAskedAndComeInQueueOrder) {
  // Pending points go on the nearest side and take the value of its ends:
  // the plane z = x + 2y where the point lies on the side.
  e.SetUseSurfaceForDensifiedZ(true);
  DDDpoint first{0.25, 0.25, 100.0f}, second{1.0, 0.5, 100.0f}, last{0.5, 0.0, 100.0f};
  // From head to tail the queue ends up as second, first, last. Insertion starts at the tail,
  // which gives the order last, first, second.
  TIN_PushPointCursor(&e, &first);
  TIN_PushPointCursor(&e, &second);  // inserted after first
  TIN_AppendPointCursor(&e, &last);  // inserted next
  EXPECT_EQ(e.CheckPoints(), 3);
  EXPECT_EQ(e.m_pointCursorHead, nullptr);
  const DDDpoint expected[] = {last, first, second};
  for (int n = 5; n <= 7; ++n) {
    DDDpoint p;
    e.GetNodeXYZ(n, &p);
    EXPECT_EQ(p.x, expected[n - 5].x) << n;
    EXPECT_EQ(p.y, expected[n - 5].y) << n;
    // The value is exact only for the first insertion: (0.5,0) lies halfway between elevations 0
    // and 1. That insertion swaps the diagonal away, so (0.25,0.25) no longer lies on a side and
    // its value need not be the plane's 0.75.
    if (n == 5) {
      EXPECT_FLOAT_EQ(p.z, 0.5f);
    }
    EXPECT_LT(p.z, 3.0f) << n;  // the surface's, not the queued 100
    EXPECT_NE(e.GetNodeEditInfo(n) & c_nodeInfoPending, 0);
  }
  EXPECT_TRUE(ValidateDelaunayTin(e));
}

}  // namespace
