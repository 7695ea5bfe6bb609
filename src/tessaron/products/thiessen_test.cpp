/*
 * Walks the polygons of nodes in small TINs and checks their corners against the geometry and
 * against the precomputed table. The direct walk and the table walk go through one helper, so both
 * follow the same stopping rule. Walks need the engine's search prepared first, while filling the
 * table does not.
 */
#include "tessaron/products/thiessen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testing/fixtures.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/products/test_surfaces.h"

namespace {

// Needs the engine's search (the walk starts at the triangle under the node).
#define REQUIRE_SEARCH(e)                                                  \
  do {                                                                     \
    (e).PrepareSearch();                                                   \
    ASSERT_NE((e).m_searchHook, nullptr);                                  \
  } while (0)

// Collects the corners until the ring closes or the chain runs out. The flag is read after the
// corner is stored, because the repeated first corner arrives together with it. A node that cannot
// start also reports closed, but with no corners.
std::vector<DDpoint> Polygon(TinThiessen& th, int node, bool table, bool* closed) {
  std::vector<DDpoint> out;
  DDpoint* v = table ? th.QueryFirstThiessenVertex(node) : th.GetFirstThiessenVertex(node);
  while (v != nullptr && out.size() < 1000) {
    // Copied at once, since the next call overwrites the corner the pointer refers to.
    out.push_back(*v);
    if (th.ThsnTerminated()) break;
    v = table ? th.QueryNextThiessenVertex() : th.GetNextThiessenVertex();
  }
  *closed = th.ThsnTerminated();
  return out;
}

TEST(TinThiessen, SixAroundANodeCloseOnTheFirstCorner) {
  Tessaron e;
  tessaron::testing::BuildSixAroundNode(e);
  REQUIRE_SEARCH(e);
  TinThiessen th(&e);
  bool closed = false;
  const std::vector<DDpoint> v = Polygon(th, 1, false, &closed);
  // Six circumcentres plus the repeated first one.
  ASSERT_EQ(v.size(), 7u);
  EXPECT_TRUE(closed);
  EXPECT_EQ(v.front().x, v.back().x);
  EXPECT_EQ(v.front().y, v.back().y);
}

TEST(TinThiessen, InteriorCornersAreEquidistantAndTablesAgree) {
  Tessaron e;
  tessaron::testing::BuildSurface(e, 12, [](double x, double y) { return x + y; }, 0.3, 11);
  REQUIRE_SEARCH(e);
  TinThiessen th(&e);
  ASSERT_EQ(th.PreCalcThsnNodes(), 1);
  EXPECT_EQ(th.PreCalcThsnNodes(), 0) << "already filled";
  int interior = 0;
  for (int n = 1; n <= e.m_nodeCount; ++n) {
    DDpoint p;
    e.GetNodeXY(n, &p);
    // Exact comparison works because the border nodes are not jittered; at 0.3 the inner ones stay
    // between 0.7 and 11.3.
    const bool hull = p.x == 0 || p.y == 0 || p.x == 12 || p.y == 12;
    bool closed = false, closedQ = false;
    const std::vector<DDpoint> v = Polygon(th, n, false, &closed);
    const std::vector<DDpoint> q = Polygon(th, n, true, &closedQ);
    SCOPED_TRACE(n);
    ASSERT_EQ(v.size(), q.size());
    for (size_t k = 0; k < v.size(); ++k) {
      // Table and direct walk run the same formula on the same triangle, so the values must be
      // identical, not just close.
      EXPECT_EQ(v[k].x, q[k].x);
      EXPECT_EQ(v[k].y, q[k].y);
    }
    EXPECT_EQ(closed, closedQ);
    if (hull) {
      EXPECT_FALSE(closed) << "hull nodes give an open chain";
      EXPECT_GE(v.size(), 1u);
      continue;
    }
    ++interior;
    ASSERT_TRUE(closed);
    // At least three triangles surround an interior node, and the closing corner makes four.
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(v.front().x, v.back().x);
    EXPECT_EQ(v.front().y, v.back().y);
  }
  // A grid of 12 cells a side has 13 x 13 nodes, of which 11 x 11 are off the border.
  EXPECT_EQ(interior, 121);
  // Each corner of an interior polygon is as far from the node as from two
  // other nodes (its triangle's), and no node is nearer: a Voronoi vertex.
  std::vector<DDpoint> all(e.m_nodeCount);
  for (int n = 1; n <= e.m_nodeCount; ++n) e.GetNodeXY(n, &all[n - 1]);
  for (int n = 1; n <= e.m_nodeCount; ++n) {
    const DDpoint& p = all[n - 1];
    if (p.x == 0 || p.y == 0 || p.x == 12 || p.y == 12) continue;
    bool closed = false;
    for (const DDpoint& v : Polygon(th, n, true, &closed)) {
      const double r = std::hypot(v.x - p.x, v.y - p.y);
      int equidistant = 0;
      for (int m = 1; m <= e.m_nodeCount; ++m) {
        const double d = std::hypot(v.x - all[m - 1].x, v.y - all[m - 1].y);
        // The slack grows with the radius, as the rounding error of a far-off corner does; the 1
        // keeps it from vanishing for small radii.
        EXPECT_GE(d, r - 1e-9 * (1 + r)) << "node " << m << " inside the circle of a corner of " << n;
        if (m != n && std::fabs(d - r) <= 1e-9 * (1 + r)) ++equidistant;
      }
      EXPECT_GE(equidistant, 2) << "corner of node " << n;
    }
  }
  th.PostTINThsn();
}

TEST(TinThiessen, NodesThatCannotStartTerminate) {
  Tessaron e;
  tessaron::testing::BuildTwoTriangles(e);
  TinThiessen th(&e);
  // No search is prepared here: 0 and 99 fail the range check before any point is located.
  EXPECT_EQ(th.GetFirstThiessenVertex(0), nullptr);
  EXPECT_TRUE(th.ThsnTerminated());
  // Resets the walk only; a filled table would stay.
  th.InitThiessen();
  EXPECT_FALSE(th.ThsnTerminated());
  EXPECT_EQ(th.GetFirstThiessenVertex(99), nullptr);
  EXPECT_TRUE(th.ThsnTerminated());
  TinThiessen none(nullptr);
  EXPECT_EQ(none.PreCalcThsnNodes(), 0);
}

TEST(TinThiessen, TableIsFilledOncePerRelease) {
  Tessaron e;
  tessaron::testing::BuildSixAroundNode(e);
  TinThiessen th(&e);
  EXPECT_EQ(th.PreCalcThsnNodes(), 1);
  EXPECT_EQ(th.PreCalcThsnNodes(), 0);
  // Releasing is what allows a refill, so after an edit of the TIN this call has to come before
  // the next fill.
  th.PostTINThsn();
  EXPECT_EQ(th.PreCalcThsnNodes(), 1);
}

}  // namespace
