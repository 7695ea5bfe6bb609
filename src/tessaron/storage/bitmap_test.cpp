/*
 * Checks the sparse bit sets and the fixed-size bit array through their public calls, with
 * hand-picked indexes at byte, block and sub-range edges and with random edits compared against
 * std::set. The block-based sets share two templates: one lists a set by feeding each
 * GetNextSetBit result into the next call, the other applies the same edits to the set and to the
 * reference. Each test builds its own objects and shares only the constant anchor list, so the
 * tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "tessaron/storage/bitmap.h"
#include "tessaron/storage/bitmap64.h"
#include "tessaron/storage/bitmap64_ext.h"
#include "tessaron/storage/static_bit_array.h"

namespace {

template <typename F>
void ExpectFds(TinFdsException expected, F&& f) {
  // If f returns, ADD_FAILURE records the failure. An exception of another type is not caught here
  // and goes on to the test framework.
  try {
    f();
    ADD_FAILURE() << "no TinFdsException thrown";
  } catch (TinFdsException e) {
    EXPECT_EQ(e, expected);
  }
}

// Every set index of a block-based bit set, in GetNextSetBit order.
template <typename Bits>
std::vector<int64_t> Enumerate(const Bits& bits) {
  std::vector<int64_t> out;
  // Ends because every result is greater than the index passed in and 0 means no more: with 8192
  // and 8193 set the calls run 0, 8192, 8193, then 0 again.
  for (int64_t i = bits.GetNextSetBit(0); i > 0; i = bits.GetNextSetBit(i)) out.push_back(i);
  return out;
}

// Random sets and resets over clustered positions (block and sub-range
// edges, blocks never touched), checked against std::set after each batch.
// An anchor near the end of a sub-range gives it a table of millions of
// entries that every scan walks: keep such cases few.
template <typename Bits>
void CheckAgainstReference(Bits& bits, const std::vector<int64_t>& anchors, uint32_t seed, int rounds = 20) {
  // The fixed seed and plain modulo draws repeat the same edits on every run, so a failure can be
  // reproduced.
  std::mt19937_64 rng(seed);
  std::vector<int64_t> candidates;
  for (int64_t a : anchors) {
    for (int64_t d = -3; d <= 3; ++d) {
      // Indexes below 1 are dropped because SetBit and ResetBit throw there: anchor 1 leaves 1 to
      // 4. Neighbouring anchors such as 8 and 9 add duplicates, which only makes those indexes
      // more likely to be drawn.
      if (a + d >= 1) candidates.push_back(a + d);
    }
  }
  std::set<int64_t> reference;
  for (int round = 0; round < rounds; ++round) {
    for (int op = 0; op < 40; ++op) {
      const int64_t i = candidates[rng() % candidates.size()];
      // About one edit in three is a reset, often of an index that is not set or whose block does
      // not exist yet; that must change nothing.
      if (rng() % 3 == 0) {
        bits.ResetBit(i);
        reference.erase(i);
      } else {
        bits.SetBit(i);
        reference.insert(i);
      }
    }
    for (int64_t i : candidates) ASSERT_EQ(bits.GetBit(i) != 0, reference.count(i) == 1) << i;
    ASSERT_EQ(Enumerate(bits), std::vector<int64_t>(reference.begin(), reference.end()));
    for (int64_t i : candidates) {
      auto next = reference.upper_bound(i);
      // upper_bound finds the first element strictly greater than i, which is what GetNextSetBit
      // promises; the end of the set maps to 0.
      ASSERT_EQ(bits.GetNextSetBit(i), next == reference.end() ? 0 : *next) << i;
    }
  }
}

// Byte edges (8, 9) and block edges (8192, 8193, 16384, 16385). With three indexes on either side,
// 40961 reaches into blocks 5 and 6 and 57344 into 7 and 8, so block 4 is never created and scans
// must pass over a hole.
const std::vector<int64_t> c_blockAnchors = {1, 8, 9, 4096, 8192, 8193, 16384, 16385, 40961, 57344};

TEST(TinBitmap, NewBitmapIsEmpty) {
  TinBitmap bits;
  EXPECT_EQ(bits.GetBit(1), 0);
  EXPECT_EQ(bits.GetBit(1000000), 0);
  EXPECT_EQ(bits.GetNextSetBit(0), 0);
  // A negative argument comes back unchanged when nothing is set, while 0 gives 0.
  EXPECT_EQ(bits.GetNextSetBit(-5), -5);
  EXPECT_EQ(bits.GetBlockCount(), 0);
  EXPECT_EQ(bits.CountSetBits(), 0);
}

TEST(TinBitmap, IndexErrors) {
  TinBitmap bits;
  ExpectFds(TinFdsBadIndex, [&] { bits.GetBit(0); });
  ExpectFds(TinFdsBadIndex, [&] { bits.SetBit(0); });
  ExpectFds(TinFdsBadIndex, [&] { bits.ResetBit(-1); });
  ExpectFds(TinFdsBadIndex, [&] { bits.SetBit(TinBitmap::c_maxIndex + 1); });
  // Reading above the maximum gives 0, although writing there throws; neither may create a block.
  EXPECT_EQ(bits.GetBit(TinBitmap::c_maxIndex + 1), 0);
  EXPECT_EQ(bits.GetBlockCount(), 0);
}

TEST(TinBitmap, SetBitCreatesOnlyItsBlock) {
  TinBitmap bits;
  bits.SetBit(20000);
  // (20000 - 1) / 8192 = 2, so the bit lies in the third block. The count includes the two missing
  // blocks before it.
  ASSERT_EQ(bits.GetBlockCount(), 3);
  EXPECT_EQ(bits.GetBlock(1), nullptr);
  EXPECT_EQ(bits.GetBlock(2), nullptr);
  EXPECT_NE(bits.GetBlock(3), nullptr);
  EXPECT_EQ(bits.GetNextSetBit(0), 20000);
  EXPECT_EQ(bits.GetNextSetBit(19999), 20000);
  EXPECT_EQ(bits.GetNextSetBit(20000), 0);
  bits.ResetBit(30000);  // beyond the last block: nothing to do
  EXPECT_EQ(bits.GetBlockCount(), 3);
}

TEST(TinBitmap, BitOrderWithinBlocks) {
  struct Case {
    long index;
    int block;
    int byte;
    unsigned char mask;
  };
  // Bits run from the high end of each byte. Index 16386 is position 16385: two whole blocks, then
  // offset 1, hence block 3, byte 0, mask 0x40.
  const Case cases[] = {{1, 1, 0, 0x80}, {8, 1, 0, 0x01}, {9, 1, 1, 0x80},
                        {8192, 1, 1023, 0x01}, {8193, 2, 0, 0x80}, {16386, 3, 0, 0x40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    TinBitmap bits;
    bits.SetBit(c.index);
    ASSERT_EQ(bits.GetBlockCount(), c.block);
    const unsigned char* block = bits.GetBlock(c.block);
    ASSERT_NE(block, nullptr);
    // Comparing all bytes also shows that a new block starts out zeroed.
    for (int j = 0; j < TinBitmap::c_blockBytes; ++j) EXPECT_EQ(block[j], j == c.byte ? c.mask : 0) << j;
    EXPECT_EQ(bits.GetBit(c.index), 1);
    EXPECT_EQ(bits.CountSetBits(), 1);
  }
}

TEST(TinBitmap, NextSetBitAcrossBlockBoundary) {
  TinBitmap bits;
  bits.SetBit(8192);
  bits.SetBit(8193);
  EXPECT_EQ(bits.GetBlockCount(), 2);
  EXPECT_EQ(Enumerate(bits), (std::vector<int64_t>{8192, 8193}));
}

TEST(TinBitmap, MatchesReference) { TinBitmap bits; CheckAgainstReference(bits, c_blockAnchors, 11); }

TEST(TinBitmap, LargestIndex) {
  TinBitmap bits;
  bits.SetBit(TinBitmap::c_maxIndex);
  // 262144 blocks of 8192 bits reach index 2^31, so the largest index lies in the last block and
  // the scan from 0 crosses every missing one before it.
  EXPECT_EQ(bits.GetBlockCount(), 262144);
  EXPECT_EQ(bits.GetNextSetBit(0), TinBitmap::c_maxIndex);
  EXPECT_EQ(bits.GetNextSetBit(TinBitmap::c_maxIndex), 0);
  EXPECT_EQ(bits.GetNextSetBit(TinBitmap::c_maxIndex + 10), 0);
}

TEST(TinBitmap, ResetKeepsBlocksOnlyWhenNothingIsSet) {
  TinBitmap bits;
  bits.SetBit(5);
  bits.ResetBit(5);
  EXPECT_TRUE(bits.Reset());
  // ResetBit left block 1 allocated but clear, so Reset had nothing to drop. The bit at 9000 makes
  // the next Reset free the blocks.
  EXPECT_EQ(bits.GetBlockCount(), 1);
  EXPECT_NE(bits.GetBlock(1), nullptr);

  bits.SetBit(9000);
  EXPECT_TRUE(bits.Reset());
  EXPECT_EQ(bits.GetBlockCount(), 0);
  EXPECT_EQ(bits.GetBit(9000), 0);
  bits.SetBit(3);
  EXPECT_EQ(Enumerate(bits), (std::vector<int64_t>{3}));
}

// The engine closes its outside mask with its channels and fills it again
// when the TIN is reopened: a closed bitmap must take bits again.
TEST(TinBitmap, ClosedBitmapReadsEmptyAndReopensOnWrite) {
  TinBitmap bits;
  bits.SetBit(7);
  bits.Close();
  EXPECT_EQ(bits.GetBit(7), 0);
  EXPECT_EQ(bits.GetNextSetBit(0), 0);
  EXPECT_EQ(bits.GetBlockCount(), 0);
  // On a closed bitmap both ResetBit and a second Close must do nothing.
  bits.ResetBit(7);
  bits.Close();
  bits.SetBit(8200);
  EXPECT_EQ(Enumerate(bits), (std::vector<int64_t>{8200}));
  bits.Close();
  EXPECT_TRUE(bits.Reset());
  bits.SetBit(2);
  EXPECT_EQ(bits.GetBit(2), 1);
}

TEST(TinBitmap, CloneIsIndependentAndKeepsHoles) {
  TinBitmap source;
  for (long i : {3L, 8193L, 40000L}) source.SetBit(i);
  source.ResetBit(8193);  // block 2 stays, empty

  TinBitmap target;
  target.SetBit(100);  // dropped by the clone
  ASSERT_TRUE(source.Clone(target));
  ASSERT_EQ(target.GetBlockCount(), source.GetBlockCount());
  // The source has blocks 1, 2 and 5 and holes at 3 and 4. The clone must have the same holes, and
  // blocks of its own where the source has one.
  for (int b = 1; b <= source.GetBlockCount(); ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(target.GetBlock(b) == nullptr, source.GetBlock(b) == nullptr);
    EXPECT_TRUE(target.GetBlock(b) == nullptr || target.GetBlock(b) != source.GetBlock(b));
  }
  EXPECT_EQ(Enumerate(target), (std::vector<int64_t>{3, 40000}));

  source.SetBit(5);
  target.ResetBit(3);
  EXPECT_EQ(Enumerate(source), (std::vector<int64_t>{3, 5, 40000}));
  EXPECT_EQ(Enumerate(target), (std::vector<int64_t>{40000}));

  // Cloning onto itself must not free the blocks it is about to copy.
  ASSERT_TRUE(source.Clone(source));
  EXPECT_EQ(Enumerate(source), (std::vector<int64_t>{3, 5, 40000}));

  TinBitmap closed;
  closed.Close();
  ASSERT_TRUE(source.Clone(closed));
  EXPECT_EQ(Enumerate(closed), (std::vector<int64_t>{3, 5, 40000}));
}

TEST(TinBitmap64, RangeErrors) {
  TinBitmap64 bits;
  const int64_t upper = TinBitmap64::GetIndexUpperBound();
  EXPECT_EQ(upper, int64_t{17592186036224});
  for (int64_t i : {int64_t{0}, int64_t{-1}, upper + 1}) {
    SCOPED_TRACE(i);
    ExpectFds(TinFdsBadIndex, [&] { bits.GetBit(i); });
    ExpectFds(TinFdsBadIndex, [&] { bits.SetBit(i); });
    ExpectFds(TinFdsBadIndex, [&] { bits.ResetBit(i); });
  }
  ExpectFds(TinFdsBadIndex, [&] { bits.GetNextSetBit(upper + 1); });
  EXPECT_EQ(bits.GetBit(upper), 0);
  EXPECT_EQ(bits.GetNextSetBit(upper), 0);
  EXPECT_EQ(bits.GetNextSetBit(-4), -4);
}

TEST(TinBitmap64, IndexesBeyond32Bits) {
  TinBitmap64 bits;
  // Above 2^32: cut to 32 bits it would become 705032704, and the enumeration below would show
  // that.
  const int64_t far = int64_t{5000000000};
  bits.SetBit(far);
  bits.SetBit(20000);
  EXPECT_EQ(bits.GetBit(far), 1);
  EXPECT_EQ(bits.GetBit(far - 1), 0);
  EXPECT_EQ(Enumerate(bits), (std::vector<int64_t>{20000, far}));
  EXPECT_EQ(bits.GetNextSetBit(20000), far);
}

TEST(TinBitmap64, MatchesReference) {
  TinBitmap64 bits;
  std::vector<int64_t> anchors = c_blockAnchors;
  // 2^33 is the last index of block 1048576, so the table must grow far past its initial 100000
  // entries.
  anchors.push_back(int64_t{1} << 33);
  CheckAgainstReference(bits, anchors, 12);
}

TEST(TinBitmap64, Reset) {
  TinBitmap64 bits;
  EXPECT_TRUE(bits.Reset());
  // The Reset above met an empty bitmap; this bit sends the next one down the path that frees and
  // re-creates the table.
  bits.SetBit(int64_t{3} << 32);
  EXPECT_TRUE(bits.Reset());
  EXPECT_EQ(bits.GetNextSetBit(0), 0);
  bits.SetBit(9);
  EXPECT_EQ(Enumerate(bits), (std::vector<int64_t>{9}));
}

TEST(TinBitmap64Ext, OutOfRange) {
  TinBitmap64Ext bits;
  const int64_t max = TinBitmap64Ext::GetMaxIndex();
  EXPECT_EQ(max, int64_t{1} << 52);
  for (int64_t i : {int64_t{0}, int64_t{-1}, max + 1}) {
    SCOPED_TRACE(i);
    // Unlike TinBitmap64, reads outside the range give 0 instead of throwing.
    EXPECT_EQ(bits.GetBit(i), 0);
    ExpectFds(TinFdsBadIndex, [&] { bits.SetBit(i); });
    ExpectFds(TinFdsBadIndex, [&] { bits.ResetBit(i); });
  }
  EXPECT_EQ(bits.GetNextSetBit(max), 0);
  EXPECT_EQ(bits.GetNextSetBit(max + 1), 0);
}

TEST(TinBitmap64Ext, SubRanges) {
  const int64_t span = TinBitmap64Ext::c_bitsInArray;
  struct Case {
    int64_t index;
  };
  // The last index of sub-range 0, the first of sub-range 1, the start of the second block in
  // sub-range 3, and the first index of the last sub-range. The neighbour checks below therefore
  // also read sub-ranges that have no table.
  const Case cases[] = {{span}, {span + 1}, {3 * span + 8193}, {TinBitmap64Ext::c_maxIndex - span + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    TinBitmap64Ext bits;
    bits.SetBit(c.index);
    EXPECT_EQ(bits.GetBit(c.index), 1);
    EXPECT_EQ(bits.GetBit(c.index - 1), 0);
    EXPECT_EQ(bits.GetBit(c.index + 1), 0);
    EXPECT_EQ(bits.GetNextSetBit(0), c.index);
    EXPECT_EQ(bits.GetNextSetBit(1), c.index);
    EXPECT_EQ(bits.GetNextSetBit(c.index - 1), c.index);
    EXPECT_EQ(bits.GetNextSetBit(c.index), 0);
    bits.ResetBit(c.index);
    EXPECT_EQ(bits.GetNextSetBit(0), 0);
  }
}

TEST(TinBitmap64Ext, MatchesReference) {
  TinBitmap64Ext bits;
  const int64_t span = TinBitmap64Ext::c_bitsInArray;
  std::vector<int64_t> anchors = c_blockAnchors;
  // The anchors at span + 1 and 7 * span + 1 straddle a sub-range edge, while sub-ranges 2 to 5
  // stay without a table.
  for (int64_t a : {span + 1, span + 8192, 7 * span + 1}) anchors.push_back(a);
  CheckAgainstReference(bits, anchors, 13, 8);
}

TEST(TinBitmap64Ext, ResetAndClose) {
  TinBitmap64Ext bits;
  const int64_t i = TinBitmap64Ext::c_bitsInArray * 5 + 17;
  EXPECT_TRUE(bits.Reset());
  bits.SetBit(i);
  EXPECT_TRUE(bits.Reset());
  EXPECT_EQ(bits.GetBit(i), 0);
  bits.SetBit(i);
  bits.Close();
  EXPECT_EQ(bits.GetBit(i), 0);
  EXPECT_EQ(bits.GetNextSetBit(0), 0);
  // Must leave the closed bitmap as it is; the SetBit after it re-creates the directory.
  bits.ResetBit(i);
  bits.SetBit(i);
  EXPECT_EQ(bits.GetNextSetBit(0), i);
}

TEST(StaticBitArray, SetAllCountsOnlyIndexesButHasSetBitSeesPadding) {
  StaticBitArray bits(10);
  EXPECT_EQ(bits.GetArraySize(), 10);
  bits.SetAll();
  EXPECT_EQ(bits.GetSetBitCount(), 10);
  for (long i = 1; i <= 10; ++i) bits.ResetBit(i);
  EXPECT_EQ(bits.GetSetBitCount(), 0);
  // Ten bits take two bytes, and SetAll also sets the six bits beyond index 10. ResetBit cannot
  // reach those, so only Reset clears them.
  EXPECT_TRUE(bits.HasSetBit());
  bits.Reset();
  EXPECT_FALSE(bits.HasSetBit());
}

TEST(StaticBitArray, SizesAndCounts) {
  for (long n : {1L, 7L, 8L, 9L, 16L, 17L, 1000L}) {
    SCOPED_TRACE(n);
    StaticBitArray bits(n);
    EXPECT_EQ(bits.GetArraySize(), n);
    EXPECT_FALSE(bits.HasSetBit());
    bits.SetBit(n);
    bits.SetBit(1);
    EXPECT_EQ(bits.GetBit(1), 1);
    EXPECT_EQ(bits.GetBit(n), 1);
    // For n = 1 both SetBit calls hit the same bit.
    EXPECT_EQ(bits.GetSetBitCount(), n == 1 ? 1 : 2);
    bits.SetAll();
    EXPECT_EQ(bits.GetSetBitCount(), n);
    ExpectFds(TinFdsBadIndex, [&] { bits.GetBit(0); });
    ExpectFds(TinFdsBadIndex, [&] { bits.SetBit(n + 1); });
    ExpectFds(TinFdsBadIndex, [&] { bits.ResetBit(n + 1); });
  }
}

TEST(StaticBitArray, EmptyAndResize) {
  StaticBitArray bits(0);
  EXPECT_EQ(bits.GetArraySize(), 0);
  bits.SetAll();
  bits.Reset();
  EXPECT_FALSE(bits.HasSetBit());
  EXPECT_EQ(bits.GetSetBitCount(), 0);
  ExpectFds(TinFdsBadIndex, [&] { bits.GetBit(1); });

  ASSERT_TRUE(bits.ReSize(20));
  EXPECT_EQ(bits.GetArraySize(), 20);
  bits.SetBit(20);
  ASSERT_TRUE(bits.ReSize(12));
  EXPECT_EQ(bits.GetArraySize(), 12);
  // HasSetBit also sees padding, so this shows that shrinking leaves no stray bit behind.
  EXPECT_FALSE(bits.HasSetBit());
  // A negative size counts as 0, here and in the constructor.
  ASSERT_TRUE(bits.ReSize(-3));
  EXPECT_EQ(bits.GetArraySize(), 0);
  StaticBitArray negative(-1);
  EXPECT_EQ(negative.GetArraySize(), 0);
}

}  // namespace
