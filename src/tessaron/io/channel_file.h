// Internal header, not installed: writing a channel back to its file.
//
// A channel file is the channel's elements 1..n, fixed-size records without
// header, each converted by the channel's write hook (big-endian core
// channels, little-endian tags and descriptions). The element count is not
// stored: it follows from the file size.
//
// Every write goes to a temporary file beside the target which then replaces
// it by rename, so a failed save never leaves a half-written file under a
// channel's name: either the old file or the complete new one is there.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tessaron/storage/paged_array.h"
#include "tessaron/storage/platform_file.h"

namespace tessaron::internal {

// How a save applies its limit to a channel.
enum class ChannelVariant {
  Cut,          // tnxy, tnz, tnod, tedg: a limit above the count fails
  CutOrDelete,  // tnodinfo, teval and the descriptions: as Cut; empty -> file deleted
  Sparse,       // tnval, ttval: a larger limit pads with the default; empty -> deleted
  Whole,        // tdenv, thul: every element, no limit
};

// The temporary name a channel is written under before it replaces `path`.
std::wstring TemporaryPathFor(const wchar_t* path);

// Copies `from` to `to` byte for byte (through a temporary name). False when
// either file cannot be opened or a read or write fails.
bool CopyChannelFile(const wchar_t* from, const wchar_t* to);

// Whether a hook converts any buffer word by word (the byte swappers), so
// that one call can convert many records at once.
bool IsWordSwapHook(TinByteHook hook);

// Writes `count` records produced by `fill` (which fills a buffer of up to
// 1024 elements starting at a 1-based index) to `path` through a temporary
// file. Shared by every channel type.
template <typename T, typename Fill>
bool WriteRecords(const wchar_t* path, int count, TinByteHook hook, Fill fill) {
  const std::wstring temp = TemporaryPathFor(path);
  FileHandle file(temp.c_str(), "wb");
  if (!file) return false;
  constexpr int c_chunk = 16384;  // 16 pages per write
  std::vector<T> buffer(static_cast<size_t>(count < c_chunk ? (count > 0 ? count : 1) : c_chunk));
  const bool wholeBuffer = IsWordSwapHook(hook);
  bool ok = true;
  for (int first = 1; ok && first <= count; first += c_chunk) {
    const int n = count - first + 1 < c_chunk ? count - first + 1 : c_chunk;
    fill(buffer.data(), first, n);
    if (wholeBuffer)
      hook(buffer.data(), n * static_cast<int>(sizeof(T)));
    else if (hook != nullptr)
      for (int k = 0; k < n; ++k) hook(&buffer[k], static_cast<int>(sizeof(T)));
    ok = std::fwrite(buffer.data(), sizeof(T), static_cast<size_t>(n), file.get()) == static_cast<size_t>(n);
  }
  ok = file.Close() && ok;
  if (ok) ok = RenameFile(temp.c_str(), path);
  if (!ok) {
    // The caller reports the cause (a full disk): the clean-up keeps it.
    const int cause = errno;
    RemoveFile(temp.c_str());
    errno = cause;
  }
  return ok;
}

// Saves a channel to `path`. A channel still bound to an unread file is not
// loaded: into its own file nothing is written, elsewhere the file is copied
// (the limit is not applied to a copy). `defaultValue` is the fill of the
// holes of a sparse channel (null for the others).
template <typename T>
bool SaveToFile(TinArrayBase<T>& array, const wchar_t* path, int limit, ChannelVariant variant,
                const T* defaultValue = nullptr) {
  // errno tells the caller why this save failed, if the system said why.
  errno = 0;
  if (path == nullptr || *path == 0) return false;
  if (array.NeedsLoad()) {
    const std::wstring& bound = array.GetFilePath();
    if (bound == path || IsSameFile(bound.c_str(), path)) return true;
    return CopyChannelFile(bound.c_str(), path);
  }
  int count = array.GetCount();
  int written = count;
  switch (variant) {
    case ChannelVariant::Cut:
    case ChannelVariant::CutOrDelete:
      if (limit > count) return false;
      if (limit >= 0 && limit < count) array.SetCount(limit, true);
      break;
    case ChannelVariant::Sparse:
      if (limit >= 0 && limit < count) array.SetCount(limit, true);
      break;
    case ChannelVariant::Whole:
      break;
  }
  count = array.GetCount();
  written = count;
  if (count == 0 && (variant == ChannelVariant::CutOrDelete || variant == ChannelVariant::Sparse)) {
    RemoveFile(path);
    return true;
  }
  // A sparse channel shorter than its element kind is padded, so that the
  // file holds one value per node or triangle.
  if (variant == ChannelVariant::Sparse && limit > count) written = limit;
  constexpr int c_pageSize = TinArrayBase<T>::c_pageSize;
  return WriteRecords<T>(path, written, array.writeHook, [&](T* out, int first, int n) {
    for (int k = 0; k < n;) {
      const int i = first + k;
      const int p0 = (i - 1) / c_pageSize;
      const int slot = (i - 1) % c_pageSize;
      int run = c_pageSize - slot;
      if (run > n - k) run = n - k;
      if (i + run - 1 > count) run = i > count ? n - k : count - i + 1;
      const T* page = i <= count && p0 < array.GetPageCount() ? array.GetPage(p0) : nullptr;
      if (page != nullptr) {
        std::memcpy(&out[k], &page[slot], sizeof(T) * static_cast<size_t>(run));
      } else {
        for (int r = 0; r < run; ++r) {
          if (defaultValue != nullptr)
            out[k + r] = *defaultValue;
          else
            std::memset(&out[k + r], 0, sizeof(T));
        }
      }
      k += run;
    }
  });
}

}  // namespace tessaron::internal
