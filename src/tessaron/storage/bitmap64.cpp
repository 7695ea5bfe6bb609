// TinBitmap64: the block-table primitives of bitmap.cpp over 64-bit indexes.
// Every entry point checks the full index range first, so the primitives only
// ever see positions whose block number fits the table's int count.
#include "tessaron/storage/bitmap64.h"

using namespace tessaron::internal;

namespace {

uint64_t PositionOf(int64_t i) {
  if (i < 1 || i > TinBitmap64::c_indexUpperBound) ThrowFds(TinFdsBadIndex);
  return static_cast<uint64_t>(i - 1);
}

}  // namespace

TinBitmap64::TinBitmap64() {
  if (!Init()) ThrowFds(TinFdsOutOfMemory);
}

TinBitmap64::~TinBitmap64() { Close(); }

unsigned char TinBitmap64::GetBit(int64_t i) const {
  const uint64_t k = PositionOf(i);
  const unsigned char* block = BitBlockAt(m_blocks, k);
  return block != nullptr && (block[BitByteOf(k)] & BitMaskOf(k)) != 0;
}

void TinBitmap64::SetBit(int64_t i) {
  const uint64_t k = PositionOf(i);
  unsigned char* block = BitBlockAt(m_blocks, k);
  if (block == nullptr) {
    if (!m_blocks.HasStorage() && !Init()) ThrowFds(TinFdsOutOfMemory);
    block = ProvideBitBlock(m_blocks, k);
  }
  block[BitByteOf(k)] |= BitMaskOf(k);
}

void TinBitmap64::ResetBit(int64_t i) {
  const uint64_t k = PositionOf(i);
  unsigned char* block = BitBlockAt(m_blocks, k);
  if (block != nullptr) block[BitByteOf(k)] &= static_cast<unsigned char>(~BitMaskOf(k));
}

int64_t TinBitmap64::GetNextSetBit(int64_t i) const {
  if (i > c_indexUpperBound) ThrowFds(TinFdsBadIndex);
  const int64_t found = FindSetBitInBlocks(m_blocks, i > 0 ? static_cast<uint64_t>(i) : 0);
  if (found >= 0) return found + 1;
  return i < 0 ? i : 0;
}

bool TinBitmap64::Reset() {
  if (m_blocks.HasStorage() && !HasSetBitInBlocks(m_blocks)) return true;
  Close();
  return Init();
}

bool TinBitmap64::Init() { return InitBitBlocks(m_blocks, c_initialBlocks, c_blockGrowStep); }

void TinBitmap64::Close() { CloseBitBlocks(m_blocks); }
