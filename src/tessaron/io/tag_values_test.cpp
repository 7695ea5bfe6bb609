/*
 * Exercises tag values end to end: tags go in through PutTagValue or UpdateEdgeInfo, come back
 * through GetTagValue and HasTagValues, and are summarised by UpdateValueDescription. Each test
 * builds its own engine, so no state passes between tests. Descriptions do not follow the tags by
 * themselves, so a test that checks them must call UpdateValueDescription after its last write.
 * The edge tests also run ValidateTin, because edge tags share their records with the
 * triangulation's side links.
 */
#include "tessaron/io/io_test_support.h"
#include "testing/tin_validator.h"

namespace {

using namespace tessaron::testing;

// Takes the expected (value, count) pairs in ascending order of value. A failed ASSERT_EQ leaves
// only this helper, which keeps the loop off missing entries, but the calling test goes on.
void ExpectDescriptions(Tessaron& e, Tin_ElementType type, const std::vector<std::pair<int, int>>& expected) {
  ASSERT_EQ(e.m_valueDescCount[type], static_cast<int>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const TinValDesc d = e.GetValueDescription(type, static_cast<int>(i + 1));
    EXPECT_EQ(d.ordinal, static_cast<int>(i + 1));
    EXPECT_EQ(d.value, expected[i].first);
    EXPECT_EQ(d.count, expected[i].second);
    EXPECT_EQ(d.reserved1, 0);
    EXPECT_EQ(d.reserved2, 0.0);
  }
}

TEST(UpdateValueDescription, NodeTagsInAscendingOrderWithZeros) {
  Tessaron e;
  BuildGrid(e, 3);
  // Fixes the number of nodes the zero count is taken from. The channel ends at the last tagged
  // node, 9: six of its entries read 0, and the 10 - 9 = 1 node beyond it also counts as 0, giving
  // 7.
  e.m_nodeCount = 10;
  e.PutTagValue(TinElementNode, 5, 7);
  e.PutTagValue(TinElementNode, 6, -2);
  e.PutTagValue(TinElementNode, 9, 7);
  EXPECT_EQ(e.UpdateValueDescription(TinElementNode), TinOk);
  ExpectDescriptions(e, TinElementNode, {{-2, 1}, {0, 7}, {7, 2}});
}

TEST(UpdateValueDescription, NoValueGivesNothing) {
  Tessaron e;
  BuildGrid(e, 3);
  EXPECT_EQ(e.UpdateValueDescription(TinElementNode), TinNothingDone);
  EXPECT_EQ(e.m_valueDescCount[0], 0);
  // A type outside the enum is refused before it can index m_valueDescCount.
  EXPECT_EQ(e.UpdateValueDescription(static_cast<Tin_ElementType>(3)), TinInvalidArgument);
}

TEST(UpdateValueDescription, EdgeTagsCountPerSide) {
  Tessaron e;
  BuildTwoTriangles(e);
  // The diagonal: side 2 of triangle 1 (node 1 -> node 3).
  EdgeInfo diag;
  // GetEdgeInfo takes a 0-based side here while TIN_EdgeCode takes a 1-based one, so index 1 and
  // side 2 name the same side.
  e.GetEdgeInfo(1, 1, &diag);
  ASSERT_NE(diag.triangle, 0);
  ASSERT_EQ(e.PutTagValue(TinElementEdge, TIN_EdgeCode(1, 2), 9), TinOk);
  int v = 0;
  // Reads the tag from the neighbour's side of the diagonal, although it was put from triangle 1.
  e.GetTagValue(TinElementEdge, TIN_EdgeCode(diag.triangle, diag.side), &v);
  EXPECT_EQ(v, 9);
  EXPECT_TRUE(e.HasTagValues(TinElementEdge));
  EXPECT_EQ(e.UpdateValueDescription(TinElementEdge), TinOk);
  // Edges are counted per side: two triangles have 3 * 2 = 6 sides, two of them carry 9 and the
  // other 4 count as 0.
  ExpectDescriptions(e, TinElementEdge, {{0, 4}, {9, 2}});
  EXPECT_EQ(e.RemoveEdgeTagValues(), TinOk);
  // HasTagValues looks at the descriptions before the records, so this holds only if removal also
  // empties the description list built above.
  EXPECT_FALSE(e.HasTagValues(TinElementEdge));
  EXPECT_FALSE(e.HasBreaklines());
  EXPECT_TRUE(ValidateTin(e));
}

TEST(PutTagValue, HullSideRefusesATag) {
  Tessaron e;
  BuildTwoTriangles(e);
  int hull = 0;
  for (int k = 1; k <= 3 && hull == 0; ++k) {
    EdgeInfo s;
    e.GetEdgeInfo(1, k - 1, &s);
    if (s.triangle == 0) hull = TIN_EdgeCode(1, k);
  }
  ASSERT_NE(hull, 0);
  EXPECT_EQ(e.PutTagValue(TinElementEdge, hull, 5), TinNotSupported);
  EXPECT_EQ(e.GetErrorInfo()->GetCode(), TinNotSupported);
  // Putting 0 asks for nothing to be stored, so a hull side accepts it.
  EXPECT_EQ(e.PutTagValue(TinElementEdge, hull, 0), TinOk);
  EXPECT_FALSE(e.HasTagValues(TinElementEdge));
  EXPECT_TRUE(ValidateTin(e));
}

TEST(PutTagValue, ZeroOnEmptyChannelStoresNothing) {
  Tessaron e;
  // Returns before PutElement, as the node already reads 0; storing the zero would raise the
  // channel's count and make HasTagValues true.
  EXPECT_EQ(e.PutTagValue(TinElementNode, 3000, 0), TinOk);
  EXPECT_FALSE(e.HasTagValues(TinElementNode));
  EXPECT_EQ(e.PutTagValue(TinElementNode, 3000, 4), TinOk);
  EXPECT_TRUE(e.HasTagValues(TinElementNode));
  int v = -1;
  e.GetTagValue(TinElementNode, 10, &v);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(e.PutTagValue(static_cast<Tin_ElementType>(-1), 1, 1), TinInvalidArgument);
  // Elements are numbered from 1, and for nodes the channel itself raises the exception instead of
  // PutTagValue returning a code.
  EXPECT_THROW(e.PutTagValue(TinElementNode, 0, 1), TinFdsException);
}

TEST(DestroyTagValues, RemovesTagsAndDescriptions) {
  Tessaron e;
  BuildGrid(e, 3);
  e.PutTagValue(TinElementTriangle, 2, 5);
  e.UpdateValueDescription(TinElementTriangle);
  EXPECT_TRUE(e.HasTagValues(TinElementTriangle));
  EXPECT_EQ(e.DestroyTagValues(TinElementTriangle), TinOk);
  EXPECT_FALSE(e.HasTagValues(TinElementTriangle));
  EXPECT_EQ(e.m_valueDescCount[2], 0);
  // An unknown type yields an all-zero description; ordinal 0 cannot belong to a real entry, since
  // ordinals start at 1.
  const TinValDesc none = e.GetValueDescription(static_cast<Tin_ElementType>(7), 1);
  EXPECT_EQ(none.value, 0);
  EXPECT_EQ(none.ordinal, 0);
}

TEST(CompressEdgeChannel, MovesTheLastRecordsIntoFreeSlots) {
  Tessaron e;
  BuildGrid(e, 3);
  // Five tagged sides, each on an interior edge: ten records, one per side.
  const int tag = 3;
  std::vector<int> codes;
  for (int t = 1; t <= e.m_triangleCount && codes.size() < 5; ++t) {
    EdgeInfo x;
    e.GetEdgeInfo(t, 1, &x);
    // An interior edge is seen from both of its triangles; taking it only from the lower-numbered
    // one keeps the same edge from being collected twice.
    if (x.triangle != 0 && x.triangle > t) codes.push_back(TIN_EdgeCode(t, 2));
  }
  for (int c : codes) e.UpdateEdgeInfo(c, nullptr, &tag);
  ASSERT_EQ(e.m_edgeRecordCount, 10);
  const int zero = 0;
  e.UpdateEdgeInfo(codes[1], nullptr, &zero);  // frees records 3 and 4
  e.CompressEdgeChannel();
  EXPECT_EQ(e.m_edgeRecordCount, 8);
  EXPECT_EQ(e.m_teval.GetCount(), 8);
  EXPECT_EQ(e.m_freeEdgeRecord, 0);
  for (int i = 1; i <= 8; ++i) {
    const EdgeRecord& r = e.m_teval.GetElement(i);
    ASSERT_NE(r.ownCode, 0);
    const TriangleSide s = TIN_DecodeEdge(r.ownCode);
    // A side with a record holds the negated record number, so a record that moves to another slot
    // needs its side rewritten to match.
    EXPECT_EQ(e.m_tedg.GetElement(s.triangle).side[s.side - 1], -i);
  }
  EXPECT_TRUE(ValidateTin(e));
}

}  // namespace
