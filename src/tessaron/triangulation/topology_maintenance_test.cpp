#include <gtest/gtest.h>

#include "testing/fixtures.h"
#include "testing/tin_validator.h"

namespace {

using namespace tessaron::testing;

TEST(ReconnectTopology, OutsideTriangleGetsSpecialBoundary) {
  Tessaron e;
  BuildGrid(e, 4);
  // Triangle 12 (an inner cell's upper triangle) is surrounded by inside ones.
  const int t = 12;
  e.SetTriangleOutside(t, 1);
  EXPECT_EQ(e.ReconnectTopology(), TinOk);
  TriEdges mine;
  e.GetTriangleEdges(t, &mine);
  for (const EdgeInfo& x : mine.edge) {
    ASSERT_NE(x.triangle, 0);
    EXPECT_EQ(x.attribute, c_edgeSpecial);
    EdgeInfo back;
    e.GetEdgeInfo(x.triangle, x.side - 1, &back);
    EXPECT_EQ(back.attribute, c_edgeSpecial);
    EXPECT_EQ(back.triangle, t);
  }
  // Two outside neighbours: their shared edge is regular again.
  EdgeInfo first = mine.edge[0];
  e.SetTriangleOutside(first.triangle, 1);
  e.ReconnectTopology();
  EdgeInfo shared;
  e.GetEdgeInfo(t, 0, &shared);
  EXPECT_EQ(shared.attribute, c_edgeRegular);
  // A second pass finds t's other sides special already: the inside side
  // becomes breaking while t's keeps 2, so the attributes differ across
  // those edges by design and the validator's symmetry check does not apply.
  EdgeInfo other, back;
  e.GetEdgeInfo(t, 1, &other);
  e.GetEdgeInfo(other.triangle, other.side - 1, &back);
  EXPECT_EQ(other.attribute, c_edgeSpecial);
  EXPECT_EQ(back.attribute, c_edgeSurfaceBreak);
}

TEST(ReconnectTopology, SpecialBoundaryEdgeBecomesBreaking) {
  Tessaron e;
  BuildGrid(e, 3);
  const int t = 8;
  const int special = c_edgeSpecial;
  e.UpdateEdgeInfo(TIN_EdgeCode(t, 1), &special, nullptr);
  e.SetTriangleOutside(t, 1);
  e.ReconnectTopology();
  EdgeInfo mine, back;
  e.GetEdgeInfo(t, 0, &mine);
  e.GetEdgeInfo(mine.triangle, mine.side - 1, &back);
  EXPECT_EQ(mine.attribute, c_edgeSpecial);  // keeps its attribute
  EXPECT_EQ(back.attribute, c_edgeSurfaceBreak);
}

TEST(CleanNodes, MakesIndexesPositive) {
  Tessaron e;
  BuildTwoTriangles(e);
  TriNodes n{{-1, 3, -2}};
  e.PutTriangleNodes(1, &n);
  EXPECT_EQ(e.CleanNodes(), TinOk);
  e.GetTriangleNodes(1, &n);
  EXPECT_EQ(n.node[0], 1);
  EXPECT_EQ(n.node[1], 3);
  EXPECT_EQ(n.node[2], 2);
  EXPECT_TRUE(ValidateTin(e));
}

TEST(UpdateMBB, SpansTheDataNodesWithElevation) {
  Tessaron e;
  BuildTwoTriangles(e);  // triangle 1 = (1, 3, 2), triangle 2 = (1, 4, 3)
  e.SetTriangleOutside(2, 1);
  e.PutNodeZ(3, e.GetNodataValue());
  EXPECT_EQ(e.UpdateMBB(), TinOk);
  EXPECT_EQ(e.m_extent.xmin, 0);
  EXPECT_EQ(e.m_extent.xmax, 1);
  EXPECT_EQ(e.m_extent.ymin, 0);
  EXPECT_EQ(e.m_extent.ymax, 0);  // node 3 (1, 1) has no elevation, node 4 is outside only
  EXPECT_EQ(e.m_zMin, 0.0f);
  EXPECT_EQ(e.m_zMax, 1.0f);
}

TEST(GetZlessNodes, ListsNodataNodesInOrder) {
  Tessaron e;
  BuildGrid(e, 3);
  EXPECT_EQ(e.GetZlessNodes()->GetCount(), 0);
  for (int n : {9, 2, 14, 5, 7}) e.PutNodeZ(n, e.GetNodataValue());
  TinSimpleArray<long>* z = e.GetZlessNodes();
  ASSERT_EQ(z->GetCount(), 5);
  const long expected[] = {2, 5, 7, 9, 14};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(z->Get(i + 1), expected[i]);
  e.PutNodeZ(5, 1.0f);
  EXPECT_EQ(e.GetZlessNodes()->GetCount(), 4);
}

TEST(MarkDataNodes, NodesOfInsideTrianglesWithElevation) {
  Tessaron e;
  BuildTwoTriangles(e);
  e.SetTriangleOutside(2, 1);
  e.PutNodeZ(2, e.GetNodataValue());
  EXPECT_TRUE(e.IsNodeInsideDataArea(1));
  EXPECT_FALSE(e.IsNodeInsideDataArea(2));
  EXPECT_TRUE(e.IsNodeInsideDataArea(3));
  EXPECT_FALSE(e.IsNodeInsideDataArea(4));
  e.SetTriangleOutside(2, 0);
  EXPECT_FALSE(e.IsNodeInsideDataArea(4));  // kept until refreshed
  e.RefreshDataNodes();
  EXPECT_EQ(e.m_dataNodes, nullptr);
  EXPECT_TRUE(e.IsNodeInsideDataArea(4));
}

}  // namespace
