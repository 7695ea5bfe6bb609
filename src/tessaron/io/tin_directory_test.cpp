/*
 * Checks how a TIN directory is recognised, named and created, using real files in a temporary
 * directory for each test. SetPath gives an engine its path directly, without an open, and the
 * tests then call DefineTypeAndFileNames, CheckAccess or MakeTinDirectory on it. Several tests
 * build on what their earlier steps left on disk, so the order of their statements matters.
 */
#include "tessaron/io/tin_directory.h"

#include "tessaron/io/io_test_support.h"

namespace {

using namespace tessaron::testing;

// Copies the terminator too, hence size + 1. Meant to be called once per engine, as it does not
// free a path set before.
void SetPath(Tessaron& e, const std::wstring& p) {
  e.m_tinPath = new wchar_t[p.size() + 1];
  std::wmemcpy(e.m_tinPath, p.c_str(), p.size() + 1);
}

// Gives the part after the last '/'. Without a separator rfind returns npos, and npos + 1 wraps to
// 0, so the whole string comes back.
std::wstring Name(const TinFileNames& n, int slot) {
  const std::wstring s = n.path[slot];
  return s.substr(s.rfind(L'/') + 1);
}

TEST(DefineTypeAndFileNames, NamingSchemes) {
  struct Case {
    std::vector<std::string> present;
    int fileSet;
    std::wstring env, nodeInfo, nodeXY, metadata;
  };
  // The first case has two environment files and shows which one wins. The third is the old
  // scheme: slot 3 takes the fixed "nxy.", while slot 1 has no fixed name and becomes stem plus
  // ".".
  const Case cases[] = {
      {{"tdenv.adf", "tdenv9.adf"}, 60100, L"tdenv9.adf", L"tnodinfo.adf", L"tnxy.adf", L"metadata.xml"},
      {{"tdenv"}, 60100, L"tdenv", L"tnodinfo", L"tnxy", L"metadata.xml"},
      {{"tdenv."}, 60000, L"tdenv.", L"tnodinfo.", L"nxy.", L"metadata.xml"},
      {{"tdenv8"}, 60100, L"tdenv8", L"tnodinfo", L"tnxy", L"metadata.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    TempDir dir;
    // Empty files are enough, because the naming depends only on which files exist.
    for (const auto& f : c.present) WriteBytes(dir.File("", f), {});
    Tessaron e;
    SetPath(e, dir.path().wstring());
    TinFileNames* names = new TinFileNames;
    EXPECT_EQ(e.DefineTypeAndFileNames(*names), c.fileSet);
    EXPECT_EQ(Name(*names, 0), c.env);
    EXPECT_EQ(Name(*names, 1), c.nodeInfo);
    EXPECT_EQ(Name(*names, 3), c.nodeXY);
    EXPECT_EQ(Name(*names, 15), c.metadata);
    EXPECT_EQ(std::wstring(names->path[3]), dir.path().wstring() + L"/" + c.nodeXY);
    delete names;
  }
}

TEST(DefineTypeAndFileNames, MissingEnvironmentAndLongPaths) {
  TempDir dir;
  Tessaron e;
  SetPath(e, dir.path().wstring());
  TinFileNames* names = new TinFileNames;
  EXPECT_EQ(e.DefineTypeAndFileNames(*names), -1);
  EXPECT_STREQ(e.GetErrorInfo()->GetDescription(), L"Tin does not exist");
  EXPECT_STREQ(e.GetErrorInfo()->GetProcess(), L"TIN_OpenTin");
  // A fresh engine, so the error recorded above cannot show up here; an overlong path is refused
  // before any probing and leaves the description null.
  Tessaron f;
  SetPath(f, std::wstring(2035, L'a'));
  EXPECT_EQ(f.DefineTypeAndFileNames(*names), -1);
  EXPECT_EQ(f.GetErrorInfo()->GetDescription(), nullptr);
  delete names;
}

TEST(TIN_Exists, ProbesTheEnvironmentFiles) {
  TempDir dir;
  EXPECT_FALSE(TIN_Exists(dir.path().wstring().c_str()));
  WriteBytes(dir.File("", "tdenv."), {});
  EXPECT_FALSE(TIN_Exists(dir.path().wstring().c_str()));
  // "tdenv." is still present, so the change to true comes from tdenv8 alone.
  WriteBytes(dir.File("", "tdenv8"), {});
  EXPECT_TRUE(TIN_Exists(dir.path().wstring().c_str()));
  // One character over the accepted length of 2036.
  EXPECT_FALSE(TIN_Exists(std::wstring(2037, L'a').c_str()));
}

TEST(MakeTinDirectory, CreatesOneLevel) {
  TempDir dir;
  EXPECT_EQ(MakeTinDirectory(nullptr, dir.Sub("x").c_str()), TinOk);
  EXPECT_EQ(MakeTinDirectory(nullptr, dir.Sub("x").c_str()), TinDirectoryExists);
  // The parent y does not exist and only one level is created, so this fails.
  EXPECT_EQ(MakeTinDirectory(nullptr, dir.Sub("y/z").c_str()), TinCannotCreateDirectory);
  WriteBytes(dir.File("", "file"), {});
  EXPECT_EQ(MakeTinDirectory(nullptr, dir.Sub("file").c_str()), TinCannotCreateDirectory);
  // The engine's own directory, also through another spelling of it.
  Tessaron e;
  SetPath(e, dir.Sub("x"));
  EXPECT_EQ(MakeTinDirectory(&e, dir.Sub("x").c_str()), TinOk);
  EXPECT_EQ(MakeTinDirectory(&e, (dir.Sub("x") + L"/../x").c_str()), TinOk);
  // Needs a case-sensitive file system, where x and X are two directories; the engine's own is x,
  // so X is refused.
  std::filesystem::create_directories(dir.path() / "X");
  EXPECT_EQ(MakeTinDirectory(&e, dir.Sub("X").c_str()), TinDirectoryExists);
}

TEST(CheckAccess, Modes) {
  TempDir dir;
  Tessaron e;
  SetPath(e, dir.Sub("n"));
  // Memory only creates nothing on disk, which the reading modes below confirm by still finding no
  // directory.
  e.m_accessMode = 0;
  EXPECT_EQ(e.CheckAccess(), TinVersion90001);
  for (int mode : {2, 3, 10}) {
    e.m_accessMode = mode;
    EXPECT_EQ(e.CheckAccess(), -1) << mode;
    EXPECT_STREQ(e.GetErrorInfo()->GetDescription(), L"Tin does not exist");
  }
  // Must come after the reading modes, which need the directory missing, and before mode 1, which
  // needs it present to be refused.
  e.m_accessMode = 4;
  EXPECT_EQ(e.CheckAccess(), TinVersion90001);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "n"));
  e.m_accessMode = 1;
  EXPECT_EQ(e.CheckAccess(), -1);  // exists now
  e.m_accessMode = 7;
  // An arbitrary value that shows an unlisted mode returns the stored version untouched.
  e.m_fileSetVersion = 12345;
  EXPECT_EQ(e.CheckAccess(), 12345);
  EXPECT_FALSE(e.IsEditable());
  e.m_accessMode = 2;
  EXPECT_FALSE(e.IsEditable());
}

TEST(TinPaths, WideNamesBecomeUtf8) {
  TempDir dir;
  Tessaron e;
  BuildGrid(e, 2);
  const std::wstring path = dir.Sub("") + L"h\u00f6he-\u6c34";
  EXPECT_EQ(MakeTinDirectory(nullptr, path.c_str()), TinOk);
  // Looks the directory up by its UTF-8 bytes: U+00F6 becomes C3 B6 and U+6C34 becomes E6 B0 B4. A
  // name converted in any other way would not be found.
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / std::filesystem::u8path("h\xc3\xb6he-\xe6\xb0\xb4")));
}

}  // namespace
