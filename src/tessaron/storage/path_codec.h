// Paths between the host's narrow form (UTF-8, what std::filesystem::path
// holds on Linux) and the wide form the library's entry points take (one
// wchar_t per Unicode code point).
//
// Both directions are strict: a byte sequence that is not UTF-8 (a stray
// continuation byte, a truncated sequence, an overlong form, a surrogate, a
// code point beyond U+10FFFF) and a wide string holding a surrogate or a
// value beyond U+10FFFF have no counterpart, and give no value. Replacing
// them (with U+FFFD, say) would name another file, possibly an existing one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tessaron/export.h"

namespace tessaron {

TESSARON_API std::optional<std::wstring> WidePathFromUtf8(std::string_view utf8);
TESSARON_API std::optional<std::string> Utf8FromWidePath(std::wstring_view wide);

}  // namespace tessaron
