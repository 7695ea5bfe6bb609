/*
 * Tests of the bulk Delaunay build, run on real engines with fixed random seeds so that a failure
 * repeats. Most successful builds go through one shared helper, which recomputes counts, extent,
 * elevation range and tolerance from the finished nodes and compares them with what the engine
 * stored. The other tests cover merging, missing elevations and rejected input, where the expected
 * node and triangle counts differ from the plain case. Nodes and triangles are numbered from 1,
 * with 0 as the missing neighbour, while the point vectors start at 0.
 */
#include "tessaron/triangulation/bulk_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tessaron/api/open_save_api.h"
#include "tessaron/core/predicates.h"
#include "tessaron/io/io_test_support.h"
#include "tessaron/core/tessaron.h"
#include "testing/tin_validator.h"

namespace {

using tessaron::testing::ValidateDelaunayTin;

// A hull side has no neighbour and belongs to a single triangle, so adding up the zero neighbours
// counts each hull side once.
int HullSides(Tessaron& e) {
  int h = 0;
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    TriNeighbor nb[3];
    e.GetRegularTriangleEdges(t, nb);
    for (const TriNeighbor& n : nb) h += n.triangle == 0;
  }
  return h;
}

// The whole contract over a successful build: Delaunay, Euler, input order,
// every point in or on the hull, engine state.
void ExpectSoundBuild(Tessaron& e, const std::vector<DDDpoint>& pts, int expectedNodes) {
  // A failed ASSERT returns from this helper only; the calling test carries on with its next
  // statement.
  ASSERT_EQ(e.m_nodeCount, expectedNodes);
  EXPECT_TRUE(ValidateDelaunayTin(e));
  EXPECT_EQ(e.CheckDelaunay(), 0);
  const int h = HullSides(e);
  // Euler's relation for a triangulated hull, with h counting every side along it, collinear ones
  // included. A square with one inner point has 5 nodes and 4 hull sides, so 2 * 5 - 2 - 4 = 4
  // triangles.
  EXPECT_EQ(e.m_triangleCount, 2 * e.m_nodeCount - 2 - h);
  // Holds only when every point has an elevation, so a build with nodata points can't use this
  // helper.
  EXPECT_EQ(e.m_dataNodeCount, e.m_nodeCount);
  EXPECT_EQ(e.m_dataTriangleCount, e.m_triangleCount);
  // The box starts inside out, and the elevation range below likewise, so that the first node
  // replaces every bound.
  XYbox box{1e300, 1e300, -1e300, -1e300};
  float zmin = 3.4e38f, zmax = -3.4e38f;
  for (int n = 1; n <= e.m_nodeCount; ++n) {
    // Masked, because a node that took in a duplicate carries a further bit.
    EXPECT_EQ(e.GetNodeEditInfo(n) & NodeSource4, NodeSource4);
    DDpoint p;
    e.GetNodeXY(n, &p);
    box.xmin = std::fmin(box.xmin, p.x), box.xmax = std::fmax(box.xmax, p.x);
    box.ymin = std::fmin(box.ymin, p.y), box.ymax = std::fmax(box.ymax, p.y);
    zmin = std::fmin(zmin, e.m_tnz.GetElement(n)), zmax = std::fmax(zmax, e.m_tnz.GetElement(n));
  }
  EXPECT_EQ(e.m_extent.xmin, box.xmin);
  EXPECT_EQ(e.m_extent.ymax, box.ymax);
  EXPECT_EQ(e.m_zMin, zmin);
  EXPECT_EQ(e.m_zMax, zmax);
  // A second, empty engine derives the tolerance from the recomputed box, so the comparison
  // doesn't rest on the extent the build stored.
  Tessaron reference;
  reference.DefineTolerances(&box);
  EXPECT_EQ(e.GetDefaultSnappingTolerance(), reference.GetDefaultSnappingTolerance());
  TriangleCursor c = e.m_triangleCursor;
  // The search uses the input points rather than the nodes, so merged duplicates must be found
  // too.
  for (size_t i = 0; i < pts.size(); i += 7) EXPECT_TRUE(e.SearchTriangle({pts[i].x, pts[i].y}, c)) << i;
}

TEST(BuildFromPoints, RandomPointsInInputOrder) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(0.0, 1000.0);
  std::vector<DDDpoint> pts(20000);
  for (DDDpoint& p : pts) p = {u(rng), u(rng), static_cast<float>(u(rng))};
  Tessaron e;
  ASSERT_EQ(TIN_BuildFromPoints(&e, pts.data(), static_cast<int>(pts.size())), TinOk);
  ExpectSoundBuild(e, pts, static_cast<int>(pts.size()));
  EXPECT_EQ(e.GetMergedPointCount(), 0);
  for (int n = 1; n <= e.m_nodeCount; n += 97) {
    DDpoint p;
    e.GetNodeXY(n, &p);
    // Exact equality is intended: node n must hold the coordinates of pts[n - 1] unrounded.
    EXPECT_EQ(p.x, pts[n - 1].x);
    EXPECT_EQ(p.y, pts[n - 1].y);
    // No mask here: nothing merged, so no other bit may be set.
    EXPECT_EQ(e.GetNodeEditInfo(n), NodeSource4);
  }
  // The engine is ready for the fast path.
  DDDpoint extra{500.5, 500.25, 1.0f};
  // The return value is the new node's number, the next after the 20000 built.
  EXPECT_EQ(e.AddPointFast(extra), 20001);
  EXPECT_TRUE(ValidateDelaunayTin(e));
}

TEST(BuildFromPoints, DegenerateInputs) {
  struct Case {
    const char* name;
    std::vector<DDDpoint> pts;
    int nodes;
  };
  std::vector<Case> cases;
  {
    // The four corners of every unit cell lie on one circle, so either diagonal is Delaunay and
    // the in-circle test meets exact ties throughout.
    Case k{"exact grid, shuffled", {}, 60 * 60};
    for (int j = 0; j < 60; ++j)
      for (int i = 0; i < 60; ++i) k.pts.push_back({double(i), double(j), float(i + j)});
    std::shuffle(k.pts.begin(), k.pts.end(), std::mt19937_64(5));
    cases.push_back(k);
  }
  {
    // Row order, as a DEM comes: most points fall exactly on a side.
    Case k{"exact grid in rows", {}, 70 * 80};
    for (int j = 0; j < 80; ++j)
      for (int i = 0; i < 70; ++i) k.pts.push_back({double(i), double(j), float(i - j)});
    cases.push_back(k);
  }
  {
    // A jitter of at most 0.25 keeps grid neighbours at least about 0.5 apart, so none merge and
    // the node count stays 70 * 70.
    Case k{"jittered grid", {}, 70 * 70};
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(-0.25, 0.25);
    for (int j = 0; j < 70; ++j)
      for (int i = 0; i < 70; ++i) k.pts.push_back({i + u(rng), j + u(rng), 0.0f});
    cases.push_back(k);
  }
  {
    Case k{"utm grid", {}, 50 * 50};
    // Steps of 0.5 are exact in a double even at these offsets, so the grid stays exactly regular.
    for (int j = 0; j < 50; ++j)
      for (int i = 0; i < 50; ++i) k.pts.push_back({512345.0 + 0.5 * i, 5412345.0 + 0.5 * j, 100.0f});
    cases.push_back(k);
  }
  {
    Case k{"many collinear", {}, 3001};
    for (int i = 0; i < 3000; ++i) k.pts.push_back({i * 0.25, i * 0.5, 0.0f});
    // The one point off the line y = 2x. Every triangle must have it as a corner, giving a fan of
    // 2999 triangles: 3001 nodes and 3001 hull sides, 2 * 3001 - 2 - 3001.
    k.pts.push_back({10.0, -3.0, 0.0f});
    cases.push_back(k);
  }
  {
    Case k{"points on a circle", {}, 720};
    // Half-degree steps. Each point is a hull corner, so 720 nodes give 718 triangles, and
    // rounding leaves the points only nearly co-circular.
    for (int i = 0; i < 720; ++i)
      k.pts.push_back({100.0 * std::cos(i * M_PI / 360.0), 100.0 * std::sin(i * M_PI / 360.0), 0.0f});
    cases.push_back(k);
  }
  {
    Case k{"random utm", {}, 5000};
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> u(0.0, 2000.0);
    for (int i = 0; i < 5000; ++i) k.pts.push_back({612000.0 + u(rng), 5800000.0 + u(rng), 0.0f});
    cases.push_back(k);
  }
  // Points a few nanometres apart: far below every fixed tolerance of the
  // search, yet distinct. A tiny square (5 points, then 300 random ones)
  // keeps its offset small, since near UTM coordinates a nanometre is below
  // the merge tolerance; the survey with clusters just above the merge
  // tolerance is scaled and offset.
  for (int count : {5, 300}) {
    // With a count of 5 the loop below adds nothing; with 300 it adds 295 points.
    Case k{"tiny square", {{0.0, 0.0, 1.0f}, {1e-9, 0.0, 2.0f}, {0.0, 1e-9, 3.0f}, {1e-9, 1e-9, 4.0f},
                           {0.4e-9, 0.6e-9, 5.0f}}, count};
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1e-9);
    while (static_cast<int>(k.pts.size()) < count) k.pts.push_back({u(rng), u(rng), 0.0f});
    cases.push_back(k);
  }
  for (double scale : {1e-9, 1.0, 1e9}) {
    for (bool utm : {false, true}) {
      const double x0 = utm ? 612000.0 * scale : 0.0, y0 = utm ? 5800000.0 * scale : 0.0;
      const double side = 1000.0 * scale;
      Tessaron reference;
      const XYbox box{x0, y0, x0 + side, y0 + side};
      reference.DefineTolerances(&box);
      // Where the tolerance is below the coordinates' resolution, a few
      // units of the last place instead.
      const double far = std::fmax(x0, y0) + side, ulp = std::nextafter(far, 1e300) - far;
      // Near 5.8e6 adjacent doubles are about 9.3e-10 apart, so four units come to about 3.7e-9; a
      // smaller step could round away and make cluster points coincide.
      const double step = std::fmax(1.5 * reference.GetDefaultSnappingTolerance(), 4.0 * ulp);
      Case k{"survey of clusters just above the merge tolerance", {}, 1000 * 5};
      std::mt19937_64 rng(13);
      // The one percent margin leaves room for the cluster offsets inside the box the tolerance
      // was computed from.
      std::uniform_real_distribution<double> u(0.01 * side, 0.99 * side);
      for (int i = 0; i < 1000; ++i) {
        const double x = x0 + u(rng), y = y0 + u(rng);
        // Five corners and neighbours of a small lattice, one step apart along an axis at the
        // closest, so all five must survive as nodes.
        const double dx[5] = {0, 1, -1, 0, 1}, dy[5] = {0, 0, 0, 1, 1};
        for (int j = 0; j < 5; ++j) k.pts.push_back({x + dx[j] * step, y + dy[j] * step, float(j)});
      }
      cases.push_back(k);
    }
  }
  for (Case& k : cases) {
    // Several cases share a name; point count and first x tell them apart in a failure message.
    SCOPED_TRACE(k.name + std::string(" of ") + std::to_string(k.pts.size()) + " near " +
                 std::to_string(k.pts[0].x));
    Tessaron e;
    ASSERT_EQ(e.BuildFromPoints(k.pts.data(), static_cast<int>(k.pts.size())), TinOk);
    ExpectSoundBuild(e, k.pts, k.nodes);
  }
}

TEST(BuildFromPoints, DuplicatesMergeIntoTheEarlierNode) {
  struct Case {
    bool useNewZ;
  } cases[] = {{false}, {true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.useNewZ);
    std::vector<DDDpoint> pts;
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    for (int i = 0; i < 1000; ++i) pts.push_back({u(rng), u(rng), 1.0f});
    // Every point three more times, one of them nudged within the box.
    for (int r = 0; r < 3; ++r)
      for (int i = 0; i < 1000; ++i) {
        DDDpoint p = pts[static_cast<size_t>(i)];
        // Coordinates below 100 have a spacing of at most about 1.4e-14, so the nudge really
        // changes x.
        if (r == 2) p.x += 1e-13;
        // The rounds carry elevations 2, 3 and 4. With the option on, the last merge wins and
        // leaves 4; otherwise the first point's 1 stays.
        p.z = 2.0f + r;
        pts.push_back(p);
      }
    Tessaron e;
    e.SetUseNewZIfSnapped(k.useNewZ);
    ASSERT_EQ(e.BuildFromPoints(pts.data(), static_cast<int>(pts.size())), TinOk);
    EXPECT_EQ(e.GetMergedPointCount(), 3000);
    ExpectSoundBuild(e, pts, 1000);
    for (int n = 1; n <= 1000; n += 37) {
      EXPECT_EQ(e.GetNodeEditInfo(n), NodeSource4 | c_nodeInfoSnapped);
      EXPECT_EQ(e.GetNodeZ(n), k.useNewZ ? 4.0f : 1.0f);
    }
  }
}

// The merge box of the builder is the engine's snapping tolerance for the
// same extent: a point just inside it merges, one just beyond it stays.
TEST(BuildFromPoints, MergeBoxIsTheEnginesSnappingTolerance) {
  for (const double offset : {0.0, 5.0e5, 6.0e6}) {
    SCOPED_TRACE(offset);
    std::vector<DDDpoint> pts;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    for (int i = 0; i < 200; ++i) pts.push_back({offset + u(rng), offset + u(rng), 1.0f});
    // The two corner points pin the extent to exactly the box below, since the tolerance depends
    // on it.
    pts.push_back({offset, offset, 0.0f});
    pts.push_back({offset + 1000.0, offset + 1000.0, 0.0f});
    XYbox box{offset, offset, offset + 1000.0, offset + 1000.0};
    const double tol = Tessaron::SnappingToleranceOf(&box);
    ASSERT_GT(tol, 0.0);
    DDDpoint inside = pts[10], beyond = pts[20];
    // The sum can round to more than tol away from the original x, so the loop steps down one
    // double at a time until the real difference fits.
    inside.x = std::nextafter(inside.x + tol, -1e300);
    while (inside.x - pts[10].x > tol) inside.x = std::nextafter(inside.x, -1e300);
    beyond.x = beyond.x + 1.01 * tol;
    pts.push_back(inside);
    pts.push_back(beyond);
    Tessaron e;
    ASSERT_EQ(e.BuildFromPoints(pts.data(), static_cast<int>(pts.size())), TinOk);
    EXPECT_EQ(e.GetMergedPointCount(), 1);
    // 200 random points, two corners and two probes make 204 points, of which only the inner probe
    // merges, leaving 203 nodes.
    EXPECT_EQ(e.m_nodeCount, static_cast<int>(pts.size()) - 1);
    EXPECT_EQ(e.GetDefaultSnappingTolerance(), tol);
  }
}

TEST(BuildFromPoints, NodesWithoutElevationLieOutsideTheDataArea) {
  // A 5 x 5 grid, jittered, whose centre node has no elevation.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  Tessaron e;
  std::vector<DDDpoint> pts;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) pts.push_back({i + jitter(rng), j + jitter(rng), static_cast<float>(i + j)});
  // Index 12 is row 2, column 2 of the five by five grid, hence node 13.
  pts[12].z = e.GetNodataValue();
  ASSERT_EQ(TIN_BuildFromPoints(&e, pts.data(), static_cast<int>(pts.size())), TinOk);
  EXPECT_TRUE(tessaron::testing::ValidateTin(e));
  int outside = 0;
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    EXPECT_EQ(e.HasOutsideMask(t), e.IsZLessTriangle(t)) << t;
    outside += e.HasOutsideMask(t);
  }
  // Without this, the comparison above would also pass if no triangle were marked at all.
  EXPECT_GT(outside, 0);
  EXPECT_EQ(e.m_dataTriangleCount, e.m_triangleCount - outside);
  EXPECT_EQ(e.m_dataNodeCount, e.m_nodeCount - 1);
  // The lowest real elevation is 0, at the first point; the nodata value must not enter the range.
  EXPECT_EQ(e.m_zMin, 0.0f);
  // Such a TIN saves and opens again with its mask.
  tessaron::testing::TempDir dir;
  ASSERT_EQ(TIN_SaveTin(&e, dir.Sub("tin").c_str(), TinVersion90001, nullptr, 0, nullptr), TinOk);
  Tessaron* back = nullptr;
  ASSERT_EQ(TIN_OpenTin(dir.Sub("tin").c_str(), nullptr, 0, 0, &back), TinOk);
  for (int t = 1; t <= e.m_triangleCount; ++t) EXPECT_EQ(back->HasOutsideMask(t), e.HasOutsideMask(t)) << t;
  EXPECT_EQ(back->m_dataTriangleCount, e.m_dataTriangleCount);
  // The opened engine is a separate object that the caller has to close, unlike e, which lives on
  // the stack.
  TIN_CloseTin(back);
}

TEST(BuildFromPoints, BadInputLeavesTheEngineUnchanged) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<DDDpoint> pts;
    int count;
    TinErr expected;
  } cases[] = {
      {"two points", {{0, 0, 0}, {1, 0, 0}}, 2, TinInvalidArgument},
      {"negative count", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, -1, TinInvalidArgument},
      {"nan coordinate", {{0, 0, 0}, {1, 0, 0}, {0, nan, 0}}, 3, TinInvalidArgument},
      {"infinite elevation", {{0, 0, 0}, {1, 0, 0}, {0, 1, inf}}, 3, TinInvalidArgument},
      {"two distinct points", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 5}}, 4, TinInvalidArgument},
      {"collinear", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}, 4, TinInvalidArgument},
      {"coordinate beyond the arithmetic's range", {{0, 0, 0}, {1e300, 0, 0}, {0, 1, 0}}, 3, TinInvalidArgument},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh engine for each case, so that an error code left by an earlier one can't satisfy the
    // check.
    Tessaron e;
    EXPECT_EQ(TIN_BuildFromPoints(&e, k.pts.data(), k.count), k.expected);
    EXPECT_EQ(e.m_nodeCount, 0);
    EXPECT_EQ(e.m_triangleCount, 0);
    EXPECT_EQ(e.m_tnxy.GetCount(), 0);
    EXPECT_EQ(e.GetErrorInfo()->GetCode(), k.expected);
  }
  Tessaron e;
  const DDDpoint tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_EQ(TIN_BuildFromPoints(&e, nullptr, 3), TinNullArgument);
  EXPECT_EQ(TIN_BuildFromPoints(nullptr, tri, 3), TinNullArgument);
  // The same engine was just refused a null array, so this also shows that a failed call leaves it
  // fit for a build.
  ASSERT_EQ(TIN_BuildFromPoints(&e, tri, 3), TinOk);
  EXPECT_EQ(e.m_triangleCount, 1);
  EXPECT_EQ(TIN_BuildFromPoints(&e, tri, 3), TinInvalidArgument);  // not empty
  // The refused second build must neither add nodes nor clear the existing triangle.
  EXPECT_EQ(e.m_nodeCount, 3);
  EXPECT_TRUE(ValidateDelaunayTin(e));
}

}  // namespace
