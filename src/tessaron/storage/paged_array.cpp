#include "tessaron/storage/paged_array.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "tessaron/storage/platform_file.h"

namespace tessaron::internal {

void ThrowFds(TinFdsException e) { throw e; }

std::FILE* OpenFileForLoad(const std::wstring& path) { return OpenFile(path.c_str(), "rb"); }

long long FileSizeForBind(const wchar_t* path) { return FileSize(path); }

namespace {
constexpr size_t c_slabAlignment = size_t{2} << 20;
}  // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARON_HEAP_PAGES_ONLY 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TESSARON_HEAP_PAGES_ONLY 1
#endif

// Under AddressSanitizer every page stays a heap block of its own, so that
// a read past a page's end is still caught.
#if defined(__linux__) && !defined(TESSARON_HEAP_PAGES_ONLY)

// Mapped directly rather than through the heap, so that the block starts on
// a huge-page boundary and goes back to the system whole when freed. The
// mapping is made one alignment larger and trimmed to the aligned part.
void* AllocateSlab(size_t bytes) {
  if (bytes == 0 || bytes % c_slabAlignment != 0) return nullptr;
  const size_t mapped = bytes + c_slabAlignment;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + c_slabAlignment - 1) & ~(uintptr_t{c_slabAlignment} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + mapped;
  if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  void* block = reinterpret_cast<void*>(aligned);
  // Only a hint: without huge pages the block still works as plain memory.
  madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}

void FreeSlab(void* block, size_t bytes) {
  if (block != nullptr) munmap(block, bytes);
}

#else

void* AllocateSlab(size_t) { return nullptr; }
void FreeSlab(void*, size_t) {}

#endif

void ReturnFreeHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace tessaron::internal
