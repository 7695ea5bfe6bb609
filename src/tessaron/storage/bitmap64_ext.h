// TinBitmap64Ext: a sparse bit set over indexes 1 .. 2^52, for callers whose
// sets outgrow TinBitmap64's single block table.
//
// The range is cut into 65536 sub-ranges of 2^36 indexes. Index i lies in
// sub-range (i - 1) >> 36 at local index i - (((i - 1) >> 36) << 36), and each
// sub-range keeps its own block table (100000 entries, grown by 100000) with
// the blocks and bit order of bitmap.h. A directory holds the sub-range
// tables; a table is created on the first SetBit in its sub-range (the first
// one with the bitmap).
//
// Reads outside the range are clear; SetBit and ResetBit outside it throw
// TinFdsBadIndex. Failure to create a table or block throws TinFdsOutOfMemory.
#pragma once

#include <cstdint>

#include "tessaron/export.h"
#include "tessaron/storage/bitmap.h"

class TESSARON_API TinBitmap64Ext {
 public:
  static constexpr int64_t c_maxIndex = int64_t{1} << 52;
  static constexpr int64_t c_bitsInArray = int64_t{1} << 36;
  static constexpr int c_subRangeShift = 36;
  static constexpr int c_subRangeCount = 65536;
  static constexpr int c_initialBlocks = 100000;
  static constexpr int c_blockGrowStep = 100000;

  // Throws TinFdsOutOfMemory when the directory or the first sub-range
  // table cannot be created.
  TinBitmap64Ext();
  ~TinBitmap64Ext();
  TinBitmap64Ext(const TinBitmap64Ext&) = delete;
  TinBitmap64Ext& operator=(const TinBitmap64Ext&) = delete;

  static int64_t GetMaxIndex() { return c_maxIndex; }

  // 0 outside 1 .. c_maxIndex.
  unsigned char GetBit(int64_t i) const;
  void SetBit(int64_t i);
  void ResetBit(int64_t i);
  // The smallest set index greater than i (for i <= 0 the smallest set
  // index); 0 when there is none or i >= c_maxIndex.
  int64_t GetNextSetBit(int64_t i) const;
  // True without change when no bit is set; otherwise Close, then a fresh
  // directory and first sub-range, returning whether they were created.
  bool Reset();
  // Frees every block, every sub-range table and the directory. The bitmap
  // then reads as empty; the next SetBit or Reset re-creates the directory.
  void Close();

 private:
  // The directory and the first sub-range table; false when either fails.
  bool Init();
  // The table of sub-range s, created when missing; null when out of memory.
  tessaron::internal::BitBlockTable* ProvideSubRange(int s);

  tessaron::internal::BitBlockTable** m_directory = nullptr;
  // One past the highest sub-range with a table: scans stop there.
  int m_subRangeLimit = 0;
};
