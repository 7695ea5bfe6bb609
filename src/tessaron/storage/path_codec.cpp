/*
 * Converts paths between UTF-8 and wide strings one code point at a time, giving up with nullopt
 * at the first invalid unit, so no partial result escapes. Both directions share IsScalarValue as
 * the final test of a code point. The decoder also has to check sequence length, continuation
 * bytes and overlong forms.
 */
#include "tessaron/storage/path_codec.h"

#include <cstdint>

namespace tessaron {

namespace {

bool IsScalarValue(uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

std::optional<std::wstring> WidePathFromUtf8(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    uint32_t c = 0;
    int extra = 0;
    uint32_t smallest = 0;  // below it the sequence is an overlong form
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F, extra = 1, smallest = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F, extra = 2, smallest = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07, extra = 3, smallest = 0x10000;
    } else {
      return std::nullopt;
    }
    // Ensures that the lead byte and all its continuation bytes lie inside the input before the
    // loop reads them.
    if (s.size() - i <= static_cast<size_t>(extra)) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((d & 0xC0) != 0x80) return std::nullopt;
      // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
      c = (c << 6) | (d & 0x3F);
    }
    // C0 AF decodes to 0x2F, below the two-byte minimum 0x80, and is refused here.
    if (c < smallest || !IsScalarValue(c)) return std::nullopt;
    out.push_back(static_cast<wchar_t>(c));
    i += 1 + static_cast<size_t>(extra);
  }
  return out;
}

std::optional<std::string> Utf8FromWidePath(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (const wchar_t w : wide) {
    const auto c = static_cast<uint32_t>(w);
    if (!IsScalarValue(c)) return std::nullopt;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // For 0xE9 the top bits give C3 and the low six bits give A9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace tessaron
