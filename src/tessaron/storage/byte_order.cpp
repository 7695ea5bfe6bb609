/*
 * Reverses the bytes of 2-, 4- or 8-byte words in place, in three loops that differ only in word
 * size, beside a do-nothing function with the same signature.
 */
#include "tessaron/storage/byte_order.h"

#include <cstdint>
#include <cstring>

namespace tessaron::internal {

void SwapWords16(void* buffer, int byteCount) {
  auto* p = static_cast<unsigned char*>(buffer);
  // With byteCount 5, the words at 0 and 2 are swapped and byte 4 stays.
  for (int i = 0; i + 2 <= byteCount; i += 2) {
    uint16_t w;
    // Copying through memcpy lets the buffer have any alignment.
    std::memcpy(&w, p + i, 2);
    w = __builtin_bswap16(w);
    std::memcpy(p + i, &w, 2);
  }
}

void SwapWords32(void* buffer, int byteCount) {
  auto* p = static_cast<unsigned char*>(buffer);
  for (int i = 0; i + 4 <= byteCount; i += 4) {
    uint32_t w;
    std::memcpy(&w, p + i, 4);
    w = __builtin_bswap32(w);
    std::memcpy(p + i, &w, 4);
  }
}

void SwapWords64(void* buffer, int byteCount) {
  auto* p = static_cast<unsigned char*>(buffer);
  for (int i = 0; i + 8 <= byteCount; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    w = __builtin_bswap64(w);
    std::memcpy(p + i, &w, 8);
  }
}

void NoSwap(void*, int) {}

}  // namespace tessaron::internal
