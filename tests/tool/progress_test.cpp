#include "progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Drawn(bool enabled, std::uint64_t total) {
  std::FILE* f = std::tmpfile();
  {
    tin::Progress bar("Reading", total, f, enabled);
    for (std::uint64_t i = 0; i <= 100000; ++i) bar.Update(i);
  }
  std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  return text;
}

TEST(Progress, DrawsInPlaceAndErasesItself) {
  const std::string text = Drawn(true, 100000);
  EXPECT_EQ(text.rfind("\rReading [", 0), 0u) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos);  // one line, redrawn with '\r'
  EXPECT_EQ(text.back(), '\r');                    // erased at the end
  EXPECT_LT(text.size(), 2000u);                   // throttled, not once per update
  EXPECT_NE(Drawn(true, 0).find("\rReading 0"), std::string::npos);  // unknown total: a count
}

TEST(Progress, SilentWhenDisabled) { EXPECT_EQ(Drawn(false, 100), ""); }

}  // namespace
