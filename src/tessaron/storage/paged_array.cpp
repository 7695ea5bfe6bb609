#include "tessaron/storage/paged_array.h"

#include "tessaron/storage/platform_file.h"

namespace tessaron::internal {

void ThrowFds(TinFdsException e) { throw e; }

std::FILE* OpenFileForLoad(const std::wstring& path) { return OpenFile(path.c_str(), "rb"); }

long long FileSizeForBind(const wchar_t* path) { return FileSize(path); }

}  // namespace tessaron::internal
