#include "tessaron/core/predicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "testing/random.h"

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

// Checks the swap test on one configuration against the exact predicate,
// with and without static bounds of the points' box, and tells where the
// plain angle-sum value fell against its error bound: 0 decided exactly, 1
// decided plainly within a factor 64 of the bound, 2 beyond that.
int ExpectSwapTestExact(const DDpoint& p1, const DDpoint& p2, const DDpoint& qa, const DDpoint& qb) {
  const bool exact = TIN_ExactInCircleSign(p1, p2, qa, qb) > 0;
  EXPECT_EQ(TIN_IsSwapNeeded(p1, p2, qa, qb), exact);
  const double w = std::max({p1.x, p2.x, qa.x, qb.x}) - std::min({p1.x, p2.x, qa.x, qb.x});
  const double h = std::max({p1.y, p2.y, qa.y, qb.y}) - std::min({p1.y, p2.y, qa.y, qb.y});
  for (double grow : {1.0, 3.0}) EXPECT_EQ(TIN_IsSwapNeeded(p1, p2, qa, qb, TIN_SwapTestStaticBound(w * grow, h * grow)), exact);
  const double ux = p2.x - qa.x, uy = p2.y - qa.y, vx = p1.x - qa.x, vy = p1.y - qa.y;
  const double wx = p2.x - qb.x, wy = p2.y - qb.y, zx = p1.x - qb.x, zy = p1.y - qb.y;
  const double value = (wx * zx + wy * zy) * (vx * uy - vy * ux) + (wx * zy - wy * zx) * (ux * vx + uy * vy);
  const double bound = 16.0 * 0x1p-53 * (std::fabs(ux * vx) + std::fabs(uy * vy) + std::fabs(vx * uy) + std::fabs(vy * ux)) *
                       (std::fabs(wx * zx) + std::fabs(wy * zy) + std::fabs(wx * zy) + std::fabs(wy * zx));
  return std::fabs(value) <= bound ? 0 : std::fabs(value) <= 64 * bound ? 1 : 2;
}

TEST(TIN_IsSwapNeeded, AgreesWithTheExactInCircleNearCoCircularity) {
  // Whatever the plain angle-sum formula decides must be what the exact
  // predicate says. The configurations: four of the lattice points on the
  // circle x^2 + y^2 = 65^2, scaled by a power of two and moved to UTM-sized
  // centres, so that they are co-circular in doubles; the far point then
  // moved by a few ulps or by a relative step up to far beyond rounding. The
  // counts show that the cases reach both sides of the bound's edge.
  std::vector<DDpoint> lattice;
  for (int x = -65; x <= 65; ++x)
    for (int y = -65; y <= 65; ++y)
      if (x * x + y * y == 65 * 65) lattice.push_back(DDpoint{double(x), double(y)});
  std::sort(lattice.begin(), lattice.end(),
            [](const DDpoint& a, const DDpoint& b) { return std::atan2(a.y, a.x) < std::atan2(b.y, b.x); });
  ASSERT_EQ(lattice.size(), 36u);
  struct Case {
    const char* name;
    double x0, y0, scale;
  } cases[] = {{"unit", 0, 0, 0x1p-6},
               {"utm 0.1 mm", 500000, 5000000, 0x1p-20},
               {"utm 6 cm", 500000, 5000000, 0x1p-10},
               {"utm 65 m", 712345, 5987654, 1},
               {"utm 4 km", 712345, 5987654, 64}};
  int nearBound = 0;
  const double steps[] = {0x1p-52, 0x1p-46, 0x1p-40, 0x1p-34, 0x1p-28, 0x1p-20, 0x1p-10};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    tessaron::testing::TestRandom rng(2024);
    int where[3] = {0, 0, 0};
    for (int i = 0; i < 400; ++i) {
      // Four distinct lattice points in increasing angle: p1, qa, p2 run
      // clockwise (decreasing angle) and qb lies on the arc beyond p2.
      int pick[4];
      do {
        for (int& p : pick) p = rng.Below(36);
        std::sort(pick, pick + 4);
      } while (pick[0] == pick[1] || pick[1] == pick[2] || pick[2] == pick[3]);
      const double cx = k.x0 + rng.Below(1000) * k.scale, cy = k.y0 + rng.Below(1000) * k.scale;
      auto at = [&](int n) { return DDpoint{cx + lattice[n].x * k.scale, cy + lattice[n].y * k.scale}; };
      const DDpoint p1 = at(pick[3]), qa = at(pick[2]), p2 = at(pick[1]), qb = at(pick[0]);
      SCOPED_TRACE(i);
      ++where[ExpectSwapTestExact(p1, p2, qa, qb)];
      for (int ulps = 1; ulps <= 3; ++ulps)
        for (double toward : {-1e300, 1e300}) {
          DDpoint x = qb, y = qb;
          for (int u = 0; u < ulps; ++u) x.x = std::nextafter(x.x, toward), y.y = std::nextafter(y.y, toward);
          ++where[ExpectSwapTestExact(p1, p2, qa, x)];
          ++where[ExpectSwapTestExact(p1, p2, qa, y)];
        }
      for (double step : steps)
        for (double sign : {-1.0, 1.0}) {
          const double f = 1 + sign * step;
          ++where[ExpectSwapTestExact(p1, p2, qa, DDpoint{cx + (qb.x - cx) * f, cy + (qb.y - cy) * f})];
        }
    }
    EXPECT_GT(where[0], 100);
    EXPECT_GT(where[2], 100);
    nearBound += where[1];
  }
  EXPECT_GT(nearBound, 100);
}

TEST(Predicates, InCircleAndOrientationOnLatticesMatchIntegerArithmetic) {
  // Small integer points, many of them co-circular or collinear, scaled by
  // a power of two and offset as survey coordinates are: every difference is
  // exact, and the signs must be those of the integer determinants.
  struct Case {
    const char* name;
    double scale, offset;
  } cases[] = {{"integers", 1.0, 0.0}, {"quarters-utm", 0.25, 524288.0}, {"fine", 0x1p-20, 5.0}};
  tessaron::testing::TestRandom rng(11);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (int i = 0; i < 20000; ++i) {
      int64_t v[8];
      for (int64_t& x : v) x = rng.Below(81) - 40;
      auto at = [&](int j) { return DDpoint{k.offset + k.scale * v[2 * j], k.offset + k.scale * v[2 * j + 1]}; };
      const int64_t adx = v[0] - v[6], ady = v[1] - v[7], bdx = v[2] - v[6], bdy = v[3] - v[7];
      const int64_t cdx = v[4] - v[6], cdy = v[5] - v[7];
      const int64_t det = (adx * adx + ady * ady) * (bdx * cdy - bdy * cdx) +
                          (bdx * bdx + bdy * bdy) * (cdx * ady - cdy * adx) +
                          (cdx * cdx + cdy * cdy) * (adx * bdy - ady * bdx);
      ASSERT_EQ(TIN_ExactInCircleSign(at(0), at(1), at(2), at(3)), (det > 0) - (det < 0));
      const int64_t orient = (v[2] - v[0]) * (v[5] - v[1]) - (v[3] - v[1]) * (v[4] - v[0]);
      ASSERT_EQ(TIN_OrientationSign(at(0), at(1), at(2)), (orient > 0) - (orient < 0));
    }
  }
}

}  // namespace
