// TinBitmap: a sparse set of 1-based indexes stored as bits, the engine's
// triangle outside mask, data-node set and triangle selections.
//
// Bits live in blocks of 1024 zeroed bytes (8192 bits) held by a block table.
// Index i is bit position k = i - 1: block k >> 13 (0-based), byte
// (k >> 3) & 1023 of that block, mask 0x80 >> (k & 7), so index 1 is the most
// significant bit of the first byte. A table entry may be null (a hole): all
// its bits are clear. Only SetBit creates blocks; reads, resets and scans
// never allocate, and scans skip holes, so a mask over millions of triangles
// with few set bits stays small.
//
// Errors are TinFdsException values: an index below 1 throws
// TinFdsBadIndex, a block that cannot be created TinFdsOutOfMemory.
//
// Example:
//   TinBitmap outside;
//   outside.SetBit(t);
//   for (long i = outside.GetNextSetBit(0); i > 0; i = outside.GetNextSetBit(i)) ...
#pragma once

#include <cstddef>
#include <cstdint>

#include "tessaron/export.h"
#include "tessaron/storage/fds_exception.h"
#include "tessaron/storage/simple_array.h"

namespace tessaron::internal {

// Block-table primitives shared by TinBitmap, TinBitmap64 and TinBitmap64Ext.
// Library-internal (not exported): hosts use the classes. Positions k are
// 0-based bit positions within one table.
using BitBlockTable = TinSimpleArray<unsigned char*>;
inline constexpr int c_bitBlockShift = 13;
inline constexpr int c_bitBlockBytes = 1 << (c_bitBlockShift - 3);

// The block holding position k, or null for a hole or a block beyond the count.
inline unsigned char* BitBlockAt(const BitBlockTable& table, uint64_t k) {
  const uint64_t b = k >> c_bitBlockShift;
  return b < static_cast<uint64_t>(table.count) ? table.data[b] : nullptr;
}
inline size_t BitByteOf(uint64_t k) { return static_cast<size_t>(k >> 3) & (c_bitBlockBytes - 1); }
inline unsigned char BitMaskOf(uint64_t k) { return static_cast<unsigned char>(0x80u >> (k & 7)); }

// Gives the table `capacity` null entries and count 0, keeping its storage
// when it already has that shape. Blocks must have been freed. Returns
// whether the table exists.
bool InitBitBlocks(BitBlockTable& table, int capacity, int growStep);
// Frees every block and the table's storage.
void CloseBitBlocks(BitBlockTable& table);
// A new zeroed block, or null when out of memory.
unsigned char* CreateBitBlock();
// Extends the table to `count` entries: the last one a new block, the ones
// before it holes. False (table unchanged) when the block cannot be created.
bool ExpandBitBlocks(BitBlockTable& table, int count);
// The block of position k, created (and the table extended) when missing.
// Throws TinFdsOutOfMemory when that fails, TinFdsBadIndex when block k >> 13
// lies beyond the table's int range.
unsigned char* ProvideBitBlock(BitBlockTable& table, uint64_t k);
bool HasSetBitInBlocks(const BitBlockTable& table);
int64_t CountSetBitsInBlocks(const BitBlockTable& table);
// The smallest set position >= k, or -1 when there is none.
int64_t FindSetBitInBlocks(const BitBlockTable& table, uint64_t k);

}  // namespace tessaron::internal

class TESSARON_API TinBitmap {
 public:
  // The engine's element indexes are 32-bit: this bound keeps the block table
  // at most 262144 entries (2 MB) whatever index a caller passes.
  static constexpr long c_maxIndex = 2147483647L;
  static constexpr int c_blockBytes = tessaron::internal::c_bitBlockBytes;
  static constexpr long c_blockBits = 8L * c_blockBytes;
  static constexpr int c_initialBlocks = 100;
  static constexpr int c_blockGrowStep = 10;

  // Throws TinFdsOutOfMemory when the block table cannot be created.
  TinBitmap();
  ~TinBitmap();
  TinBitmap(const TinBitmap&) = delete;
  TinBitmap& operator=(const TinBitmap&) = delete;

  // Nonzero (1) when bit i is set. i < 1 throws TinFdsBadIndex; indexes in a
  // hole or beyond the last block read as clear.
  unsigned char GetBit(long i) const {
    if (i < 1) [[unlikely]] tessaron::internal::ThrowFds(TinFdsBadIndex);
    const uint64_t k = static_cast<uint64_t>(i - 1);
    const unsigned char* block = tessaron::internal::BitBlockAt(m_blocks, k);
    return block != nullptr && (block[tessaron::internal::BitByteOf(k)] & tessaron::internal::BitMaskOf(k)) != 0;
  }

  // Creates the block of i when it is missing (holes before it stay holes).
  // i < 1 or i > c_maxIndex throws TinFdsBadIndex; a block that cannot be
  // created throws TinFdsOutOfMemory.
  void SetBit(long i) {
    if (i < 1 || i > c_maxIndex) [[unlikely]] tessaron::internal::ThrowFds(TinFdsBadIndex);
    const uint64_t k = static_cast<uint64_t>(i - 1);
    unsigned char* block = tessaron::internal::BitBlockAt(m_blocks, k);
    if (block == nullptr) [[unlikely]] block = BlockForSet(k);
    block[tessaron::internal::BitByteOf(k)] |= tessaron::internal::BitMaskOf(k);
  }

  // i < 1 throws TinFdsBadIndex; a bit without a block is already clear.
  void ResetBit(long i) {
    if (i < 1) [[unlikely]] tessaron::internal::ThrowFds(TinFdsBadIndex);
    const uint64_t k = static_cast<uint64_t>(i - 1);
    unsigned char* block = tessaron::internal::BitBlockAt(m_blocks, k);
    if (block != nullptr) block[tessaron::internal::BitByteOf(k)] &= static_cast<unsigned char>(~tessaron::internal::BitMaskOf(k));
  }

  // The smallest set index greater than i (for i <= 0 the smallest set
  // index). When there is none: 0, or i itself for a negative i.
  long GetNextSetBit(long i) const;

  // With no bit set: nothing happens, true. Otherwise every block is freed
  // and the table re-created empty; returns whether that succeeded.
  bool Reset();

  // Frees every block and the table. The bitmap then reads as empty; the
  // next SetBit or Reset re-creates the table.
  void Close();

  // Copies every block of this bitmap (holes stay holes) into `target`,
  // whose previous contents are dropped. False when a copy cannot be
  // allocated (target then holds the blocks copied so far).
  bool Clone(TinBitmap& target) const;

  // Serialisation support: the number of table entries covered, entry b
  // (1-based; null for a hole or b outside 1 .. GetBlockCount()) holding
  // indexes (b - 1) * 8192 + 1 .. b * 8192 in the bit order above.
  int GetBlockCount() const { return m_blocks.count; }
  const unsigned char* GetBlock(int b) const {
    return b >= 1 && b <= m_blocks.count ? m_blocks.data[b - 1] : nullptr;
  }
  long CountSetBits() const;

 private:
  // Empties an existing table of the standard shape, or creates one.
  // Returns whether a table exists. Blocks must have been freed.
  bool Init();
  // Extends the table to n entries, the last a new block. False when the
  // block cannot be created.
  bool Expand(long n);
  static unsigned char* CreateAndInitBlock();
  // The slow path of SetBit: re-creates a closed table, then the block.
  unsigned char* BlockForSet(uint64_t k);

  tessaron::internal::BitBlockTable m_blocks;
};
