/*
 * Pins how the engine's node and triangle records behave when written and read back through its
 * accessors, each test on a fresh engine. Values go in through the accessors, and the checks read
 * them back either in output form or straight from the channels, where stored values and channel
 * counts show. Nodes and triangles are numbered from 1.
 */
#include <gtest/gtest.h>

#include "tessaron/core/tessaron.h"
#include "testing/fixtures.h"

namespace {

TEST(NodeRecords, OutputFormAppliesTheZFactor) {
  Tessaron e;
  const DDDpoint p{1, 2, 10}, q{3, 4, e.GetNodataValue()};
  e.PutNodeXYZ(1, &p);
  e.PutNodeXYZ(2, &q);
  // Set after both writes, so the doubling can only come from the read: stored 10 reads as 20,
  // while nodata passes through unscaled.
  e.SetZFactor(2.0f);
  EXPECT_EQ(e.GetNodeZ(1), 20.0f);
  EXPECT_EQ(e.GetNodeZ(2), e.GetNodataValue());
  DDDpoint r;
  e.GetNodeXYZ(1, &r);
  EXPECT_EQ(r.x, 1.0);
  EXPECT_EQ(r.z, 20.0f);
  e.PutNodeZ(1, 20.0f);  // writers store what they are given
  // The stored 20 is scaled again on reading, so writing back a value that was read would compound
  // the factor.
  EXPECT_EQ(e.GetNodeZ(1), 40.0f);
  e.ReplaceNodeZ(1, 1.5f);
  EXPECT_EQ(e.m_tnz.GetElement(1), 1.5f);
}

TEST(NodeRecords, MoveNodeRecordGrowsTheChannels) {
  Tessaron e;
  for (int n = 1; n <= 5; ++n) {
    const DDDpoint p{double(n), double(n), float(n)};
    e.PutNodeXYZ(n, &p);
  }
  e.SetNodeEditInfo(3, 4);
  // Slot 7 lies past the five nodes written, so both channels must grow to 7.
  e.MoveNodeRecord(3, 7);
  EXPECT_EQ(e.m_tnxy.GetCount(), 7);
  EXPECT_EQ(e.m_tnz.GetCount(), 7);
  DDDpoint r;
  e.GetNodeXYZ(7, &r);
  EXPECT_EQ(r.x, 3.0);
  EXPECT_EQ(r.z, 3.0f);
  EXPECT_EQ(e.m_tnodinfo.GetCount(), 3);  // the edit word is not copied
}

TEST(NodeRecords, NodeSource) {
  Tessaron e;
  // When several source bits are set, one wins: 4 over 2 (word 6), 32 over 8, and 8 over 2. Word
  // 0x180 holds no source bit and counts as ordinary.
  struct Case {
    unsigned short word;
    bool nodata;
    int expected;
  } cases[] = {{6, false, 4}, {0, true, 2}, {1, false, 1}, {32 | 8, false, 32}, {8 | 2, false, 8}, {2, false, 2},
               {0x180, false, 1}};
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    SCOPED_TRACE(n);
    const DDDpoint p{0, 0, c.nodata ? e.GetNodataValue() : 1.0f};
    e.PutNodeXYZ(n, &p);
    e.SetNodeEditInfo(n, c.word);
    EXPECT_EQ(e.GetNodeSource(n), c.expected);
  }
  long c4, c2, c8, c32, c1;
  e.GetNodeSourceCounts(&c4, &c2, &c8, &c32, &c1, false);
  EXPECT_EQ(c4, 1);
  EXPECT_EQ(c2, 2);
  EXPECT_EQ(c8, 1);
  EXPECT_EQ(c32, 1);
  EXPECT_EQ(c1, 2);
  // Node 7 moves from category 1 to 4, joining node 1, but the cached count stays 1 until a
  // recount is asked for.
  e.UpdateNodeSource(7, NodeSource4);
  e.GetNodeSourceCounts(&c4, nullptr, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(c4, 1);  // cached
  e.GetNodeSourceCounts(&c4, nullptr, nullptr, nullptr, nullptr, true);
  EXPECT_EQ(c4, 2);
}

TEST(NodeRecords, NodeSourceCountsRecountWhileCategoryOneIsEmpty) {
  Tessaron e;
  const DDDpoint p{0, 0, e.GetNodataValue()};
  e.PutNodeXYZ(1, &p);
  e.SetNodeEditInfo(1, 0);
  long c1 = -1, c2 = -1;
  e.GetNodeSourceCounts(nullptr, &c2, nullptr, nullptr, &c1, false);
  EXPECT_EQ(c2, 1);
  EXPECT_EQ(c1, 0);
  const DDDpoint q{1, 0, 1};
  e.PutNodeXYZ(2, &q);
  e.SetNodeEditInfo(2, 1);
  e.GetNodeSourceCounts(nullptr, nullptr, nullptr, nullptr, &c1, false);
  EXPECT_EQ(c1, 1);  // the cache of category 1 was 0, so it counted anew
}

TEST(TriangleRecords, ZLessMaskTagsAndHull) {
  Tessaron e;
  tessaron::testing::BuildTwoTriangles(e);
  EXPECT_FALSE(e.IsZLessTriangle(1));
  e.PutNodeZ(2, e.GetNodataValue());
  EXPECT_TRUE(e.IsZLessTriangle(1));
  // Nodata must still be recognised under a factor other than 1.
  e.SetZFactor(3.0f);
  EXPECT_TRUE(e.IsZLessTriangle(1));
  float z1, z2, z3;
  EXPECT_EQ(e.GetTriangleNodeZs(2, &z1, &z2, &z3), TinOk);
  EXPECT_EQ(z2, 6.0f);  // node 4 stored 2

  e.SetTriangleOutside(1, 1);
  EXPECT_TRUE(e.HasOutsideMask(1));
  e.InhertTriangleProperties(1, 2);
  EXPECT_TRUE(e.HasOutsideMask(2));
  // A cleared bit is inherited too, so triangle 2 loses the mask it just took.
  e.SetTriangleOutside(1, 0);
  e.InhertTriangleProperties(1, 2);
  EXPECT_FALSE(e.HasOutsideMask(2));

  e.InhertTriangleTagValue(1, 2);  // both 0: nothing written
  EXPECT_EQ(e.m_ttval.GetCount(), 0);
  // With a tag already on the target, the source's 0 must overwrite it.
  e.m_ttval.PutElement(5, 2);
  e.InhertTriangleTagValue(1, 2);
  EXPECT_EQ(e.m_ttval.GetElement(2), 0);

  int v = 42, out = 0;
  e.PutHullIndex(3, &v);
  e.GetHullIndex(3, &out);
  EXPECT_EQ(out, 42);
  EXPECT_THROW(e.GetHullIndex(4, &out), TinFdsException);
}

}  // namespace
