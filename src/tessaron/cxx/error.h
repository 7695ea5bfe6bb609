// The C++ layer's one failure type. Every failure of the layer is a
// tessaron::Error, a std::runtime_error whose what() reads "PATH: what is
// wrong" (or just "what is wrong" when no file is concerned). It carries the
// library's result code (TinFailed when the failure is the layer's own, as a
// damaged record found by the open's checks), the engine's last-error text
// when there was one, and the path. Storage exceptions (TinFdsException)
// thrown by the engine never leave the layer: they arrive as an Error.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tessaron/core/errors.h"
#include "tessaron/export.h"
#include "tessaron/storage/fds_exception.h"

class Tessaron;

namespace tessaron {

class TESSARON_API Error : public std::runtime_error {
 public:
  Error(std::filesystem::path path, const std::string& message, TinErr code = TinFailed,
        std::string detail = std::string());

  TinErr code() const noexcept { return m_code; }
  // The engine's last-error text ("Failed to open tnz file"), or empty.
  const std::string& detail() const noexcept { return m_detail; }
  const std::filesystem::path& path() const noexcept { return m_path; }

 private:
  TinErr m_code;
  std::string m_detail;
  std::filesystem::path m_path;
};

// What a result code means, in words ("a channel file is missing or cannot
// be opened"), followed by the engine's last-error text in parentheses when
// it concerns that code, and "[code N]".
TESSARON_API std::string DescribeResult(TinErr code, const Tessaron* engine);
// What a storage exception means, in words.
TESSARON_API std::string DescribeStorageFailure(TinFdsException e);

}  // namespace tessaron
