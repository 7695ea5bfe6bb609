#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tessaron/api/adjacency_api.h"
#include "tessaron/core/tessaron.h"
#include "testing/fixtures.h"

namespace {

void BuildRandom(Tessaron& e, double x0, double y0, int count, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1000.0);
  std::vector<DDDpoint> pts;
  for (int i = 0; i < count; ++i) pts.push_back({x0 + u(rng), y0 + u(rng), float(u(rng))});
  ASSERT_EQ(e.BuildFromPoints(pts.data(), count), TinOk);
}

std::string LastError(Tessaron& e) {
  const wchar_t* w = e.GetErrorInfo()->GetDescription();
  std::string s;
  for (; w != nullptr && *w != 0; ++w) s += static_cast<char>(*w);
  return s;
}

TEST(CheckTopology, SoundTinsPass) {
  for (double offset : {0.0, 5.8e6}) {
    SCOPED_TRACE(offset);
    Tessaron e;
    BuildRandom(e, offset, offset, 3000, 3);
    EXPECT_EQ(TIN_CheckTopology(&e), TinOk) << LastError(e);
  }
  Tessaron grid;
  tessaron::testing::BuildGrid(grid, 6);
  EXPECT_EQ(grid.CheckTopology(), TinOk) << LastError(grid);
  Tessaron empty;
  EXPECT_EQ(empty.CheckTopology(), TinOk);
  EXPECT_EQ(TIN_CheckTopology(nullptr), TinNullArgument);
}

// Each damage keeps every index in range, so only the check can see it.
TEST(CheckTopology, DamageInRangeIsFound) {
  struct Case {
    const char* name;
    std::function<void(Tessaron&)> damage;
    const char* fault;
  };
  const Case cases[] = {
      {"a triangle naming a wrong but existing node",
       [](Tessaron& e) {
         TriNodes n = e.m_tnod.GetElement(100);
         n.node[1] ^= 1 << 3;
         e.m_tnod.PutElement(n, 100);
       },
       ""},
      {"every triangle record equal",
       [](Tessaron& e) {
         const TriNodes n = e.m_tnod.GetElement(1);
         for (int t = 2; t <= e.m_triangleCount; ++t) e.m_tnod.PutElement(n, t);
       },
       "share"},
      {"edge channel zeroed: every side on the hull",
       [](Tessaron& e) {
         for (int t = 1; t <= e.m_triangleCount; ++t) e.m_tedg.PutElement(TriangleEdgesRecord{{0, 0, 0}}, t);
       },
       "hull"},
      {"edge records all 0xFF",
       [](Tessaron& e) {
         EdgeRecord r;
         std::memset(&r, 0xFF, sizeof r);
         e.m_teval.PutElement(r, 1);
         for (int t = 1; t <= e.m_triangleCount; ++t) {
           TriangleEdgesRecord s = e.m_tedg.GetElement(t);
           for (int32_t& v : s.side)
             if (v != 0) v = -1;
           e.m_tedg.PutElement(s, t);
         }
       },
       "neighbour"},
      {"a neighbour that does not point back",
       [](Tessaron& e) {
         TriangleEdgesRecord s = e.m_tedg.GetElement(7);
         for (int32_t& v : s.side)
           if (v > 0) {
             v = v == 1 ? 2 : 1;
             break;
           }
         e.m_tedg.PutElement(s, 7);
       },
       "point back"},
      {"a second layer of the same triangles",
       [](Tessaron& e) {
         const int n = e.m_triangleCount;
         for (int t = 1; t <= n; ++t) {
           e.m_tnod.PutElement(e.m_tnod.GetElement(t), n + t);
           TriangleEdgesRecord s = e.m_tedg.GetElement(t);
           for (int32_t& v : s.side)
             if (v > 0) v += 3 * n;
           e.m_tedg.PutElement(s, n + t);
         }
         e.m_triangleCount = 2 * n;
       },
       "hull sides leave"},
      {"a node that is not a number",
       [](Tessaron& e) {
         const DDpoint p{std::numeric_limits<double>::quiet_NaN(), 0.0};
         e.PutNodeXY(5, &p);
       },
       "finite number"},
      {"an extent reaching to -1e300", [](Tessaron& e) { e.m_extent.xmin = -1e300; }, "extent"},
      {"a triangle turned the wrong way",
       [](Tessaron& e) {
         TriNodes n = e.m_tnod.GetElement(50);
         std::swap(n.node[0], n.node[1]);
         e.m_tnod.PutElement(n, 50);
       },
       ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tessaron e;
    BuildRandom(e, 0.0, 0.0, 500, 7);
    k.damage(e);
    EXPECT_EQ(e.CheckTopology(), TinInconsistent);
    EXPECT_NE(LastError(e).find(k.fault), std::string::npos) << LastError(e);
  }
}

}  // namespace
