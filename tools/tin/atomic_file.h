// Outputs that appear only when complete.
//
// AtomicFile writes to a temporary file in the target's directory (same file
// system, so the final rename is atomic) and renames it over the target in
// Commit(). Destroyed without Commit() (an error, an exception) it removes
// the temporary, so a reader never sees a partial output under the real
// name. The file gets the usual permissions (0666 less the umask).
//
// AtomicDirectory does the same for a directory of files (a saved TIN):
// the caller fills Path(), Commit() puts it in place of the target,
// replacing an existing target only after the new one is complete.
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

class AtomicDirectory {
 public:
  explicit AtomicDirectory(std::filesystem::path target);
  AtomicDirectory(const AtomicDirectory&) = delete;
  AtomicDirectory& operator=(const AtomicDirectory&) = delete;
  ~AtomicDirectory();

  // The temporary directory to fill.
  const std::filesystem::path& Path() const { return m_temporary; }
  const std::filesystem::path& Target() const { return m_target; }

  // Moves the filled directory to the target. An existing target is moved
  // aside first and removed once the new one is in place (restored if the
  // move fails); a target that is not a directory is refused.
  void Commit();
  void Discard();

 private:
  std::filesystem::path m_target;
  std::filesystem::path m_temporary;
};

}  // namespace tin
