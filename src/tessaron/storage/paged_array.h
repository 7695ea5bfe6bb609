// Paged element arrays: the storage of every channel of a TIN.
//
// Elements are 1-based. Element i lives on page ((i - 1) >> 10) + 1 at slot
// (i - 1) & 1023; a page is a block of 1024 elements that never moves, so a
// reference to an element stays valid until its page is released.
//
// Large arrays take their pages from slabs: runs of 2 MB blocks the system
// may back with huge pages. Searches and edits read a TIN's records in no
// useful order, and with one translation entry per 4 KB nearly every such
// read misses the translation cache as well as the data cache; a slab
// needs one entry per 2 MB. A slab's pages are handed out in page order, so
// they hold consecutive pages of the array; small arrays keep one heap
// block per page and waste nothing.
//
// An array may be bound to a channel file. Binding takes the element count
// from the file size and reads nothing; the first access afterwards loads the
// whole file in one pass (one block read per page, the read hook applied to
// every element). A failed load is not retried: the access throws
// TinFdsLoadFailure once and later accesses see what is in memory.
//
// Misuse and exhaustion throw TinFdsException (see fds_exception.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tessaron/storage/fds_exception.h"
#include "tessaron/storage/simple_array.h"

namespace tessaron::internal {
// A zeroed block of `bytes` (a multiple of 2 MB) aligned to 2 MB and offered
// to the system for huge pages; nullptr when none can be had.
TESSARON_API void* AllocateSlab(size_t bytes);
TESSARON_API void FreeSlab(void* block, size_t bytes);
// Hands the heap's free memory back to the system. Slabs do not come from
// the heap, so scratch memory freed before large arrays are allocated would
// otherwise stay resident beside them.
TESSARON_API void ReturnFreeHeap();
}  // namespace tessaron::internal

// Applied to one element (or a buffer) of the given byte count: the channel
// byte-order converters.
using TinByteHook = void (*)(void* element, int byteCount);

template <typename T>
class TinArrayBase {
 public:
  static constexpr int c_pageShift = 10;
  static constexpr int c_pageSize = 1 << c_pageShift;
  static constexpr int c_pageMask = c_pageSize - 1;

  TinArrayBase() {
    initialised = pageTable.Init(100, 10);
    if (!initialised) tessaron::internal::ThrowFds(TinFdsOutOfMemory);
  }
  static constexpr size_t c_pageBytes = sizeof(T) * c_pageSize;
  virtual ~TinArrayBase() { FreePages(); }
  TinArrayBase(const TinArrayBase&) = delete;
  TinArrayBase& operator=(const TinArrayBase&) = delete;

  // Called on a page that is about to be filled.
  virtual void InitPage(T* page) = 0;

  T& GetElement(int i) {
    if (!initialised) [[unlikely]] tessaron::internal::ThrowFds(TinFdsNotInitialised);
    if (i < 1 || i > count) [[unlikely]] tessaron::internal::ThrowFds(TinFdsBadIndex);
    if (needsLoad) [[unlikely]] LoadOrThrow();
    const int p = (i - 1) >> c_pageShift;
    if (p >= pageTable.count) [[unlikely]] tessaron::internal::ThrowFds(TinFdsBadIndex);
    return pageTable.data[p][(i - 1) & c_pageMask];
  }

  // Unchecked: for loops that own the array and have made every index they
  // use valid beforehand (pages allocated, file loaded). Neither counts nor
  // loads. REQUIRES: 1 <= i <= GetPageCount() * c_pageSize, !NeedsLoad().
  T& ElementAt(int i) { return pageTable.data[(i - 1) >> c_pageShift][(i - 1) & c_pageMask]; }

  void PutElement(const T& value, int i) {
    if (!initialised) [[unlikely]] tessaron::internal::ThrowFds(TinFdsNotInitialised);
    if (i < 1) [[unlikely]] tessaron::internal::ThrowFds(TinFdsBadIndex);
    if (needsLoad) [[unlikely]] LoadOrThrow();
    const int p = (i - 1) >> c_pageShift;
    if (p >= pageTable.count) [[unlikely]] {
      if (!AllocatePages(p + 1 - pageTable.count)) tessaron::internal::ThrowFds(TinFdsOutOfMemory);
    }
    pageTable.data[p][(i - 1) & c_pageMask] = value;
    if (i > count) count = i;
  }

  void AppendElement(const T& value) { PutElement(value, count + 1); }

  // Appends n pages to the page table (n < 1 does nothing). False when a page
  // cannot be allocated; throws without a table or when the table cannot grow.
  bool AllocatePages(int n) {
    if (!initialised) tessaron::internal::ThrowFds(TinFdsNotInitialised);
    // The table at once: grown by its step per page, a table of many pages
    // would be copied over and over.
    if (n > 0) pageTable.Reserve(pageTable.count + n);
    for (int k = 0; k < n; ++k) {
      T* page = TakeSlabPage(n - k);
      if (page == nullptr) page = static_cast<T*>(std::malloc(c_pageBytes));
      if (page == nullptr) return false;
      // Reserved above: the append cannot fail.
      pageTable.Append(page);
    }
    return true;
  }

  // At least `pages` pages; throws TinFdsOutOfMemory when one cannot be had,
  // so that no caller writes through a page that is not there.
  void EnsurePages(int pages) {
    if (pages > pageTable.count && !AllocatePages(pages - pageTable.count))
      tessaron::internal::ThrowFds(TinFdsOutOfMemory);
  }

  // Reads the bound file. See the header comment; returns false on failure.
  bool LoadFromFile() {
    needsLoad = false;
    if (filePath.empty()) return false;
    std::FILE* f = OpenForLoad();
    if (f == nullptr) return false;
    const int pagesNeeded = count == 0 ? 0 : ((count - 1) >> c_pageShift) + 1;
    if (pagesNeeded > pageTable.count && !AllocatePages(pagesNeeded - pageTable.count)) {
      std::fclose(f);
      return false;
    }
    std::rewind(f);
    std::setvbuf(f, nullptr, _IONBF, 0);
    int read = 0;
    for (int p = 0; p < pageTable.count && read < count && !std::feof(f); ++p) {
      T* page = pageTable.data[p];
      int want = c_pageSize;
      if (read + c_pageSize > count) {
        want = count - read;
        InitPage(page);
      }
      const size_t got = std::fread(page, sizeof(T), static_cast<size_t>(want), f);
      if (std::ferror(f)) {
        std::fclose(f);
        return false;
      }
      if (readHook != nullptr && hooksTakeBuffers)
        readHook(page, static_cast<int>(got * sizeof(T)));
      else if (readHook != nullptr)
        for (size_t k = 0; k < got; ++k) readHook(&page[k], static_cast<int>(sizeof(T)));
      read += static_cast<int>(got);
    }
    std::fclose(f);
    return true;
  }

  // Cuts the array to n elements; with releasePages the pages after the one
  // holding element n are freed. False for n < 0 or n > count.
  bool SetCount(int n, bool releasePages) {
    if (n < 0 || n > count) return false;
    if (releasePages) {
      const int keep = n == 0 ? 0 : ((n - 1) >> c_pageShift) + 1;
      if (keep < pageTable.count) {
        for (int p = keep; p < pageTable.count; ++p) FreePage(pageTable.data[p]);
        pageTable.count = keep;
        ReleaseSlabsFrom(keep);
      }
    }
    count = n;
    return true;
  }

  // Frees every page, the page table and the binding; every access throws
  // TinFdsNotInitialised until ResetPageTable.
  void Release() {
    FreePages();
    pageTable.Free();
    filePath.clear();
    count = 0;
    initialised = false;
    needsLoad = false;
  }

  // An empty page table again (100 entries, grow step 10). The caller stores
  // the result in `initialised`.
  bool ResetPageTable() {
    if (pageTable.HasStorage() && pageTable.capacity == 100 && pageTable.growStep == 10) {
      FreePages();
      pageTable.count = 0;
    } else {
      FreePages();
      pageTable.Free();
      pageTable.Init(100, 10);
    }
    initialised = pageTable.HasStorage();
    return initialised;
  }

  // Binds the array to a channel file: the count becomes the number of whole
  // records the file holds and the contents are read on the next access.
  // False (nothing changed) when the file does not exist or is too large to
  // address with int indexes.
  bool BindFile(const wchar_t* path);

  int GetCount() const { return count; }
  // Lowers (or, for a caller that knows the pages exist, sets) the count
  // without touching pages; used when a TIN's element count changes.
  void SetCountDirect(int n) { count = n; }
  int GetPageCount() const { return pageTable.count; }
  T* GetPage(int p0) { return pageTable.data[p0]; }  // 0-based page, no checks
  bool IsInitialised() const { return initialised; }
  bool NeedsLoad() const { return needsLoad; }
  const std::wstring& GetFilePath() const { return filePath; }
  // Loads a bound file now if it has not been read; throws on failure.
  void EnsureLoaded() {
    if (needsLoad) LoadOrThrow();
  }

  TinByteHook readHook = nullptr;
  TinByteHook writeHook = nullptr;
  // Set when the hooks convert any buffer word by word (the byte swappers),
  // so that a load converts a whole page with one call: the per-element call
  // costs more than the swap itself.
  bool hooksTakeBuffers = false;

 protected:
  void LoadOrThrow() {
    if (!LoadFromFile()) tessaron::internal::ThrowFds(TinFdsLoadFailure);
  }
  void FreePages() {
    if (pageTable.HasStorage()) {
      for (int p = 0; p < pageTable.count; ++p) FreePage(pageTable.data[p]);
      pageTable.count = 0;
    }
    ReleaseSlabsFrom(0);
  }
  std::FILE* OpenForLoad();

  TinSimpleArray<T*> pageTable;
  int count = 0;

 private:
  static constexpr size_t c_slabBytes = size_t{2} << 20;
  // Table index of the slab's first page; its pages follow in table order.
  struct Slab {
    char* base;
    size_t bytes;
    int firstPage;
  };

  bool InSlab(const T* page) const {
    const char* p = reinterpret_cast<const char*>(page);
    for (int s = 0; s < slabs.GetCount(); ++s) {
      const Slab& b = slabs.Data()[s];
      if (p >= b.base && p < b.base + b.bytes) return true;
    }
    return false;
  }
  void FreePage(T* page) {
    if (!InSlab(page)) std::free(page);
  }

  // The next page of the newest slab, starting a slab when the array is
  // large, or about to be: nullptr means a heap page (a small array, or no
  // slab to be had).
  T* TakeSlabPage(int wanted) {
    if (spareCount == 0) {
      const size_t held = static_cast<size_t>(pageTable.count) * c_pageBytes;
      const size_t asked = static_cast<size_t>(wanted) * c_pageBytes;
      if (held < c_slabBytes && asked < c_slabBytes) return nullptr;
      const size_t bytes = (std::max(asked, c_slabBytes) + c_slabBytes - 1) / c_slabBytes * c_slabBytes;
      if (!slabs.HasStorage() && !slabs.Init(4, 16)) return nullptr;
      if (slabs.GetCount() == slabs.GetCapacity()) {
        try {
          slabs.Reserve(slabs.GetCount() + 1);
        } catch (const TinFdsException&) {
          return nullptr;
        }
      }
      char* block = static_cast<char*>(tessaron::internal::AllocateSlab(bytes));
      if (block == nullptr) return nullptr;
      slabs.Append(Slab{block, bytes, pageTable.count});
      spare = block;
      spareCount = static_cast<int>(bytes / c_pageBytes);
    }
    T* page = reinterpret_cast<T*>(spare);
    spare += c_pageBytes;
    --spareCount;
    return page;
  }

  // After the table was cut to `keep` pages: slabs holding only pages at or
  // beyond it go back to the system, and the newest one left hands out its
  // cut pages again.
  void ReleaseSlabsFrom(int keep) {
    int left = 0;
    for (int s = 0; s < slabs.GetCount(); ++s) {
      const Slab b = slabs.Data()[s];
      if (b.firstPage >= keep)
        tessaron::internal::FreeSlab(b.base, b.bytes);
      else
        slabs.Data()[left++] = b;
    }
    slabs.SetCount(left);
    spare = nullptr;
    spareCount = 0;
    if (left > 0) {
      const Slab& b = slabs.Data()[left - 1];
      const int pages = static_cast<int>(b.bytes / c_pageBytes);
      if (keep - b.firstPage < pages) {
        spare = b.base + static_cast<size_t>(keep - b.firstPage) * c_pageBytes;
        spareCount = pages - (keep - b.firstPage);
      }
    }
  }

  TinSimpleArray<Slab> slabs;
  char* spare = nullptr;  // the newest slab's next page
  int spareCount = 0;

 protected:
  std::wstring filePath;  // empty: not bound
  bool initialised = false;
  bool needsLoad = false;
};

template <typename T>
class TinArray final : public TinArrayBase<T> {
 public:
  // New pages hold unspecified bytes until written.
  void InitPage(T*) override {}
};

// Pages are created only where an element is written; reads of unwritten
// elements, of holes and beyond the count yield defaultValue and never
// allocate.
template <typename T>
class TinArraySparse final : public TinArrayBase<T> {
  using Base = TinArrayBase<T>;

 public:
  explicit TinArraySparse(T defaultValue = T()) : defaultValue(defaultValue) {}

  void InitPage(T* page) override {
    for (int k = 0; k < Base::c_pageSize; ++k) page[k] = defaultValue;
  }

  T& GetElement(int i) {
    if (!this->initialised) [[unlikely]] tessaron::internal::ThrowFds(TinFdsNotInitialised);
    if (i < 1) [[unlikely]] tessaron::internal::ThrowFds(TinFdsBadIndex);
    if (this->needsLoad) [[unlikely]] this->LoadOrThrow();
    if (i > this->count) return defaultValue;
    const int p = (i - 1) >> Base::c_pageShift;
    if (p >= this->pageTable.count || this->pageTable.data[p] == nullptr) return defaultValue;
    return this->pageTable.data[p][(i - 1) & Base::c_pageMask];
  }

  void PutElement(const T& value, int i) {
    if (!this->initialised) [[unlikely]] tessaron::internal::ThrowFds(TinFdsNotInitialised);
    if (i < 1) [[unlikely]] tessaron::internal::ThrowFds(TinFdsBadIndex);
    if (this->needsLoad) [[unlikely]] this->LoadOrThrow();
    const int p = (i - 1) >> Base::c_pageShift;
    while (this->pageTable.count < p) this->pageTable.Append(nullptr);  // holes
    if (this->pageTable.count == p) {
      this->pageTable.Append(NewPage());
    } else if (this->pageTable.data[p] == nullptr) {
      this->pageTable.data[p] = NewPage();
    }
    this->pageTable.data[p][(i - 1) & Base::c_pageMask] = value;
    if (i > this->count) this->count = i;
  }

  void AppendElement(const T& value) { PutElement(value, this->count + 1); }

  T defaultValue;

 private:
  T* NewPage() {
    T* page = static_cast<T*>(std::malloc(sizeof(T) * Base::c_pageSize));
    if (page == nullptr) tessaron::internal::ThrowFds(TinFdsOutOfMemory);
    InitPage(page);
    return page;
  }
};

namespace tessaron::internal {
TESSARON_API std::FILE* OpenFileForLoad(const std::wstring& path);
TESSARON_API long long FileSizeForBind(const wchar_t* path);
}  // namespace tessaron::internal

template <typename T>
std::FILE* TinArrayBase<T>::OpenForLoad() {
  return tessaron::internal::OpenFileForLoad(filePath);
}

template <typename T>
bool TinArrayBase<T>::BindFile(const wchar_t* path) {
  if (!initialised) tessaron::internal::ThrowFds(TinFdsNotInitialised);
  const long long size = tessaron::internal::FileSizeForBind(path);
  if (size < 0) return false;
  const long long records = size / static_cast<long long>(sizeof(T));
  if (records > 0x7fffffffLL - c_pageSize) return false;
  filePath = path;
  count = static_cast<int>(records);
  needsLoad = true;
  return true;
}
