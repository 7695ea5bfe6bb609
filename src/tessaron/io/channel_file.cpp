// Channel files: copying a bound file unread and the temporary names that
// make every channel write all-or-nothing. The record writer itself is a
// template in channel_file.h.
#include "tessaron/io/channel_file.h"

#include <vector>

#include "tessaron/storage/byte_order.h"

namespace tessaron::internal {

std::wstring TemporaryPathFor(const wchar_t* path) {
  // Beside the target, so that the rename stays on one file system; the
  // suffix is no name a TIN directory uses.
  return std::wstring(path) + L".tmp~";
}

bool IsWordSwapHook(TinByteHook hook) {
  return hook == SwapWords16 || hook == SwapWords32 || hook == SwapWords64 || hook == NoSwap;
}

bool CopyChannelFile(const wchar_t* from, const wchar_t* to) {
  FileHandle in(from, "rb");
  if (!in) return false;
  std::setvbuf(in.get(), nullptr, _IONBF, 0);
  const std::wstring temp = TemporaryPathFor(to);
  FileHandle out(temp.c_str(), "wb");
  if (!out) return false;
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
    if (std::ferror(in.get())) {
      ok = false;
      break;
    }
    if (got > 0 && std::fwrite(buffer.data(), 1, got, out.get()) != got) {
      ok = false;
      break;
    }
    if (got < buffer.size()) break;
  }
  ok = out.Close() && ok;
  if (ok) ok = RenameFile(temp.c_str(), to);
  if (!ok) RemoveFile(temp.c_str());
  return ok;
}

}  // namespace tessaron::internal
