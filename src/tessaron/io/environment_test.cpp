/*
 * Checks how the environment record is laid out on disk and how its version word is coded, and how
 * setting an element count affects the channels. Expected bytes and words are written as literals,
 * so an error shared by encoder and decoder still shows. The record tests go from the converted
 * bytes in memory to a saved directory whose version bytes are patched before it is reopened.
 */
#include <cstring>

#include "tessaron/api/open_save_api.h"
#include "tessaron/io/io_test_support.h"

namespace {

using namespace tessaron::testing;
using tessaron::internal::DecodeVersionWord;
using tessaron::internal::EncodeVersionWord;

// The record comes by value, so the in-place conversion changes a copy and the caller's record
// keeps its host order.
std::vector<unsigned char> DiskBytes(TIN_Environment r) {
  tessaron::internal::ConvertEnvironmentRecord(&r, sizeof r);
  std::vector<unsigned char> b(sizeof r);
  std::memcpy(b.data(), &r, sizeof r);
  return b;
}

TEST(EnvironmentRecord, BytesOnDisk) {
  Tessaron e;
  e.m_nodeCount = 3;
  e.m_triangulationMode = 1;
  e.m_valueDescCount[0] = 2;
  EXPECT_EQ(e.UpdateEnvironment(), TinOk);
  TIN_Environment r;
  int version = 0;
  ASSERT_EQ(e.GetEnvironment(&r, &version), TinOk);
  EXPECT_EQ(version, 90001);
  const auto b = DiskBytes(r);
  const std::vector<unsigned char> head{0, 0, 0, 3};
  EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.begin() + 4), head);
  EXPECT_EQ(std::vector<unsigned char>(b.begin() + 88, b.begin() + 92), (std::vector<unsigned char>{0x00, 0x01, 0x5F, 0x91}));
  // Unlike the node count and the version, this 1 is stored least significant byte first, as is
  // the 2 at offset 92.
  EXPECT_EQ(std::vector<unsigned char>(b.begin() + 36, b.begin() + 40), (std::vector<unsigned char>{1, 0, 0, 0}));
  EXPECT_EQ(std::vector<unsigned char>(b.begin() + 92, b.begin() + 96), (std::vector<unsigned char>{2, 0, 0, 0}));
}

TEST(EnvironmentRecord, VersionWordBothWays) {
  struct Case {
    int version;
    uint32_t word;  // as the big-endian bytes read
  };
  // Below 60200 the word is the bit pattern of a float: 60000 is 6.0 and 60100 is 6.1. The later
  // versions are plain integers.
  const Case cases[] = {{60000, 0x40C00000u}, {60100, 0x40C33333u}, {70001, 70001u}, {90001, 0x15F91u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(static_cast<uint32_t>(EncodeVersionWord(c.version)), c.word);
    EXPECT_EQ(DecodeVersionWord(static_cast<int32_t>(c.word)), c.version);
  }
  // Garbage decodes to something, never to undefined behaviour.
  EXPECT_EQ(DecodeVersionWord(0x7F800000), 0);
  // Read as floats, the word above is infinity and this one is a NaN.
  EXPECT_EQ(DecodeVersionWord(-1), 0);
}

TEST(EnvironmentRecord, FloatCodedVersionOpensAsOldVersion) {
  TempDir dir;
  Tessaron built;
  BuildGrid(built, 2);
  TinFileNames* names = new TinFileNames;
  ASSERT_EQ(TIN_SaveTin(&built, dir.Sub("v").c_str(), TinVersion90001, nullptr, 0, names), TinOk);
  delete names;
  auto env = ReadBytes(dir.File("v", "tdenv9.adf"));
  // Replaces the big-endian version word with 6.1 as a float.
  for (int k : {0, 1, 2, 3}) env[88 + k] = std::vector<unsigned char>{0x40, 0xC3, 0x33, 0x33}[k];
  WriteBytes(dir.File("v", "tdenv9.adf"), env);
  Tessaron* tin = nullptr;
  // 60100 reads older edge coding: a grid has regular edges only, so it opens.
  ASSERT_EQ(TIN_OpenTin(dir.Sub("v").c_str(), nullptr, 0, 0, &tin), TinOk);
  // BasicOpenTin decodes the version only when the node count is not zero, so the saved grid must
  // have nodes.
  EXPECT_EQ(tin->GetVersion(), TinVersion60100);
  TIN_CloseTin(tin);
}

TEST(EnvironmentRecord, UpdateEnvironmentStoresFloatBelow60200) {
  Tessaron e;
  e.m_version = TinVersion60100;
  e.UpdateEnvironment();
  int word = 0;
  // The word comes back as stored, still float-coded, not as 60100.
  e.GetEnvironment(nullptr, &word);
  EXPECT_EQ(static_cast<uint32_t>(word), 0x40C33333u);
}

TEST(SetElementCount, LowersChannelCountsOnly) {
  Tessaron e;
  BuildGrid(e, 3);  // 16 nodes
  EXPECT_EQ(e.SetElementCount(TinElementNode, 10), TinOk);
  EXPECT_EQ(e.m_tnxy.GetCount(), 10);
  EXPECT_EQ(e.m_tnodinfo.GetCount(), 10);
  // Raising the count moves m_nodeCount alone; the channels stay at 10.
  EXPECT_EQ(e.SetElementCount(TinElementNode, 20), TinOk);
  EXPECT_EQ(e.m_tnxy.GetCount(), 10);
  EXPECT_EQ(e.m_nodeCount, 20);
  EXPECT_EQ(e.SetElementCount(TinElementTriangle, 4), TinOk);
  EXPECT_EQ(e.m_tedg.GetCount(), 4);
  EXPECT_EQ(e.SetElementCount(static_cast<Tin_ElementType>(5), 1), TinInvalidArgument);
}

}  // namespace
