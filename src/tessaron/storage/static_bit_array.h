// StaticBitArray: a dense, fixed-size array of n bits with 1-based indexes,
// stored in ((n - 1) >> 3) + 1 zeroed bytes in the bit order of bitmap.h
// (index 1 is the most significant bit of byte 0).
//
// The bits past n in the last byte are storage, not indexes: SetAll sets
// them and HasSetBit sees them, while GetSetBitCount counts only 1 .. n.
// Index errors throw TinFdsBadIndex, allocation failure TinFdsOutOfMemory.
#pragma once

#include "tessaron/export.h"
#include "tessaron/storage/fds_exception.h"

class TESSARON_API StaticBitArray {
 public:
  // n < 1 gives an empty array (no storage). Throws TinFdsOutOfMemory when
  // the storage cannot be allocated (or n exceeds the int bit count).
  explicit StaticBitArray(long n);
  ~StaticBitArray();
  StaticBitArray(const StaticBitArray&) = delete;
  StaticBitArray& operator=(const StaticBitArray&) = delete;

  // i outside 1 .. n throws TinFdsBadIndex.
  unsigned char GetBit(long i) const;
  void SetBit(long i);
  void ResetBit(long i);

  long GetArraySize() const { return m_bitCount; }
  // Every bit of every storage byte, including those past n.
  void SetAll();
  void Reset();
  // Drops the contents and starts again as the constructor would; false
  // (and an empty array) when the storage cannot be allocated.
  bool ReSize(long n);
  // Whether any storage byte is nonzero (bits past n included).
  bool HasSetBit() const;
  // Set bits among indexes 1 .. n.
  long GetSetBitCount() const;

 private:
  bool Init(long n);
  // The byte holding index i; throws TinFdsBadIndex outside 1 .. n.
  unsigned char& ByteOf(long i) const;

  int m_byteCount = 0;
  int m_bitCount = 0;
  unsigned char* m_bits = nullptr;
};
