// StaticBitArray: one zeroed heap block sized at construction or ReSize.
#include "tessaron/storage/static_bit_array.h"

#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>

using tessaron::internal::ThrowFds;

namespace {

// Indexes are 1-based, so 1 is subtracted before the low three bits pick the position: index 10
// gives 0x80 >> 1 = 0x40, in byte 1.
unsigned char MaskOf(long i) { return static_cast<unsigned char>(0x80u >> ((i - 1) & 7)); }

}  // namespace

StaticBitArray::StaticBitArray(long n) {
  if (!Init(n)) ThrowFds(TinFdsOutOfMemory);
}

StaticBitArray::~StaticBitArray() { std::free(m_bits); }

unsigned char& StaticBitArray::ByteOf(long i) const {
  // An empty array has m_bitCount 0, so every index is refused here before the null m_bits could
  // be read.
  if (i < 1 || i > m_bitCount) ThrowFds(TinFdsBadIndex);
  return m_bits[(i - 1) >> 3];
}

unsigned char StaticBitArray::GetBit(long i) const { return (ByteOf(i) & MaskOf(i)) != 0; }

void StaticBitArray::SetBit(long i) { ByteOf(i) |= MaskOf(i); }

void StaticBitArray::ResetBit(long i) { ByteOf(i) &= static_cast<unsigned char>(~MaskOf(i)); }

void StaticBitArray::SetAll() {
  if (m_bits != nullptr) std::memset(m_bits, 0xFF, static_cast<size_t>(m_byteCount));
}

void StaticBitArray::Reset() {
  if (m_bits != nullptr) std::memset(m_bits, 0, static_cast<size_t>(m_byteCount));
}

bool StaticBitArray::ReSize(long n) {
  // Init overwrites m_bits without freeing it, so the old block has to go first; its contents are
  // lost even if Init then fails.
  std::free(m_bits);
  m_bits = nullptr;
  return Init(n);
}

bool StaticBitArray::HasSetBit() const {
  for (int j = 0; j < m_byteCount; ++j) {
    if (m_bits[j] != 0) return true;
  }
  return false;
}

long StaticBitArray::GetSetBitCount() const {
  // Without this return, an empty array would read m_bits[-1] below.
  if (m_byteCount == 0) return 0;
  long total = 0;
  for (int j = 0; j < m_byteCount - 1; ++j) total += std::popcount(m_bits[j]);
  // Only the leading bits of the last byte are indexes.
  const int used = m_bitCount - 8 * (m_byteCount - 1);
  // used is 1 to 8, so the shift is 0 to 7. For 10 bits, used is 2 and the low byte of the mask is
  // 0xC0.
  const unsigned lastMask = 0xFFu << (8 - used);
  return total + std::popcount(static_cast<unsigned char>(m_bits[m_byteCount - 1] & lastMask));
}

bool StaticBitArray::Init(long n) {
  m_byteCount = 0;
  m_bitCount = 0;
  m_bits = nullptr;
  if (n < 1) return true;
  if (n > INT_MAX) return false;
  const int bytes = static_cast<int>(((n - 1) >> 3) + 1);
  m_bits = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(bytes), 1));
  if (m_bits == nullptr) return false;
  // The counts are set only once the block exists, so a failed allocation leaves a consistent
  // empty array.
  m_byteCount = bytes;
  m_bitCount = static_cast<int>(n);
  return true;
}
