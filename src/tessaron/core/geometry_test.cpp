/*
 * Checks the free geometric primitives on small inputs whose results can be worked out by hand,
 * including the degenerate ones: collinear points, a zero vector and a triangle of the wrong
 * orientation. The functions keep no state, so the tests can run in any order.
 */
#include "tessaron/core/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FindCircumCircle, RightTriangleAndCollinear) {
  double cx, cy, r;
  FindCircumCircle(DDpoint{0, 0}, DDpoint{2, 0}, DDpoint{0, 2}, cx, cy, &r);
  EXPECT_DOUBLE_EQ(cx, 1.0);
  EXPECT_DOUBLE_EQ(cy, 1.0);
  EXPECT_DOUBLE_EQ(r, std::sqrt(2.0));
  FindCircumCircle(1, 1, 2, 2, 3, 3, cx, cy, &r);
  EXPECT_EQ(cx, 1.0);
  EXPECT_EQ(cy, 1.0);
  EXPECT_EQ(r, 0.0);
  FindCircumCircle(0, 0, 2, 0, 0, 2, cx, cy, nullptr);  // radius optional
  EXPECT_DOUBLE_EQ(cx, 1.0);
}

TEST(IsInsideTriangleNoTolerance, Cases) {
  const DDpoint a{0, 0}, b{0, 4}, c{4, 0};  // clockwise
  struct Case {
    DDpoint p;
    int expected;
  } cases[] = {
      {{1, 1}, 1}, {{0, 0}, 2}, {{2, 2}, 2}, {{0, 2}, 2}, {{5, 5}, 0}, {{3, 3}, 0}, {{-1, 0}, 0},
      {{0, 5}, 0},  // on the extension of a side, outside the box
  };
  // (5,5) and (0,5) fall to the box test, while (3,3) is inside the box and fails on the side from
  // b to c, with 4 against 12.
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.p.x << "," << k.p.y);
    EXPECT_EQ(IsInsideTriangleNoTolerance(k.p, a, b, c), k.expected);
  }
  // Swapping b and c reverses the orientation, so the same interior point fails on the first side,
  // with -4 against 0.
  EXPECT_EQ(IsInsideTriangleNoTolerance(DDpoint{1, 1}, a, c, b), 0);  // counter-clockwise
}

TEST(VectorHelpers, Arithmetic) {
  const DDDpoint p{3, 4, 1.5f}, q{1, 1, 0.25f};
  const Vector3D d = DDD_Subtract(&p, &q);
  EXPECT_EQ(d.x, 2.0);
  EXPECT_EQ(d.y, 3.0);
  EXPECT_EQ(d.z, 1.25);
  const Vector3D x{1, 0, 0}, y{0, 1, 0};
  const Vector3D z = DDD_CrossProduct(&x, &y);
  EXPECT_EQ(z.z, 1.0);
  EXPECT_EQ(DDD_DotProduct(&x, &y), 0.0);
  const Vector3D v{3, 0, 4};
  const Vector3D n = DDD_Normalize(&v, 1.0);
  // The factor 1/5 is not exact in binary, so the comparison allows for rounding.
  EXPECT_DOUBLE_EQ(n.x, 0.6);
  EXPECT_DOUBLE_EQ(n.z, 0.8);
  const Vector3D zero{0, 0, 0};
  const Vector3D nz = DDD_Normalize(&zero, 1.0);
  EXPECT_EQ(nz.x, 0.0);
  EXPECT_FALSE(std::isnan(nz.x));
}

TEST(FindMaximumDistance, CentreOfUnitCube) {
  EXPECT_DOUBLE_EQ(FindMaximumDistance(Point3D{0.5, 0.5, 0.5}, Extent3D{0, 0, 0, 1, 1, 1}), std::sqrt(0.75));
  // The farthest corner is (3, 4, 0), and 9 + 16 gives 25.
  EXPECT_DOUBLE_EQ(FindMaximumDistance(Point3D{0, 0, 0}, Extent3D{0, 0, 0, 3, 4, 0}), 5.0);
}

TEST(RelativeTolerance, KeepsThirteenDigits) {
  // -5 shows that the sign is ignored, and 10 against 10.5 shows that the fixed 1e-13 includes its
  // upper limit.
  struct Case {
    double m, expected;
  } cases[] = {{0, 1e-14}, {-5, 1e-13}, {10, 1e-13}, {10.5, 1e-12}, {10000, 1e-9}, {99999, 1e-9}, {1e6, 1e-7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m);
    EXPECT_DOUBLE_EQ(RelativeTolerance(c.m), c.expected);
  }
}

}  // namespace
