// Point location on random TINs, built from points as a host builds them,
// against brute force: the triangles that hold the query by the exact
// orientation of all three sides, over every triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tessaron/core/adjacency.h"
#include "tessaron/core/predicates.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/search/battery.h"
#include "tessaron/search/walking_cursor.h"
#include "tessaron/triangulation/bulk_build.h"
#include "testing/random.h"
#include "testing/tin_validator.h"

namespace {

using tessaron::testing::TestRandom;

// The triangles whose closed area holds p (clockwise corners: the inside
// lies right of every side).
std::vector<int> TrianglesHolding(Tessaron& e, const DDpoint& p) {
  std::vector<int> found;
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    DDpoint a, b, c;
    e.QueryTriangleXYs(t, a, b, c);
    // A sign of 0 counts as holding, so a point on a shared side is found in both its triangles
    // and a point on a node in every triangle around it. An empty list means p lies beyond the
    // hull.
    if (TIN_OrientationSign(a, b, p) <= 0 && TIN_OrientationSign(b, c, p) <= 0 && TIN_OrientationSign(c, a, p) <= 0)
      found.push_back(t);
  }
  return found;
}

bool Contains(const std::vector<int>& v, int t) {
  for (int x : v)
    if (x == t) return true;
  return false;
}

TEST(PointLocation, MatchesBruteForceOnRandomTins) {
  struct Case {
    const char* name;
    double x0, y0, width, height;
    bool clustered;
  } cases[] = {{"uniform", 0, 0, 1000, 1000, false},
               {"clustered", 0, 0, 1000, 1000, true},
               {"utm", 512345.5, 5412345.25, 2000, 1500, false},
               {"strip", 0, 0, 1000, 2, false}};
  for (const Case& k : cases) {
    for (int batterySize : {1, -1}) {
      SCOPED_TRACE(std::string(k.name) + (batterySize == 1 ? " single cursor" : " battery"));
      // Seeding inside both loops gives the single cursor and the battery the same points and
      // queries for each layout.
      TestRandom rng(31);
      std::vector<DDDpoint> pts;
      for (int i = 0; i < 1000; ++i) {
        double u = rng.Next(), v = rng.Next();
        if (k.clustered) {
          // Five tight clusters: narrow and wide triangles side by side.
          const double angle = 1.2566370614359172 * (i % 5);
          const double cu = 0.5 + 0.45 * std::cos(angle), cv = 0.5 + 0.45 * std::sin(angle);
          // The centres lie on a circle of radius 0.45 about (0.5, 0.5), and a draw keeps 0.03 of
          // its spread: for i % 5 = 0 the centre is (0.95, 0.5), and u = 1 becomes 0.965.
          u = cu + 0.03 * (u - 0.5);
          v = cv + 0.03 * (v - 0.5);
        }
        pts.push_back({k.x0 + u * k.width, k.y0 + v * k.height, static_cast<float>(u + v)});
      }
      Tessaron e;
      e.m_batterySize = batterySize;
      ASSERT_EQ(TIN_BuildFromPoints(&e, pts.data(), static_cast<int>(pts.size())), TinOk);
      ASSERT_TRUE(tessaron::testing::ValidateDelaunayTin(e));
      ASSERT_EQ(e.m_battery != nullptr, batterySize != 1);
      int inside = 0, outside = 0;
      for (int i = 0; i < 1000; ++i) {
        // Queries over the extent and a margin around it.
        const XYbox& x = e.m_extent;
        const double w = x.xmax - x.xmin, h = x.ymax - x.ymin;
        // For an extent 1000 wide, x runs from xmin - 50 to xmin + 1050.
        const DDpoint p{x.xmin + rng.Uniform(-0.05, 1.05) * w, x.ymin + rng.Uniform(-0.05, 1.05) * h};
        const TinCursor* c = TIN_Search(&e, &p);
        const std::vector<int> holding = TrianglesHolding(e, p);
        if (c->exitSide != 0) {
          // The message reads holding[0] only when the expectation fails, which is when the list
          // is not empty.
          EXPECT_TRUE(holding.empty()) << i << ": reported beyond the hull, but triangle " << holding[0] << " holds it";
          ++outside;
          continue;
        }
        ++inside;
        // This must stop the test on an empty list, because the last message below reads
        // holding[0].
        ASSERT_FALSE(holding.empty()) << i << ": reported in triangle " << c->triangle << ", beyond the hull";
        if (c->nodeHit != 0) {
          DDpoint n;
          e.GetNodeXY(c->nodes[c->nodeHit - 1], &n);
          // A node hit is judged by distance, 0.001 for a width of 1000, because a point snapped
          // to a node need not coincide with it.
          EXPECT_LE(std::hypot(n.x - p.x, n.y - p.y), 1e-6 * k.width) << i;
        } else if (c->edgeHit != 0) {
          EdgeInfo across;
          e.GetEdgeInfo(c->triangle, c->edgeHit - 1, &across);
          // A point reported on an edge may lie just across it by exact orientation, so the
          // neighbour counts as well. At the hull the neighbour is 0, which the list cannot
          // contain, as its numbers start at 1.
          EXPECT_TRUE(Contains(holding, c->triangle) || Contains(holding, across.triangle)) << i;
        } else {
          EXPECT_TRUE(Contains(holding, c->triangle)) << i << ": triangle " << c->triangle << ", brute force "
                                                      << holding[0];
        }
      }
      // The two floors keep the test from passing with one of the branches above hardly exercised.
      EXPECT_GT(inside, 400);
      EXPECT_GT(outside, 30);
      // On a node: that node.
      for (int n = 1; n <= e.m_nodeCount; n += 13) {
        DDpoint p;
        e.GetNodeXY(n, &p);
        const TinCursor* c = TIN_Search(&e, &p);
        ASSERT_EQ(c->exitSide, 0) << n;
        // The query repeats the node's stored coordinates, so nothing less than a node hit will
        // do, on the hull as well as inside.
        ASSERT_NE(c->nodeHit, 0) << n;
        EXPECT_EQ(c->nodes[c->nodeHit - 1], n);
      }
    }
  }
}

}  // namespace
