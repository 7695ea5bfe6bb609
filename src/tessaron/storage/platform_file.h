// Internal header, not installed: the small platform layer over the standard
// library through which the library touches the file system. Paths arrive as
// wide strings and are converted to the platform's narrow encoding (UTF-8).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tessaron::internal {

// Through the exported codec (path_codec.h); a path without a counterpart
// gives the empty string, which every file operation refuses.
std::string NarrowPath(const wchar_t* path);
std::wstring WidenPath(const std::string& utf8);

bool PathExists(const wchar_t* path);
bool IsDirectory(const wchar_t* path);
bool MakeOneDirectory(const wchar_t* path);  // one level; false when it fails
bool RemoveFile(const wchar_t* path);
// Whether both paths exist and name the same directory (device and inode),
// which is how "the same directory" must be decided on a case-sensitive file
// system.
bool IsSameDirectory(const wchar_t* a, const wchar_t* b);

// Whether both paths exist and name the same file system object.
bool IsSameFile(const wchar_t* a, const wchar_t* b);
// Atomically replaces `to` by `from` (both on the same file system).
bool RenameFile(const wchar_t* from, const wchar_t* to);

// fopen by wide path; mode as for fopen ("rb", "wb", "r+b").
std::FILE* OpenFile(const wchar_t* path, const char* mode);
// Size in bytes of an existing file, or -1.
int64_t FileSize(const wchar_t* path);

// Random-access I/O at absolute byte offsets (the mask record files). Each
// returns false unless every byte was transferred.
bool ReadAt(std::FILE* f, int64_t offset, void* buffer, size_t bytes);
bool WriteAt(std::FILE* f, int64_t offset, const void* buffer, size_t bytes);
// Size of an open file, or -1.
int64_t OpenFileSize(std::FILE* f);

// Owns a FILE* and closes it on scope exit.
class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(const wchar_t* path, const char* mode) : m_file(OpenFile(path, mode)) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  // Closes what it held, then opens `path`; false when the open fails.
  bool Open(const wchar_t* path, const char* mode) {
    Close();
    m_file = OpenFile(path, mode);
    return m_file != nullptr;
  }
  explicit operator bool() const { return m_file != nullptr; }
  std::FILE* get() const { return m_file; }
  // Returns false when the close (the final flush) failed.
  bool Close() {
    bool ok = true;
    if (m_file != nullptr) ok = std::fclose(m_file) == 0;
    m_file = nullptr;
    return ok;
  }

 private:
  std::FILE* m_file = nullptr;
};

}  // namespace tessaron::internal
