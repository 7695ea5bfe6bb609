#include "testing/tin_validator.h"

#include <gtest/gtest.h>

#include "testing/fixtures.h"

namespace {

using tessaron::testing::ValidateDelaunayTin;
using tessaron::testing::ValidateTin;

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
    Tessaron e;
    tessaron::testing::BuildTwoTriangles(e);
    c.breakIt(e);
    EXPECT_FALSE(ValidateTin(e));
  }
}

TEST(ValidateTin, CatchesANonDelaunayDiagonal) {
  // A thin rhombus split along its long diagonal.
  Tessaron e;
  tessaron::testing::BuildTin(e, {{0, 0, 0}, {2, -0.2, 0}, {4, 0, 0}, {2, 0.2, 0}}, {{{1, 3, 2}}, {{1, 4, 3}}});
  EXPECT_TRUE(ValidateTin(e));
  EXPECT_FALSE(ValidateDelaunayTin(e));
}

TEST(ValidateTin, CatchesAReflexHull) {
  // An arrowhead: the hull turns inward at node 4.
  Tessaron e;
  tessaron::testing::BuildTin(e, {{0, 0, 0}, {2, 1, 0}, {0, 2, 0}, {1, 1, 0}}, {{{1, 4, 2}}, {{4, 3, 2}}});
  EXPECT_FALSE(ValidateTin(e));
}

}  // namespace
