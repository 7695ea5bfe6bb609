// TinBitmap64Ext: a directory of 65536 block tables, one per sub-range of
// 2^36 indexes, each driven by the block-table primitives of bitmap.cpp. A
// missing table reads as an all-clear sub-range, so scans skip it whole;
// local positions stay below 2^36, whose block numbers (< 2^23) fit a table.
#include "tessaron/storage/bitmap64_ext.h"

#include <cstdlib>
#include <new>

using namespace tessaron::internal;

namespace {

// The low 36 bits of a 0-based position. Index 2^36 + 1 has k = 2^36: sub-range 1, local position
// 0.
constexpr uint64_t c_localMask = (uint64_t{1} << TinBitmap64Ext::c_subRangeShift) - 1;

}  // namespace

TinBitmap64Ext::TinBitmap64Ext() {
  if (!Init()) ThrowFds(TinFdsOutOfMemory);
}

TinBitmap64Ext::~TinBitmap64Ext() { Close(); }

unsigned char TinBitmap64Ext::GetBit(int64_t i) const {
  if (i < 1 || i > c_maxIndex || m_directory == nullptr) return 0;
  const uint64_t k = static_cast<uint64_t>(i - 1);
  const BitBlockTable* table = m_directory[k >> c_subRangeShift];
  if (table == nullptr) return 0;
  const unsigned char* block = BitBlockAt(*table, k & c_localMask);
  // Byte and mask come from the full k: a sub-range is a whole number of 8192-bit blocks, so the
  // local position would give the same ones.
  return block != nullptr && (block[BitByteOf(k)] & BitMaskOf(k)) != 0;
}

void TinBitmap64Ext::SetBit(int64_t i) {
  if (i < 1 || i > c_maxIndex) ThrowFds(TinFdsBadIndex);
  // After Close the directory is null, and a write brings it back.
  if (m_directory == nullptr && !Init()) ThrowFds(TinFdsOutOfMemory);
  const uint64_t k = static_cast<uint64_t>(i - 1);
  BitBlockTable* table = ProvideSubRange(static_cast<int>(k >> c_subRangeShift));
  if (table == nullptr) ThrowFds(TinFdsOutOfMemory);
  unsigned char* block = ProvideBitBlock(*table, k & c_localMask);
  block[BitByteOf(k)] |= BitMaskOf(k);
}

void TinBitmap64Ext::ResetBit(int64_t i) {
  if (i < 1 || i > c_maxIndex) ThrowFds(TinFdsBadIndex);
  if (m_directory == nullptr) return;
  const uint64_t k = static_cast<uint64_t>(i - 1);
  const BitBlockTable* table = m_directory[k >> c_subRangeShift];
  if (table == nullptr) return;
  unsigned char* block = BitBlockAt(*table, k & c_localMask);
  if (block != nullptr) block[BitByteOf(k)] &= static_cast<unsigned char>(~BitMaskOf(k));
}

int64_t TinBitmap64Ext::GetNextSetBit(int64_t i) const {
  if (i >= c_maxIndex || m_directory == nullptr) return 0;
  // k is the 0-based position of the first candidate, i + 1.
  const uint64_t k = i > 0 ? static_cast<uint64_t>(i) : 0;
  uint64_t local = k & c_localMask;
  // Only the first sub-range starts at the local offset; later ones are scanned from 0, or their
  // lower bits would be skipped.
  for (int s = static_cast<int>(k >> c_subRangeShift); s < m_subRangeLimit; ++s, local = 0) {
    if (m_directory[s] == nullptr) continue;
    const int64_t found = FindSetBitInBlocks(*m_directory[s], local);
    // found is a 0-based local position: s = 3 and found = 8192 give index 3 * 2^36 + 8193.
    if (found >= 0) return (int64_t{s} << c_subRangeShift) + found + 1;
  }
  return 0;
}

bool TinBitmap64Ext::Reset() {
  if (m_directory != nullptr) {
    bool any = false;
    for (int s = 0; s < m_subRangeLimit && !any; ++s) {
      any = m_directory[s] != nullptr && HasSetBitInBlocks(*m_directory[s]);
    }
    // Nothing is set, so the tables and their cleared blocks stay for reuse.
    if (!any) return true;
  }
  Close();
  return Init();
}

void TinBitmap64Ext::Close() {
  if (m_directory == nullptr) return;
  for (int s = 0; s < m_subRangeLimit; ++s) {
    if (m_directory[s] == nullptr) continue;
    CloseBitBlocks(*m_directory[s]);
    delete m_directory[s];
  }
  std::free(m_directory);
  m_directory = nullptr;
  m_subRangeLimit = 0;
}

// Keeps a directory that already exists. calloc zeroes a new one, and the null entries mark
// sub-ranges without a table.
bool TinBitmap64Ext::Init() {
  if (m_directory == nullptr) {
    m_directory = static_cast<BitBlockTable**>(std::calloc(c_subRangeCount, sizeof(BitBlockTable*)));
    if (m_directory == nullptr) return false;
  }
  return ProvideSubRange(0) != nullptr;
}

BitBlockTable* TinBitmap64Ext::ProvideSubRange(int s) {
  if (m_directory[s] != nullptr) return m_directory[s];
  auto* table = new (std::nothrow) BitBlockTable;
  if (table == nullptr) return nullptr;
  if (!InitBitBlocks(*table, c_initialBlocks, c_blockGrowStep)) {
    delete table;
    return nullptr;
  }
  // Stored only once its block table is initialised, so the directory holds no half-made table.
  // The limit rises with it, because scans and Close look no further than m_subRangeLimit.
  m_directory[s] = table;
  if (s >= m_subRangeLimit) m_subRangeLimit = s + 1;
  return table;
}
