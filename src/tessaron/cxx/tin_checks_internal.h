// Internal header, not installed: what Tin::Open checks before it trusts a
// TIN directory's records.
#pragma once

#include <filesystem>

class Tessaron;

namespace tessaron::internal {

// Throws Error(dir, "the TIN's files are damaged (...)") for the first
// unsound record found.
void CheckOpenedTin(Tessaron& engine, const std::filesystem::path& dir);

}  // namespace tessaron::internal
