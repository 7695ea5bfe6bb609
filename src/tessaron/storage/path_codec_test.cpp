#include "tessaron/storage/path_codec.h"

#include <gtest/gtest.h>

#include "tessaron/storage/platform_file.h"

namespace {

using tessaron::Utf8FromWidePath;
using tessaron::WidePathFromUtf8;

TEST(PathCodec, RoundTripsEveryLengthOfSequence) {
  const std::wstring wide = L"dir/\u00e9t\u00e9/\u20ac/\U0001F30D/a";
  const auto narrow = Utf8FromWidePath(wide);
  ASSERT_TRUE(narrow);
  EXPECT_EQ(*narrow, "dir/\xc3\xa9t\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x8c\x8d/a");
  EXPECT_EQ(WidePathFromUtf8(*narrow), wide);
  EXPECT_EQ(WidePathFromUtf8(""), std::wstring());
}

TEST(PathCodec, RefusesWhatIsNotUtf8) {
  const char* cases[] = {
      "a\x80z",              // stray continuation byte
      "a\xc3",               // truncated at the end
      "a\xe2\x82z",          // truncated inside
      "\xc0\xaf",            // overlong '/'
      "\xe0\x80\xaf",        // overlong '/' in three bytes
      "\xed\xa0\x80",        // surrogate
      "\xf4\x90\x80\x80",    // beyond U+10FFFF
      "\xff",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(WidePathFromUtf8(text));
  }
  EXPECT_FALSE(Utf8FromWidePath(std::wstring(1, static_cast<wchar_t>(0xD800))));
  EXPECT_FALSE(Utf8FromWidePath(std::wstring(1, static_cast<wchar_t>(0x110000))));
}

TEST(PathCodec, ThePlatformLayerOpensNothingForAnUnencodablePath) {
  // A lone surrogate has no UTF-8 form: the platform layer must not turn it
  // into some other name that might exist.
  const std::wstring bad = std::wstring(L"x") + static_cast<wchar_t>(0xDC00);
  EXPECT_EQ(tessaron::internal::NarrowPath(bad.c_str()), "");
  EXPECT_FALSE(tessaron::internal::PathExists(bad.c_str()));
  EXPECT_EQ(tessaron::internal::OpenFile(bad.c_str(), "rb"), nullptr);
}

}  // namespace
