#include <gtest/gtest.h>

#include <cmath>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/walking_cursor.h"
#include "testing/fixtures.h"

namespace {

using namespace tessaron::testing;

double Distance(const DDpoint& a, const DDpoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(Offset, MovesTowardsTheCentroidByAtMostAThousandth) {
  Tessaron e;
  BuildTwoTriangles(e);  // triangle 1: (0,0) (1,1) (1,0), centroid (2/3, 1/3)
  const DDpoint centre{2.0 / 3.0, 1.0 / 3.0};
  DDpoint far{centre.x - 0.6, centre.y + 0.8};
  e.Offset(1, far);
  EXPECT_NEAR(far.x, centre.x - 0.6 + 0.0006, 1e-15);
  EXPECT_NEAR(far.y, centre.y + 0.8 - 0.0008, 1e-15);
  DDpoint near{centre.x + 0.0003, centre.y - 0.0004};
  e.Offset(1, near);
  EXPECT_LT(Distance(near, centre), 1e-15);
  DDpoint g;
  e.GeTriangleCenter(1, g);
  EXPECT_EQ(g.x, (0.0 + 1.0 + 1.0) * 0.3333333333333333);
}

TEST(IsTriangleInsideDataArea, MaskAndMissingElevations) {
  Tessaron e;
  BuildTwoTriangles(e);
  e.PutNodeZ(2, e.GetNodataValue());  // node 2 belongs to triangle 1 only
  EXPECT_TRUE(e.IsTriangleInsideDataArea(1));
  e.SetBeingEdited(true);
  EXPECT_FALSE(e.IsTriangleInsideDataArea(1));
  EXPECT_TRUE(e.IsTriangleInsideDataArea(2));
  e.SetTriangleOutside(2, 1);
  EXPECT_FALSE(e.IsTriangleInsideDataArea(2));
}

// Two triangles over the unit square; the upper one (2) is outside.
class ExamInputPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildTwoTriangles(e);
    e.SetTriangleOutside(2, 1);
    ASSERT_EQ(e.PrepareSearch(), TinOk);
  }
  Tessaron e;
};

TEST_F(ExamInputPointTest, InsideIsUsedAsItIsBeyondTheHullNot) {
  DDpoint p{0.7, 0.2}, out{};
  TinCursor* c = e.ExamInputPoint(p, false, false, out);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->triangle, 1);
  EXPECT_EQ(out.x, 0.7);
  EXPECT_EQ(out.y, 0.2);
  DDpoint beyond{2.0, 0.5};
  EXPECT_EQ(e.ExamInputPoint(beyond, false, true, out), nullptr);
  DDpoint nan{std::nan(""), 0.5};
  EXPECT_EQ(e.ExamInputPoint(nan, false, true, out), nullptr);
}

TEST_F(ExamInputPointTest, OutsidePointMovedInOnlyWhenForced) {
  DDpoint p{0.4, 0.6}, out{};  // smallest weight towards the diagonal
  EXPECT_EQ(e.ExamInputPoint(p, false, false, out), nullptr);
  TinCursor* c = e.ExamInputPoint(p, false, true, out);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->triangle, 1);
  // Through (0.5, 0.5) on the line to the centroid, then 0.001 further.
  const DDpoint centre{2.0 / 3.0, 1.0 / 3.0};
  EXPECT_NEAR(Distance(out, DDpoint{0.5, 0.5}), 0.001, 1e-12);
  EXPECT_NEAR(Distance(out, centre) + 0.001, Distance(DDpoint{0.5, 0.5}, centre), 1e-12);
  // Nearest side on the hull: nothing across it.
  DDpoint left{0.1, 0.8};
  EXPECT_EQ(e.ExamInputPoint(left, false, true, out), nullptr);
}

TEST_F(ExamInputPointTest, PointOnTheBorderIsNudgedIntoTheData) {
  DDpoint p{0.3, 0.3}, out{};
  TinCursor* c = e.ExamInputPoint(p, false, false, out);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->triangle, 1);
  EXPECT_EQ(c->edgeHit, 0);
  EXPECT_NEAR(Distance(out, p), 0.001, 1e-12);
  EXPECT_GT(out.x, out.y);  // below the diagonal, in triangle 1

  // On a breaking side with keepBreaks the point stays where it is.
  const int breaking = c_edgeSurfaceBreak;
  e.UpdateEdgeInfo(TIN_EdgeCode(1, 2), &breaking, nullptr);  // the diagonal
  c = e.ExamInputPoint(p, true, false, out);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(out.x, 0.3);
  EXPECT_EQ(out.y, 0.3);
}

TEST_F(ExamInputPointTest, NodeHitsCountOnlyOnDataNodes) {
  DDpoint corner{0.0, 0.0}, top{0.0, 1.0}, out{};
  EXPECT_NE(e.ExamInputPoint(corner, false, true, out), nullptr);  // shared with triangle 1
  EXPECT_EQ(e.ExamInputPoint(top, false, true, out), nullptr);     // only in the outside triangle
}

}  // namespace
