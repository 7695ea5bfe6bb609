// TinBitmap and the block-table primitives it shares with TinBitmap64 and
// TinBitmap64Ext.
//
// A table's count is the number of blocks covered; entries below it are
// either a block of 1024 zeroed-at-creation bytes or null (a hole). Entries
// at or beyond the count are never read. Growing the table to reach a far
// block goes straight to the needed size (one reallocation), then fills the
// gap with holes, so a first SetBit far out costs one block and one table
// resize, not one resize per grow step.
#include "tessaron/storage/bitmap.h"

#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tessaron::internal {

unsigned char* CreateBitBlock() {
  return static_cast<unsigned char*>(std::calloc(c_bitBlockBytes, 1));
}

bool ExpandBitBlocks(BitBlockTable& table, int count) {
  const int oldCount = table.count;
  if (count <= oldCount) return true;
  unsigned char* block = CreateBitBlock();
  if (block == nullptr) return false;
  // Put grows the table to `count` in one step (and throws TinFdsOutOfMemory
  // when it cannot, before anything is changed); free the block first.
  try {
    table.Put(block, count);
  } catch (...) {
    std::free(block);
    throw;
  }
  for (int b = oldCount; b < count - 1; ++b) table.data[b] = nullptr;
  return true;
}

unsigned char* ProvideBitBlock(BitBlockTable& table, uint64_t k) {
  const uint64_t b = k >> c_bitBlockShift;
  if (b >= static_cast<uint64_t>(INT_MAX)) ThrowFds(TinFdsBadIndex);
  if (b >= static_cast<uint64_t>(table.count)) {
    if (!ExpandBitBlocks(table, static_cast<int>(b + 1))) ThrowFds(TinFdsOutOfMemory);
  } else if (table.data[b] == nullptr) {
    table.data[b] = CreateBitBlock();
    if (table.data[b] == nullptr) ThrowFds(TinFdsOutOfMemory);
  }
  return table.data[b];
}

bool InitBitBlocks(BitBlockTable& table, int capacity, int growStep) {
  if (!table.HasStorage() || table.capacity != capacity || table.growStep != growStep) {
    table.Free();
    if (!table.Init(capacity, growStep)) return false;
  }
  table.count = 0;
  std::memset(table.data, 0, sizeof(unsigned char*) * static_cast<size_t>(capacity));
  return true;
}

void CloseBitBlocks(BitBlockTable& table) {
  for (int b = 0; b < table.count; ++b) std::free(table.data[b]);
  table.Free();
}

namespace {

// Whether `n` bytes from p are all zero, eight at a time.
bool AllZero(const unsigned char* p, size_t n) {
  size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    uint64_t word;
    std::memcpy(&word, p + j, 8);
    if (word != 0) return false;
  }
  for (; j < n; ++j) {
    if (p[j] != 0) return false;
  }
  return true;
}

}  // namespace

bool HasSetBitInBlocks(const BitBlockTable& table) {
  for (int b = 0; b < table.count; ++b) {
    if (table.data[b] != nullptr && !AllZero(table.data[b], c_bitBlockBytes)) return true;
  }
  return false;
}

int64_t CountSetBitsInBlocks(const BitBlockTable& table) {
  int64_t total = 0;
  for (int b = 0; b < table.count; ++b) {
    const unsigned char* block = table.data[b];
    if (block == nullptr) continue;
    for (int j = 0; j < c_bitBlockBytes; j += 8) {
      uint64_t word;
      std::memcpy(&word, block + j, 8);
      total += std::popcount(word);
    }
  }
  return total;
}

// Blocks in increasing order from the block of k, holes skipped; within the
// first block from k's byte with the bits before k masked off, later blocks
// from byte 0. Zero runs are skipped eight bytes at a time.
int64_t FindSetBitInBlocks(const BitBlockTable& table, uint64_t k) {
  uint64_t b = k >> c_bitBlockShift;
  size_t j = BitByteOf(k);
  unsigned firstMask = 0xFFu >> (k & 7);
  for (; b < static_cast<uint64_t>(table.count); ++b, j = 0, firstMask = 0xFFu) {
    const unsigned char* block = table.data[b];
    if (block == nullptr) continue;
    const int64_t base = static_cast<int64_t>(b) << c_bitBlockShift;
    unsigned byte = block[j] & firstMask;
    while (byte == 0) {
      if (++j == static_cast<size_t>(c_bitBlockBytes)) break;
      if ((j & 7) == 0) {
        while (j < static_cast<size_t>(c_bitBlockBytes) && AllZero(block + j, 8)) j += 8;
        if (j == static_cast<size_t>(c_bitBlockBytes)) break;
      }
      byte = block[j];
    }
    if (byte != 0) {
      return base + static_cast<int64_t>(j) * 8 + std::countl_zero(static_cast<unsigned char>(byte));
    }
  }
  return -1;
}

}  // namespace tessaron::internal

using namespace tessaron::internal;

TinBitmap::TinBitmap() {
  if (!Init()) ThrowFds(TinFdsOutOfMemory);
}

TinBitmap::~TinBitmap() { Close(); }

long TinBitmap::GetNextSetBit(long i) const {
  // No index above c_maxIndex can be set; this also keeps i + 1 from overflowing.
  if (i >= c_maxIndex) return 0;
  const int64_t found = FindSetBitInBlocks(m_blocks, i > 0 ? static_cast<uint64_t>(i) : 0);
  if (found >= 0) return static_cast<long>(found + 1);
  return i < 0 ? i : 0;
}

bool TinBitmap::Reset() {
  if (!m_blocks.HasStorage()) return Init();
  if (!HasSetBitInBlocks(m_blocks)) return true;
  Close();
  return Init();
}

void TinBitmap::Close() { CloseBitBlocks(m_blocks); }

bool TinBitmap::Clone(TinBitmap& target) const {
  if (&target == this) return true;
  target.Close();
  if (!target.Init()) return false;
  for (int b = 0; b < m_blocks.count; ++b) {
    unsigned char* copy = nullptr;
    if (m_blocks.data[b] != nullptr) {
      copy = CreateAndInitBlock();
      if (copy == nullptr) return false;
      std::memcpy(copy, m_blocks.data[b], c_blockBytes);
    }
    try {
      target.m_blocks.Append(copy);
    } catch (...) {
      std::free(copy);
      throw;
    }
  }
  return true;
}

long TinBitmap::CountSetBits() const { return static_cast<long>(CountSetBitsInBlocks(m_blocks)); }

bool TinBitmap::Init() { return InitBitBlocks(m_blocks, c_initialBlocks, c_blockGrowStep); }

bool TinBitmap::Expand(long n) {
  if (n < 1 || n > INT_MAX) return false;
  return ExpandBitBlocks(m_blocks, static_cast<int>(n));
}

unsigned char* TinBitmap::CreateAndInitBlock() { return CreateBitBlock(); }

unsigned char* TinBitmap::BlockForSet(uint64_t k) {
  // A closed bitmap is an empty one: the engine closes its outside mask with
  // the channels and sets it again when the TIN is reopened.
  if (!m_blocks.HasStorage() && !Init()) ThrowFds(TinFdsOutOfMemory);
  return ProvideBitBlock(m_blocks, k);
}
