/*
 * Pins the byte layout of the mask data file and its index, and the way the reader treats
 * well-formed, short and damaged pairs. Files are assembled from a header and appended integers,
 * then either compared with what UpdateMaskFile wrote or handed to OpenMaskFile. Lengths and
 * offsets inside them count 16-bit words, so a byte position is twice the stored number.
 */
#include "tessaron/io/mask_file.h"

#include "tessaron/io/io_test_support.h"

namespace {

using namespace tessaron::testing;
using tessaron::internal::MaskIndexPath;

// The length includes the header itself: 50 words are the 100 bytes of a file without records.
std::vector<unsigned char> Header(int32_t lengthWords) {
  std::vector<unsigned char> h(100, 0);
  h[2] = 0x27;  // 9994
  h[3] = 0x0A;
  h[24] = static_cast<unsigned char>(lengthWords >> 24);
  h[25] = static_cast<unsigned char>(lengthWords >> 16);
  h[26] = static_cast<unsigned char>(lengthWords >> 8);
  h[27] = static_cast<unsigned char>(lengthWords);
  return h;
}

// Integers go out most significant byte first, the order of the record contents in both header
// forms.
void Append(std::vector<unsigned char>& b, std::initializer_list<int32_t> ints) {
  for (int32_t v : ints)
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> s));
}

// Writes hand-made data and index files as tmsk / tmsx in `dir`, each with
// its header's length word (in 16-bit words) set to its size.
void WriteMaskFiles(const TempDir& dir, std::vector<unsigned char> data, std::vector<unsigned char> index) {
  // Only the low byte of the length is set, so the caller passes Header(0) and keeps each file
  // below 512 bytes.
  data[27] = static_cast<unsigned char>(data.size() / 2);
  index[27] = static_cast<unsigned char>(index.size() / 2);
  WriteBytes(dir.File("", "tmsk"), data);
  WriteBytes(dir.File("", "tmsx"), index);
}

TEST(MaskFile, IndexFileName) {
  EXPECT_EQ(MaskIndexPath(L"/d/tmsk.adf"), L"/d/tmsx.adf");
  EXPECT_EQ(MaskIndexPath(L"/d/tmsk.ADF"), L"/d/tmsx.ADF");
  EXPECT_EQ(MaskIndexPath(L"/d/tmsk"), L"/d/tmsx");
  // The last four characters are "msk.", not an extension, so the final character is replaced,
  // here the dot.
  EXPECT_EQ(MaskIndexPath(L"/d/msk."), L"/d/mskx");
}

TEST(MaskFile, TrianglesOneAndThirtyThreeOfForty) {
  TempDir dir;
  Tessaron e;
  BuildGrid(e, 5);  // 50 triangles
  // UpdateMaskFile looks for the highest outside triangle only up to this count.
  e.m_triangleCount = 40;
  e.SetTriangleOutside(1, 1);
  e.SetTriangleOutside(33, 1);
  ASSERT_EQ(e.UpdateMaskFile(dir.Sub("tmsk.adf").c_str()), TinOk);

  // 70 words are 140 bytes: the header's 100, 12 for record 1 and 28 for record 2, each with its
  // 8-byte head.
  std::vector<unsigned char> data = Header(70);
  Append(data, {1, 2, 5});
  // Record 2 holds 10 words of content: 2 bitmap integers, a zero, L = 33, then the bitmap.
  // Triangle 33 is bit 0 of the second integer, since (33 - 1) / 32 is 1.
  Append(data, {2, 10, 2, 0, 33, 1, 1});
  EXPECT_EQ(ReadBytes(dir.File("", "tmsk.adf")), data);
  std::vector<unsigned char> index = Header(58);
  // Each entry is an offset and a content length. Record 1 starts at byte 100, word 50; record 2
  // starts 12 bytes later, at word 56.
  Append(index, {50, 2, 56, 10});
  EXPECT_EQ(ReadBytes(dir.File("", "tmsx.adf")), index);

  Tessaron back;
  BuildGrid(back, 5);
  ASSERT_EQ(back.OpenMaskFile(dir.Sub("tmsk.adf").c_str()), TinOk);
  for (int t = 1; t <= 50; ++t) EXPECT_EQ(back.HasOutsideMask(t), t == 1 || t == 33) << t;
}

TEST(MaskFile, NothingOutside) {
  TempDir dir;
  Tessaron e;
  BuildGrid(e, 2);
  // Both files exist beforehand, so the checks below show that an empty mask deletes them.
  WriteBytes(dir.File("", "tmsk"), Header(50));
  WriteBytes(dir.File("", "tmsx"), Header(50));
  ASSERT_EQ(e.UpdateMaskFile(dir.Sub("tmsk").c_str()), TinOk);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "tmsk"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "tmsx"));
  // With a node without elevation and nothing outside: -10.
  e.PutNodeZ(3, e.GetNodataValue());
  EXPECT_EQ(e.UpdateMaskFile(dir.Sub("tmsk").c_str()), -10);
}

TEST(MaskFile, ReadingAcceptsBothHeaderFormsAndShortFiles) {
  TempDir dir;
  Tessaron e;
  BuildGrid(e, 5);  // 50 triangles
  // Only headers: no record, nothing outside.
  WriteBytes(dir.File("", "tmsk"), Header(50));
  WriteBytes(dir.File("", "tmsx"), Header(50));
  EXPECT_EQ(e.OpenMaskFile(dir.Sub("tmsk").c_str()), TinOk);
  EXPECT_EQ(e.m_outsideMask.GetNextSetBit(0), 0);

  // L = 100 into 50 triangles: the stored bits beyond the TIN are kept.
  std::vector<unsigned char> data = Header(0), index = Header(0);
  Append(data, {1, 2, 7});
  // The bitmap has four integers because (100 - 1) / 32 is 3, and the reader runs to L, not to the
  // triangle count.
  Append(data, {2, 14, 4, 0, 100, 0, 0, 0, 0x8});
  Append(index, {50, 2, 56, 14});
  WriteMaskFiles(dir, data, index);
  EXPECT_EQ(e.OpenMaskFile(dir.Sub("tmsk").c_str()), TinOk);
  EXPECT_EQ(e.m_outsideMask.GetNextSetBit(0), 100);  // int 6 covers 97..128; bit 3 is triangle 100

  // The little-endian form: 256 bytes ahead, header ints and record heads
  // little-endian, the content still big-endian.
  auto le = [](std::vector<unsigned char> b) {
    // Reverses the two header integers in use, the file code at 0 and the length at 24.
    for (size_t at : {size_t(0), size_t(24)}) std::swap(b[at], b[at + 3]), std::swap(b[at + 1], b[at + 2]);
    return b;
  };
  // With zeros at offset 0 the big-endian check fails, and the reader goes on to look for the code
  // at 256.
  std::vector<unsigned char> ldata(256, 0), lindex(256, 0);
  auto h = le(Header(0));
  ldata.insert(ldata.end(), h.begin(), h.end());
  lindex.insert(lindex.end(), h.begin(), h.end());
  auto putLE = [](std::vector<unsigned char>& b, int32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> s));
  };
  // Index offsets count from the start of the file, the 256 leading bytes included: 356 bytes give
  // 178 here, and record 2 begins at 184.
  const int32_t rec1 = static_cast<int32_t>(ldata.size() / 2);
  putLE(ldata, 1);
  putLE(ldata, 2);
  Append(ldata, {4});
  const int32_t rec2 = static_cast<int32_t>(ldata.size() / 2);
  putLE(ldata, 2);
  putLE(ldata, 8);
  // One bitmap integer with L = 2; 0x2 sets bit 1, which is triangle 2.
  Append(ldata, {1, 0, 2, 0x2});
  putLE(lindex, rec1);
  putLE(lindex, 2);
  putLE(lindex, rec2);
  putLE(lindex, 8);
  // The length must cover the leading 256 bytes too, as the reader subtracts them before counting
  // index entries: (372 - 100 - 256) / 8 is 2 records.
  auto setLength = [](std::vector<unsigned char>& b) {
    const uint32_t w = static_cast<uint32_t>(b.size() / 2);
    for (int k = 0; k < 4; ++k) b[256 + 24 + k] = static_cast<unsigned char>(w >> (8 * k));
  };
  setLength(ldata);
  setLength(lindex);
  WriteBytes(dir.File("", "lmsk"), ldata);
  WriteBytes(dir.File("", "lmsx"), lindex);
  Tessaron f;
  BuildGrid(f, 2);
  EXPECT_EQ(f.OpenMaskFile(dir.Sub("lmsk").c_str()), TinOk);
  EXPECT_EQ(f.m_outsideMask.GetNextSetBit(0), 2);
  EXPECT_EQ(f.m_outsideMask.GetNextSetBit(2), 0);
}

TEST(MaskFile, UnreadableFilesAreReported) {
  TempDir dir;
  Tessaron e;
  BuildGrid(e, 2);
  EXPECT_EQ(e.OpenMaskFile(dir.Sub("none").c_str()), TinOpenFailed);
  // 300 bytes are enough for both header forms to be tried, and neither finds a file code.
  WriteBytes(dir.File("", "gmsk"), std::vector<unsigned char>(300, 0xAB));
  EXPECT_EQ(e.OpenMaskFile(dir.Sub("gmsk").c_str()), TinOpenFailed);
  // A second record claiming more bytes than the file holds.
  std::vector<unsigned char> data = Header(0), index = Header(0);
  Append(data, {1, 2, 5});
  // Doubled to bytes in 64 bits, the length stays positive at 4294966784, so it is refused against
  // the file size before a buffer is allocated.
  Append(data, {2, 0x7fffff00, 2, 0});
  Append(index, {50, 2, 56, 0x7fffff00});
  WriteMaskFiles(dir, data, index);
  EXPECT_EQ(e.OpenMaskFile(dir.Sub("tmsk").c_str()), TinOpenFailed);
  EXPECT_EQ(e.m_outsideMask.GetNextSetBit(0), 0);
}

}  // namespace
