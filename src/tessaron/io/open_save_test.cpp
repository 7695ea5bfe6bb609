/*
 * Saves TINs, reopens them, and checks both the data and the files on disk. The usual path is to
 * build an engine in memory, save it under a temporary directory, perhaps rename, shorten or
 * delete files there, reopen it and compare the two engines with ExpectSameTin. StoredTin does the
 * first steps for tests that start from a saved TIN. File names and byte offsets are spelled out
 * literally, so a change of the disk format shows up here. Channels are read lazily, so checks
 * that a channel is still unread must come before anything that reads it.
 */
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "tessaron/api/open_save_api.h"
#include "tessaron/io/io_test_support.h"
#include "testing/tin_validator.h"

namespace {

using namespace tessaron::testing;
namespace fs = std::filesystem;

// Closes the TIN on every way out of a scope, because a failing ASSERT_ returns from the test at
// once. Declared after a TempDir, it is destroyed first, so the engine is closed while the TempDir
// object still lives. The pointer starts as null because the destructor passes it on even if no
// open filled it.
struct Closer {
  Tessaron* tin = nullptr;
  ~Closer() { TIN_CloseTin(tin); }
};

// The argument list is taken by value, so a braced list can be passed and lives until the call
// returns. A limit of 0 sets no bound on the nodes; a positive one is the largest node count
// accepted, see NodeLimitRefusesLargerTins.
TinErr OpenWith(const std::wstring& path, std::vector<TinArg> args, Tessaron** tin, long limit = 0) {
  return TIN_OpenTin(path.c_str(), args.data(), static_cast<int>(args.size()), limit, tin);
}

// For integer values only; float arguments such as the z factor go through InitFloat instead.
TinArg Arg(Tin_Argument key, long value) {
  TinArg a;
  a.Init(key, value);
  return a;
}

// Everything a round trip must keep; `withEdgeTags` false compares the edge
// tags as 0 on the reopened side (older versions drop them).
void ExpectSameTin(Tessaron& a, Tessaron& b, bool withEdgeTags = true, bool withDescriptions = true) {
  // The counts are asserted, not just expected, because the loops below index both engines with
  // the numbers of `a`. An ASSERT_ leaves only this helper: the calling test goes on after it.
  ASSERT_EQ(a.m_nodeCount, b.m_nodeCount);
  ASSERT_EQ(a.m_triangleCount, b.m_triangleCount);
  EXPECT_EQ(a.m_dataNodeCount, b.m_dataNodeCount);
  EXPECT_EQ(a.m_dataTriangleCount, b.m_dataTriangleCount);
  // Compared exactly, without a tolerance: saving and reopening must give back the same values,
  // not close ones.
  EXPECT_EQ(a.m_zMin, b.m_zMin);
  EXPECT_EQ(a.m_zMax, b.m_zMax);
  EXPECT_EQ(a.m_extent.xmin, b.m_extent.xmin);
  EXPECT_EQ(a.m_extent.ymax, b.m_extent.ymax);
  // Nodes, triangles and value descriptions are numbered from 1, while the corners and sides
  // within a triangle run from 0 to 2.
  for (int n = 1; n <= a.m_nodeCount; ++n) {
    DDDpoint p, q;
    a.GetNodeXYZ(n, &p);
    b.GetNodeXYZ(n, &q);
    ASSERT_EQ(p.x, q.x) << n;
    ASSERT_EQ(p.y, q.y) << n;
    ASSERT_EQ(p.z, q.z) << n;
    int ta = 0, tb = 0;
    a.GetTagValue(TinElementNode, n, &ta);
    b.GetTagValue(TinElementNode, n, &tb);
    ASSERT_EQ(ta, tb) << n;
  }
  for (int t = 1; t <= a.m_triangleCount; ++t) {
    TriNodes na, nb;
    a.GetTriangleNodes(t, &na);
    b.GetTriangleNodes(t, &nb);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(na.node[k], nb.node[k]) << t;
    TriEdges ea, eb;
    a.GetTriangleEdges(t, &ea);
    b.GetTriangleEdges(t, &eb);
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(ea.edge[k].attribute, eb.edge[k].attribute) << t << ":" << k;
      ASSERT_EQ(ea.edge[k].triangle, eb.edge[k].triangle) << t << ":" << k;
      ASSERT_EQ(ea.edge[k].side, eb.edge[k].side) << t << ":" << k;
      // The argument order matters here. With `withEdgeTags` false, `a` may still carry tags while
      // `b` must read 0 on every side, so the reopened TIN has to be `b`.
      ASSERT_EQ(withEdgeTags ? ea.edge[k].tagValue : 0, eb.edge[k].tagValue) << t << ":" << k;
    }
    int ta = 0, tb = 0;
    a.GetTagValue(TinElementTriangle, t, &ta);
    b.GetTagValue(TinElementTriangle, t, &tb);
    ASSERT_EQ(ta, tb) << t;
    ASSERT_EQ(a.HasOutsideMask(t), b.HasOutsideMask(t)) << t;
  }
  if (!withDescriptions) return;
  for (Tin_ElementType k : {TinElementNode, TinElementEdge, TinElementTriangle}) {
    // Edge descriptions go with the edge tags, so they are left out of the comparison together.
    if (k == TinElementEdge && !withEdgeTags) continue;
    ASSERT_EQ(a.m_valueDescCount[k], b.m_valueDescCount[k]) << k;
    for (int i = 1; i <= a.m_valueDescCount[k]; ++i) {
      const TinValDesc da = a.GetValueDescription(k, i), db = b.GetValueDescription(k, i);
      EXPECT_EQ(da.ordinal, db.ordinal);
      EXPECT_EQ(da.value, db.value);
      EXPECT_EQ(da.count, db.count);
    }
  }
}

TEST(TinOpenSave, RoundTripKeepsEverythingInCurrentVersions) {
  for (Tin_Version v : {TinVersion90001, TinVersion80000}) {
    SCOPED_TRACE(v);
    TempDir dir;
    Tessaron built;
    BuildTaggedTin(built);
    ASSERT_TRUE(ValidateTin(built));
    // The save fills this record with the paths it chose; the caller allocates and deletes it.
    TinFileNames* names = new TinFileNames;
    ASSERT_EQ(TIN_SaveTin(&built, dir.Sub("tin").c_str(), v, nullptr, 0, names), TinOk);
    // The version picks the name of the environment file: below 80000 tdenv.adf, below 90000
    // tdenv8.adf, otherwise tdenv9.adf.
    EXPECT_TRUE(fs::exists(dir.File("tin", v == TinVersion90001 ? "tdenv9.adf" : "tdenv8.adf")));
    EXPECT_EQ(std::wstring(names->path[TinFileNames::NodeXY]), dir.Sub("tin/tnxy.adf"));
    delete names;

    Closer c;
    ASSERT_EQ(OpenWith(dir.Sub("tin"), {}, &c.tin), TinOk);
    EXPECT_EQ(c.tin->GetVersion(), v);
    EXPECT_FALSE(c.tin->IsEditable());
    // Has to stand before ExpectSameTin, which reads the node coordinates and so loads the
    // channel.
    EXPECT_TRUE(c.tin->m_tnxy.NeedsLoad());  // bound, not read
    ExpectSameTin(built, *c.tin);
    for (int n = 1; n <= built.m_nodeCount; ++n) ASSERT_EQ(c.tin->GetNodeEditInfo(n), 1);
    EXPECT_TRUE(ValidateTin(*c.tin));
  }
}

TEST(TinOpenSave, OldVersionIsWrittenAs70001AndConvertedBackOnOpen) {
  TempDir dir;
  Tessaron built;
  BuildTaggedTin(built);
  const int recordsBefore = built.m_edgeRecordCount;
  TinFileNames* names = new TinFileNames;
  // Any version below 80000 is stored as 70001, so the 60000 asked for here comes back as 70001
  // both in the record and after reopening.
  ASSERT_EQ(TIN_SaveTin(&built, dir.Sub("old").c_str(), TinVersion60000, nullptr, 0, names), TinOk);
  delete names;
  EXPECT_TRUE(fs::exists(dir.File("old", "tdenv.adf")));
  // Edge records, edge descriptions and node info have no place in the older layout, so a save
  // into a new directory does not write them.
  for (const char* absent : {"teval.adf", "tedsc.adf", "tnodinfo.adf"}) EXPECT_FALSE(fs::exists(dir.File("old", absent)));
  const auto env = ReadBytes(dir.File("old", "tdenv.adf"));
  ASSERT_EQ(env.size(), 104u);
  EXPECT_EQ(BigEndianAt(env, 88), 70001);
  EXPECT_EQ(BigEndianAt(env, 12), 0);  // no edge records in the older coding
  // Saved elsewhere, the engine keeps its edge records and tags.
  EXPECT_EQ(built.m_edgeRecordCount, recordsBefore);

  // tedg in the older coding: the breaking side of triangle 3, side 2 is -code.
  EdgeInfo e;
  // The side index counts from 0 here, so 1 is side 2.
  built.GetEdgeInfo(3, 1, &e);
  const auto tedg = ReadBytes(dir.File("old", "tedg.adf"));
  // A record is three 4-byte sides, 12 bytes. Triangle 3 starts at 12 * 2 = 24 and its side 2 at
  // 28. SaveTriangleEdgesAsOldVersion stores minus the neighbour's code for a surface break, the
  // plain code for an ordinary side, and a code shifted by 0x40000000 for a special one.
  EXPECT_EQ(BigEndianAt(tedg, 12 * 2 + 4), -TIN_EdgeCode(e.triangle, e.side));

  Closer c;
  ASSERT_EQ(OpenWith(dir.Sub("old"), {}, &c.tin), TinOk);
  EXPECT_EQ(c.tin->GetVersion(), TinVersion70001);
  ExpectSameTin(built, *c.tin, /*withEdgeTags=*/false, /*withDescriptions=*/false);
  EXPECT_EQ(c.tin->GetNodeEditInfo(5), 1);
  EXPECT_TRUE(ValidateTin(*c.tin));
}

TEST(TinOpenSave, SaveIntoOwnDirectoryRewritesUnderTheNamesReadAndKeepsUnreadChannels) {
  TempDir dir;
  {
    // Built in a scope of its own, so this engine is gone before its files are renamed.
    Tessaron built;
    BuildTaggedTin(built);
    TinFileNames* names = new TinFileNames;
    ASSERT_EQ(TIN_SaveTin(&built, dir.Sub("a").c_str(), TinVersion90001, nullptr, 0, names), TinOk);
    delete names;
  }
  // Rename everything to names without extension: the directory then uses them.
  for (auto& entry : fs::directory_iterator(dir.path() / "a")) {
    fs::path p = entry.path();
    // replace_extension changes the path it is called on, so it works on a copy and `p` stays
    // valid as the source. The extension test also skips a renamed file if the iterator meets it
    // again.
    if (p.extension() == ".adf") fs::rename(p, fs::path(p).replace_extension());
  }
  const auto tnzBefore = ReadBytes(dir.File("a", "tnz"));
  // Equal bytes alone would not show that the file was left alone, since a rewrite could produce
  // the same content. The write time tells the two apart.
  const auto writeTimeBefore = fs::last_write_time(dir.path() / "a" / "tnz");

  Closer c;
  ASSERT_EQ(OpenWith(dir.Sub("a"), {Arg(TinArg_AccessMode, 2)}, &c.tin), TinOk);
  EXPECT_TRUE(c.tin->IsEditable());
  DDpoint p{0.5, 0.25};
  c.tin->PutNodeXY(1, &p);  // tnxy loaded and changed; tnz never read
  TinFileNames* names = new TinFileNames;
  // Same directory and same version: BasicSaveTin takes over the names the files were read under,
  // so the names without extension stay.
  ASSERT_EQ(TIN_SaveTin(c.tin, dir.Sub("a").c_str(), TinVersion90001, nullptr, 0, names), TinOk);
  EXPECT_EQ(std::wstring(names->path[TinFileNames::NodeXY]), dir.Sub("a/tnxy"));
  delete names;
  EXPECT_FALSE(fs::exists(dir.path() / "a" / "tnxy.adf"));
  EXPECT_EQ(ReadBytes(dir.File("a", "tnz")), tnzBefore);
  EXPECT_EQ(fs::last_write_time(dir.path() / "a" / "tnz"), writeTimeBefore);
  const auto tnxy = ReadBytes(dir.File("a", "tnxy"));
  EXPECT_EQ(tnxy[0], 0x3F);  // 0.5 big-endian: 3F E0 ...
  EXPECT_EQ(tnxy[1], 0xE0);
  // Files are written under a temporary name and then renamed; a finished save must leave none of
  // the temporary names behind.
  for (auto& entry : fs::directory_iterator(dir.path() / "a"))
    EXPECT_EQ(entry.path().string().find(".tmp~"), std::string::npos) << entry.path();

  // A changed version renames the environment file and writes ".adf" names.
  names = new TinFileNames;
  // With another version the names are built anew, with ".adf". The tnz channel is still unread
  // and its name changes from tnz to tnz.adf, so its content has to be carried over from the old
  // file.
  ASSERT_EQ(TIN_SaveTin(c.tin, dir.Sub("a").c_str(), TinVersion80000, nullptr, 0, names), TinOk);
  delete names;
  EXPECT_TRUE(fs::exists(dir.path() / "a" / "tdenv8.adf"));
  // BasicSaveTin removes the old environment file only after the new one is written and bound, so
  // the directory does not end up with two.
  EXPECT_FALSE(fs::exists(dir.path() / "a" / "tdenv"));
  EXPECT_TRUE(fs::exists(dir.path() / "a" / "tnz.adf"));
  EXPECT_EQ(ReadBytes(dir.File("a", "tnz.adf")), tnzBefore);
  EXPECT_EQ(std::wstring(c.tin->GetFileNamse()->path[0]), dir.Sub("a/tdenv8.adf"));
  EXPECT_EQ(c.tin->GetVersion(), TinVersion80000);

  Closer again;
  ASSERT_EQ(OpenWith(dir.Sub("a"), {}, &again.tin), TinOk);
  // The reference is the edited engine, since node 1 was moved after the first save.
  ExpectSameTin(*c.tin, *again.tin);
}

TEST(TinOpenSave, SaveIntoAnotherExistingDirectoryFailsAndWritesNothing) {
  TempDir dir;
  // Two directories that differ only in case; this needs a file system that tells case apart.
  fs::create_directories(dir.path() / "Tin");
  fs::create_directories(dir.path() / "tin");
  Tessaron built;
  BuildTaggedTin(built);
  TinFileNames* names = new TinFileNames;
  // This engine was never read from a directory, so no directory counts as its own, and even an
  // empty existing one is refused.
  ASSERT_EQ(TIN_SaveTin(&built, dir.Sub("Tin").c_str(), TinVersion90001, nullptr, 0, names), TinDirectoryExists);
  EXPECT_STREQ(built.GetErrorInfo()->GetDescription(), L"Directory already exists");
  // The process name shows that the refusal comes before BasicSaveTin, which records failures
  // under its own name.
  EXPECT_STREQ(built.GetErrorInfo()->GetProcess(), L"TIN_SaveTin");
  EXPECT_TRUE(fs::is_empty(dir.path() / "Tin"));

  // An opened TIN: its own directory passes, one differing only in case does not.
  fs::remove(dir.path() / "Tin");
  ASSERT_EQ(TIN_SaveTin(&built, dir.Sub("Tin").c_str(), TinVersion90001, nullptr, 0, names), TinOk);
  Closer c;
  ASSERT_EQ(OpenWith(dir.Sub("Tin"), {Arg(TinArg_AccessMode, 2)}, &c.tin), TinOk);
  EXPECT_EQ(TIN_SaveTin(c.tin, dir.Sub("tin").c_str(), TinVersion90001, nullptr, 0, names), TinDirectoryExists);
  EXPECT_TRUE(fs::is_empty(dir.path() / "tin"));
  // The same call that failed above for an engine built in memory passes here, because this engine
  // was opened from that directory.
  EXPECT_EQ(TIN_SaveTin(c.tin, dir.Sub("Tin").c_str(), TinVersion90001, nullptr, 0, names), TinOk);
  // A parent that does not exist cannot be created: -8.
  EXPECT_EQ(TIN_SaveTin(c.tin, dir.Sub("no/such").c_str(), TinVersion90001, nullptr, 0, names),
            TinCannotCreateDirectory);
  EXPECT_STREQ(c.tin->GetErrorInfo()->GetDescription(), L"Failed to create directory");
  delete names;
}

TEST(TinOpenSave, TriangulationModeOneRaisesTheVersion) {
  TempDir dir;
  Tessaron built;
  BuildTaggedTin(built, 4);
  // BasicSaveTin raises the version to 90001 for this mode before it picks the file names, so the
  // 80000 asked for below gives tdenv9.adf and not tdenv8.adf.
  built.m_triangulationMode = 1;
  TinFileNames* names = new TinFileNames;
  ASSERT_EQ(TIN_SaveTin(&built, dir.Sub("m").c_str(), TinVersion80000, nullptr, 0, names), TinOk);
  delete names;
  const auto env = ReadBytes(dir.File("m", "tdenv9.adf"));
  ASSERT_EQ(env.size(), 104u);
  EXPECT_EQ(BigEndianAt(env, 88), 90001);
  // Stored little-endian, the value 1 has its 1 in the first byte; a big-endian word, like the
  // version at 88, would have 0 there.
  EXPECT_EQ(env[36], 1);  // little-endian mode word
  Closer c;
  ASSERT_EQ(OpenWith(dir.Sub("m"), {}, &c.tin), TinOk);
  EXPECT_EQ(c.tin->m_triangulationMode, 1);
}

TEST(TinOpen, AccessModesAndArguments) {
  TempDir dir;
  {
    Closer c;
    ASSERT_EQ(OpenWith(dir.Sub("new"), {Arg(TinArg_AccessMode, 3)}, &c.tin), TinOk);
    EXPECT_TRUE(c.tin->IsEditable());
    EXPECT_EQ(c.tin->GetVersion(), TinVersion90001);
    EXPECT_EQ(c.tin->m_nodeCount, 0);
    EXPECT_TRUE(c.tin->m_insertingInside);
    // The directory is made by the open itself, before any save. The next blocks rely on it: it
    // exists, and it holds no environment file.
    EXPECT_TRUE(fs::is_directory(dir.path() / "new"));
  }
  {
    // Creating a directory that exists fails without a message.
    Tessaron* tin = reinterpret_cast<Tessaron*>(1);
    EXPECT_EQ(OpenWith(dir.Sub("new"), {Arg(TinArg_AccessMode, 3)}, &tin), TinFailed);
    // The pointer started as 1, so null here proves that the failing open cleared it.
    EXPECT_EQ(tin, nullptr);
  }
  {
    Tessaron* tin = nullptr;
    EXPECT_EQ(OpenWith(dir.Sub("missing"), {}, &tin), TinFailed);
    EXPECT_EQ(tin, nullptr);
    EXPECT_EQ(OpenWith(dir.Sub("new"), {}, &tin), TinFailed);  // a directory without environment file
  }
  {
    Closer c;
    ASSERT_EQ(OpenWith(L"", {Arg(TinArg_OpenMode, 0)}, &c.tin), TinOk);
    EXPECT_TRUE(c.tin->IsEditable());
    EXPECT_TRUE(c.tin->IsWritable());
  }
  {
    // Key 3 applied, key 5 rejected: -3 and no engine.
    TinArg z;
    z.InitFloat(TinArg_ZFactor, 2.0f);
    Tessaron* tin = nullptr;
    // One rejected key fails the whole open, even with accepted keys before and after it, so the
    // caller gets no partly configured engine.
    EXPECT_EQ(OpenWith(L"", {Arg(TinArg_OpenMode, 0), z, Arg(TinArg_Rejected5, 0), Arg(TinArg_Version, 80000)}, &tin),
              TinInvalidArgument);
    EXPECT_EQ(tin, nullptr);
  }
  {
    Tessaron e;
    TinArg args[6];
    args[0].Init(TinArg_Version, 80000);
    args[1].InitFloat(TinArg_ZFactor, 2.5f);
    args[2].Init(TinArg_BatterySize, -1);
    args[3].Init(TinArg_TriangulationMode, 1);
    args[4].InitFloat(TinArg_Real6, 0.75f);
    args[5].Init(TinArg_Ignored15, 99);
    // An ignored key still counts as success, unlike the rejected key 5 above. The floats 2.5 and
    // 0.75 are exact in binary, so they can be compared with plain equality.
    EXPECT_EQ(e.SetArguments(args, 6), TinOk);
    EXPECT_EQ(e.GetVersion(), TinVersion80000);
    EXPECT_EQ(e.GetZFactor(), 2.5f);
    EXPECT_EQ(e.m_batterySize, -1);
    EXPECT_EQ(e.m_triangulationMode, 1);
    EXPECT_EQ(e.m_envReal6, 0.75f);
    // A count of 0 has its own result, distinct from both success and failure.
    EXPECT_EQ(e.SetArguments(args, 0), TinNothingDone);
    args[0].Init(static_cast<Tin_Argument>(16), 0);
    EXPECT_EQ(e.SetArguments(args, 1), TinInvalidArgument);
  }
}

// Gives each test its own TIN saved as version 90001 in "t", with the engine it came from kept as
// the reference. The fixture is built anew for each test, so a test may damage the files freely. A
// failing assertion in SetUp keeps the test body from running.
class StoredTin : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildTaggedTin(m_built, 6);
    TinFileNames* names = new TinFileNames;
    ASSERT_EQ(TIN_SaveTin(&m_built, m_dir.Sub("t").c_str(), TinVersion90001, nullptr, 0, names), TinOk);
    delete names;
  }
  std::string File(const std::string& name) const { return m_dir.File("t", name); }
  TempDir m_dir;
  Tessaron m_built;
};

TEST_F(StoredTin, NodeLimitRefusesLargerTins) {
  Tessaron* tin = nullptr;
  // The limit is inclusive: one below the node count fails, and the exact count, tried further
  // down, opens.
  EXPECT_EQ(OpenWith(m_dir.Sub("t"), {}, &tin, m_built.m_nodeCount - 1), TinNoMemory);
  EXPECT_EQ(tin, nullptr);
  Closer c;
  EXPECT_EQ(OpenWith(m_dir.Sub("t"), {}, &c.tin, m_built.m_nodeCount), TinOk);
}

TEST_F(StoredTin, MissingFilesReportTheirMessage) {
  struct Case {
    const char* file;
    TinErr code;
    const wchar_t* message;
  };
  const Case cases[] = {
      {"tnz.adf", TinOpenFailed, L"Failed to open tnz file"},
      {"tnod.adf", TinOpenFailed, L"Failed to open tnod file"},
      {"tedg.adf", TinOpenFailed, L"Failed to open tedg file"},
      {"thul.adf", TinOpenFailed, L"Failed to open thul file"},
      {"tnxy.adf", TinOpenFailed, L"Failed to open tnxy file"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    const auto saved = ReadBytes(File(k.file));
    fs::remove(File(k.file));
    // Works on an engine directly, because TIN_OpenTin returns null on failure and would leave no
    // error record to look at.
    Tessaron engine;
    const size_t n = m_dir.Sub("t").size();
    engine.m_tinPath = new wchar_t[n + 1];
    // n + 1 characters, so that the terminating zero is copied too.
    std::wmemcpy(engine.m_tinPath, m_dir.Sub("t").c_str(), n + 1);
    EXPECT_EQ(engine.BasicOpenTin(-1), k.code);
    EXPECT_STREQ(engine.GetErrorInfo()->GetDescription(), k.message);
    EXPECT_STREQ(engine.GetErrorInfo()->GetProcess(), L"BasicOpenTin");
    // Puts the file back so that the next case lacks just one file. Only EXPECT_ checks stand
    // before it, so a failed check does not skip it.
    WriteBytes(File(k.file), saved);
  }
}

TEST_F(StoredTin, OptionalFilesMayBeAbsent) {
  for (const char* f : {"tnval.adf", "tndsc.adf", "ttval.adf", "ttdsc.adf", "tedsc.adf", "tmsk.adf", "tmsx.adf",
                        "tnodinfo.adf"})
    fs::remove(File(f));
  Closer c;
  ASSERT_EQ(OpenWith(m_dir.Sub("t"), {}, &c.tin), TinOk);
  EXPECT_FALSE(c.tin->HasTagValues(TinElementNode));
  EXPECT_FALSE(c.tin->HasTagValues(TinElementTriangle));
  EXPECT_EQ(c.tin->m_valueDescCount[0], 0);
  EXPECT_FALSE(c.tin->HasOutsideMask(1));
  // Without tnodinfo.adf each node still reads as 1, the same value as after a full round trip.
  for (int n = 1; n <= c.tin->m_nodeCount; ++n) ASSERT_EQ(c.tin->GetNodeEditInfo(n), 1);
}

TEST_F(StoredTin, ShortCoreChannelIsInconsistent) {
  // tnodinfo.adf is in this list although it may be absent altogether: a missing file is accepted,
  // a file of the wrong length is not.
  for (const char* f : {"tnxy.adf", "tnz.adf", "tnod.adf", "tedg.adf", "tnodinfo.adf"}) {
    SCOPED_TRACE(f);
    auto bytes = ReadBytes(File(f));
    const auto saved = bytes;
    // One byte less is enough, as the file then no longer holds a whole number of records for the
    // count in the environment.
    bytes.resize(bytes.size() - 1);
    WriteBytes(File(f), bytes);
    Tessaron* tin = nullptr;
    EXPECT_EQ(OpenWith(m_dir.Sub("t"), {}, &tin), TinInconsistent);
    EXPECT_EQ(tin, nullptr);
    WriteBytes(File(f), saved);
  }
}

TEST_F(StoredTin, RefreshDropsLoadedDataAndRebinds) {
  Closer c;
  ASSERT_EQ(OpenWith(m_dir.Sub("t"), {Arg(TinArg_AccessMode, 2)}, &c.tin), TinOk);
  DDpoint p{-7, -7};
  c.tin->PutNodeXY(2, &p);
  // Throws away the unsaved move of node 2; the next read fetches the stored coordinates again.
  EXPECT_EQ(c.tin->RefreshTin(), TinOk);
  EXPECT_TRUE(c.tin->m_tnxy.NeedsLoad());
  c.tin->GetNodeXY(2, &p);
  EXPECT_NE(p.x, -7);
  EXPECT_EQ(c.tin->DetachTin(), TinOk);
  // A detached engine cannot load its channels, so reading throws until AttachTin has bound the
  // files again.
  EXPECT_THROW(c.tin->GetNodeXY(2, &p), TinFdsException);
  EXPECT_EQ(c.tin->AttachTin(), TinOk);
  ExpectSameTin(m_built, *c.tin);
}

TEST_F(StoredTin, ChangedVersionRenamesOnlyTheEnvironmentFile) {
  Closer c;
  ASSERT_EQ(OpenWith(m_dir.Sub("t"), {Arg(TinArg_AccessMode, 2)}, &c.tin), TinOk);
  const auto tnzTime = fs::last_write_time(File("tnz.adf"));
  TinFileNames* names = new TinFileNames;
  ASSERT_EQ(TIN_SaveTin(c.tin, m_dir.Sub("t").c_str(), TinVersion80000, nullptr, 0, names), TinOk);
  delete names;
  EXPECT_TRUE(fs::exists(File("tdenv8.adf")));
  EXPECT_FALSE(fs::exists(File("tdenv9.adf")));
  // The files already carry the ".adf" names that the new version would use, so apart from the
  // environment file nothing has to move.
  EXPECT_EQ(fs::last_write_time(File("tnz.adf")), tnzTime);  // bound, unread, same name: untouched
  EXPECT_TRUE(c.tin->m_tnz.NeedsLoad());
  Closer again;
  ASSERT_EQ(OpenWith(m_dir.Sub("t"), {}, &again.tin), TinOk);
  EXPECT_EQ(again.tin->GetVersion(), TinVersion80000);
  ExpectSameTin(m_built, *again.tin);
}

TEST_F(StoredTin, SaveAsOldVersionIntoOwnDirectoryRemovesNewerFiles) {
  Closer c;
  ASSERT_EQ(OpenWith(m_dir.Sub("t"), {Arg(TinArg_AccessMode, 2)}, &c.tin), TinOk);
  TinFileNames* names = new TinFileNames;
  // In the TIN's own directory the engine's own edge sides are recoded: the tags are dropped, the
  // file is written, and the sides are converted back to edge records. A save elsewhere encodes
  // into a separate array and leaves the engine unchanged.
  ASSERT_EQ(TIN_SaveTin(c.tin, m_dir.Sub("t").c_str(), TinVersion60000, nullptr, 0, names), TinOk);
  delete names;
  for (const char* absent : {"teval.adf", "tedsc.adf", "tnodinfo.adf", "tdenv9.adf"})
    EXPECT_FALSE(fs::exists(File(absent))) << absent;
  EXPECT_TRUE(fs::exists(File("tdenv.adf")));
  EXPECT_FALSE(c.tin->HasTagValues(TinElementEdge));
  EXPECT_EQ(c.tin->GetNodeEditInfo(1), 1);  // the node info stayed in memory
  Closer again;
  ASSERT_EQ(OpenWith(m_dir.Sub("t"), {}, &again.tin), TinOk);
  // Compared with the engine after its save, since that save took the edge tags out of memory as
  // well.
  ExpectSameTin(*c.tin, *again.tin, false, false);
  EXPECT_TRUE(ValidateTin(*again.tin));
}

}  // namespace

namespace {

using namespace tessaron::testing;
namespace fs = std::filesystem;

// A TIN in the oldest layout: "tdenv." and the fixed names, version 6.0 as a
// float, the edges in the per-side coding, one triangle outside.
TEST(TinOpen, OldestSchemeIsReadAndRepaired) {
  TempDir dir;
  Tessaron built;
  BuildGrid(built, 4);
  built.SetTriangleOutside(12, 1);
  TinFileNames* names = new TinFileNames;
  ASSERT_EQ(TIN_SaveTin(&built, dir.Sub("o").c_str(), TinVersion60000, nullptr, 0, names), TinOk);
  delete names;
  const fs::path d = dir.path() / "o";
  // The old names follow no single pattern: the prefix goes and the dot stays, but the environment
  // keeps its "td", and tmsx.adf becomes "mskx" without a dot.
  const std::pair<const char*, const char*> renames[] = {
      {"tdenv.adf", "tdenv."}, {"tnxy.adf", "nxy."}, {"tnz.adf", "nz."},   {"tnod.adf", "nod."},
      {"tedg.adf", "edg."},    {"thul.adf", "hul."}, {"tmsk.adf", "msk."}, {"tmsx.adf", "mskx"}};
  for (const auto& [from, to] : renames) fs::rename(d / from, d / to);
  auto env = ReadBytes((d / "tdenv.").string());
  const unsigned char six[] = {0x40, 0xC0, 0x00, 0x00};
  // Overwrites the integer 70001 that the save put at offset 88, so the reader has to recognise a
  // version stored as a float.
  for (int k = 0; k < 4; ++k) env[88 + k] = six[k];
  WriteBytes((d / "tdenv.").string(), env);
  // A negative node index, as the oldest files may hold.
  auto nod = ReadBytes((d / "nod.").string());
  nod[0] = nod[1] = nod[2] = nod[3] = 0xFF;  // node 1 of triangle 1 -> -1
  WriteBytes((d / "nod.").string(), nod);

  Tessaron* tin = nullptr;
  ASSERT_EQ(TIN_OpenTin(d.wstring().c_str(), nullptr, 0, 0, &tin), TinOk);
  EXPECT_EQ(tin->GetVersion(), TinVersion60000);
  EXPECT_EQ(tin->m_fileSetVersion, TinVersion60000);
  EXPECT_EQ(std::wstring(tin->GetFileNamse()->path[TinFileNames::NodeXY]), (d / "nxy.").wstring());
  // The name is derived from the naming scheme alone; no such file exists, since the old-version
  // save wrote no node info.
  EXPECT_EQ(std::wstring(tin->GetFileNamse()->path[TinFileNames::NodeInfo]), (d / "tnodinfo.").wstring());
  TriNodes n;
  tin->GetTriangleNodes(1, &n);
  // The stored -1 comes back as 1.
  EXPECT_EQ(n.node[0], 1);  // CleanNodes
  EXPECT_TRUE(tin->HasOutsideMask(12));
  TriEdges e;
  tin->GetTriangleEdges(12, &e);
  // Each of the three sides of the outside triangle must be special after the open.
  for (const EdgeInfo& x : e.edge) EXPECT_EQ(x.attribute, c_edgeSpecial);  // ReconnectTopology
  TIN_CloseTin(tin);
}

TEST(IsWritable, MemoryModeAndBoundEnvironment) {
  TempDir dir;
  Tessaron built;
  BuildGrid(built, 2);
  built.m_accessMode = 2;
  EXPECT_TRUE(built.IsWritable());  // no bound environment file
  TinFileNames* names = new TinFileNames;
  ASSERT_EQ(TIN_SaveTin(&built, dir.Sub("w").c_str(), TinVersion90001, nullptr, 0, names), TinOk);
  delete names;
  Tessaron* tin = nullptr;
  ASSERT_EQ(TIN_OpenTin(dir.Sub("w").c_str(), nullptr, 0, 0, &tin), TinOk);
  // Opened without an access mode, the TIN is not editable, yet it counts as writable: the answer
  // depends on the bound environment file.
  EXPECT_TRUE(tin->IsWritable());
  fs::remove(dir.path() / "w" / "tdenv9.adf");  // bound, but no longer there to update
  EXPECT_FALSE(tin->IsWritable());
  tin->m_accessMode = 0;
  // In access mode 0 the missing environment file no longer matters.
  EXPECT_TRUE(tin->IsWritable());
  TIN_CloseTin(tin);
}

}  // namespace

namespace {

// A write the system refuses (here: beyond the file-size limit; a full disk
// fails the same way) fails the save with the system's reason in the error
// record, so that a host can say "No space left on device".
TEST(TinOpenSave, AFailedWriteCarriesTheSystemsReason) {
  Tessaron built;
  BuildTaggedTin(built, 40);
  TempDir dir;
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process. Ignored, it lets the oversized write fail with EFBIG,
  // which the save can then report.
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges. The environment
  // record of 104 bytes still fits; at 12 bytes per triangle, the edge file passes 1000 bytes from
  // 84 triangles on.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  TinFileNames* names = new TinFileNames;
  const TinErr r = TIN_SaveTin(&built, dir.Sub("tin").c_str(), TinVersion90001, nullptr, 0, names);
  // The limit and the signal handler apply to the whole process, so both are restored before the
  // result is checked; a failing assertion would otherwise leave them in force for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  delete names;
  EXPECT_EQ(r, TinChannelSaveFailed);
  const wchar_t* d = built.GetErrorInfo()->GetDescription();
  ASSERT_NE(d, nullptr);
  std::wstring expected = L"Failed to save channel: ";
  // Builds the expected text from the system's own message, widened character by character as the
  // save does it, so the test does not depend on its wording.
  for (const char* c = std::strerror(EFBIG); *c != 0; ++c) expected += static_cast<wchar_t>(*c);
  EXPECT_EQ(std::wstring(d), expected);
}

}  // namespace
