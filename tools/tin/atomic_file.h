// Outputs that appear only when complete.
//
// AtomicFile writes to a temporary file in the target's directory (same file
// system, so the final rename is atomic) and renames it over the target in
// Commit(). Destroyed without Commit() (an error, an exception) it removes
// the temporary, so a reader never sees a partial output under the real
// name. The file gets the usual permissions (0666 less the umask).
//
// (A saved TIN directory is put in place the same way by tessaron::Tin::Save.)
//
// Errors throw tin::Error "PATH: what is wrong", naming the target.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "error.h"

namespace tin {

class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path target);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // Buffered stream onto the temporary file. A write error puts it in the
  // bad state; Commit() reports it.
  std::ostream& Stream() { return *m_stream; }
  const std::filesystem::path& Target() const { return m_target; }
  const std::filesystem::path& TemporaryPath() const { return m_temporary; }

  // Flushes, syncs, closes and renames onto the target.
  void Commit();
  // Removes the temporary now (also done by the destructor).
  void Discard();

 private:
  class FdBuf;
  std::filesystem::path m_target;
  std::filesystem::path m_temporary;
  int m_fd = -1;
  std::unique_ptr<FdBuf> m_buf;
  std::unique_ptr<std::ostream> m_stream;
};

}  // namespace tin
