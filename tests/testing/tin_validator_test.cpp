/*
 * Builds small triangulations and checks that the validator accepts sound ones and rejects damaged
 * ones. A test fills a Tessaron through a fixture builder or BuildFan, may then overwrite part of
 * it with the raw Put, Update and Set calls, and hands it to ValidateTin or ValidateDelaunayTin.
 * The verdict is an AssertionResult, so Mentions can search its message to see that the intended
 * check fired. Triangles are listed clockwise and nodes are numbered from 1.
 */
#include "testing/tin_validator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testing/fixtures.h"

namespace {

using tessaron::testing::ValidateDelaunayTin;
using tessaron::testing::ValidateOptions;
using tessaron::testing::ValidateTin;

// Nodes 1..ring+1: the centre, then `ring` nodes on the unit circle going
// round `turns` times (counter-clockwise); the fan of clockwise triangles
// around the centre.
void BuildFan(Tessaron& e, int ring, int turns, double x0 = 0, double y0 = 0) {
  std::vector<DDDpoint> nodes{{x0, y0, 0}};
  std::vector<TriNodes> triangles;
  for (int k = 0; k < ring; ++k) {
    // With ring 12 and turns 2 the step is 60 degrees, so steps k and k + 6 land on the same
    // position and the fan lies over itself.
    const double a = 2 * 3.14159265358979323846 * turns * k / ring;
    nodes.push_back({x0 + std::cos(a), y0 + std::sin(a), 1});
    // The next ring node comes before the current one: the ring runs counter-clockwise, so this
    // order makes the triangle clockwise. The modulo joins the last triangle back to node 2.
    triangles.push_back(TriNodes{{1, 2 + (k + 1) % ring, 2 + k}});
  }
  tessaron::testing::BuildTin(e, nodes, triangles);
}

::testing::AssertionResult Mentions(const ::testing::AssertionResult& r, const std::string& what) {
  // Acceptance is ruled out first, since a success has no fault message to search.
  if (r) return ::testing::AssertionFailure() << "accepted";
  if (std::string(r.message()).find(what) == std::string::npos)
    return ::testing::AssertionFailure() << "no \"" << what << "\" in: " << r.message();
  return ::testing::AssertionSuccess();
}

TEST(ValidateTin, AcceptsTheFixtures) {
  Tessaron two;
  tessaron::testing::BuildTwoTriangles(two);
  EXPECT_TRUE(ValidateDelaunayTin(two));
  Tessaron six;
  tessaron::testing::BuildSixAroundNode(six);
  EXPECT_TRUE(ValidateDelaunayTin(six));
  Tessaron grid;
  tessaron::testing::BuildGrid(grid, 4);
  EXPECT_TRUE(ValidateDelaunayTin(grid));  // co-circular cells are not violations
}

TEST(ValidateTin, CatchesEachKindOfFault) {
  struct Case {
    const char* name;
    void (*breakIt)(Tessaron&);
  };
  const Case cases[] = {
      {"counter-clockwise triangle",
       [](Tessaron& e) {
         TriNodes n{{1, 2, 3}};
         e.PutTriangleNodes(1, &n);
       }},
      {"one-sided adjacency", [](Tessaron& e) { e.UpdateRegularEdgeNeighbor(2, 0, 0, 0); }},
      {"node out of range",
       [](Tessaron& e) {
         TriNodes n{{1, 9, 3}};
         e.PutTriangleNodes(2, &n);
       }},
      {"attribute only on one side", [](Tessaron& e) { e.UpdateEdgeInfo(1, 1, 2, 1, 4, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new TIN per case, so that the damage of one case does not carry over into the next.
    Tessaron e;
    tessaron::testing::BuildTwoTriangles(e);
    c.breakIt(e);
    EXPECT_FALSE(ValidateTin(e));
  }
}

TEST(ValidateTin, TilingHoldsAtUtmOffsets) {
  // 64 narrow triangles of a unit circle 5e6 m from the origin: their areas
  // must add up to the hull's although the coordinates carry only nine
  // digits below the unit.
  Tessaron e;
  BuildFan(e, 64, 1, 500000.123, 5000000.456);
  EXPECT_TRUE(ValidateTin(e));
}

TEST(ValidateTin, CatchesEachKindOfGlobalFault) {
  struct Case {
    const char* name;
    const char* message;
    void (*build)(Tessaron&);
  };
  // The 12-node fan has 13 nodes, 24 edges and 12 triangles; 13 - 24 + 12 = 1 is also what a
  // proper patch gives, so the Euler count does not reveal the double cover.
  const Case cases[] = {
      // Every corner convex and every side consistent, but the fan covers
      // its hexagon twice.
      {"double cover", "winds", [](Tessaron& e) { BuildFan(e, 12, 2); }},
      {"double cover", "do not tile", [](Tessaron& e) { BuildFan(e, 12, 2); }},
      {"two separate triangles", "Euler",
       [](Tessaron& e) {
         // Six nodes, six edges and two triangles give 6 - 6 + 2 = 2, where one connected patch
         // without holes gives 1.
         tessaron::testing::BuildTin(e, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {5, 0, 0}, {5, 1, 0}, {6, 0, 0}},
                                     {{{1, 2, 3}}, {{4, 5, 6}}});
       }},
      {"node without triangle", "not used",
       [](Tessaron& e) {
         tessaron::testing::BuildTwoTriangles(e);
         const DDDpoint p{0.5, 0.25, 0};
         e.PutNodeXYZ(5, &p);
         // Both stored counts go up with the new node, so that the fault left is the missing
         // triangle.
         int count = 5;
         e.PutEnvironment(TinEnv_NodeCount, &count);
         e.PutEnvironment(TinEnv_DataNodeCount, &count);
       }},
      {"data triangle count", "data triangle count",
       [](Tessaron& e) {
         tessaron::testing::BuildTwoTriangles(e);
         e.SetTriangleOutside(2, 1);
       }},
      {"data node count", "data node count",
       [](Tessaron& e) {
         tessaron::testing::BuildTwoTriangles(e);
         // Node 4 takes the nodata height while the stored count of data nodes stays as built.
         const DDDpoint p{0, 1, e.GetNodataValue()};
         e.PutNodeXYZ(4, &p);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tessaron e;
    c.build(e);
    EXPECT_TRUE(Mentions(ValidateTin(e), c.message));
  }
}

TEST(ValidateTin, OptionsExemptUnusedNodesAndDataCounts) {
  Tessaron e;
  tessaron::testing::BuildTwoTriangles(e);
  const DDDpoint p{0.5, 0.25, 0};
  e.PutNodeXYZ(5, &p);
  int count = 5;
  e.PutEnvironment(TinEnv_NodeCount, &count);
  e.SetTriangleOutside(2, 1);
  ValidateOptions o;
  // One exemption at a time: the unused node 5 is now accepted, so the outside triangle must still
  // be reported until dataCounts is off as well.
  o.allowUnusedNodes = true;
  EXPECT_TRUE(Mentions(ValidateTin(e, o), "data triangle count"));
  o.dataCounts = false;
  EXPECT_TRUE(ValidateTin(e, o));
}

TEST(ValidateTin, CatchesANonDelaunayDiagonal) {
  // A thin rhombus split along its long diagonal.
  Tessaron e;
  // The circle through nodes 1, 3 and 2 has its centre at (2, 9.9) and radius 10.1; node 4 is 9.7
  // from that centre, so it lies inside and the diagonal breaks the Delaunay rule.
  tessaron::testing::BuildTin(e, {{0, 0, 0}, {2, -0.2, 0}, {4, 0, 0}, {2, 0.2, 0}}, {{{1, 3, 2}}, {{1, 4, 3}}});
  EXPECT_TRUE(ValidateTin(e));
  EXPECT_FALSE(ValidateDelaunayTin(e));
}

TEST(ValidateTin, CatchesAReflexHull) {
  // An arrowhead: the hull turns inward at node 4.
  Tessaron e;
  // Both triangles are clockwise with area 0.5, but the convex hull 1, 3, 2 has area 2, so the
  // fault lies in the outline and not in a triangle.
  tessaron::testing::BuildTin(e, {{0, 0, 0}, {2, 1, 0}, {0, 2, 0}, {1, 1, 0}}, {{{1, 4, 2}}, {{4, 3, 2}}});
  EXPECT_FALSE(ValidateTin(e));
}

}  // namespace
