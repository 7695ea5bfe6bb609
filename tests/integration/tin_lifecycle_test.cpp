// The life of a TIN across the subsystems: built from points, stored, opened
// again, queried and contoured. The stored and reopened TIN must answer every
// query exactly as the one in memory did.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <string>
#include <random>
#include <vector>

#include "tessaron/tessaron.h"
#include "testing/tin_validator.h"

namespace {

double Terrain(double x, double y) { return 50 + 0.02 * x - 0.01 * y + 5 * std::sin(x / 40) * std::cos(y / 55); }

std::vector<DDDpoint> TerrainPoints(int n, uint32_t seed, double offset) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1000);
  std::vector<DDDpoint> pts(static_cast<size_t>(n));
  for (DDDpoint& p : pts) {
    const double x = u(rng), y = u(rng);
    p = DDDpoint{offset + x, offset + y, static_cast<float>(Terrain(x, y))};
  }
  return pts;
}

// Every contour vertex of every level, in tracing order.
std::vector<double> ContourSignature(Tessaron& e, double interval) {
  std::vector<double> out;
  TinContour c(&e);
  c.SetEnvironment(TINCNT_Interval, &interval);
  if (c.PreContouring(0, 0.0, nullptr) == 0) return out;
  for (double level = c.GetCurrentLevel(); level != FLT_MAX; level = c.PrepareNextElevation())
    for (int32_t t = c.FindStartTriangle(0); t != 0; t = c.FindStartTriangle(1)) {
      const int n = c.FollowContour(t, level);
      if (n <= 0) continue;
      std::vector<DDpoint> v(static_cast<size_t>(n));
      c.GetContourVertices(v.data(), nullptr);
      out.push_back(level);
      for (const DDpoint& p : v) out.insert(out.end(), {p.x, p.y});
    }
  c.PostContouring();
  return out;
}

class TinLifecycle : public ::testing::TestWithParam<double> {};

TEST_P(TinLifecycle, StoredTinAnswersLikeTheOneInMemory) {
  const double offset = GetParam();  // 0, or UTM-sized coordinates
  const std::vector<DDDpoint> pts = TerrainPoints(20000, 41, offset);

  Tessaron built;
  TinArg battery;
  battery.Init(TinArg_BatterySize, -1);
  ASSERT_EQ(built.SetArguments(&battery, 1), TinOk);
  ASSERT_EQ(TIN_BuildFromPoints(&built, pts.data(), static_cast<int>(pts.size())), TinOk);
  ASSERT_TRUE(tessaron::testing::ValidateDelaunayTin(built));
  ASSERT_EQ(built.CheckDelaunay(), 0);
  ASSERT_NE(built.m_battery, nullptr);

  const auto dir = std::filesystem::temp_directory_path() /
                   ("tessaron-lifecycle-" + std::to_string(::getpid()) + "-" + std::to_string(int(offset)));
  std::filesystem::remove_all(dir);
  ASSERT_EQ(TIN_SaveTin(&built, dir.wstring().c_str(), TinVersion90001, nullptr, 0, nullptr), TinOk);
  Tessaron* opened = nullptr;
  ASSERT_EQ(TIN_OpenTin(dir.wstring().c_str(), &battery, 1, 0, &opened), TinOk);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->m_nodeCount, built.m_nodeCount);
  EXPECT_EQ(opened->m_triangleCount, built.m_triangleCount);
  EXPECT_EQ(opened->GetDefaultSnappingTolerance(), built.GetDefaultSnappingTolerance());
  ASSERT_TRUE(tessaron::testing::ValidateDelaunayTin(*opened));

  // The same elevation at every query, to the bit, in random order.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-20, 1020);
  int inside = 0;
  for (int i = 0; i < 20000; ++i) {
    const DDpoint q{offset + u(rng), offset + u(rng)};
    const float a = TIN_Interpolate(&built, &q);
    const float b = TIN_Interpolate(opened, &q);
    ASSERT_EQ(a, b) << q.x << " " << q.y;
    if (a == built.GetNodataValue()) continue;
    ++inside;
    // Away from the long, thin hull triangles the surface follows the
    // terrain it was sampled from.
    const double x = q.x - offset, y = q.y - offset;
    if (x > 30 && x < 970 && y > 30 && y < 970) {
      EXPECT_NEAR(a, Terrain(x, y), 1.0) << q.x << " " << q.y;
    }
  }
  EXPECT_GT(inside, 17000);

  // The same contours, vertex for vertex.
  const std::vector<double> a = ContourSignature(built, 2.0);
  const std::vector<double> b = ContourSignature(*opened, 2.0);
  EXPECT_GT(a.size(), 1000u);
  EXPECT_EQ(a, b);

  TIN_CloseTin(opened);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Coordinates, TinLifecycle, ::testing::Values(0.0, 500000.0));

}  // namespace
