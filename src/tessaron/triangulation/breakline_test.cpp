/*
 * Inserts lines into random, gridded and hand-built TINs with AddLineZ or TIN_AddNodeToNodeLine
 * and inspects the triangulation that results. Elevations mostly come from a plane, so a vertex or
 * an interpolated point can be compared with a known value wherever it lies. A line is found again
 * by its tag: SpecialGraph collects the special sides carrying it, and IsMarkedChain walks them
 * from one end node to the other. The engine must be built and prepared for searching before a
 * line goes in, and m_triangulationMode chooses between the constrained and conforming
 * expectations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "tessaron/api/build_api.h"
#include "tessaron/api/open_save_api.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/io/io_test_support.h"
#include "tessaron/products/contour.h"
#include "tessaron/surface/linear_interpolation.h"
#include "tessaron/triangulation/breakline.h"
#include "tessaron/triangulation/bulk_build.h"
#include "testing/fixtures.h"
#include "testing/tin_validator.h"

#ifdef TESSARON_TEST_WITH_CGAL
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

namespace {

using namespace tessaron::testing;

// Linear interpolation along a line or inside a triangle reproduces a plane, so new vertices
// should fit it whether they take the line's elevation or the surface's. Over the square from 0 to
// 1000 it runs from -5 at (0, 1000) to 25 at (1000, 0).
double PlaneZ(double x, double y) { return 0.02 * x - 0.01 * y + 5.0; }

// Returns n + 4 points: the random ones first, then the four corners. The seed fixes the sequence.
// Elevations are rounded to float, which is one reason why later comparisons with PlaneZ need a
// tolerance.
std::vector<DDDpoint> RandomPoints(int n, uint64_t seed, double size = 1000.0) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, size);
  std::vector<DDDpoint> pts(static_cast<size_t>(n));
  for (DDDpoint& p : pts) {
    p.x = u(rng), p.y = u(rng);
    p.z = static_cast<float>(PlaneZ(p.x, p.y));
  }
  // The corners, so that lines between random points stay inside the hull.
  pts.push_back({0, 0, static_cast<float>(PlaneZ(0, 0))});
  pts.push_back({size, 0, static_cast<float>(PlaneZ(size, 0))});
  pts.push_back({size, size, static_cast<float>(PlaneZ(size, size))});
  pts.push_back({0, size, static_cast<float>(PlaneZ(0, size))});
  return pts;
}

// The mode is set after the bulk build, so it governs the later line insertions only. A failing
// ASSERT returns from this helper, not from the test that called it.
void Build(Tessaron& e, const std::vector<DDDpoint>& pts, int mode) {
  ASSERT_EQ(TIN_BuildFromPoints(&e, pts.data(), static_cast<int>(pts.size())), TinOk);
  ASSERT_EQ(e.PrepareSearch(), TinOk);
  e.m_triangulationMode = mode;
}

// The side of a triangle joining nodes a and b, {0, 0} when they share none.
TriangleSide FindSide(Tessaron& e, int a, int b) {
  // A plain scan over all triangles that returns the first match, so an interior edge is reported
  // from its lower-numbered triangle.
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    TriNodes n;
    e.GetTriangleNodes(t, &n);
    for (int k = 1; k <= 3; ++k) {
      // Side k, counted from 1, joins corners (k + 1) % 3 and k - 1: side 1 joins corners 2 and 0,
      // side 2 joins 0 and 1, side 3 joins 1 and 2. The two triangles at an edge may list its ends
      // in opposite order, hence both comparisons below.
      const int s = n.node[(k + 1) % 3], f = n.node[k - 1];
      if ((s == a && f == b) || (s == b && f == a)) return TriangleSide{t, k};
    }
  }
  return TriangleSide{0, 0};
}

// Special sides with the given tag, as node pairs, checked to carry the same
// attribute and tag on both of their sides.
std::map<int, std::vector<int>> SpecialGraph(Tessaron& e, int tag, int attribute) {
  std::map<int, std::vector<int>> g;
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    TriNodes n;
    e.GetTriangleNodes(t, &n);
    for (int k = 1; k <= 3; ++k) {
      EdgeInfo info;
      // GetEdgeInfo takes the side counted from 0, while k and the returned info.side count from
      // 1. Each use therefore subtracts 1.
      e.GetEdgeInfo(t, k - 1, &info);
      // Sides of other lines are skipped before the attribute is checked, so a wrong attribute
      // fails only for the tag asked for. Tag 0 finds the lines whose tag was left at its default.
      if ((info.attribute & c_edgeRegular) != 0 || info.tagValue != tag) continue;
      // The hull bit is masked out, so a line piece that lies on the hull still compares equal to
      // the plain attribute.
      EXPECT_EQ(info.attribute & ~c_edgeHullBit, attribute);
      // Triangle 0 means that the side has no neighbour, so there is no second side to compare.
      if (info.triangle != 0) {
        EdgeInfo back;
        e.GetEdgeInfo(info.triangle, info.side - 1, &back);
        EXPECT_EQ(back.attribute, info.attribute);
        EXPECT_EQ(back.tagValue, info.tagValue);
      }
      // Each triangle records its side in one direction. An interior edge is entered under both
      // end nodes because two triangles see it; a hull side is entered under one of them only.
      g[n.node[(k + 1) % 3]].push_back(n.node[k - 1]);
    }
  }
  // Each interior edge was seen from both sides.
  for (auto& [node, nbs] : g) {
    std::sort(nbs.begin(), nbs.end());
    nbs.erase(std::unique(nbs.begin(), nbs.end()), nbs.end());
  }
  return g;
}

// The line from node a to node b is one chain of special edges with its tag
// whose nodes lie within `offLine` of the segment, in order along it.
::testing::AssertionResult IsMarkedChain(Tessaron& e, int a, int b, int tag, int attribute, double offLine) {
  std::map<int, std::vector<int>> g = SpecialGraph(e, tag, attribute);
  DDpoint pa, pb;
  e.GetNodeXY(a, &pa);
  e.GetNodeXY(b, &pb);
  const double dx = pb.x - pa.x, dy = pb.y - pa.y, len = std::hypot(dx, dy);
  int prev = 0, cur = a;
  // The parameter is 0 at a and 1 at b, so -1 lies below the start and lets the first step pass.
  double lastParam = -1.0;
  for (size_t steps = 0; cur != b; ++steps) {
    // A chain visits no node twice, so taking more steps than the graph has nodes means that b is
    // not reached.
    if (steps > g.size()) return ::testing::AssertionFailure() << "chain does not end at " << b;
    int next = 0;
    // The subscript creates an empty list for a node without matching sides, and the walk then
    // ends with "chain breaks" below.
    for (int nb : g[cur])
      if (nb != prev) {
        // Any neighbour other than the one just left must be the only one. At the start prev is 0,
        // which is no node, so a may have just one side with this tag. Lines sharing an end node
        // therefore need different tags.
        if (next != 0) return ::testing::AssertionFailure() << "chain branches at " << cur;
        next = nb;
      }
    if (next == 0) return ::testing::AssertionFailure() << "chain breaks at node " << cur;
    DDpoint q;
    e.GetNodeXY(next, &q);
    // The projection onto the line divided by its length gives the position along it; the cross
    // product divided by the length gives the distance from it. For a line from (0, 0) to (4, 0),
    // the point (1, 0.5) has param 4 / 16 = 0.25 and off 2 / 4 = 0.5.
    const double param = ((q.x - pa.x) * dx + (q.y - pa.y) * dy) / (len * len);
    const double off = std::fabs((q.x - pa.x) * dy - (q.y - pa.y) * dx) / len;
    if (off > offLine || param <= lastParam)
      return ::testing::AssertionFailure() << "node " << next << " off the line by " << off << " at " << param;
    lastParam = param;
    prev = cur, cur = next;
  }
  return ::testing::AssertionSuccess();
}

// Every interior side, special ones included, passes the empty-circle test.
::testing::AssertionResult AllSidesDelaunay(Tessaron& e) {
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    DDpoint p[3];
    e.QueryTriangleXYs(t, p[0], p[1], p[2]);
    for (int k = 1; k <= 3; ++k) {
      EdgeInfo info;
      e.GetEdgeInfo(t, k - 1, &info);
      // A hull side has no triangle across it, so there is no opposite node to test against the
      // circle.
      if (info.triangle == 0) continue;
      TriNodes nb;
      e.GetTriangleNodes(info.triangle, &nb);
      DDpoint q;
      // Side s joins corners (s + 1) % 3 and s - 1, so the corner facing it is s % 3: for side 1
      // that is corner 1, for side 3 corner 0. This is the neighbour's node that does not lie on
      // the shared edge.
      e.GetNodeXY(nb.node[info.side % 3], &q);
      if (StrictlyInCircle(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, q.x, q.y))
        return ::testing::AssertionFailure() << "side " << k << " of triangle " << t << " fails";
    }
  }
  return ::testing::AssertionSuccess();
}

// Compares exactly, which suits grid nodes because doubles hold their whole coordinates without
// rounding. Returns 0 when no node matches and the lowest number when several do.
int NodeAt(Tessaron& e, double x, double y) {
  for (int n = 1; n <= e.m_nodeCount; ++n) {
    DDpoint p;
    e.GetNodeXY(n, &p);
    if (p.x == x && p.y == y) return n;
  }
  return 0;
}

// Random segments between input points that cross neither each other nor
// pass near another point, each as two point indexes.
std::vector<std::pair<int, int>> NonCrossingSegments(const std::vector<DDDpoint>& pts, int count, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<size_t> pick(0, pts.size() - 1);
  auto orient = [](const DDDpoint& a, const DDDpoint& b, const DDDpoint& c) {
    // Twice the signed area of the triangle a, b, c. Its sign tells on which side of the line ab
    // the point c lies, and divided by the length of ab it is the distance from that line.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  };
  std::vector<std::pair<int, int>> out;
  // A point ends at most one segment, so no two segments meet at a node.
  std::set<size_t> used;
  // The number of tries is bounded, so fewer than count segments may come back. Callers check that
  // they received enough.
  for (int tries = 0; tries < 200 * count && static_cast<int>(out.size()) < count; ++tries) {
    const size_t i = pick(rng), j = pick(rng);
    if (i == j || used.count(i) || used.count(j)) continue;
    const DDDpoint &a = pts[i], &b = pts[j];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (len > 250.0 || len < 20.0) continue;
    bool ok = true;
    for (auto [k, l] : out) {
      const DDDpoint &c = pts[static_cast<size_t>(k)], &d = pts[static_cast<size_t>(l)];
      // Two segments cross when each has its ends on opposite sides of the other. For (0,0)-(2,2)
      // and (0,2)-(2,0) the four areas are 4, -4, -4 and 4, so both products are -16. Mere
      // touching gives a product of 0 and is left to the clearance test below, since segment ends
      // are input points themselves.
      if (orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0) ok = false;
    }
    for (size_t k = 0; ok && k < pts.size(); ++k) {
      if (k == i || k == j) continue;
      const double par = ((pts[k].x - a.x) * (b.x - a.x) + (pts[k].y - a.y) * (b.y - a.y)) / (len * len);
      // Refuses a segment with another point within 0.01 of it, also slightly past its ends. Such
      // a point could become a stop of the line, and the chain would then no longer run directly
      // between its two ends.
      if (par > -0.01 && par < 1.01 && std::fabs(orient(a, b, pts[k])) / len < 0.01) ok = false;
    }
    if (!ok) continue;
    used.insert(i), used.insert(j);
    out.push_back({static_cast<int>(i), static_cast<int>(j)});
  }
  return out;
}

struct LineCase {
  const char* name;
  int mode;
  unsigned flags;
};

TEST(AddLineZ, RandomNonCrossingLinesAreMarkedChains) {
  for (const LineCase& lc : {LineCase{"constrained", 1, 0u}, LineCase{"constrained breaking", 1, 1u},
                             LineCase{"conforming", 0, 0u}, LineCase{"conforming breaking", 0, 1u}}) {
    SCOPED_TRACE(lc.name);
    const std::vector<DDDpoint> pts = RandomPoints(600, 21);
    Tessaron e;
    Build(e, pts, lc.mode);
    // Nodes numbered above this were added by the lines; the checks below rely on new nodes being
    // appended.
    const int nodesBefore = e.m_nodeCount;
    const auto segs = NonCrossingSegments(pts, 25, 5);
    ASSERT_GE(segs.size(), 20u);
    std::vector<std::pair<int, int>> ends;
    for (size_t i = 0; i < segs.size(); ++i) {
      DDDpoint a = pts[static_cast<size_t>(segs[i].first)], b = pts[static_cast<size_t>(segs[i].second)];
      TinFeature f;
      // Tags start at 1 and differ per line, so each chain can be picked out alone and none is
      // mistaken for a line with the default tag 0.
      f.tagValue = static_cast<int>(i) + 1;
      f.flags = lc.flags;
      // The ends are input points, so the lookup must find their nodes. The fields are overwritten
      // with the nodes used, which is why a fresh TinFeature is set up for every line.
      f.node1 = f.node2 = c_featureNodeAtPoint;
      ASSERT_EQ(e.AddLineZ(&a, &b, &f), 1) << i;
      ASSERT_GT(f.node1, 0);
      ASSERT_GT(f.node2, 0);
      ends.push_back({f.node1, f.node2});
    }
    ValidateOptions o;
    o.delaunay = true;
    ASSERT_TRUE(ValidateTin(e, o));
    const int attribute = (lc.flags & TinFeatureBreaksSurface) != 0 ? c_edgeSurfaceBreak : c_edgeSpecial;
    for (size_t i = 0; i < ends.size(); ++i)
      EXPECT_TRUE(IsMarkedChain(e, ends[i].first, ends[i].second, static_cast<int>(i) + 1, attribute, 1e-6)) << i;
    if (lc.mode != 0) {
      // Between input points and clear of the others: no vertex added.
      EXPECT_EQ(e.m_nodeCount, nodesBefore);
    } else {
      EXPECT_TRUE(AllSidesDelaunay(e));
      // Every added vertex lies on a line, within the segment's rounding.
      EXPECT_GT(e.m_nodeCount, nodesBefore);
    }
    // The plane is reproduced: vertices on lines took the line's elevation.
    for (int n = nodesBefore + 1; n <= e.m_nodeCount; ++n) {
      DDDpoint p;
      e.GetNodeXYZ(n, &p);
      EXPECT_NEAR(p.z, PlaneZ(p.x, p.y), 1e-3) << n;
    }
    std::mt19937_64 rng(9);
    // Staying one unit inside the square keeps the query points within the hull, whose corners
    // RandomPoints adds.
    std::uniform_real_distribution<double> u(1.0, 999.0);
    for (int i = 0; i < 200; ++i) {
      const DDpoint q{u(rng), u(rng)};
      EXPECT_NEAR(TIN_Interpolate(&e, &q), PlaneZ(q.x, q.y), 2e-3);
    }
  }
}

TEST(AddLineZ, CrossingLinesMeetAtVertices) {
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    Tessaron e;
    Build(e, RandomPoints(400, 3), mode);
    // A star of lines through one centre, and a ring crossing them.
    std::vector<std::pair<int, int>> ends;
    const double cx = 500.3, cy = 499.7;
    int tag = 1;
    for (int i = 0; i < 6; ++i) {
      // Six directions 30 degrees apart, each line running 300 units to both sides of the centre,
      // so all of them pass through it. From the second line on, each has to stop there on special
      // edges already present.
      const double a = 0.5 + i * 3.14159265358979 / 6;
      DDDpoint p{cx + 300 * std::cos(a), cy + 300 * std::sin(a), 0}, q{cx - 300 * std::cos(a), cy - 300 * std::sin(a), 0};
      p.z = static_cast<float>(PlaneZ(p.x, p.y)), q.z = static_cast<float>(PlaneZ(q.x, q.y));
      TinFeature f;
      f.tagValue = tag++;
      ASSERT_EQ(e.AddLineZ(&p, &q, &f), 1) << i;
      ends.push_back({f.node1, f.node2});
    }
    // At x = 500.3 this line is at y = 505.02, about 5.3 above the centre. It therefore meets the
    // six lines at six separate places instead of all at once.
    DDDpoint p{100, 480, 0}, q{900, 530, 0};
    p.z = static_cast<float>(PlaneZ(p.x, p.y)), q.z = static_cast<float>(PlaneZ(q.x, q.y));
    TinFeature f;
    f.tagValue = tag;
    f.flags = TinFeatureBreaksSurface;
    ASSERT_EQ(e.AddLineZ(&p, &q, &f), 1);
    ValidateOptions o;
    o.delaunay = true;
    ASSERT_TRUE(ValidateTin(e, o));
    for (size_t i = 0; i < ends.size(); ++i)
      EXPECT_TRUE(IsMarkedChain(e, ends[i].first, ends[i].second, static_cast<int>(i) + 1, c_edgeSpecial, 1e-3)) << i;
    EXPECT_TRUE(IsMarkedChain(e, f.node1, f.node2, tag, c_edgeSurfaceBreak, 1e-3));
    // The last line crossed all six: six vertices flagged as crossings.
    int crossings = 0;
    // 120 is the four bits 8, 16, 32 and 64, and all must be set. A node having only some of them,
    // such as the 24 tested in LineThroughANodeStopsThere, does not count.
    for (int n = 1; n <= e.m_nodeCount; ++n)
      if ((e.GetNodeEditInfo(n) & 120) == 120) ++crossings;
    // A lower bound, because the star's own lines also meet each other at the centre.
    EXPECT_GE(crossings, 6);
    if (mode == 0) {
      EXPECT_TRUE(AllSidesDelaunay(e));
    }
  }
}

// A small TIN: a 4 x 4 grid of unit cells scaled by 10, z = x + 2y.
class SmallGrid : public ::testing::Test {
 protected:
  // The grid has nodes at the whole coordinates 0 to 4, that is 25 nodes and 32 triangles. The
  // mode is left at the engine's default unless a test sets it, and the log is attached to this
  // engine only, not to those that tests create themselves.
  void SetUp() override {
    BuildGrid(e, 4, 1.0, 2.0, 0.0);
    ASSERT_EQ(e.PrepareSearch(), TinOk);
    e.SetEditErrorLog(&log);
  }
  // Log entries count from 1, so the error count is also the index of the newest entry. Call it
  // only after checking that something was logged.
  EditError LastError() {
    EditError err{};
    log.QueryError(log.GetErrorCount(), &err);
    return err;
  }
  Tessaron e;
  TinEditErrorLog log;
};

TEST_F(SmallGrid, NodataEndChangesNothing) {
  const int nodes = e.m_nodeCount, triangles = e.m_triangleCount;
  DDDpoint a{0.5, 0.5, 1.0f}, b{3.5, 2.5, e.GetNodataValue()};
  TinFeature f;
  // An arbitrary value in an in/out field: finding it unchanged afterwards shows that a refused
  // line does not write to the feature.
  f.node1 = 7;
  e.SetSearchType(SearchForInterpolation);
  EXPECT_EQ(e.AddLineZ(&a, &b, &f), 0);
  ASSERT_EQ(log.GetErrorCount(), 1);
  const EditError err = LastError();
  EXPECT_EQ(err.error, TinInvalidZ);
  EXPECT_EQ(err.process, TinProcessAddLine);
  EXPECT_TRUE(err.hasPoint1 && err.hasPoint2);
  EXPECT_EQ(e.m_nodeCount, nodes);
  EXPECT_EQ(e.m_triangleCount, triangles);
  EXPECT_EQ(e.GetSearchType(), SearchForInterpolation);
  EXPECT_EQ(f.node1, 7);
}

TEST_F(SmallGrid, BadEndsAreRefused) {
  struct Case {
    const char* name;
    DDDpoint a, b;
    int node1, node2;
    TinErr logged;
  };
  const double nan = std::nan("");
  // Node 26: a record the triangulation does not contain.
  const DDDpoint loose{2.25, 3.5, 1};
  // The record exists and the raised count covers it, but no triangle uses it. A check of the
  // number's range alone would accept node 26, so this case needs the triangulation itself to be
  // consulted.
  e.PutNodeXYZ(26, &loose);
  e.m_nodeCount = 26;
  for (const Case& c : {Case{"not finite", {nan, 1, 1}, {2, 2, 1}, 0, 0, TinInvalidArgument},
                        Case{"infinite z", {1, 1, 1}, {2, 2, INFINITY}, 0, 0, TinInvalidArgument},
                        Case{"given node not in the TIN", {1.5, 1.5, 1}, {3.5, 3.5, 1}, 0, 26, TinNoCoincidentNode},
                        Case{"node beyond the count", {1.5, 1.5, 1}, {3.5, 3.5, 1}, 0, 999, TinNoCoincidentNode},
                        Case{"negative node", {1.5, 1.5, 1}, {3.5, 3.5, 1}, 0, -3, TinNoCoincidentNode}}) {
    SCOPED_TRACE(c.name);
    log.Clear();
    DDDpoint a = c.a, b = c.b;
    TinFeature f;
    f.node1 = c.node1, f.node2 = c.node2;
    EXPECT_EQ(e.AddLineZ(&a, &b, &f), 0);
    ASSERT_GE(log.GetErrorCount(), 1);
    EXPECT_EQ(LastError().error, c.logged);
    // Both counts must stay as they were even where node1 is 0 and asks for an insertion at (1.5,
    // 1.5). A bad second end must be noticed before the first one is inserted.
    EXPECT_EQ(e.m_triangleCount, 32);
    EXPECT_EQ(e.m_nodeCount, 26);
  }
}

TEST_F(SmallGrid, BothEndsOnOneNodeMarkNothing) {
  // The x values differ as doubles, yet both points must resolve to the node at (2, 2). A line
  // without length counts as success and leaves no special edge.
  DDDpoint a{2, 2, 6}, b{2.0 + 1e-13, 2, 6};
  TinFeature f;
  f.node1 = f.node2 = c_featureNodeAtPoint;
  EXPECT_EQ(e.AddLineZ(&a, &b, &f), 1);
  EXPECT_EQ(f.node1, f.node2);
  EXPECT_EQ(f.node1, NodeAt(e, 2, 2));
  EXPECT_FALSE(e.HasBreaklines());
}

TEST_F(SmallGrid, NodeAtPointIsUsedOrInserted) {
  const int nodes = e.m_nodeCount;
  DDDpoint a{1, 1, 3}, b{2.5, 3.5, 9.5};
  TinFeature f;
  f.node1 = f.node2 = c_featureNodeAtPoint;
  // The feature is not reset between passes. The first pass looks the ends up by position and
  // inserts the second; the next one starts with both node numbers filled in and so covers ends
  // given by number.
  for (int mode : {1, 0}) {
    e.m_triangulationMode = mode;
    ASSERT_EQ(e.AddLineZ(&a, &b, &f), 1);
  }
  EXPECT_EQ(f.node1, NodeAt(e, 1, 1));
  // The missing end node is inserted before any vertex along the line, so it gets the first new
  // number.
  EXPECT_EQ(f.node2, nodes + 1);
  EXPECT_EQ(e.GetNodeEditInfo(f.node2) & 4, 4);
}

TEST_F(SmallGrid, ExistingEdgeIsMarkedOnBothSides) {
  // The second pass marks the same edge again: the attribute changes from special to surface break
  // and the tag from 7 to 8, so later marks must replace earlier ones on both sides.
  for (unsigned flags : {0u, 1u}) {
    const int nodes = e.m_nodeCount;
    const int a = NodeAt(e, 1, 1), b = NodeAt(e, 2, 1);
    TinFeature f;
    f.flags = flags;
    f.tagValue = 7 + static_cast<int>(flags);
    EXPECT_EQ(TIN_AddNodeToNodeLine(&e, &f, a, b), 1);
    EXPECT_EQ(e.m_nodeCount, nodes);
    const TriangleSide s = FindSide(e, a, b);
    EdgeInfo info, back;
    e.GetEdgeInfo(s.triangle, s.side - 1, &info);
    e.GetEdgeInfo(info.triangle, info.side - 1, &back);
    const int attribute = flags != 0 ? c_edgeSurfaceBreak : c_edgeSpecial;
    EXPECT_EQ(info.attribute, attribute);
    EXPECT_EQ(back.attribute, attribute);
    EXPECT_EQ(info.tagValue, f.tagValue);
    EXPECT_EQ(back.tagValue, f.tagValue);
  }
}

TEST_F(SmallGrid, ConstrainedLineSwapsCrossingEdgesAway) {
  e.m_triangulationMode = 1;
  const int nodes = e.m_nodeCount;
  // From (0,1) to (3,2): crosses only regular sides, through no node.
  TinFeature f;
  f.tagValue = 3;
  f.node1 = NodeAt(e, 0, 1), f.node2 = NodeAt(e, 3, 2);
  DDDpoint a{0, 1, 2}, b{3, 2, 7};
  ASSERT_EQ(e.AddLineZ(&a, &b, &f), 1);
  // The line has slope 1/3 and passes x = 1 and x = 2 at y = 1.33 and 1.67, between nodes. An
  // unchanged node count and one edge joining the ends show that swaps alone made room for it.
  EXPECT_EQ(e.m_nodeCount, nodes);
  const TriangleSide s = FindSide(e, f.node1, f.node2);
  ASSERT_NE(s.triangle, 0);
  EdgeInfo info;
  e.GetEdgeInfo(s.triangle, s.side - 1, &info);
  EXPECT_EQ(info.attribute, c_edgeSpecial);
  EXPECT_EQ(info.tagValue, 3);
  ValidateOptions o;
  o.delaunay = true;
  EXPECT_TRUE(ValidateTin(e, o));
  // The per-line work list must be gone and the cursor free of step hooks, or the next walk with
  // that cursor would run this line's hooks. The current node has moved on piece by piece and ends
  // at the far end.
  EXPECT_EQ(e.m_breaklineWork, nullptr);
  EXPECT_EQ(e.m_lineCursor->diveStep, nullptr);
  EXPECT_EQ(e.GetLineEditData()->currentNode, f.node2);
}

TEST_F(SmallGrid, LineThroughANodeStopsThere) {
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    Tessaron g;
    BuildGrid(g, 4, 1.0, 2.0, 0.0);
    ASSERT_EQ(g.PrepareSearch(), TinOk);
    g.m_triangulationMode = mode;
    const int nodes = g.m_nodeCount;
    // From (0, 0) to (4, 2) the line runs exactly through (2, 1), which must become a stop and not
    // be passed by a swap.
    DDDpoint a{0, 0, 0}, b{4, 2, 8};
    TinFeature f;
    f.node1 = f.node2 = c_featureNodeAtPoint;
    ASSERT_EQ(g.AddLineZ(&a, &b, &f), 1);
    const int mid = NodeAt(g, 2, 1);
    EXPECT_EQ(g.GetNodeEditInfo(mid) & (0x100 | 24), 0x100 | 24);
    EXPECT_TRUE(IsMarkedChain(g, f.node1, f.node2, 0, c_edgeSpecial, 1e-9));
    // One piece arrives at the middle node and one leaves it, so it has exactly two special
    // neighbours in either mode.
    EXPECT_EQ(SpecialGraph(g, 0, c_edgeSpecial)[mid].size(), 2u);
    if (mode != 0) {
      EXPECT_EQ(g.m_nodeCount, nodes);
    }
    EXPECT_TRUE(ValidateTin(g));
  }
}

TEST_F(SmallGrid, CrossingASpecialEdgeSplitsItKeepingItsMarks) {
  e.m_triangulationMode = 1;
  TinFeature first;
  first.tagValue = 11;
  first.flags = TinFeatureBreaksSurface;
  DDDpoint a{0.5, 2.5, 5.5}, b{3.5, 1.5, 6.5};
  ASSERT_EQ(e.AddLineZ(&a, &b, &first), 1);
  TinFeature second;
  second.tagValue = 12;
  // These elevations lie slightly off the plane x + 2y (2.0 against 1.7, 10.0 against 10.1), so
  // the crossing shows whose elevation was used. Near (1.912, 2.029) the first line gives 5.971
  // and this one about 6.067, far more than the 1e-4 allowed below.
  DDDpoint c{1.2, 0.25, 2.0}, d{2.6, 3.75, 10.0};
  ASSERT_EQ(e.AddLineZ(&c, &d, &second), 1);
  int crossing = 0;
  for (int n = 1; n <= e.m_nodeCount; ++n)
    if ((e.GetNodeEditInfo(n) & 120) == 120) crossing = n;
  ASSERT_NE(crossing, 0);
  // The crossing vertex splits an edge of the first line. The walk succeeds only if both halves
  // keep its tag and attribute.
  EXPECT_TRUE(IsMarkedChain(e, first.node1, first.node2, 11, c_edgeSurfaceBreak, 1e-9));
  EXPECT_TRUE(IsMarkedChain(e, second.node1, second.node2, 12, c_edgeSpecial, 1e-9));
  // The crossing vertex takes the breaking line's elevation there.
  DDDpoint x;
  e.GetNodeXYZ(crossing, &x);
  EXPECT_NEAR(x.z, x.x + 2 * x.y, 1e-4);
  ValidateOptions o;
  o.delaunay = true;
  EXPECT_TRUE(ValidateTin(e, o));
}

TEST_F(SmallGrid, ElevationRulesOfNewVertices) {
  // Conforming lines across the grid at a slant, elevations off the plane:
  // vertices take the line's (linear), the surface's, or the start's.
  struct Case {
    const char* name;
    unsigned flags;
  };
  for (const Case& c : {Case{"line", 1u}, Case{"surface", 2u}, Case{"constant", 8u}}) {
    SCOPED_TRACE(c.name);
    Tessaron g;
    BuildGrid(g, 4, 1.0, 2.0, 0.0);
    ASSERT_EQ(g.PrepareSearch(), TinOk);
    const int nodes = g.m_nodeCount;
    // The end nodes lie on the plane; the line's own elevations do not.
    DDDpoint a{0.3, 0.2, 0.7f}, b{3.7, 3.1, 9.9f};
    TinFeature f;
    // The ends are added beforehand with elevations on the plane and then named by number. The
    // line's elevations can thus be changed to 100 and 200 without altering the surface.
    f.node1 = g.AddPoint(&a);
    f.node2 = g.AddPoint(&b);
    f.flags = c.flags;
    a.z = 100.0f, b.z = 200.0f;
    ASSERT_EQ(g.AddLineZ(&a, &b, &f), 1);
    ASSERT_GT(g.m_nodeCount, nodes + 2);
    // Nodes + 1 and nodes + 2 are the two ends, so vertices placed along the line start at nodes +
    // 3.
    for (int n = nodes + 3; n <= g.m_nodeCount; ++n) {
      DDDpoint p;
      g.GetNodeXYZ(n, &p);
      // The x range 0.3 to 3.7 gives the divisor 3.4. A vertex at x = 2.0 is halfway, at y = 1.65,
      // and is expected at 150 by the line rule, 5.3 by the surface rule and 100 by the constant
      // rule.
      const double along = (p.x - 0.3) / 3.4;
      const double expected = c.flags == 1u ? 100.0 + 100.0 * along : (c.flags == 2u ? p.x + 2 * p.y : 100.0);
      EXPECT_NEAR(p.z, expected, 1e-3) << n;
    }
  }
}

TEST_F(SmallGrid, ConstantZRewritesTheNodesTheLineStopsAt) {
  e.m_triangulationMode = 1;
  DDDpoint a{0, 0, 42.0f}, b{4, 4, 50.0f};
  TinFeature f;
  f.flags = TinFeatureConstantZ;
  f.node1 = f.node2 = c_featureNodeAtPoint;
  ASSERT_EQ(e.AddLineZ(&a, &b, &f), 1);
  // The diagonal passes through these nodes. Node (4, 4) is the far end and also gets the start's
  // 42, not the 50 given for it, while (1, 2) lies off the line and keeps 1 + 2 * 2 = 5.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(e.GetNodeZ(NodeAt(e, i, i)), 42.0f) << i;
  EXPECT_EQ(e.GetNodeZ(NodeAt(e, 1, 2)), 5.0f);
  const DDpoint q{2, 2};
  // Interpolation after the rewrite has to work from the new elevations, not from anything derived
  // from the old ones.
  EXPECT_EQ(TIN_Interpolate(&e, &q), 42.0f);
}

TEST(AddLineZ, ConformingDensifiesAtTheCircleRule) {
  // S at the origin, the side AB from (1,-1) to (1,1): the circle through S,
  // A and B meets the x axis again at x = 2.
  struct Case {
    double endX;
    double expected;
  };
  // Both far ends lie beyond x = 2, outside the circle, so side AB is Delaunay at first. The
  // expected first vertices, 0.45 * 4 = 1.8 and 0.75 * 2.1 = 1.575, lie past AB but inside the
  // circle, so AB then fails the test and can give way to an edge from S.
  for (const Case& c : {Case{4.0, 0.45}, Case{2.1, 0.75}}) {
    SCOPED_TRACE(c.endX);
    Tessaron e;
    // The triangles are given by hand so that the line is sure to start in triangle SAB. Nodes are
    // numbered by list position from 1: S is 1, the far end is 4.
    BuildTin(e, {{0, 0, 0}, {1, -1, 0}, {1, 1, 0}, {c.endX, 0, 0}, {c.endX + 5, -6, 0}, {c.endX + 5, 6, 0}},
             {{{1, 3, 2}}, {{2, 3, 4}}, {{2, 4, 5}}, {{3, 6, 4}}, {{4, 6, 5}}});
    ASSERT_TRUE(ValidateDelaunayTin(e));
    ASSERT_EQ(e.PrepareSearch(), TinOk);
    const int nodes = e.m_nodeCount;
    TinFeature f;
    ASSERT_EQ(TIN_AddNodeToNodeLine(&e, &f, 1, 4), 1);
    ASSERT_GT(e.m_nodeCount, nodes);
    DDpoint p;
    e.GetNodeXY(nodes + 1, &p);
    EXPECT_NEAR(p.x, c.expected * c.endX, 1e-12);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_TRUE(AllSidesDelaunay(e));
    EXPECT_TRUE(IsMarkedChain(e, 1, 4, 0, c_edgeSpecial, 1e-12));
  }
}

TEST(AddLineZ, SegmentLimitStopsALineOfTooManyNodes) {
  // 3003 nodes on the line y = 0 (and rows above and below): the line from
  // the first to the last needs 3002 pieces.
  std::vector<DDDpoint> pts;
  for (int i = 0; i <= 3002; ++i)
    for (int j = -1; j <= 1; ++j) pts.push_back({static_cast<double>(i), static_cast<double>(j) * 0.7, 1.0f});
  Tessaron e;
  Build(e, pts, 1);
  TinEditErrorLog log;
  e.SetEditErrorLog(&log);
  DDDpoint a{0, 0, 1}, b{3002, 0, 1};
  TinFeature f;
  f.node1 = f.node2 = c_featureNodeAtPoint;
  EXPECT_EQ(e.AddLineZ(&a, &b, &f), 0);
  ASSERT_EQ(log.GetErrorCount(), 1);
  EditError err{};
  log.QueryError(1, &err);
  EXPECT_EQ(err.error, TinNumericalProblem);
  long type4 = 0, type2 = 0, tagged = 0;
  e.GetSpecialEdgeCounts(true, &type4, &type2, &tagged);
  // The line is not undone when the limit strikes: its marked edges stay in the TIN, which must
  // still be valid.
  EXPECT_EQ(type2, 3002);
  EXPECT_TRUE(ValidateTin(e));
  // One piece shorter goes through.
  Tessaron g;
  Build(g, pts, 1);
  // With 3001 pieces this is the longest line of single-unit pieces that the limit lets through.
  // Both nodes are left at 0, so the ends take the insertion path although nodes already lie
  // there.
  DDDpoint c{0, 0, 1}, d{3001, 0, 1};
  TinFeature h;
  EXPECT_EQ(g.AddLineZ(&c, &d, &h), 1);
}

TEST(AddLineZ, LinesBeyondTheHullExtendIt) {
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    Tessaron e;
    Build(e, RandomPoints(200, 8, 100.0), mode);
    // The points fill the square from 0 to 100, so both ends lie outside it and have to be
    // inserted first. The line is then walked across the old hull.
    DDDpoint a{-30, 50, 1}, b{150, 60, 2};
    TinFeature f;
    ASSERT_EQ(e.AddLineZ(&a, &b, &f), 1);
    EXPECT_TRUE(IsMarkedChain(e, f.node1, f.node2, 0, c_edgeSpecial, 1e-6));
    EXPECT_TRUE(ValidateTin(e));
  }
}

TEST(AddLineZ, ManyLinesMeetingAtOneNode) {
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    Tessaron e;
    Build(e, RandomPoints(300, 12, 100.0), mode);
    DDDpoint centre{50.5, 49.5, 3};
    for (int i = 0; i < 24; ++i) {
      const double a = i * 2 * 3.14159265358979 / 24;
      // The first line finds no node at the centre and inserts it; the following ones find that
      // node and start there. A tag per spoke lets the chain check see a single neighbour at the
      // shared start.
      DDDpoint c = centre, p{50.5 + 40 * std::cos(a), 49.5 + 40 * std::sin(a), 3};
      TinFeature f;
      f.tagValue = i + 1;
      f.node1 = c_featureNodeAtPoint;
      ASSERT_EQ(e.AddLineZ(&c, &p, &f), 1) << i;
      EXPECT_TRUE(IsMarkedChain(e, f.node1, f.node2, i + 1, c_edgeSpecial, 1e-6)) << i;
    }
    EXPECT_TRUE(ValidateTin(e));
  }
}

TEST(AddLineZ, SavedAndReopenedKeepsSpecialEdges) {
  Tessaron e;
  Build(e, RandomPoints(300, 4), 1);
  TinFeature f;
  f.tagValue = 77;
  f.flags = TinFeatureBreaksSurface;
  DDDpoint a{100, 100, 1}, b{900, 700, 2};
  ASSERT_EQ(e.AddLineZ(&a, &b, &f), 1);
  TinFeature g;
  g.tagValue = 5;
  // The two lines cross at (500, 400), so the saved TIN also contains edges split by a crossing.
  DDDpoint c{100, 800, 1}, d{800, 100, 2};
  ASSERT_EQ(e.AddLineZ(&c, &d, &g), 1);
  TempDir dir;
  ASSERT_EQ(TIN_SaveTin(&e, dir.Sub("lines").c_str(), TinVersion90001, nullptr, 0, nullptr), TinOk);
  Tessaron* back = nullptr;
  ASSERT_EQ(TIN_OpenTin(dir.Sub("lines").c_str(), nullptr, 0, 0, &back), TinOk);
  EXPECT_EQ(back->m_triangulationMode, 1);
  // The node numbers come from the engine that was saved, so the chain is found only if numbering
  // survives together with marks and tags.
  EXPECT_TRUE(IsMarkedChain(*back, f.node1, f.node2, 77, c_edgeSurfaceBreak, 1e-6));
  EXPECT_TRUE(IsMarkedChain(*back, g.node1, g.node2, 5, c_edgeSpecial, 1e-6));
  long type4 = 0, type2 = 0, tagged = 0, b4 = 0, b2 = 0, btag = 0;
  e.GetSpecialEdgeCounts(true, &type4, &type2, &tagged);
  back->GetSpecialEdgeCounts(true, &b4, &b2, &btag);
  EXPECT_EQ(b4, type4);
  EXPECT_EQ(b2, type2);
  EXPECT_EQ(btag, tagged);
  EXPECT_GT(type4, 0);
  TIN_CloseTin(back);
}

// Triangles as sorted corner coordinates, rotated to start at the smallest.
using Corners = std::array<double, 6>;
// Rotating keeps the winding, so two triangles compare equal only if they have the same corners in
// the same sense. Corners (5,0), (0,3), (2,1) become 0, 3, 2, 1, 5, 0.
Corners Canonical(DDpoint p[3]) {
  int first = 0;
  for (int k = 1; k < 3; ++k)
    if (p[k].x < p[first].x || (p[k].x == p[first].x && p[k].y < p[first].y)) first = k;
  Corners c;
  for (int k = 0; k < 3; ++k) c[2 * k] = p[(first + k) % 3].x, c[2 * k + 1] = p[(first + k) % 3].y;
  return c;
}

TEST(AddLineZ, ConstrainedEqualsCgalConstrainedDelaunay) {
#ifndef TESSARON_TEST_WITH_CGAL
  GTEST_SKIP() << "CGAL is not installed";
#else
  using K = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Cdt = CGAL::Constrained_Delaunay_triangulation_2<K>;
  for (uint64_t seed : {31u, 32u}) {
    SCOPED_TRACE(seed);
    // Random positions make four points on one circle very unlikely, so the constrained Delaunay
    // triangulation is unique and two implementations can be compared triangle by triangle.
    const std::vector<DDDpoint> pts = RandomPoints(1500, seed);
    const auto segs = NonCrossingSegments(pts, 80, seed + 100);
    ASSERT_GE(segs.size(), 60u);
    Tessaron e;
    Build(e, pts, 1);
    Cdt cdt;
    for (const DDDpoint& p : pts) cdt.insert(K::Point_2(p.x, p.y));
    for (size_t i = 0; i < segs.size(); ++i) {
      DDDpoint a = pts[static_cast<size_t>(segs[i].first)], b = pts[static_cast<size_t>(segs[i].second)];
      cdt.insert_constraint(K::Point_2(a.x, a.y), K::Point_2(b.x, b.y));
      TinFeature f;
      f.tagValue = static_cast<int>(i) + 1;
      f.node1 = f.node2 = c_featureNodeAtPoint;
      ASSERT_EQ(e.AddLineZ(&a, &b, &f), 1) << i;
      // A tolerance of 0 works because each line must be one edge here: the first node reached is
      // the far end itself, whose distance from the line comes out as 0.
      EXPECT_TRUE(IsMarkedChain(e, f.node1, f.node2, f.tagValue, c_edgeSpecial, 0.0)) << i;
    }
    std::vector<Corners> ours, theirs;
    for (int t = 1; t <= e.m_triangleCount; ++t) {
      DDpoint p[3];
      e.QueryTriangleXYs(t, p[0], p[1], p[2]);
      ours.push_back(Canonical(p));
    }
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
      // CGAL's faces run counter-clockwise; ours clockwise.
      DDpoint p[3];
      for (int k = 0; k < 3; ++k) p[k] = DDpoint{f->vertex(2 - k)->point().x(), f->vertex(2 - k)->point().y()};
      theirs.push_back(Canonical(p));
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours.size(), theirs.size());
    // Exact comparison of doubles is possible because neither side adds a vertex, so all corners
    // are input coordinates carried through unchanged.
    EXPECT_TRUE(ours == theirs);
  }
#endif
}

// Triangles with their sides' attributes and tags, in canonical order.
std::vector<std::pair<Corners, std::array<int, 6>>> MarkedTriangles(Tessaron& e) {
  std::vector<std::pair<Corners, std::array<int, 6>>> out;
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    DDpoint p[3];
    e.QueryTriangleXYs(t, p[0], p[1], p[2]);
    std::array<std::pair<int, int>, 3> marks;
    for (int k = 0; k < 3; ++k) {
      EdgeInfo info;
      e.GetEdgeInfo(t, k, &info);
      marks[static_cast<size_t>(k)] = {info.attribute, info.tagValue};
    }
    // The same triangle may start at a different corner in two TINs. Sorting the marks removes
    // that difference, at the price of no longer comparing which side carries which mark.
    std::sort(marks.begin(), marks.end());
    out.push_back({Canonical(p), {marks[0].first, marks[0].second, marks[1].first, marks[1].second,
                                  marks[2].first, marks[2].second}});
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Polylines put in piece by piece, each piece starting on the node the
// previous one ended at, give the TIN that the same pieces give when every
// end is looked up afresh; the pieces cross each other and points are added
// between them.
TEST(AddLineZ, PiecesChainedByNodeEqualFreshLookups) {
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    const std::vector<DDDpoint> pts = RandomPoints(700, 41);
    Tessaron chained, fresh;
    Build(chained, pts, mode);
    Build(fresh, pts, mode);
    std::mt19937_64 rng(43);
    std::uniform_real_distribution<double> u(50.0, 950.0), step(-120.0, 120.0);
    int tag = 0;
    for (int line = 0; line < 12; ++line) {
      DDDpoint a{u(rng), u(rng), 0};
      a.z = static_cast<float>(PlaneZ(a.x, a.y));
      // The first piece of a polyline looks its start up by position; later pieces get the node
      // where the previous one ended.
      int node = c_featureNodeAtPoint;
      std::vector<int> ends{0};
      for (int piece = 0; piece < 6; ++piece) {
        DDDpoint b{std::clamp(a.x + step(rng), 1.0, 999.0), std::clamp(a.y + step(rng), 1.0, 999.0), 0};
        b.z = static_cast<float>(PlaneZ(b.x, b.y));
        TinFeature f, g;
        f.tagValue = g.tagValue = ++tag;
        f.flags = g.flags = line % 2 == 0 ? TinFeatureBreaksSurface : 0u;
        f.node1 = node;
        f.node2 = g.node1 = g.node2 = c_featureNodeAtPoint;
        // Each engine gets its own copies, so whatever a call writes into its points cannot reach
        // the other engine or the next piece.
        DDDpoint a1 = a, b1 = b, a2 = a, b2 = b;
        ASSERT_EQ(chained.AddLineZ(&a1, &b1, &f), 1) << line << " " << piece;
        // Wherever the line cursor stands, it is not trusted here.
        fresh.m_lineCursor->invalid = true;
        ASSERT_EQ(fresh.AddLineZ(&a2, &b2, &g), 1) << line << " " << piece;
        EXPECT_TRUE(IsMarkedChain(chained, f.node1, f.node2, tag, f.flags != 0 ? c_edgeSurfaceBreak : c_edgeSpecial,
                                  1e-3));
        node = f.node2;
        a = b;
        // After the third piece the same point goes into both engines close to the chain's end. It
        // changes triangles near the node where the next piece starts, so the chained engine
        // cannot rely on what it remembered about that place.
        if (piece == 2) {
          // A point beside the chain's end, between two pieces.
          DDDpoint q{std::clamp(a.x + 3.0, 0.5, 999.5), std::clamp(a.y - 2.0, 0.5, 999.5), 0};
          q.z = static_cast<float>(PlaneZ(q.x, q.y));
          DDDpoint q1 = q, q2 = q;
          ASSERT_GT(chained.AddPoint(&q1), 0);
          ASSERT_GT(fresh.AddPoint(&q2), 0);
        }
      }
    }
    ValidateOptions o;
    o.delaunay = true;
    EXPECT_TRUE(ValidateTin(chained, o));
    EXPECT_EQ(chained.m_nodeCount, fresh.m_nodeCount);
    // Numbering plays no part in this comparison: only corner coordinates, attributes and tags
    // have to agree, the coordinates to the last bit.
    EXPECT_TRUE(MarkedTriangles(chained) == MarkedTriangles(fresh));
  }
}

}  // namespace
namespace {

// Random lines that cross each other, start on nodes, are all but zero long
// or reach beyond the hull, with every option, Z factors 1 and 2.
TEST(AddLineZ, ManyRandomLinesWithEveryOption) {
  for (int mode : {1, 0}) {
    for (uint64_t seed : {1u, 2u}) {
      SCOPED_TRACE(mode * 100 + static_cast<int>(seed));
      Tessaron e;
      Build(e, RandomPoints(800, seed), mode);
      TinEditErrorLog log;
      e.SetEditErrorLog(&log);
      if (seed % 2 == 0) e.SetZFactor(2.0f);
      std::mt19937_64 rng(seed * 77);
      // The range reaches 100 units past the square on each side, so many ends fall outside the
      // hull and extend it as the lines go in.
      std::uniform_real_distribution<double> u(-100.0, 1100.0);
      std::uniform_int_distribution<int> pick(1, 800);
      int failed = 0;
      for (int i = 0; i < 150; ++i) {
        DDDpoint a{u(rng), u(rng), 0}, b{u(rng), u(rng), 0};
        if (i % 3 == 0) {
          DDpoint q;
          e.GetNodeXY(pick(rng), &q);
          a.x = q.x, a.y = q.y;
        }
        // Only x is tied to the start, so the line is almost vertical with its ends 1e-7 apart in
        // x. The flags below also depend on i % 5, so these lines carry flags 0.
        if (i % 5 == 0) b.x = a.x + 1e-7;
        a.z = static_cast<float>(PlaneZ(a.x, a.y)), b.z = static_cast<float>(PlaneZ(b.x, b.y));
        TinFeature f;
        f.tagValue = i + 1;
        // The last entry, 9, combines surface break (1) with constant elevation (8).
        f.flags = std::array<unsigned, 5>{0u, 1u, 2u, 8u, 9u}[static_cast<size_t>(i % 5)];
        f.node1 = f.node2 = c_featureNodeAtPoint;
        // Failures are counted, not asserted at once, so all 150 lines go in and the TIN is
        // validated with the full load.
        if (e.AddLineZ(&a, &b, &f) != 1) ++failed;
      }
      ValidateOptions o;
      o.delaunay = true;
      EXPECT_TRUE(ValidateTin(e, o));
      if (mode == 0) {
        EXPECT_TRUE(AllSidesDelaunay(e));
      }
      EXPECT_EQ(failed, 0);
      EXPECT_EQ(log.GetErrorCount(), 0);
    }
  }
}

// Lines along rows of an exact grid (through every node on them), a tight
// fan from one node, nearly coincident lines, the anti-diagonal.
TEST(AddLineZ, DegenerateLinesOnAnExactGrid) {
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    Tessaron e;
    BuildGrid(e, 30, 1.0, 2.0, 0.0);
    ASSERT_EQ(e.PrepareSearch(), TinOk);
    e.m_triangulationMode = mode;
    TinEditErrorLog log;
    e.SetEditErrorLog(&log);
    int failed = 0;
    auto line = [&](double x1, double y1, double x2, double y2, int tag) {
      DDDpoint a{x1, y1, static_cast<float>(x1 + 2 * y1)}, b{x2, y2, static_cast<float>(x2 + 2 * y2)};
      TinFeature f;
      f.tagValue = tag;
      f.node1 = f.node2 = c_featureNodeAtPoint;
      if (e.AddLineZ(&a, &b, &f) != 1) ++failed;
    };
    // Eight rows, y = 1, 5, ... 29, each running through 31 nodes and therefore made of 30 pieces
    // along existing grid edges.
    for (int i = 1; i < 30; i += 4) line(0, i, 30, i, 1);
    // The far ends are 1e-4 apart on the side x = 30, which makes very thin triangles. The first
    // of these lines has slope 1/2 and passes through nodes such as (2, 1) and (4, 2).
    for (int i = 0; i < 20; ++i) line(0, 0, 30, 15 + i * 1e-4, 2);
    // The ends shift by only 1e-9 from line to line, so they probe whether a nearby node is reused
    // or a new one is placed beside it.
    for (int i = 0; i < 10; ++i) line(3.3, 27.1, 26.6 - i * 1e-9, 2.2, 3);
    // Meets the rows marked above at grid nodes such as (29, 1) and (25, 5), where special edges
    // already end.
    line(0, 30, 30, 0, 4);
    ValidateOptions o;
    o.delaunay = true;
    EXPECT_TRUE(ValidateTin(e, o));
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(log.GetErrorCount(), 0);
    const DDpoint q{12.34, 17.89};
    // Each line took its elevations from x + 2y, so the surface must still be that plane however
    // many vertices were added.
    EXPECT_NEAR(TIN_Interpolate(&e, &q), q.x + 2 * q.y, 1e-3);
  }
}

}  // namespace
