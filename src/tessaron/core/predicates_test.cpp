#include "tessaron/core/predicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

TEST(Predicates, OrientationIsExactNearCollinearity) {
  // Points on one line at UTM-sized offsets: the plain product difference
  // is rounding noise, the exact sign is 0; one ulp off the line is not.
  const DDpoint a{500000.125, 5400000.25};
  const DDpoint b{500010.125, 5400010.25};
  const DDpoint c{500020.125, 5400020.25};
  EXPECT_EQ(TIN_OrientationSign(a, b, c), 0);
  const DDpoint above{c.x, std::nextafter(c.y, 1e300)};
  const DDpoint below{c.x, std::nextafter(c.y, -1e300)};
  EXPECT_EQ(TIN_OrientationSign(a, b, above), 1);
  EXPECT_EQ(TIN_OrientationSign(a, b, below), -1);
  EXPECT_EQ(TIN_OrientationSign(a, {0, 0}, {1, 0}), TIN_OrientationSign({0, 0}, {1, 0}, a));
}

TEST(Predicates, ProductDifferenceAgreesWithPlainWhereThatIsSafe) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1000.0, 1000.0);
  for (int i = 0; i < 2000; ++i) {
    const double v[8] = {u(rng), u(rng), u(rng), u(rng), u(rng), u(rng), u(rng), u(rng)};
    const double left = (v[0] - v[1]) * (v[2] - v[3]);
    const double right = (v[4] - v[5]) * (v[6] - v[7]);
    const double d = left - right;
    if (std::fabs(d) <= 1e-9 * (std::fabs(left) + std::fabs(right))) continue;
    EXPECT_EQ(TIN_ExactProductDifferenceSign(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]), d > 0 ? 1 : -1);
  }
}

TEST(Predicates, InCircleOnCoCircularAndNearlyCoCircularPoints) {
  struct Case {
    const char* name;
    double offset;
  } cases[] = {{"unit", 0.0}, {"utm", 5.4e6}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const double o = k.offset;
    // Counter-clockwise a, b, c of one grid cell; d the fourth corner.
    const DDpoint a{o + 0, o + 0}, b{o + 1, o + 0}, c{o + 1, o + 1}, d{o + 0, o + 1};
    EXPECT_EQ(TIN_ExactInCircleSign(a, b, c, d), 0);
    EXPECT_EQ(TIN_ExactInCircleSign(a, b, c, {o + 0.5, o + 0.5}), 1);
    EXPECT_EQ(TIN_ExactInCircleSign(a, b, c, {o + 2, o + 2}), -1);
    EXPECT_EQ(TIN_ExactInCircleSign(a, b, c, {std::nextafter(d.x, 1e300), d.y}), 1);
    EXPECT_EQ(TIN_ExactInCircleSign(a, b, c, {std::nextafter(d.x, -1e300), d.y}), -1);
    // Clockwise order flips the sign.
    EXPECT_EQ(TIN_ExactInCircleSign(a, c, b, {o + 0.5, o + 0.5}), -1);
  }
}

}  // namespace
