// TinBitmap64: TinBitmap's sparse block design with 64-bit indexes, for
// callers whose sets outgrow 32-bit indexes (the engine itself uses
// TinBitmap). Bit order and blocks as in bitmap.h; the block table starts at
// 100000 entries and grows by 100000.
//
// Valid indexes are 1 .. GetIndexUpperBound() = (2^31 - 1) * 8192, the reach
// of an int-sized block table; any index outside throws TinFdsBadIndex. A
// block that cannot be created throws TinFdsOutOfMemory.
#pragma once

#include <cstdint>

#include "tessaron/export.h"
#include "tessaron/storage/bitmap.h"

class TESSARON_API TinBitmap64 {
 public:
  static constexpr int64_t c_indexUpperBound = int64_t{2147483647} * 8192;
  static constexpr int c_initialBlocks = 100000;
  static constexpr int c_blockGrowStep = 100000;

  // Throws TinFdsOutOfMemory when the block table cannot be created.
  TinBitmap64();
  ~TinBitmap64();
  TinBitmap64(const TinBitmap64&) = delete;
  TinBitmap64& operator=(const TinBitmap64&) = delete;

  static int64_t GetIndexUpperBound() { return c_indexUpperBound; }

  unsigned char GetBit(int64_t i) const;
  void SetBit(int64_t i);
  void ResetBit(int64_t i);
  // The smallest set index greater than i (for i <= 0 the smallest set
  // index); 0 when there is none, or i itself for a negative i. i above
  // GetIndexUpperBound() throws TinFdsBadIndex.
  int64_t GetNextSetBit(int64_t i) const;
  // As TinBitmap::Reset: true without change when no bit is set; otherwise
  // frees every block, re-creates the table and returns whether that worked.
  bool Reset();

 private:
  bool Init();
  void Close();

  tessaron::internal::BitBlockTable m_blocks;
};
