// Internal header, not installed: byte-order converters of the channel files.
// Each reverses the bytes of every whole 2-, 4- or 8-byte word of a buffer in
// place (a trailing partial word is left alone); the swap is its own inverse,
// so one function serves as read and write hook.
#pragma once

namespace tessaron::internal {
void SwapWords16(void* buffer, int byteCount);
void SwapWords32(void* buffer, int byteCount);
void SwapWords64(void* buffer, int byteCount);
void NoSwap(void* buffer, int byteCount);
}  // namespace tessaron::internal
