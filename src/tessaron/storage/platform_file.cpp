#include "tessaron/storage/platform_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessaron::internal {

std::string NarrowPath(const wchar_t* path) {
  std::string out;
  if (path == nullptr) return out;
  for (const wchar_t* p = path; *p != 0; ++p) {
    uint32_t c = static_cast<uint32_t>(*p);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::wstring WidenPath(const std::string& s) {
  std::wstring out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    uint32_t c;
    int extra;
    if (b < 0x80) { c = b; extra = 0; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
    else { out.push_back(0xFFFD); ++i; continue; }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!ok) { out.push_back(0xFFFD); ++i; continue; }
    out.push_back(static_cast<wchar_t>(c));
    i += extra + 1;
  }
  return out;
}

bool PathExists(const wchar_t* path) {
  struct stat st;
  return path != nullptr && ::stat(NarrowPath(path).c_str(), &st) == 0;
}

bool IsDirectory(const wchar_t* path) {
  struct stat st;
  return path != nullptr && ::stat(NarrowPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeOneDirectory(const wchar_t* path) {
  return path != nullptr && ::mkdir(NarrowPath(path).c_str(), 0777) == 0;
}

bool RemoveFile(const wchar_t* path) {
  return path != nullptr && ::unlink(NarrowPath(path).c_str()) == 0;
}

bool IsSameDirectory(const wchar_t* a, const wchar_t* b) {
  struct stat sa, sb;
  if (a == nullptr || b == nullptr) return false;
  if (::stat(NarrowPath(a).c_str(), &sa) != 0 || ::stat(NarrowPath(b).c_str(), &sb) != 0) return false;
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
  if (f == nullptr || offset < 0 || ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(buffer, 1, bytes, f) == bytes;
}

bool WriteAt(std::FILE* f, int64_t offset, const void* buffer, size_t bytes) {
  if (f == nullptr || offset < 0 || ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fwrite(buffer, 1, bytes, f) == bytes;
}

int64_t OpenFileSize(std::FILE* f) {
  struct stat st;
  if (f == nullptr || std::fflush(f) != 0 || ::fstat(::fileno(f), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::FILE* OpenFile(const wchar_t* path, const char* mode) {
  if (path == nullptr || *path == 0) return nullptr;
  std::FILE* f = std::fopen(NarrowPath(path).c_str(), mode);
  if (f == nullptr) return nullptr;
  // A directory opens for reading on Linux; it is never a channel file.
  struct stat st;
  if (::fstat(::fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

int64_t FileSize(const wchar_t* path) {
  struct stat st;
  if (path == nullptr || ::stat(NarrowPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

}  // namespace tessaron::internal
