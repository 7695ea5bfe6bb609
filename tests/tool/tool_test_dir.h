// A fresh scratch directory per test, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/scratch_dir.h"

namespace tin::testing {

class ScratchDir : public tessaron::testing::ScratchDir {
 protected:
  static std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

}  // namespace tin::testing
