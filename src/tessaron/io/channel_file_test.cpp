/*
 * Saves small channels with SaveToFile and checks the files that result: their bytes, size, time
 * stamp or absence. A loaded array goes through its write hook into a temporary file that is
 * renamed to the target, while an array bound to an unread file is kept or copied without loading.
 * The variant passed to the save decides what a limit or an empty channel does. Hooks are set
 * before elements are saved, since the conversion happens during the write.
 */
#include "tessaron/io/channel_file.h"

#include "tessaron/io/io_test_support.h"
#include "tessaron/storage/byte_order.h"

namespace {

using namespace tessaron::testing;
using namespace tessaron::internal;

TEST(ChannelFile, NodeAndTagBytes) {
  TempDir dir;
  TinArray<DDpoint> xy;
  xy.readHook = xy.writeHook = SwapWords64;
  xy.PutElement(DDpoint{1.5, -2.0}, 1);
  const std::wstring path = dir.Sub("tnxy");
  ASSERT_TRUE(SaveToFile(xy, path.c_str(), 1, ChannelVariant::Cut));
  // 1.5 has the bit pattern 3FF8000000000000 and -2.0 has C000000000000000; each double is swapped
  // on its own, so x stays before y.
  EXPECT_EQ(ReadBytes(dir.File("", "tnxy")),
            (std::vector<unsigned char>{0x3F, 0xF8, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0}));

  TinArraySparse<int> tags(0);
  // NoSwap leaves the value in memory order, so 1 is written with its low byte first.
  tags.readHook = tags.writeHook = NoSwap;
  tags.PutElement(1, 1);
  const int zero = 0;
  ASSERT_TRUE(SaveToFile(tags, dir.Sub("tnval").c_str(), 1, ChannelVariant::Sparse, &zero));
  EXPECT_EQ(ReadBytes(dir.File("", "tnval")), (std::vector<unsigned char>{1, 0, 0, 0}));

  TinArray<TriNodes> nod;
  nod.readHook = nod.writeHook = SwapWords32;
  nod.PutElement(TriNodes{{1, 2, 3}}, 1);
  ASSERT_TRUE(SaveToFile(nod, dir.Sub("tnod").c_str(), 1, ChannelVariant::Cut));
  EXPECT_EQ(ReadBytes(dir.File("", "tnod")), (std::vector<unsigned char>{0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}));
}

TEST(ChannelFile, BindCountsWholeRecords) {
  TempDir dir;
  struct Case {
    size_t bytes;
    int count;
  };
  // A file shorter than one record holds no record: binding it as one would
  // hand out bytes that were never in the file.
  for (const Case c : {Case{48, 3}, Case{50, 3}, Case{10, 0}, Case{0, 0}}) {
    SCOPED_TRACE(c.bytes);
    WriteBytes(dir.File("", "f"), std::vector<unsigned char>(c.bytes, 0x11));
    TinArray<DDpoint> a;
    ASSERT_TRUE(a.BindFile(dir.Sub("f").c_str()));
    EXPECT_EQ(a.GetCount(), c.count);
  }
}

TEST(ChannelFile, SparseHolesAreWrittenAsDefaultAndEmptyChannelsDeleted) {
  TempDir dir;
  TinArraySparse<int> tags(0);
  tags.PutElement(5, 1500);  // page 1 is a hole
  const int zero = 0;
  // The count is 1500 and the limit 2000, so elements 1501 to 2000 are padded with the default:
  // 2000 * 4 = 8000 bytes. A Cut channel would refuse this limit.
  ASSERT_TRUE(SaveToFile(tags, dir.Sub("v").c_str(), 2000, ChannelVariant::Sparse, &zero));
  const auto b = ReadBytes(dir.File("", "v"));
  ASSERT_EQ(b.size(), 8000u);  // padded to the element count
  EXPECT_EQ(b[4 * 1499], 5);
  EXPECT_EQ(b[0], 0);

  TinArraySparse<int> empty(0);
  // The empty check comes before the padding, so the file from the first save is removed and not
  // replaced by 2000 zeros.
  ASSERT_TRUE(SaveToFile(empty, dir.Sub("v").c_str(), 2000, ChannelVariant::Sparse, &zero));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "v"));

  TinArray<TinValDesc> desc;
  WriteBytes(dir.File("", "d"), {1, 2, 3});
  ASSERT_TRUE(SaveToFile(desc, dir.Sub("d").c_str(), 0, ChannelVariant::CutOrDelete));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "d"));

  TinArray<float> z;
  // Unlike the two variants above, Cut keeps an empty channel as a file of length zero.
  ASSERT_TRUE(SaveToFile(z, dir.Sub("z").c_str(), 0, ChannelVariant::Cut));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "z"));
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "z"), 0u);
  // A limit above the count fails and writes nothing.
  EXPECT_FALSE(SaveToFile(z, dir.Sub("z2").c_str(), 3, ChannelVariant::Cut));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "z2"));
}

TEST(ChannelFile, BoundUnreadChannelIsKeptOrCopied) {
  TempDir dir;
  std::vector<unsigned char> bytes(16 * 5);
  // Neighbouring bytes differ, so a swap or shift during the copy would show.
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<unsigned char>(k);
  WriteBytes(dir.File("", "a"), bytes);
  TinArray<DDpoint> a;
  a.readHook = a.writeHook = SwapWords64;
  ASSERT_TRUE(a.BindFile(dir.Sub("a").c_str()));
  const auto before = std::filesystem::last_write_time(dir.path() / "a");
  // Saving onto the bound file returns success before anything is written; the unchanged time
  // stamp shows it.
  ASSERT_TRUE(SaveToFile(a, dir.Sub("a").c_str(), 2, ChannelVariant::Cut));
  EXPECT_EQ(std::filesystem::last_write_time(dir.path() / "a"), before);
  ASSERT_TRUE(SaveToFile(a, dir.Sub("b").c_str(), 2, ChannelVariant::Cut));
  EXPECT_EQ(ReadBytes(dir.File("", "b")), bytes);  // the whole file, the limit not applied
  // Neither save loaded the array, so it still depends on file "a".
  EXPECT_TRUE(a.NeedsLoad());
  EXPECT_TRUE(CopyChannelFile(dir.Sub("a").c_str(), dir.Sub("c").c_str()));
  EXPECT_EQ(ReadBytes(dir.File("", "c")), bytes);
  EXPECT_FALSE(CopyChannelFile(dir.Sub("missing").c_str(), dir.Sub("d").c_str()));
}

TEST(ChannelFile, FailedWriteLeavesThePreviousFile) {
  TempDir dir;
  WriteBytes(dir.File("", "keep"), {9, 9, 9, 9});
  TinArray<float> z;
  // One element makes the limit of 1 valid, so the failure comes from opening the temporary file
  // and not from the limit check.
  z.PutElement(1.0f, 1);
  // The temporary name is taken by a directory: the write fails before the
  // target is touched.
  std::filesystem::create_directories(dir.path() / "keep.tmp~");
  EXPECT_FALSE(SaveToFile(z, dir.Sub("keep").c_str(), 1, ChannelVariant::Cut));
  EXPECT_EQ(ReadBytes(dir.File("", "keep")), (std::vector<unsigned char>{9, 9, 9, 9}));
}

}  // namespace
