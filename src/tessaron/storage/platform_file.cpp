/*
 * Wraps POSIX and stdio file calls behind wide paths, reporting failure as false, null or -1
 * rather than by exception. Path-based functions reject null, then pass the path through
 * NarrowPath, whose empty result makes the system call fail. The functions on an open FILE* work
 * by absolute offset and do not depend on where the previous call left the stream.
 */
#include "tessaron/storage/platform_file.h"

#include "tessaron/storage/path_codec.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessaron::internal {

std::string NarrowPath(const wchar_t* path) {
  if (path == nullptr) return std::string();
  // No system call accepts the empty path: a wide path without a UTF-8 form
  // fails to open instead of naming some other file.
  return Utf8FromWidePath(path).value_or(std::string());
}

std::wstring WidenPath(const std::string& s) { return WidePathFromUtf8(s).value_or(std::wstring()); }

bool PathExists(const wchar_t* path) {
  struct stat st;
  // stat follows symbolic links, so a link whose target is missing counts as absent.
  return path != nullptr && ::stat(NarrowPath(path).c_str(), &st) == 0;
}

bool IsDirectory(const wchar_t* path) {
  struct stat st;
  return path != nullptr && ::stat(NarrowPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeOneDirectory(const wchar_t* path) {
  // The process umask still removes bits from 0777. An existing directory gives false, like any
  // other failure.
  return path != nullptr && ::mkdir(NarrowPath(path).c_str(), 0777) == 0;
}

bool RemoveFile(const wchar_t* path) {
  return path != nullptr && ::unlink(NarrowPath(path).c_str()) == 0;
}

bool IsSameDirectory(const wchar_t* a, const wchar_t* b) {
  struct stat sa, sb;
  if (a == nullptr || b == nullptr) return false;
  if (::stat(NarrowPath(a).c_str(), &sa) != 0 || ::stat(NarrowPath(b).c_str(), &sb) != 0) return false;
  // Device and inode must both match, since inode numbers are unique only within one file system.
  return S_ISDIR(sa.st_mode) && S_ISDIR(sb.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsSameFile(const wchar_t* a, const wchar_t* b) {
  struct stat sa, sb;
  if (a == nullptr || b == nullptr) return false;
  if (::stat(NarrowPath(a).c_str(), &sa) != 0 || ::stat(NarrowPath(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool RenameFile(const wchar_t* from, const wchar_t* to) {
  return from != nullptr && to != nullptr && std::rename(NarrowPath(from).c_str(), NarrowPath(to).c_str()) == 0;
}

bool ReadAt(std::FILE* f, int64_t offset, void* buffer, size_t bytes) {
  // Seeking on each call also meets the C rule that an update stream be repositioned between
  // reading and writing.
  if (f == nullptr || offset < 0 || ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(buffer, 1, bytes, f) == bytes;
}

bool WriteAt(std::FILE* f, int64_t offset, const void* buffer, size_t bytes) {
  if (f == nullptr || offset < 0 || ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  // Success means that stdio took the bytes; a disk error may surface only at a later flush or
  // close.
  return std::fwrite(buffer, 1, bytes, f) == bytes;
}

int64_t OpenFileSize(std::FILE* f) {
  struct stat st;
  // Bytes still in the stdio buffer are unknown to fstat, so they are flushed first.
  if (f == nullptr || std::fflush(f) != 0 || ::fstat(::fileno(f), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::FILE* OpenFile(const wchar_t* path, const char* mode) {
  if (path == nullptr || *path == 0) return nullptr;
  std::FILE* f = std::fopen(NarrowPath(path).c_str(), mode);
  if (f == nullptr) return nullptr;
  // A directory opens for reading on Linux; it is never a channel file.
  struct stat st;
  // Checking the open descriptor instead of the path examines the very object that was opened.
  if (::fstat(::fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

int64_t FileSize(const wchar_t* path) {
  struct stat st;
  // Directories and other non-regular files have no usable size here and give -1.
  if (path == nullptr || ::stat(NarrowPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

}  // namespace tessaron::internal
