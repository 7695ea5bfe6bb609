#include "tessaron/surface/linear_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tessaron/api/cursor_api.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/search/battery.h"
#include "tessaron/storage/fds_exception.h"
#include "testing/fixtures.h"
#include "testing/random.h"

namespace {

using tessaron::testing::BuildGrid;
using tessaron::testing::BuildTin;
using tessaron::testing::BuildTwoTriangles;

constexpr float N = -3.4028235e38f;

TEST(TIN_Interpolate, ReproducesAPlane) {
  const double a = 0.5, b = -0.25, c = 10.0;
  const int n = 20;
  for (int battery : {1, 30}) {
    SCOPED_TRACE(battery);
    Tessaron e;
    BuildGrid(e, n, a, b, c);
    e.m_batterySize = battery;
    e.PrepareSearch();
    ASSERT_EQ(e.m_battery != nullptr, battery > 1);
    auto check = [&](const DDpoint& p) {
      const float z = TIN_Interpolate(&e, &p);
      // Node elevations are floats: the plane holds to their rounding.
      EXPECT_NEAR(z, a * p.x + b * p.y + c, 4e-6) << p.x << " " << p.y;
    };
    // Every triangle, at its centroid and near its corners.
    for (int t = 1; t <= e.m_triangleCount; ++t) {
      DDpoint p1, p2, p3;
      e.QueryTriangleXYs(t, p1, p2, p3);
      check(DDpoint{(p1.x + p2.x + p3.x) / 3, (p1.y + p2.y + p3.y) / 3});
      check(DDpoint{0.98 * p1.x + 0.01 * (p2.x + p3.x), 0.98 * p1.y + 0.01 * (p2.y + p3.y)});
    }
    tessaron::testing::TestRandom rng{7};
    for (int i = 0; i < 5000; ++i) check(DDpoint{rng.Next() * n, rng.Next() * n});
    // On nodes exactly the stored value.
    for (int k = 1; k <= e.m_nodeCount; k += 37) {
      DDpoint p;
      e.GetNodeXY(k, &p);
      EXPECT_EQ(TIN_Interpolate(&e, &p), e.GetNodeZ(k));
    }
    // Outside the hull: nodata.
    for (const DDpoint& p : {DDpoint{-1, 5}, DDpoint{n + 0.5, n + 0.5}, DDpoint{3, -1e-3}}) {
      EXPECT_EQ(TIN_Interpolate(&e, &p), N);
      EXPECT_EQ(TIN_InterpolateGuaranteed(&e, &p), N);
    }
    EXPECT_EQ(e.m_profile, nullptr);
  }
}

TEST(TIN_LinearInterpolation, Cases) {
  Tessaron e;
  BuildTwoTriangles(e);
  e.PrepareSearch();
  e.SetZFactor(2.0f);
  TinCursor* c = e.m_searchCursor;
  DDpoint node{1, 1};
  e.MoveCursor(c, &node);
  EXPECT_EQ(TIN_LinearInterpolation(c), 6.0f);  // z2 of triangle 1 times the factor
  EXPECT_EQ(c->z, 6.0f);
  // A side hit renormalises even when the two weights do not sum to 1.
  c->nodeHit = 0;
  c->edgeHit = 3;
  c->r = 0, c->s = 0.3, c->t = 0.6;
  const double expected = (c->nodeZ[2] * 0.3 + c->nodeZ[1] * 0.6) / 0.9;
  EXPECT_EQ(TIN_LinearInterpolation(c), static_cast<float>(expected));
  c->edgeHit = 7;
  EXPECT_EQ(TIN_LinearInterpolation(c), N);
  c->edgeHit = 0;
  c->nodeHit = 4;
  EXPECT_EQ(TIN_LinearInterpolation(c), N);
  // hasNodataZ is tested first, also on a node with an elevation.
  c->nodeHit = 2;
  c->hasNodataZ = true;
  EXPECT_EQ(TIN_LinearInterpolation(c), N);
  c->hasNodataZ = false;
  c->outsideDataArea = true;
  c->z = 1.5f;
  EXPECT_EQ(TIN_Linear(c), N);
  EXPECT_EQ(c->z, 1.5f);
  EXPECT_EQ(e.m_interpolator, TIN_Linear);
}

// Triangle 1 = (1, 3, 2) lacks the elevation of node 2 at (1, 0); triangle 2
// = (1, 4, 3) is complete; z = x + 2y.
void BuildBorder(Tessaron& e) {
  BuildTin(e, {{0, 0, 0}, {1, 0, N}, {1, 1, 3}, {0, 1, 2}}, {{{1, 3, 2}}, {{1, 4, 3}}});
}

TEST(TIN_Interpolate, RecoversOnTheBorderOfTheData) {
  Tessaron e;
  BuildBorder(e);
  e.PrepareSearch();
  bool recovered = false;
  for (const double u : {0.5, 0.3, 0.77}) {
    SCOPED_TRACE(u);
    const DDpoint p{u, u};  // on the shared side
    // Whether the point is located in the incomplete triangle (so that the
    // value must be recovered) depends on where the walk comes from.
    e.SetSearchType(SearchForInterpolation);
    recovered = recovered || TIN_Search(&e, &p)->triangle == 1;
    e.SetSearchType(SearchDefault);
    EXPECT_NEAR(TIN_Interpolate(&e, &p), 3 * u, 1e-6);
    EXPECT_NEAR(TIN_InterpolateGuaranteed(&e, &p), 3 * u, 1e-6);
  }
  EXPECT_TRUE(recovered);
  // Well inside the triangle without a full set of elevations: nothing.
  const DDpoint inside{0.8, 0.3};
  EXPECT_EQ(TIN_Interpolate(&e, &inside), N);
  EXPECT_EQ(TIN_InterpolateGuaranteed(&e, &inside), N);
  EXPECT_EQ(e.m_profile, nullptr);
}

TEST(TIN_Interpolate, OnANodeWhateverTriangleTheCursorComesFrom) {
  // Nodes 1 and 3 belong to the incomplete triangle 1 and to the complete
  // triangle 2: their elevation comes back wherever the walk ends.
  for (const DDpoint& before : {DDpoint{0.8, 0.3}, DDpoint{0.2, 0.8}}) {
    SCOPED_TRACE(before.x);
    Tessaron e;
    BuildBorder(e);
    e.PrepareSearch();
    for (const DDpoint& node : {DDpoint{0, 0}, DDpoint{1, 1}}) {
      TIN_Interpolate(&e, &before);
      EXPECT_EQ(TIN_Interpolate(&e, &node), static_cast<float>(3 * node.x));
    }
    // Node 2 itself has no elevation.
    const DDpoint missing{1, 0};
    EXPECT_EQ(TIN_Interpolate(&e, &missing), N);
  }
}

TEST(TIN_Interpolate, ProbesNeedATriangleAcrossTheSide) {
  // One triangle: its side from (0,0) to (1,1) has elevations at both ends
  // but nothing lies across it.
  Tessaron e;
  BuildTin(e, {{0, 0, 0}, {1, 1, 3}, {1, 0, N}}, {{{1, 2, 3}}});
  e.PrepareSearch();
  const DDpoint p{0.25, 0.25};
  EXPECT_EQ(TIN_Interpolate(&e, &p), N);
  EXPECT_NEAR(TIN_InterpolateGuaranteed(&e, &p), 0.75, 1e-6);
  EXPECT_EQ(e.m_profile, nullptr);
}

TEST(TIN_Interpolate, PointsThatAreNoPlaceGiveNodata) {
  const double nan = std::nan(""), inf = INFINITY;
  for (int battery : {1, 30}) {
    SCOPED_TRACE(battery);
    Tessaron e;
    BuildGrid(e, 10);
    e.m_batterySize = battery;
    e.PrepareSearch();
    for (const DDpoint& p : {DDpoint{nan, 5}, DDpoint{5, nan}, DDpoint{inf, 5}, DDpoint{-inf, -inf},
                             DDpoint{1e300, 1e300}, DDpoint{1e20, -1e20}}) {
      SCOPED_TRACE(testing::Message() << p.x << " " << p.y);
      EXPECT_EQ(TIN_Interpolate(&e, &p), N);
      EXPECT_EQ(TIN_InterpolateGuaranteed(&e, &p), N);
      // The cursors still answer for real places afterwards.
      const DDpoint q{2.3, 4.6};
      EXPECT_NEAR(TIN_Interpolate(&e, &q), 0.5 * q.x - 0.25 * q.y + 10.0, 4e-6);
    }
  }
}

TEST(TIN_Interpolate, EmptyEngine) {
  Tessaron e;
  e.PrepareSearch();
  const DDpoint p{0, 0};
  EXPECT_EQ(TIN_Interpolate(&e, &p), N);
  EXPECT_EQ(TIN_InterpolateGuaranteed(&e, &p), N);
}

TEST(TIN_Interpolate, RestoresTheSearchType) {
  Tessaron e;
  BuildBorder(e);
  e.PrepareSearch();
  const DDpoint points[] = {{0.2, 0.8}, {0.5, 0.5}, {0.8, 0.3}, {5, 5}, {1, 1 + 1e-9}, {0, 0}};
  for (const DDpoint& p : points) {
    SCOPED_TRACE(p.x + 10 * p.y);
    for (float (*f)(Tessaron*, const DDpoint*) : {TIN_Interpolate, TIN_InterpolateGuaranteed}) {
      e.SetSearchType(SearchDataNodes);
      f(&e, &p);
      EXPECT_EQ(e.GetSearchType(), SearchDataNodes);
    }
  }
  // Also when element storage throws during the search: triangle 1 claims a
  // neighbour that does not exist.
  TriNeighbor broken[3] = {{0, 0}, {9, 1}, {0, 0}};
  e.PutRegularTriangleEdges(1, broken);
  e.PrepareSearch();
  e.SetSearchType(SearchForceEdge);
  const DDpoint across{0.2, 0.8};
  EXPECT_THROW(TIN_Interpolate(&e, &across), TinFdsException);
  EXPECT_EQ(e.GetSearchType(), SearchForceEdge);
}

TEST(Tessaron, InterpolationToleranceAndAdjustH) {
  Tessaron e;
  EXPECT_EQ(e.SetInterpolationTolerance(-4.0), 1e-10);  // stored unchecked
  EXPECT_EQ(e.GetInterpolationTolerance(), -4.0);
  EXPECT_EQ(e.SetDefaultInterpolationTolerance(), -4.0);
  EXPECT_EQ(e.GetInterpolationTolerance(), 1e-10);

  const double E = e.m_snapping.tol2x100;
  struct Case {
    double a, b;
    bool result;
    double a2, b2;
  } cases[] = {
      {0.5 * E, 2 * E, true, -1, 2 * E},    {0.5 * E, 0.25 * E, true, 0.5 * E, -1},
      {0.5 * E, -1, false, 0.5 * E, -1},    {2 * E, 0, true, 2 * E, -1},
      {2 * E, 3 * E, false, 2 * E, 3 * E},  {0.5 * E, 0.5 * E, true, -1, 0.5 * E},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.a / E * 10 + k.b / E);
    double a = k.a, b = k.b;
    EXPECT_EQ(e.AdjustH(a, b), k.result);
    EXPECT_EQ(a, k.a2);
    EXPECT_EQ(b, k.b2);
  }
}

}  // namespace
