#include "tessaron/surface/batch_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/storage/fds_exception.h"
#include "tessaron/search/locator.h"
#include "tessaron/surface/batch_locate_internal.h"
#include "tessaron/surface/linear_interpolation.h"
#include "tessaron/surface/query.h"
#include "tessaron/triangulation/bulk_build.h"
#include "testing/fixtures.h"

namespace {

constexpr float N = -3.4028235e38f;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool c_sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool c_sanitized = true;
#else
constexpr bool c_sanitized = false;
#endif
#else
constexpr bool c_sanitized = false;
#endif

// Bit patterns, so that -0 and 0 differ and nodata compares as itself.
uint32_t Bits(float z) {
  uint32_t b;
  std::memcpy(&b, &z, sizeof b);
  return b;
}

// Random points over [0, side]^2 with a wavy surface; every 50th point has
// no elevation, so the TIN has triangles outside the data area and borders
// where TIN_Interpolate must recover values across sides.
void BuildRandomTin(Tessaron& e, int n, double side, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, side);
  std::vector<DDDpoint> pts(n);
  for (int i = 0; i < n; ++i) {
    const double x = u(rng), y = u(rng);
    pts[i] = DDDpoint{x, y, i % 50 == 7 ? N : static_cast<float>(100.0 + 10.0 * std::sin(x / 37.0) * std::cos(y / 23.0))};
  }
  ASSERT_EQ(TIN_BuildFromPoints(&e, pts.data(), n), TinOk);
  e.m_batterySize = -1;
  e.PrepareSearch();
}

// Random queries over the extent and a tenth beyond it, every third node
// and points that are no place.
std::vector<DDpoint> Queries(Tessaron& e, int random, double side, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-0.1 * side, 1.1 * side);
  std::vector<DDpoint> q(random);
  for (DDpoint& p : q) p = DDpoint{u(rng), u(rng)};
  for (int k = 1; k <= e.m_nodeCount; k += 3) {
    DDpoint p;
    e.GetNodeXY(k, &p);
    q.push_back(p);
  }
  const double nan = std::nan("");
  for (const DDpoint& p : {DDpoint{nan, 1}, DDpoint{1, nan}, DDpoint{INFINITY, 1}, DDpoint{-INFINITY, -INFINITY},
                           DDpoint{1e300, -1e300}, DDpoint{1e120, 5}})
    q.push_back(p);
  std::shuffle(q.begin(), q.end(), rng);
  return q;
}

TEST(TIN_InterpolateBatch, SameBitsAsSingleQueriesOnAnyThreadCount) {
  const int queries = c_sanitized ? 100000 : 1000000;
  const double side = 1000.0;
  Tessaron e;
  BuildRandomTin(e, 100000, side, 11);
  const std::vector<DDpoint> q = Queries(e, queries, side, 12);
  std::vector<float> single(q.size());
  for (size_t i = 0; i < q.size(); ++i) single[i] = TIN_Interpolate(&e, &q[i]);
  size_t nodata = 0;
  for (float z : single) nodata += z == N;
  // The fixture reaches every path: values, nodata beyond the hull and in
  // the outside triangles, and recovered values on their borders.
  ASSERT_GT(nodata, q.size() / 20);
  ASSERT_LT(nodata, q.size() / 2);

  for (int threads : {1, 2, 0}) {
    SCOPED_TRACE(threads);
    std::vector<float> z(q.size(), 12345.0f);
    ASSERT_EQ(TIN_InterpolateBatch(&e, q.data(), static_cast<int64_t>(q.size()), z.data(), Linear, threads), TinOk);
    size_t differ = 0;
    for (size_t i = 0; i < q.size(); ++i)
      if (Bits(z[i]) != Bits(single[i]) && differ++ < 5)
        ADD_FAILURE() << "point " << i << " (" << q[i].x << ", " << q[i].y << "): " << z[i] << " vs " << single[i];
    EXPECT_EQ(differ, 0u);
  }
}

// Queries that sit on the borders of the plain arithmetic: every node, the
// middle of every side, points a hair off the sides and nodes (within and
// just beyond the snapping tolerance), the centroids, and points beyond the
// hull and no place at all.
std::vector<DDpoint> BorderQueries(Tessaron& e, uint64_t seed) {
  std::vector<DDpoint> q;
  const double tol = e.m_snapping.tol;
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    DDpoint v[3];
    e.QueryTriangleXYs(t, v[0], v[1], v[2]);
    for (int k = 0; k < 3; ++k) {
      const DDpoint& a = v[k];
      const DDpoint& b = v[(k + 1) % 3];
      q.push_back(a);
      q.push_back(DDpoint{(a.x + b.x) / 2, (a.y + b.y) / 2});
      q.push_back(DDpoint{0.9 * a.x + 0.1 * b.x, 0.9 * a.y + 0.1 * b.y});
      for (double f : {0.5, 0.999, 1.001, 2.0}) {
        q.push_back(DDpoint{a.x + f * tol, a.y});
        q.push_back(DDpoint{a.x - f * tol * 0.7, a.y + f * tol * 0.7});
      }
      q.push_back(DDpoint{std::nextafter(a.x, b.x), a.y});
    }
    q.push_back(DDpoint{(v[0].x + v[1].x + v[2].x) / 3, (v[0].y + v[1].y + v[2].y) / 3});
  }
  const XYbox& x = e.m_extent;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 4000; ++i) {
    const double fx = u(rng) * 1.2 - 0.1, fy = u(rng) * 1.2 - 0.1;
    q.push_back(DDpoint{x.xmin + fx * (x.xmax - x.xmin), x.ymin + fy * (x.ymax - x.ymin)});
  }
  q.push_back(DDpoint{x.xmin, x.ymin});
  q.push_back(DDpoint{x.xmax, x.ymax});
  q.push_back(DDpoint{std::nextafter(x.xmin, -INFINITY), x.ymin});
  q.push_back(DDpoint{std::nan(""), x.ymin});
  q.push_back(DDpoint{x.xmin, INFINITY});
  std::shuffle(q.begin(), q.end(), rng);
  return q;
}

// Random points at UTM-sized coordinates, every node with an elevation.
void BuildUtmTin(Tessaron& e) {
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> u(0.0, 2000.0);
  std::vector<DDDpoint> pts(3000);
  for (DDDpoint& p : pts) {
    p.x = 500000.0 + u(rng), p.y = 5000000.0 + u(rng);
    p.z = static_cast<float>(800.0 + 30.0 * std::sin(p.x / 90.0));
  }
  ASSERT_EQ(TIN_BuildFromPoints(&e, pts.data(), static_cast<int>(pts.size())), TinOk);
}

// A host's interpolator: twice the linear value.
float DoubledLinear(TinCursor* c) {
  const float z = TIN_Linear(c);
  return z == c->engine->m_nodataZ ? z : 2.0f * z;
}

TEST(TIN_InterpolateBatch, BordersOfThePlainCase) {
  // wholeCall: also compare the whole batch call with the single query. A
  // snapping circle that spans several triangles lets the full query's
  // choice of node depend on where its walk came from, so there only the
  // lean answers are compared.
  struct Case {
    const char* name;
    void (*build)(Tessaron&);
    bool wholeCall = true;
  } cases[] = {
      {"exact grid", [](Tessaron& e) { tessaron::testing::BuildGrid(e, 30); }},
      {"grid at UTM offsets",
       [](Tessaron& e) {
         std::vector<DDDpoint> pts;
         for (int i = 0; i < 40; ++i)
           for (int j = 0; j < 40; ++j)
             pts.push_back(DDDpoint{500000.0 + 0.5 * i, 5000000.0 + 0.5 * j, static_cast<float>(300.0 + 0.1 * i - 0.2 * j)});
         ASSERT_EQ(TIN_BuildFromPoints(&e, pts.data(), static_cast<int>(pts.size())), TinOk);
       }},
      {"random at UTM offsets", BuildUtmTin},
      {"nodes without elevation", [](Tessaron& e) { BuildRandomTin(e, 3000, 100.0, 41); }},
      {"outside area",
       [](Tessaron& e) {
         BuildRandomTin(e, 3000, 100.0, 42);
         for (int t = 1; t <= e.m_triangleCount; t += 5) e.m_outsideMask.SetBit(t);
       }},
      {"z factor",
       [](Tessaron& e) {
         BuildRandomTin(e, 3000, 100.0, 43);
         e.SetZFactor(-2.5f);
       }},
      {"wide snapping tolerance",
       [](Tessaron& e) {
         // Wide enough that a fair share of the random points snap.
         BuildUtmTin(e);
         e.m_snapping = TinTolerance{8.0, 64.0, 6400.0};
       },
       false},
      {"edge tolerance",
       [](Tessaron& e) {
         BuildRandomTin(e, 3000, 100.0, 44);
         e.m_edgeTolerance = 0.5;
       }},
      {"host interpolator",
       [](Tessaron& e) {
         BuildUtmTin(e);
         e.m_interpolator = DoubledLinear;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tessaron e;
    c.build(e);
    if (::testing::Test::HasFatalFailure()) return;
    e.m_batterySize = -1;
    e.PrepareSearch();
    std::vector<DDpoint> q = BorderQueries(e, 7);
    std::vector<float> single(q.size());
    for (size_t i = 0; i < q.size(); ++i) single[i] = TIN_Interpolate(&e, &q[i]);

    // What the lean path answers itself is the single query's value to the
    // bit, whatever the point.
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < q.size(); ++i)
      if (std::isfinite(q[i].x) && std::isfinite(q[i].y)) order.push_back(i);
    std::vector<float> lean(q.size(), 12345.0f);
    std::vector<uint32_t> rest;
    size_t answered = 0;
    if (tessaron::internal::PlainLinearApplies(&e)) {
      const TinStartGrid grid = TIN_BuildStartGrid(&e, e.m_extent, 64);
      tessaron::internal::AnswerPlainLinear(&e, grid, q.data(), order.data(), static_cast<int64_t>(order.size()),
                                            lean.data(), rest);
      answered = order.size() - rest.size();
      std::vector<bool> handedBack(q.size());
      for (uint32_t i : rest) handedBack[i] = true;
      for (uint32_t i : order)
        if (!handedBack[i]) {
          ASSERT_EQ(Bits(lean[i]), Bits(single[i])) << "point " << i << " (" << q[i].x << ", " << q[i].y << ")";
        }
    }
    // The random points are plain but for a few, and a host's interpolator
    // is never second-guessed.
    if (e.m_interpolator == DoubledLinear) {
      EXPECT_EQ(answered, 0u);
    } else {
      EXPECT_GT(answered, 1000u);
    }

    // The whole call: nodata exactly where the single query gives it; a
    // point within rounding of a shared side may be claimed by either
    // triangle, whose weightings then differ by one unit in the last place.
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      std::vector<float> z(q.size(), 12345.0f);
      ASSERT_EQ(TIN_InterpolateBatch(&e, q.data(), static_cast<int64_t>(q.size()), z.data(), Linear, threads), TinOk);
      for (size_t i = 0; i < q.size() && c.wholeCall; ++i) {
        ASSERT_EQ(z[i] == N, single[i] == N) << i;
        if (single[i] != N) {
          ASSERT_LE(std::abs(static_cast<int64_t>(Bits(z[i])) - static_cast<int64_t>(Bits(single[i]))), 1) << i << " (" << q[i].x << ", " << q[i].y << "): " << z[i] << " vs " << single[i];
        }
      }
    }
  }
}

TEST(TIN_InterpolateBatch, PointsInRasterOrderGiveTheSameBits) {
  // Rows of cell centres are walked in their own order rather than along
  // the curve; the values must not notice. The raster reaches beyond the
  // hull, and one row holds points that are no place.
  Tessaron e;
  BuildRandomTin(e, 20000, 1000.0, 21);
  std::vector<DDpoint> q;
  for (int r = 0; r < 300; ++r)
    for (int c = 0; c < 300; ++c) q.push_back(DDpoint{-30.0 + (c + 0.5) * 3.5, 1030.0 - (r + 0.5) * 3.5});
  for (int c = 0; c < 300; c += 7) q[150 * 300 + c] = DDpoint{std::nan(""), 1.0};
  for (int threads : {1, 0}) {
    SCOPED_TRACE(threads);
    std::vector<float> z(q.size());
    ASSERT_EQ(TIN_InterpolateBatch(&e, q.data(), static_cast<int64_t>(q.size()), z.data(), Linear, threads), TinOk);
    size_t differ = 0;
    for (size_t i = 0; i < q.size(); ++i)
      if (Bits(z[i]) != Bits(TIN_Interpolate(&e, &q[i])) && differ++ < 5) ADD_FAILURE() << "point " << i;
    EXPECT_EQ(differ, 0u);
  }
}

TEST(TIN_InterpolateBatch, OnSidesWithinOneRoundingOfTheSingleQuery) {
  // A point within rounding of a shared side may be claimed by either
  // triangle, and the single query's choice depends on where its cursor
  // stood; the two weightings then differ by at most one unit in the last
  // place, and never in whether there is a value.
  Tessaron e;
  BuildRandomTin(e, 20000, 1000.0, 5);
  std::vector<DDpoint> q;
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    DDpoint a, b, c;
    e.QueryTriangleXYs(t, a, b, c);
    q.push_back(DDpoint{(a.x + b.x) / 2, (a.y + b.y) / 2});
    q.push_back(DDpoint{0.3 * b.x + 0.7 * c.x, 0.3 * b.y + 0.7 * c.y});
  }
  std::shuffle(q.begin(), q.end(), std::mt19937_64(6));
  std::vector<float> z(q.size());
  ASSERT_EQ(TIN_InterpolateBatch(&e, q.data(), static_cast<int64_t>(q.size()), z.data(), Linear, 0), TinOk);
  for (size_t i = 0; i < q.size(); ++i) {
    const float single = TIN_Interpolate(&e, &q[i]);
    ASSERT_EQ(z[i] == N, single == N) << i;
    if (single != N) {
      ASSERT_LE(std::abs(static_cast<int64_t>(Bits(z[i])) - static_cast<int64_t>(Bits(single))), 1) << i;
    }
  }
}

TEST(TIN_InterpolateBatch, RecoversOnTheBorderAsTheSingleQueryDoes) {
  // Triangle 1 lacks an elevation at node 2; points on the shared side get
  // their value across it, by the probes, in both calls.
  Tessaron e;
  tessaron::testing::BuildTin(e, {{0, 0, 0}, {1, 0, N}, {1, 1, 3}, {0, 1, 2}}, {{{1, 3, 2}}, {{1, 4, 3}}});
  e.PrepareSearch();
  std::vector<DDpoint> q;
  for (int i = 0; i <= 400; ++i) {
    const double u = i / 400.0;
    q.push_back(DDpoint{u, u});                // on the shared side
    q.push_back(DDpoint{u, 0.5 * u});          // inside the incomplete triangle
    q.push_back(DDpoint{u + 1e-12, u - 1e-12});  // just off the side
  }
  std::vector<float> z(q.size());
  for (int threads : {1, 3}) {
    ASSERT_EQ(TIN_InterpolateBatch(&e, q.data(), static_cast<int64_t>(q.size()), z.data(), Linear, threads), TinOk);
    for (size_t i = 0; i < q.size(); ++i) {
      SCOPED_TRACE(i);
      TinSurfaceQuery alone(&e);
      EXPECT_EQ(Bits(z[i]), Bits(TIN_Interpolate(&e, &q[i])));
      EXPECT_EQ(Bits(alone.Interpolate(q[i])), Bits(z[i]));
      EXPECT_EQ(Bits(alone.InterpolateGuaranteed(q[i])), Bits(TIN_InterpolateGuaranteed(&e, &q[i])));
    }
  }
  EXPECT_NEAR(z[0 + 3 * 200], 1.5, 1e-6);
  EXPECT_EQ(e.m_profile, nullptr);
}

TEST(TIN_InterpolateBatch, LeavesTheEngineAsItWas) {
  Tessaron e;
  tessaron::testing::BuildGrid(e, 30);
  e.m_batterySize = 20;
  e.PrepareSearch();
  e.SetSearchType(SearchDataNodes);
  const DDpoint p{3.3, 4.4};
  TIN_Interpolate(&e, &p);
  const int searchTriangle = e.m_searchCursor->triangle, lineTriangle = e.m_lineCursor->triangle;
  std::vector<DDpoint> q;
  for (int i = 0; i < 20000; ++i) q.push_back(DDpoint{(i * 7919 % 3000) / 100.0, (i * 104729 % 3000) / 100.0});
  std::vector<float> z(q.size());
  ASSERT_EQ(TIN_InterpolateBatch(&e, q.data(), static_cast<int64_t>(q.size()), z.data(), Linear, 4), TinOk);
  EXPECT_EQ(e.GetSearchType(), SearchDataNodes);
  EXPECT_EQ(e.m_searchCursor->triangle, searchTriangle);
  EXPECT_EQ(e.m_lineCursor->triangle, lineTriangle);
  EXPECT_EQ(e.m_profile, nullptr);
  for (size_t i = 0; i < q.size(); i += 97) EXPECT_NEAR(z[i], 0.5 * q[i].x - 0.25 * q[i].y + 10.0, 4e-6);
}

TEST(TIN_InterpolateBatch, Arguments) {
  Tessaron e;
  tessaron::testing::BuildTwoTriangles(e);
  e.PrepareSearch();
  const DDpoint q[2] = {{0.5, 0.25}, {5, 5}};
  float z[2] = {7, 7};
  struct Case {
    const char* name;
    Tessaron* engine;
    const DDpoint* points;
    int64_t count;
    float* out;
    InterpolationType kind;
    int threads;
    TinErr expected;
  } cases[] = {
      {"null engine", nullptr, q, 2, z, Linear, 1, TinNullArgument},
      {"null points", &e, nullptr, 2, z, Linear, 1, TinNullArgument},
      {"null output", &e, q, 2, nullptr, Linear, 1, TinNullArgument},
      {"negative count", &e, q, -1, z, Linear, 1, TinInvalidArgument},
      {"negative threads", &e, q, 2, z, Linear, -2, TinInvalidArgument},
      {"kind not offered", &e, q, 2, z, NaturalNeighbor, 1, TinNotSupported},
      {"out-of-range kind", &e, q, 2, z, static_cast<InterpolationType>(99), 1, TinNotSupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TIN_InterpolateBatch(c.engine, c.points, c.count, c.out, c.kind, c.threads), c.expected);
    EXPECT_EQ(z[0], 7.0f);
  }
  EXPECT_EQ(TIN_InterpolateBatch(&e, nullptr, 0, nullptr, Linear, 0), TinOk);
  EXPECT_EQ(TIN_InterpolateBatch(&e, q, 2, z, Linear, 64), TinOk);
  EXPECT_FLOAT_EQ(z[0], 1.0f);
  EXPECT_EQ(z[1], N);
}

TEST(TIN_InterpolateBatch, EmptyEngineGivesNodata) {
  Tessaron e;
  e.PrepareSearch();
  const DDpoint q[3] = {{0, 0}, {1, 2}, {std::nan(""), 0}};
  float z[3] = {1, 2, 3};
  ASSERT_EQ(TIN_InterpolateBatch(&e, q, 3, z, Linear, 0), TinOk);
  for (float v : z) EXPECT_EQ(v, N);
}

TEST(TIN_InterpolateBatch, StorageFailureOnAWorkerReachesTheCaller) {
  Tessaron e;
  tessaron::testing::BuildGrid(e, 60);
  e.PrepareSearch();
  // A triangle in the middle claims a neighbour that does not exist: every
  // walk through it throws.
  const int t = e.m_triangleCount / 2;
  TriNeighbor broken[3] = {{e.m_triangleCount + 500, 1}, {e.m_triangleCount + 500, 1}, {e.m_triangleCount + 500, 1}};
  e.PutRegularTriangleEdges(t, broken);
  DDpoint a, b, c;
  e.QueryTriangleXYs(t, a, b, c);
  std::vector<DDpoint> q;
  for (int i = 0; i < 40000; ++i) q.push_back(DDpoint{(i % 200) * 0.3, (i / 200) * 0.3});
  for (int i = 0; i < 100; ++i) q.push_back(DDpoint{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3});
  std::vector<float> z(q.size());
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    EXPECT_THROW(TIN_InterpolateBatch(&e, q.data(), static_cast<int64_t>(q.size()), z.data(), Linear, threads),
                 TinFdsException);
  }
}

}  // namespace
