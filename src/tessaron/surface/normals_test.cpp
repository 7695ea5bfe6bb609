/*
 * Checks triangle normals against hand-worked values on one clockwise triangle, then checks that
 * locating a point gives the normal of the triangle under it. A zero vector means there is no
 * triangle to answer for.
 */
#include "tessaron/surface/normals.h"

#include <gtest/gtest.h>

#include "testing/fixtures.h"

namespace {

using tessaron::testing::BuildTin;

TEST(GetTriangleNormal, HorizontalAndTiltedTriangles) {
  struct Case {
    const char* what;
    float z1, z2, z3;  // at (0,0), (0,2), (2,0): area 2
    // z is twice the plane area, 4; a rise of 2 towards +x gives x = -(2 * 2) = -4, pointing down
    // the slope.
    Vector3D normal;
  } cases[] = {
      {"horizontal", 5, 5, 5, {0, 0, 4}},
      {"rising 1 per unit towards +x", 0, 0, 2, {-4, 0, 4}},
      {"rising 1 per unit towards +y", 0, 2, 0, {0, -4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tessaron e;
    BuildTin(e, {{0, 0, c.z1}, {0, 2, c.z2}, {2, 0, c.z3}}, {{{1, 2, 3}}});
    const Vector3D n = e.GetTriangleNormal(1);
    EXPECT_DOUBLE_EQ(n.x, c.normal.x);
    EXPECT_DOUBLE_EQ(n.y, c.normal.y);
    EXPECT_DOUBLE_EQ(n.z, c.normal.z);
    const DDvector a = e.GetTriangleAspect(1);
    EXPECT_EQ(a.x, n.x);
    EXPECT_EQ(a.y, n.y);
  }
}

TEST(GetTriangleNormal, ZeroForTriangleZeroAndScaledByTheZFactor) {
  Tessaron e;
  BuildTin(e, {{0, 0, 0}, {0, 2, 0}, {2, 0, 2}}, {{{1, 2, 3}}});
  const Vector3D zero = e.GetTriangleNormal(0);
  EXPECT_EQ(zero.x, 0);
  EXPECT_EQ(zero.y, 0);
  EXPECT_EQ(zero.z, 0);
  e.SetZFactor(3);
  // The factor turns the third elevation from 2 into 6, so x is -(6 * 2).
  EXPECT_DOUBLE_EQ(e.GetTriangleNormal(1).x, -12);
  EXPECT_THROW(e.GetTriangleNormal(2), TinFdsException);
}

TEST(FindNormal, MatchesTheTriangleUnderThePoint) {
  Tessaron e;
  tessaron::testing::BuildGrid(e, 3, 0.5, -0.25, 10);
  e.PrepareSearch();
  ASSERT_NE(e.m_searchHook, nullptr);
  DDpoint p{1.7, 1.2};  // below the diagonal of cell (1, 1): triangle 9
  const Vector3D n = e.FindNormal(&p);
  const Vector3D m = e.GetTriangleNormal(9);
  // FindNormal takes both differences from the first node, GetTriangleNormal along successive
  // sides, so rounding may differ.
  EXPECT_NEAR(n.x, m.x, 1e-12);
  EXPECT_NEAR(n.y, m.y, 1e-12);
  EXPECT_NEAR(n.z, m.z, 1e-12);
  DDpoint outside{10, 10};
  const Vector3D o = e.FindNormal(&outside);
  EXPECT_EQ(o.x, 0);
  EXPECT_EQ(o.y, 0);
  EXPECT_EQ(o.z, 0);
}

}  // namespace
