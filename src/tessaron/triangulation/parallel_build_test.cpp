/*
 * Builds the same point sets with one thread and with several and checks that the results agree.
 * Generators make reproducible inputs from fixed seeds, Build runs an engine on them, and two
 * comparers look at the outcome: ExpectSameState for what must match the one-thread build,
 * DifferingRecords for builds above one thread, whose records must match to the last index. Where
 * several Delaunay triangulations are possible, the triangles are validated instead of being
 * compared with the one-thread build. The last test checks the part and thread counts directly.
 */
#include "tessaron/triangulation/parallel_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tessaron/core/task_runner_internal.h"
#include "tessaron/core/tessaron.h"
#include "testing/random.h"
#include "testing/tin_validator.h"
#include "testing/triangle_set.h"

namespace {

using tessaron::testing::TestRandom;
using tessaron::testing::ValidateDelaunayTin;
using Triangles = tessaron::testing::NodeTriangles;
using tessaron::testing::NodeTriangleSet;

// Everything but the triangles' numbering must be the one-pass build's.
void ExpectSameState(Tessaron& e, Tessaron& one) {
  // The loop below reads both engines by the same node number, so unequal counts must end the
  // helper here.
  ASSERT_EQ(e.m_nodeCount, one.m_nodeCount);
  EXPECT_EQ(e.m_triangleCount, one.m_triangleCount);
  EXPECT_EQ(e.m_dataNodeCount, one.m_dataNodeCount);
  EXPECT_EQ(e.m_dataTriangleCount, one.m_dataTriangleCount);
  EXPECT_EQ(e.GetMergedPointCount(), one.GetMergedPointCount());
  EXPECT_EQ(e.m_extent.xmin, one.m_extent.xmin);
  EXPECT_EQ(e.m_extent.ymin, one.m_extent.ymin);
  EXPECT_EQ(e.m_extent.xmax, one.m_extent.xmax);
  EXPECT_EQ(e.m_extent.ymax, one.m_extent.ymax);
  EXPECT_EQ(e.GetDefaultSnappingTolerance(), one.GetDefaultSnappingTolerance());
  EXPECT_EQ(e.GetTriangleZero(), one.GetTriangleZero());
  EXPECT_EQ(e.m_zMin, one.m_zMin);
  EXPECT_EQ(e.m_zMax, one.m_zMax);
  // Differences are summed and checked once, so a broken build reports one number instead of a
  // failure for each node.
  int differing = 0;
  for (int n = 1; n <= e.m_nodeCount; ++n) {
    DDpoint p, q;
    e.GetNodeXY(n, &p);
    one.GetNodeXY(n, &q);
    differing += p.x != q.x || p.y != q.y || e.m_tnz.GetElement(n) != one.m_tnz.GetElement(n) ||
                 e.GetNodeEditInfo(n) != one.GetNodeEditInfo(n);
  }
  EXPECT_EQ(differing, 0);
}

// How many triangle records (nodes and side codes) differ.
int DifferingRecords(Tessaron& a, Tessaron& b) {
  // A count of -1 can't pass for a match, since callers expect exactly 0, and it keeps the loop
  // from indexing past the smaller engine.
  if (a.m_triangleCount != b.m_triangleCount) return -1;
  int differing = 0;
  for (int t = 1; t <= a.m_triangleCount; ++t) {
    const TriNodes& x = a.m_tnod.GetElement(t);
    const TriNodes& y = b.m_tnod.GetElement(t);
    const TriangleEdgesRecord& ex = a.m_tedg.GetElement(t);
    const TriangleEdgesRecord& ey = b.m_tedg.GetElement(t);
    // Corners are compared position by position, so the same triangle under another number or
    // started at another corner counts as different. One triangle adds at most 3.
    for (int k = 0; k < 3; ++k) differing += x.node[k] != y.node[k] || ex.side[k] != ey.side[k];
  }
  return differing;
}

// Fisher-Yates shuffle: position i - 1 swaps with one of the first i, itself included. The seed
// fixes the order, so each build of a test sees the same input.
void Shuffle(std::vector<DDDpoint>& pts, uint64_t seed) {
  TestRandom rng(seed);
  for (size_t i = pts.size(); i > 1; --i)
    std::swap(pts[i - 1], pts[static_cast<size_t>(rng.Below(static_cast<int>(i)))]);
}

// x is drawn before y and both before the elevation, so a seed always yields the same points.
std::vector<DDDpoint> Uniform(int n, double ox, double oy, double side, uint64_t seed) {
  TestRandom rng(seed);
  std::vector<DDDpoint> pts(static_cast<size_t>(n));
  for (DDDpoint& p : pts) {
    const double x = ox + rng.Uniform(0, side), y = oy + rng.Uniform(0, side);
    p = {x, y, static_cast<float>(rng.Next())};
  }
  return pts;
}

// Gaussian clusters of very different spreads, with every hundredth point
// repeated (some exactly, some within the snapping tolerance).
std::vector<DDDpoint> Clustered(int n, uint64_t seed) {
  TestRandom rng(seed);
  // Box-Muller: a normally distributed number from two uniform ones.
  auto g = [&] {
    // Taking 1 - Next() turns a draw of 0 into log(1) = 0, where log(0) would give an infinite
    // radius.
    const double r = std::sqrt(-2.0 * std::log(1.0 - rng.Next()));
    return r * std::cos(2.0 * M_PI * rng.Next());
  };
  std::vector<std::array<double, 3>> clusters(60);
  for (auto& c : clusters) {
    const double x = rng.Uniform(0, 10000), y = rng.Uniform(0, 10000);
    c = {x, y, rng.Uniform(1, 300)};
  }
  std::vector<DDDpoint> pts;
  for (int i = 0; i < n; ++i) {
    const auto& c = clusters[static_cast<size_t>(i) % clusters.size()];
    // Each pass appends exactly one point, so pts holds i points here and index i / 2 exists. At i
    // = 99 point 49 is copied and moved by 1e-7; at i = 199 point 99, itself that moved copy, is
    // repeated exactly.
    if (i % 100 == 99) {
      DDDpoint p = pts[static_cast<size_t>(i) / 2];
      if (i % 200 == 99) p.x += 1e-7;
      // The source usually has another elevation, so comparing node elevations can show which of
      // the merged points a node took.
      p.z = 7.0f;
      pts.push_back(p);
      continue;
    }
    const double dx = g(), dy = g();
    pts.push_back({c[0] + c[2] * dx, c[1] + c[2] * dy, static_cast<float>(i % 1000)});
  }
  return pts;
}

// Airborne scan lines across a UTM tile: points every ~0.5 m along lines
// ~2 m apart, with noise, a strip taller than wide.
std::vector<DDDpoint> ScanLines(int n, uint64_t seed) {
  TestRandom rng(seed);
  auto noise = [&] { return rng.Uniform(-0.2, 0.2); };
  std::vector<DDDpoint> pts;
  // At 100000 points this gives 250 lines of about 200 m, stacked over about 500 m, so y is the
  // longer side and the strips are cut along it, unlike in a set that is wider than tall.
  const int perLine = 400;
  for (int i = 0; static_cast<int>(pts.size()) < n; ++i) {
    const int line = i / perLine, k = i % perLine;
    const double x = 455000.0 + 0.5 * k + noise();
    const double y = 5300000.0 + 2.0 * line + 0.3 * k / perLine + noise();
    pts.push_back({x, y, static_cast<float>(300.0 + 20.0 * std::sin(x * 0.01) * std::cos(y * 0.013))});
  }
  return pts;
}

// The thread count has to be set before the build that uses it. A failed assertion leaves only
// this helper, not the test that called it.
void Build(Tessaron& e, const std::vector<DDDpoint>& pts, int threads) {
  e.SetBuildThreadCount(threads);
  ASSERT_EQ(e.BuildFromPoints(pts.data(), static_cast<int>(pts.size())), TinOk);
}

// The other thread counts write the very same records as `all` (2, 3 and
// 8 threads, or 3 alone).
void ExpectSameRecordsAtOtherThreadCounts(Tessaron& all, const std::vector<DDDpoint>& pts, bool everyCount) {
  // One thread is left out: it takes the one-pass build, which may number the triangles
  // differently. Above one, the parts depend on the nodes alone, so even the numbering must agree.
  for (int threads : {2, 3, 8}) {
    if (!everyCount && threads != 3) continue;
    SCOPED_TRACE(threads);
    Tessaron e;
    Build(e, pts, threads);
    EXPECT_EQ(DifferingRecords(e, all), 0);
  }
}

// These are scattered points, whose Delaunay triangulation is in practice unique, so the triangle
// sets themselves can be compared with the one-pass build.
TEST(BuildInParts, SameTrianglesAsTheOnePassBuild) {
  struct Case {
    const char* name;
    std::vector<DDDpoint> pts;
  } cases[] = {{"uniform", Uniform(100000, 0.0, 0.0, 10000.0, 1)},
               {"clustered, duplicates", Clustered(100000, 2)},
               {"utm offset", Uniform(100000, 612000.0, 5800000.0, 3000.0, 3)},
               {"scan lines", ScanLines(100000, 4)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tessaron one, all;
    Build(one, k.pts, 1);
    Build(all, k.pts, 15);
    ExpectSameState(all, one);
    EXPECT_TRUE(NodeTriangleSet(all) == NodeTriangleSet(one));
    EXPECT_TRUE(ValidateDelaunayTin(all));
    // The address test picks out the first case for all thread counts. It works only because k is
    // a reference into cases; a copy would never match.
    ExpectSameRecordsAtOtherThreadCounts(all, k.pts, &k == &cases[0]);
  }
}

// Cocircular corners leave the choice of diagonal open, so the triangles are checked for validity,
// not against the one-pass build. Their number is still fixed by the nodes and the hull: the 170
// by 190 grid has 169 * 189 cells of two triangles, 63882 in all.
TEST(BuildInParts, DegenerateSetsAreDelaunayAtEveryThreadCount) {
  struct Case {
    const char* name;
    std::vector<DDDpoint> pts;
  };
  std::vector<Case> cases;
  {
    Case k{"exact grid, shuffled", {}};
    for (int j = 0; j < 190; ++j)
      for (int i = 0; i < 170; ++i) k.pts.push_back({double(i), double(j), float(i + j)});
    Shuffle(k.pts, 5);
    cases.push_back(k);
  }
  {
    // Rows and columns of a geographic DEM: spacing not a binary fraction.
    Case k{"geographic grid", {}};
    // x depends on i alone and y on j alone, so the cells remain exact rectangles with cocircular
    // corners even though rounding makes their spacing uneven.
    for (int j = 0; j < 150; ++j)
      for (int i = 0; i < 200; ++i) k.pts.push_back({10.0 + i / 1200.0, 47.0 + j / 1200.0, 500.0f});
    cases.push_back(k);
  }
  {
    Case k{"collinear plus one", {}};
    // The points lie exactly on y = 2x, and only (10, -3) is off it. A part without that point
    // spans no area, which is the case BuildInParts declines by returning false.
    for (int i = 0; i < 40000; ++i) k.pts.push_back({i * 0.25, i * 0.5, 0.0f});
    k.pts.push_back({10.0, -3.0, 0.0f});
    cases.push_back(k);
  }
  {
    Case k{"two lines", {}};
    // Every node lies on the hull, with no interior node in any part.
    for (int i = 0; i < 20000; ++i) k.pts.push_back({double(i), 0.0, 0.0f});
    for (int i = 0; i < 20000; ++i) k.pts.push_back({i + 0.5, 1.0, 0.0f});
    cases.push_back(k);
  }
  {
    Case k{"concentric circles", {}};
    // Rounding leaves the 1024 points of a ring almost cocircular, so many in-circle decisions are
    // very close. No point lies at the centre, so the innermost ring surrounds an empty disc.
    for (int r = 1; r <= 40; ++r)
      for (int i = 0; i < 1024; ++i)
        k.pts.push_back({r * std::cos(i * M_PI / 512.0), r * std::sin(i * M_PI / 512.0), 0.0f});
    cases.push_back(k);
  }
  {
    Case k{"duplicate heavy", {}};
    TestRandom rng(8);
    // 60000 draws fall on at most 10000 positions, about six points to each, so most of the input
    // merges.
    for (int i = 0; i < 60000; ++i) {
      const double x = rng.Below(100), y = 2.0 * rng.Below(100);
      k.pts.push_back({x, y, float(i % 7)});
    }
    cases.push_back(k);
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tessaron one, all;
    Build(one, k.pts, 1);
    Build(all, k.pts, 15);
    ExpectSameState(all, one);
    EXPECT_TRUE(ValidateDelaunayTin(all));
    EXPECT_EQ(all.CheckDelaunay(), 0);
    ExpectSameRecordsAtOtherThreadCounts(all, k.pts, &k == &cases[0]);
  }
}

TEST(BuildInParts, BadPointsAndSignedZerosAreFoundAsOnOneThread) {
  // Many points are checked and boxed in chunks: the first bad point in
  // input order decides the error, and of equal bounds (-0 and 0) the
  // extent takes the later, as on one thread.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Change {
    int index;
    DDDpoint p;
  };
  struct Case {
    const char* name;
    std::vector<Change> changes;
    TinErr expected;
  } cases[] = {
      {"nan in the last chunk", {{39999, {1.0, nan, 0.0f}}}, TinInvalidArgument},
      {"out of range before a nan", {{21000, {1e61, 1.0, 0.0f}}, {30000, {nan, 1.0, 0.0f}}}, TinInvalidArgument},
      {"nan before out of range", {{7, {2.0, 2.0, std::numeric_limits<float>::infinity()}}, {9, {1e61, 1.0, 0.0f}}},
       TinInvalidArgument},
      {"signed zeros on the bounds",
       {{5, {0.0, 50.0, 0.0f}}, {6, {50.0, -0.0, 0.0f}}, {30000, {-0.0, 60.0, 0.0f}}, {30001, {60.0, 0.0, 0.0f}}},
       TinOk},
      {"negative zeros first",
       {{5, {-0.0, 50.0, 0.0f}}, {6, {50.0, 0.0, 0.0f}}, {30000, {0.0, 60.0, 0.0f}}, {30001, {60.0, -0.0, 0.0f}}},
       TinOk},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<DDDpoint> pts = Uniform(40000, 0.0, 0.0, 100.0, 6);
    // The other points lie between 0 and 100, so the zeros put in here become the lower bounds of
    // the extent.
    for (const Change& c : k.changes) pts[static_cast<size_t>(c.index)] = c.p;
    Tessaron one, many;
    one.SetBuildThreadCount(1);
    many.SetBuildThreadCount(4);
    ASSERT_EQ(one.BuildFromPoints(pts.data(), static_cast<int>(pts.size())), k.expected);
    ASSERT_EQ(many.BuildFromPoints(pts.data(), static_cast<int>(pts.size())), k.expected);
    if (k.expected != TinOk) {
      // The bad inputs share one error code, so the description is the stricter check that both
      // builds stopped for the same reason.
      EXPECT_EQ(std::wstring(many.GetErrorInfo()->GetDescription()), one.GetErrorInfo()->GetDescription());
      EXPECT_EQ(many.m_nodeCount, 0);
      EXPECT_EQ(many.m_tnxy.GetCount(), 0);
      continue;
    }
    ExpectSameState(many, one);
    // -0 and 0 compare equal, so ExpectSameState can't see a different sign; signbit can.
    EXPECT_EQ(std::signbit(many.m_extent.xmin), std::signbit(one.m_extent.xmin));
    EXPECT_EQ(std::signbit(many.m_extent.ymin), std::signbit(one.m_extent.ymin));
    // Points 30000 and 30001 carry the later zeros. The two cases swap the signs, so a build that
    // simply preferred one sign would fail in one of them.
    EXPECT_EQ(std::signbit(many.m_extent.xmin), std::signbit(pts[30000].x));
    EXPECT_EQ(std::signbit(many.m_extent.ymin), std::signbit(pts[30001].y));
  }
}

TEST(BuildInParts, TheSameTinOnEveryRunAndEveryMachine) {
  // An exact grid, whose Delaunay triangulation is not unique: the parts
  // follow the nodes, not the threads, so every thread count above one
  // writes the same records.
  std::vector<DDDpoint> pts;
  for (int j = 0; j < 200; ++j)
    for (int i = 0; i < 150; ++i) pts.push_back({0.5 * i, 0.5 * j, 0.0f});
  Shuffle(pts, 3);
  Tessaron a, b, c;
  Build(a, pts, 7);
  Build(b, pts, 7);
  Build(c, pts, 2);
  // a and b can differ only through thread timing, while c also has another thread count.
  EXPECT_EQ(DifferingRecords(a, b), 0);
  EXPECT_EQ(DifferingRecords(a, c), 0);
}

TEST(BuildInParts, PartsDependOnTheNodesNotTheThreads) {
  using tessaron::internal::BuildPartCount;
  EXPECT_EQ(BuildPartCount(1, 1000000), 1);
  // Setting 0 must cut the nodes as any setting above one does.
  EXPECT_EQ(BuildPartCount(2, 1000000), BuildPartCount(0, 1000000));
  EXPECT_EQ(BuildPartCount(15, 1000000), BuildPartCount(8, 1000000));
  EXPECT_GT(BuildPartCount(2, 1000000), 1);
  EXPECT_EQ(BuildPartCount(8, 100), 1);
  // Setting 0 leaves the number of threads open but must resolve to at least one; 3 is taken as it
  // stands.
  EXPECT_GE(tessaron::internal::ThreadCountFor(0), 1);
  EXPECT_EQ(tessaron::internal::ThreadCountFor(3), 3);
}

}  // namespace
