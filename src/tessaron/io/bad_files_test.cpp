// Directories whose files are truncated, oversized, garbage or contradict
// each other: the open ends with a code or a TinFdsException, later accesses
// of lazily loaded channels throw instead of reading out of range, and no
// allocation exceeds what the files hold.
#include <cstring>
#include <functional>
#include <limits>

#include "tessaron/api/open_save_api.h"
#include "tessaron/io/io_test_support.h"

namespace {

using namespace tessaron::testing;
namespace fs = std::filesystem;

// Writes v most significant byte first, the order in which the core channels lie on disk: -5
// becomes FF FF FF FB. The cast to unsigned makes the shifts work on the plain bit pattern of a
// negative value. The buffer must already hold at + 4 bytes, since nothing here grows it.
void PutBE(std::vector<unsigned char>& b, size_t at, int32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (24 - 8 * k));
}

// Same byte order for a double: memcpy takes the bit pattern without a conversion, so -3.0 is
// stored as C0 08 followed by six zero bytes. The shifts run from 56 down to 0.
void PutBEDouble(std::vector<unsigned char>& b, size_t at, double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  for (int k = 0; k < 8; ++k) b[at + k] = static_cast<unsigned char>(u >> (56 - 8 * k));
}

// Every test gets its own fixture object and so its own directory "t", holding a complete saved
// TIN. A test can damage a file there without affecting the other tests.
class BadFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Tessaron built;
    BuildTaggedTin(built, 5);
    m_nodes = built.m_nodeCount;
    m_triangles = built.m_triangleCount;
    TinFileNames* names = new TinFileNames;
    ASSERT_EQ(TIN_SaveTin(&built, m_dir.Sub("t").c_str(), TinVersion90001, nullptr, 0, names), TinOk);
    delete names;
  }
  std::string File(const std::string& name) const { return m_dir.File("t", name); }
  // Reads the whole file, lets `change` edit or resize the bytes, and writes them back, so
  // truncation and growth take the same path as a changed word. Putting the old content back is
  // left to the caller.
  void Patch(const std::string& name, const std::function<void(std::vector<unsigned char>&)>& change) {
    auto b = ReadBytes(File(name));
    change(b);
    WriteBytes(File(name), b);
  }
  // Opens, then touches every record of every channel the way a host would.
  // Returns the open's code; `threw` tells whether storage threw (at the
  // open or later).
  TinErr OpenAndRead(bool* threw) {
    *threw = false;
    // Both start values matter when the open itself throws: `tin` is then still null and `r` still
    // TinFailed. If a later access throws, `r` already holds TinOk, so the code alone does not
    // show that reading failed.
    Tessaron* tin = nullptr;
    TinErr r = TinFailed;
    try {
      r = TIN_OpenTin(m_dir.Sub("t").c_str(), nullptr, 0, 0, &tin);
      if (r == TinOk) {
        for (int t = 1; t <= tin->m_triangleCount; ++t) {
          DDpoint a, b, c;
          tin->QueryTriangleXYs(t, a, b, c);
          TriEdges e;
          tin->GetTriangleEdges(t, &e);
          for (const EdgeInfo& x : e.edge)
            if (x.triangle != 0) tin->GetTriangleEdges(x.triangle, &e);
        }
        for (int n = 1; n <= tin->m_nodeCount; ++n) tin->GetNodeZ(n);
      }
    } catch (TinFdsException) {
      *threw = true;
    }
    TIN_CloseTin(tin);
    return r;
  }
  TempDir m_dir;
  int m_nodes = 0;
  int m_triangles = 0;
};

TEST_F(BadFiles, TableOfCorruptions) {
  // Code demands the exact code and no exception. Throws ignores the returned code, so the TinOk
  // in those rows is only a filler. CodeOrThrows accepts either ending.
  enum Outcome { Code, Throws, CodeOrThrows };
  struct Case {
    const char* what;
    const char* file;
    std::function<void(std::vector<unsigned char>&)> change;
    Outcome outcome;
    TinErr code;
  };
  // Local copies, because a lambda can capture a local variable by value but not a member by its
  // name.
  const int nodes = m_nodes, triangles = m_triangles;
  // Offsets into tdenv9.adf are those of TIN_Environment: 0 node count, 4 triangle count, 12 edge
  // record count, 40 xmin, 88 version word. In tnod.adf a triangle takes three 4-byte words, so
  // offset 12 is the first node of triangle 2. Eight FF bytes at 40 make xmin a NaN. The version
  // word 0x7f800001 is a NaN as a float, which DecodeVersionWord turns into 0.
  const Case cases[] = {
      {"empty environment", "tdenv9.adf", [](auto& b) { b.clear(); }, Throws, TinOk},
      {"truncated environment", "tdenv9.adf", [](auto& b) { b.resize(50); }, Throws, TinOk},
      {"negative node count", "tdenv9.adf", [](auto& b) { PutBE(b, 0, -5); }, Code, TinInconsistent},
      {"negative triangle count", "tdenv9.adf", [](auto& b) { PutBE(b, 4, -1); }, Code, TinInconsistent},
      {"negative edge record count", "tdenv9.adf", [](auto& b) { PutBE(b, 12, -1); }, Code, TinInconsistent},
      {"node count beyond the files", "tdenv9.adf", [](auto& b) { PutBE(b, 0, 0x7fffffff); }, Code, TinInconsistent},
      {"triangle count beyond the files", "tdenv9.adf", [](auto& b) { PutBE(b, 4, 0x7ffffff0); }, Code,
       TinInconsistent},
      {"edge record count beyond teval", "tdenv9.adf", [](auto& b) { PutBE(b, 12, 1000000); }, Code,
       TinInconsistent},
      {"short tnz", "tnz.adf", [](auto& b) { b.resize(b.size() - 4); }, Code, TinInconsistent},
      {"oversized tnxy", "tnxy.adf", [](auto& b) { b.resize(b.size() + 1000, 0xEE); }, Code, TinOk},
      {"node index out of range", "tnod.adf", [](auto& b) { PutBE(b, 12, 999999); }, Throws, TinOk},
      {"negative node index", "tnod.adf", [](auto& b) { PutBE(b, 0, INT32_MIN); }, Throws, TinOk},
      {"edge code past the triangles", "tedg.adf", [triangles](auto& b) { PutBE(b, 4, 3 * triangles + 7); }, Throws,
       TinOk},
      {"largest edge code", "tedg.adf", [](auto& b) { PutBE(b, 0, 0x7fffffff); }, Throws, TinOk},
      {"edge record past teval", "tedg.adf", [](auto& b) { PutBE(b, 8, -100000); }, Throws, TinOk},
      {"most negative edge entry", "tedg.adf", [](auto& b) { PutBE(b, 8, INT32_MIN); }, Throws, TinOk},
      {"garbage mask", "tmsk.adf", [](auto& b) { std::fill(b.begin(), b.end(), 0x5A); }, Code, TinFailed},
      {"truncated mask", "tmsk.adf", [](auto& b) { b.resize(120); }, Code, TinFailed},
      {"mask larger than the TIN", "tmsk.adf",
       [](auto& b) { PutBE(b, 100 + 12 + 8 + 8, 0x7ffffff0); }, Code, TinOk},
      {"extent not finite", "tdenv9.adf", [](auto& b) { std::fill(b.begin() + 40, b.begin() + 48, 0xFF); }, Code,
       TinInconsistent},
      {"no triangles with a full triangle channel", "tdenv9.adf", [](auto& b) { PutBE(b, 4, 0); }, Code,
       TinInconsistent},
      {"garbage version word", "tdenv9.adf", [](auto& b) { PutBE(b, 88, 0x7f800001); }, CodeOrThrows, TinOk},
  };
  (void)nodes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken before the patch, because a change may shorten the file and the lost bytes could not
    // be rebuilt.
    const auto saved = ReadBytes(File(c.file));
    Patch(c.file, c.change);
    bool threw = false;
    const TinErr r = OpenAndRead(&threw);
    switch (c.outcome) {
      case Code:
        EXPECT_FALSE(threw);
        EXPECT_EQ(r, c.code);
        break;
      case Throws:
        EXPECT_TRUE(threw);
        break;
      case CodeOrThrows:
        // Fails only for a non-negative code other than TinOk that came without an exception.
        EXPECT_TRUE(threw || r == TinOk || r < 0);
        break;
    }
    // The checks above are EXPECT and not ASSERT, so this line is reached after a failed check too
    // and the next case starts from an intact directory.
    WriteBytes(File(c.file), saved);
  }
  // The restored directory must open and read normally; otherwise a case could have failed because
  // of leftover damage and not its own change.
  bool threw = false;
  EXPECT_EQ(OpenAndRead(&threw), TinOk);
  EXPECT_FALSE(threw);
}

// A tolerance scaled by infinity would accept any finite difference, and one scaled by NaN would
// make every comparison false. Both magnitudes must therefore give the fixed value 1e-13.
TEST(RelativeTolerance, NonFiniteMagnitude) {
  EXPECT_EQ(RelativeTolerance(std::numeric_limits<double>::infinity()), 1e-13);
  EXPECT_EQ(RelativeTolerance(std::numeric_limits<double>::quiet_NaN()), 1e-13);
}

// The battery computes its cells from the stored extent.
TEST_F(BadFiles, ExtentThatTheBatteryCannotTrust) {
  // The offsets select xmin (40), xmax (56) and ymax (64). All the values are finite, so a check
  // for NaN or infinity alone would not reject them.
  struct Case {
    const char* what;
    size_t offset;
    double value;
    TinErr code;
  } cases[] = {
      {"xmin -1e300", 40, -1e300, TinInconsistent},
      {"ymax 1e300", 64, 1e300, TinInconsistent},
      {"inverted", 56, -3.0, TinInconsistent},
      {"a sliver inside the nodes", 64, 1e-300, TinOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto saved = ReadBytes(File("tdenv9.adf"));
    Patch("tdenv9.adf", [&](auto& b) { PutBEDouble(b, c.offset, c.value); });
    TinArg args[1];
    args[0].Init(TinArg_BatterySize, 16);
    Tessaron* tin = nullptr;
    EXPECT_EQ(TIN_OpenTin(m_dir.Sub("t").c_str(), args, 1, 0, &tin), c.code);
    if (tin != nullptr) {
      // In the accepted case the stored ymax is 1e-300, so this point lies above the stored
      // extent, yet the search must still find a triangle for it.
      DDpoint p{2.5, 2.5};
      EXPECT_NE(tin->m_searchHook(tin, &p), nullptr);
    }
    TIN_CloseTin(tin);
    WriteBytes(File("tdenv9.adf"), saved);
  }
}

TEST_F(BadFiles, UnreadableMaskEndsTheOpenWithItsMessage) {
  Patch("tmsk.adf", [](auto& b) { b.assign(300, 0x11); });
  // The engine is driven directly, without TIN_OpenTin, so that its error record can be read after
  // the failure.
  Tessaron engine;
  const std::wstring path = m_dir.Sub("t");
  // One element more than size(), for the terminator that the copy below includes.
  engine.m_tinPath = new wchar_t[path.size() + 1];
  std::wmemcpy(engine.m_tinPath, path.c_str(), path.size() + 1);
  EXPECT_EQ(engine.BasicOpenTin(-1), TinFailed);
  EXPECT_STREQ(engine.GetErrorInfo()->GetDescription(), L"Failed to open Tin MSK file");
  EXPECT_STREQ(engine.GetErrorInfo()->GetProcess(), L"BasicOpenTin");
}

TEST_F(BadFiles, RandomGarbageNeverCrashes) {
  // The fixed seed makes the damage repeatable, so a failing round can be replayed.
  std::mt19937 rng(11);
  for (const char* f : {"tdenv9.adf", "tnxy.adf", "tnz.adf", "tnod.adf", "tedg.adf", "teval.adf", "tnodinfo.adf",
                        "tmsk.adf", "tmsx.adf", "tndsc.adf"}) {
    SCOPED_TRACE(f);
    const auto saved = ReadBytes(File(f));
    for (int round = 0; round < 4; ++round) {
      auto b = saved;
      // Overwrites up to eight bytes; the same position may come up twice. The empty() test keeps
      // the modulo from dividing by zero.
      for (int k = 0; k < 8 && !b.empty(); ++k) b[rng() % b.size()] = static_cast<unsigned char>(rng());
      // The last round also cuts the file. With size() + 1 as divisor the new length runs from 0
      // to the full size.
      if (round == 3) b.resize(rng() % (b.size() + 1));
      WriteBytes(File(f), b);
      bool threw = false;
      // OpenAndRead catches only TinFdsException, so a std::bad_alloc caused by a garbage count
      // would escape and fail the test.
      OpenAndRead(&threw);  // any code or exception, but no crash and no leak
    }
    WriteBytes(File(f), saved);
  }
}

}  // namespace
