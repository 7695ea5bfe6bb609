/*
 * Checks the random generator against known outputs, then the terrain built from options: the same
 * options must give the same points bit for bit, inside the requested square and on the elevation
 * function. The generator comes first because scattered test inputs elsewhere rely on its
 * sequence.
 */
#include "synthetic_terrain.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(SplitMix64, MatchesTheReferenceSequence) {
  // First outputs of the reference implementation for seed 0.
  tin::SplitMix64 random(0);
  EXPECT_EQ(random.Next(), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(random.Next(), 0x6E789E6AA1B965F4ull);
  EXPECT_EQ(random.Next(), 0x06C45D188009454Full);
}

TEST(SyntheticTerrain, IsDeterministicAndInsideTheSquare) {
  tin::SyntheticTerrainOptions options;
  options.count = 20000;
  options.originX = 500000;
  options.originY = 4000000;
  const auto a = tin::GenerateSyntheticTerrain(options);
  const auto b = tin::GenerateSyntheticTerrain(options);
  ASSERT_EQ(a.size(), 20000u);
  float zmin = a[0].z, zmax = a[0].z;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Exact comparison is meant here: two runs with equal options may not differ even in the last
    // bit.
    ASSERT_EQ(a[i].x, b[i].x);
    ASSERT_EQ(a[i].y, b[i].y);
    ASSERT_EQ(a[i].z, b[i].z);
    // The square is half open: a point may lie on its lower edges but not on its upper ones.
    ASSERT_GE(a[i].x, options.originX);
    ASSERT_LT(a[i].x, options.originX + options.size);
    ASSERT_GE(a[i].y, options.originY);
    ASSERT_LT(a[i].y, options.originY + options.size);
    zmin = std::min(zmin, a[i].z);
    zmax = std::max(zmax, a[i].z);
  }
  // Relief worth looking at, within the documented range.
  EXPECT_GT(zmin, 0.0f);
  EXPECT_LT(zmax, 1300.0f);
  EXPECT_GT(zmax - zmin, 600.0f);
}

TEST(SyntheticTerrain, WithoutJitterPointsLieOnTheSurface) {
  tin::SyntheticTerrainOptions options;
  options.count = 100;
  options.jitter = 0.0;
  // Points carry float elevations, so the double from SyntheticElevation is rounded the same way
  // before the exact comparison.
  for (const auto& p : tin::GenerateSyntheticTerrain(options))
    EXPECT_EQ(p.z, static_cast<float>(tin::SyntheticElevation(options, p.x, p.y)));
}

TEST(SyntheticTerrain, TheValleyIsLowerThanItsSides) {
  const tin::SyntheticTerrainOptions options;
  // At u = 0.5 the valley centre is near v = 0.48 + 0.11·Wave(0.8) + 0.04·Wave(1.85).
  double lowest = 1e9, lowestV = 0;
  for (int k = 0; k <= 100; ++k) {
    const double v = k / 100.0;
    const double z = tin::SyntheticElevation(options, 5000.0, v * options.size);
    if (z < lowest) lowest = z, lowestV = v;
  }
  EXPECT_GT(lowestV, 0.25);
  EXPECT_LT(lowestV, 0.7);
  EXPECT_LT(lowest, 100.0);
}

}  // namespace
