/*
 * Pins down the behaviour of the storage containers, the byte-swapping helpers and path
 * conversion. Container failures arrive as thrown TinFdsException codes, which Thrown turns into
 * values that EXPECT_EQ can compare. The paged-array cases rely on 1-based indexes and pages of
 * 1024 elements, so indexes such as 1025 and 1500 are chosen to reach a second page. The two
 * file-binding cases write their input to the temporary directory, bind it and let the first
 * element access trigger the load.
 */
#include "tessaron/storage/paged_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tessaron/storage/byte_order.h"
#include "tessaron/storage/platform_file.h"
#include "tessaron/storage/simple_array.h"
#include "tessaron/storage/stack.h"

namespace {

// Zero stands for "nothing was thrown", so comparing the result with a zero code asserts success.
// An exception of another type is not caught here and fails the test.
template <typename F>
TinFdsException Thrown(F&& f) {
  try {
    f();
  } catch (TinFdsException e) {
    return e;
  }
  return static_cast<TinFdsException>(0);
}

// The name is fixed for each caller, so two tests must not pass the same one, and the caller
// removes the file.
std::wstring TempFile(const char* name) {
  auto p = std::filesystem::temp_directory_path() / (std::string("tessaron_pa_") + name);
  return p.wstring();
}

TEST(TinArray, IndexesAreOneBasedAndBounded) {
  TinArray<int> a;
  EXPECT_EQ(Thrown([&] { a.GetElement(0); }), TinFdsBadIndex);
  // PutElement takes the value first: this is value 1 at index 0.
  EXPECT_EQ(Thrown([&] { a.PutElement(1, 0); }), TinFdsBadIndex);
  a.PutElement(7, 1);
  EXPECT_EQ(a.GetElement(1), 7);
  EXPECT_EQ(Thrown([&] { a.GetElement(2); }), TinFdsBadIndex);
  // Writing one past the count is how the array extends by a single element.
  a.PutElement(9, a.GetCount() + 1);
  EXPECT_EQ(a.GetCount(), 2);
}

TEST(TinArray, GrowsByWholePagesAndKeepsReferences) {
  TinArray<int> a;
  // With 1024 elements to a page, (1025 - 1) / 1024 = 1, the second page, so one write to an empty
  // array must create both pages.
  a.PutElement(5, 1025);
  EXPECT_EQ(a.GetCount(), 1025);
  EXPECT_EQ(a.GetPageCount(), 2);
  int& first = a.GetElement(1025);
  for (int i = 1; i <= 100000; ++i) a.PutElement(i, i);
  EXPECT_EQ(&first, &a.GetElement(1025));  // pages never move
  EXPECT_EQ(a.GetElement(100000), 100000);
}

TEST(TinArray, SetCountAndRelease) {
  TinArray<int> a;
  for (int i = 1; i <= 3000; ++i) a.AppendElement(i);
  // SetCount only accepts counts from 0 to the current one; 3001 would lengthen the array of 3000.
  EXPECT_FALSE(a.SetCount(3001, false));
  EXPECT_FALSE(a.SetCount(-1, false));
  EXPECT_TRUE(a.SetCount(1500, true));
  // 3000 elements took three pages, and 1500 need only two.
  EXPECT_EQ(a.GetPageCount(), 2);
  EXPECT_EQ(a.GetElement(1500), 1500);
  EXPECT_TRUE(a.SetCount(0, true));
  EXPECT_EQ(a.GetPageCount(), 0);
  a.Release();
  // A released array differs from an empty one: even writes throw until ResetPageTable makes it
  // usable again.
  EXPECT_EQ(Thrown([&] { a.GetElement(1); }), TinFdsNotInitialised);
  EXPECT_EQ(Thrown([&] { a.PutElement(1, 1); }), TinFdsNotInitialised);
  EXPECT_TRUE(a.ResetPageTable());
  a.PutElement(3, 1);
  EXPECT_EQ(a.GetElement(1), 3);
}

// Large arrays take their pages from slabs, cut ones are handed out again:
// no two pages of the table may ever share memory, and every element must
// survive cuts and regrowth, a bulk allocation and one page at a time.
TEST(TinArray, LargeArraysKeepEveryElementThroughCutsAndRegrowth) {
  constexpr int c_page = TinArray<double>::c_pageSize;
  TinArray<double> a;
  auto fill = [&](int from, int to) {
    for (int i = from; i <= to; ++i) a.PutElement(i * 0.5, i);
  };
  auto intact = [&] {
    std::vector<const double*> pages;
    for (int p = 0; p < a.GetPageCount(); ++p) pages.push_back(a.GetPage(p));
    // Once the addresses are sorted, comparing neighbours is enough to find any overlap.
    std::sort(pages.begin(), pages.end());
    for (size_t p = 1; p < pages.size(); ++p)
      if (pages[p] < pages[p - 1] + c_page) return false;  // overlapping pages
    for (int i = 1; i <= a.GetCount(); ++i)
      if (a.GetElement(i) != i * 0.5) return false;
    return true;
  };
  a.EnsurePages(600);  // 4.7 MB at once
  fill(1, 600 * c_page);
  EXPECT_TRUE(intact());
  // 300 full pages plus five elements need 301 pages. The next fill starts at the sixth element of
  // the last page, so the first five must survive the cut.
  ASSERT_TRUE(a.SetCount(300 * c_page + 5, true));
  EXPECT_EQ(a.GetPageCount(), 301);
  fill(300 * c_page + 6, 1300 * c_page);  // grows one page at a time
  EXPECT_TRUE(intact());
  ASSERT_TRUE(a.SetCount(10, true));
  fill(11, 900 * c_page);
  EXPECT_TRUE(intact());
  EXPECT_TRUE(a.ResetPageTable());
  EXPECT_EQ(a.GetPageCount(), 0);
  // The count is set separately from the page table, so that the last fill starts from an empty
  // array.
  a.SetCountDirect(0);
  fill(1, 400 * c_page);
  EXPECT_TRUE(intact());
}

TEST(TinArraySparse, AllocatesOnlyWrittenPages) {
  TinArraySparse<int> a(0);
  a.PutElement(7, 5000);
  EXPECT_EQ(a.GetCount(), 5000);
  EXPECT_EQ(a.GetPageCount(), 5);  // four holes and page 5
  EXPECT_EQ(a.GetElement(10), 0);
  EXPECT_EQ(a.GetElement(3000), 0);
  EXPECT_EQ(a.GetElement(6000), 0);  // beyond the count: default, no error
  EXPECT_EQ(a.GetElement(5000), 7);
  // Index 6000 would fall in a sixth page; reading it must not lengthen the table.
  EXPECT_EQ(a.GetPageCount(), 5);
  a.PutElement(2, 10);  // fills a hole
  EXPECT_EQ(a.GetElement(10), 2);
  // The rest of a newly filled page must read as the default too.
  EXPECT_EQ(a.GetElement(11), 0);
  EXPECT_EQ(Thrown([&] { a.GetElement(0); }), TinFdsBadIndex);
}

TEST(TinArray, LoadsABoundFileLazilyInOnePass) {
  const std::wstring path = TempFile("load.bin");
  {
    std::vector<uint32_t> words(1500);
    // Storing i + 1 at offset i makes the element at 1-based index k equal k once the hook has
    // swapped it back.
    for (uint32_t i = 0; i < 1500; ++i) words[i] = __builtin_bswap32(i + 1);  // big-endian on disk
    std::FILE* f = tessaron::internal::OpenFile(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(words.data(), 4, words.size(), f);
    // The file is now 6001 bytes: 1500 four-byte records and one byte over.
    std::fputc(0x55, f);  // a trailing partial record is ignored
    std::fclose(f);
  }
  TinArray<uint32_t> a;
  // The hook must be in place before the first element access, because that is when the data is
  // read.
  a.readHook = tessaron::internal::SwapWords32;
  ASSERT_TRUE(a.BindFile(path.c_str()));
  EXPECT_EQ(a.GetCount(), 1500);
  EXPECT_TRUE(a.NeedsLoad());
  EXPECT_EQ(a.GetElement(1), 1u);
  EXPECT_FALSE(a.NeedsLoad());
  EXPECT_EQ(a.GetElement(1024), 1024u);
  EXPECT_EQ(a.GetElement(1500), 1500u);
  tessaron::internal::RemoveFile(path.c_str());
}

TEST(TinArray, AFailedLoadThrowsOnceAndIsNotRetried) {
  const std::wstring path = TempFile("vanish.bin");
  {
    std::FILE* f = tessaron::internal::OpenFile(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const int zero[4] = {};
    std::fwrite(zero, 4, 4, f);
    std::fclose(f);
  }
  TinArray<int> a;
  ASSERT_TRUE(a.BindFile(path.c_str()));
  // On Linux an open handle outlives the removal of its name, so the expected failure also shows
  // that binding keeps no file open and the load goes by path.
  tessaron::internal::RemoveFile(path.c_str());
  EXPECT_EQ(Thrown([&] { a.GetElement(1); }), TinFdsLoadFailure);
  // The zero code means no exception: after the one failure the array accepts writes.
  EXPECT_EQ(Thrown([&] { a.PutElement(1, 1); }), static_cast<TinFdsException>(0));
  EXPECT_FALSE(a.BindFile(path.c_str()));  // nothing to bind
}

TEST(ByteOrder, SwapsWholeWordsOnly) {
  unsigned char b[7] = {1, 2, 3, 4, 5, 6, 7};
  // Seven bytes hold three pairs; the seventh byte stays in place.
  tessaron::internal::SwapWords16(b, 7);
  EXPECT_EQ(std::vector<int>(b, b + 7), (std::vector<int>{2, 1, 4, 3, 6, 5, 7}));
  unsigned char c[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  tessaron::internal::SwapWords64(c, 9);
  EXPECT_EQ(std::vector<int>(c, c + 9), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1, 9}));
  unsigned char d[3] = {1, 2, 3};
  tessaron::internal::SwapWords32(d, 3);
  EXPECT_EQ(std::vector<int>(d, d + 3), (std::vector<int>{1, 2, 3}));
}

TEST(TinSimpleArray, GrowthRule) {
  TinSimpleArray<int> a(4, 2);
  for (int i = 0; i < 5; ++i) a.Append(i);
  // The fifth append exceeds capacity 4 and adds one step: 4 + 2 = 6.
  EXPECT_EQ(a.GetCapacity(), 6);
  // One step would give 8, still below index 10, so the capacity jumps straight to 10, and the
  // count follows the index.
  a.Put(1, 10);
  EXPECT_EQ(a.GetCapacity(), 10);
  EXPECT_EQ(a.GetCount(), 10);
  EXPECT_EQ(Thrown([&] { a.Get(11); }), TinFdsBadIndex);
  EXPECT_EQ(Thrown([&] { a.Get(0); }), TinFdsBadIndex);

  TinSimpleArray<int> fixed(4, 0);
  for (int i = 0; i < 4; ++i) fixed.Append(i);
  // A grow step of 0 makes the capacity fixed, and overrunning it is reported as a bad index.
  EXPECT_EQ(Thrown([&] { fixed.Append(5); }), TinFdsBadIndex);
  EXPECT_FALSE(fixed.Init(-1, 1));

  TinSimpleArray<int> none;
  EXPECT_EQ(Thrown([&] { none.Get(1); }), TinFdsNotInitialised);
}

TEST(TinStack, KeepsAtMost299SpareNodes) {
  TinStack<long> s;
  for (long i = 0; i < 400; ++i) ASSERT_TRUE(s.Push(i));
  EXPECT_EQ(s.GetCount(), 400);
  for (long i = 399; i >= 0; --i) ASSERT_EQ(s.Pop(), i);
  EXPECT_TRUE(s.IsEmpty());
  // Of the 400 popped nodes 299 are kept for reuse; the other 101 are not.
  EXPECT_EQ(s.GetSpareCount(), 299);
  s.Push(1);  // reuses a spare node
  EXPECT_EQ(s.GetSpareCount(), 298);
}

TEST(PlatformFile, WidePathsRoundTripThroughUtf8) {
  // The characters take one, two and four bytes in UTF-8, and one wchar_t each in the wide string.
  const std::wstring w = L"dir/\u00e9t\u00e9/\U0001F30D";
  EXPECT_EQ(tessaron::internal::NarrowPath(w.c_str()), "dir/\xc3\xa9t\xc3\xa9/\xf0\x9f\x8c\x8d");
  EXPECT_EQ(tessaron::internal::WidenPath(tessaron::internal::NarrowPath(w.c_str())), w);
}

}  // namespace
