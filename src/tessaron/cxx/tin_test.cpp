/*
 * Exercises the Tin class from end to end: TINs are built from generated points, then queried,
 * changed, saved, damaged and reopened, and the answers are compared with values known in closed
 * form. Much of it rests on one tilted plane: linear interpolation over any triangulation of its
 * points gives the plane back, so expected heights need no stored data and don't depend on how the
 * triangles fall. Tests that write files work below m_dir, the scratch directory of the fixture.
 * Failure cases compare error text, mostly its beginning, so the wording and the leading path are
 * part of what is fixed here. Where the typed interface can't show a property, the tests go
 * through engine() to the core object.
 */
#include "tessaron/cxx/tin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/cxx/contour_lines_internal.h"
#include "testing/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using tessaron::Tin;
namespace key = tessaron::key;

// The keys fix their value types: a mismatch does not compile.
template <class K, class V>
concept Settable = requires(Tin& tin, V v) { tin.Set<K>(v); };
// Checked at compile time through the Settable concept. The double and int rows must fail although
// both convert to float implicitly, so Set has to reject conversions instead of narrowing quietly.
static_assert(Settable<key::ZFactor, float>);
static_assert(!Settable<key::ZFactor, double>);
static_assert(!Settable<key::ZFactor, int>);
static_assert(Settable<key::ContourInterval, double>);
static_assert(!Settable<key::ContourInterval, float>);
static_assert(!Settable<key::NodeCount, int>);  // read only
static_assert(std::is_same_v<decltype(std::declval<const Tin&>().Get<key::NodeCount>()), int>);
static_assert(std::is_same_v<decltype(std::declval<const Tin&>().Get<key::Extent>()), XYbox>);
// A Tin can be moved but not copied, and its move must be noexcept.
static_assert(!std::is_copy_constructible_v<Tin> && std::is_nothrow_move_constructible_v<Tin>);

// Over the square [0, 100]^2 the lowest value is Plane(0, 100) = 10 - 25 = -15 and the highest is
// Plane(100, 0) = 10 + 50 = 60. The sum is formed in double and rounded once to float, which is
// why comparisons away from nodes carry a tolerance.
float Plane(double x, double y) { return static_cast<float>(10.0 + 0.5 * x - 0.25 * y); }

// Scattered points over [0, 100]^2 on the plane, the square's corners among
// them so that the hull is the square.
std::vector<DDDpoint> PlanePoints(int count, unsigned seed) {
  // A fixed seed gives the same points on each run with the same standard library, so a failure
  // can be repeated.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> coordinate(0.0, 100.0);
  // The corners take indices 0 to 3 and count towards the total: a count of 200 means 4 corners
  // and 196 random points. A count below 4 still returns the four corners.
  std::vector<DDDpoint> points = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
  while (static_cast<int>(points.size()) < count) points.push_back({coordinate(random), coordinate(random), 0});
  // Heights are filled in last, so the zeros above are placeholders and the corners get plane
  // heights too.
  for (auto& p : points) p.z = Plane(p.x, p.y);
  return points;
}

class TinTest : public tessaron::testing::ScratchDir {};

// A built TIN gets the battery an opened one gets, unless asked not to:
// without it random-order queries walk from wherever the last one ended.
TEST_F(TinTest, BuildSetsUpTheSearchBattery) {
  const std::vector<DDDpoint> points = PlanePoints(3000, 9);
  EXPECT_NE(Tin::Build(points).engine().m_battery, nullptr);
  EXPECT_EQ(Tin::Build(points, {.battery = false}).engine().m_battery, nullptr);
}

TEST_F(TinTest, BuildAnswersWithTypedValues) {
  std::vector<DDDpoint> points = PlanePoints(200, 1);
  // Index 7 is past the corners, so the repeated point is one of the random ones. 201 points go
  // in, 200 nodes come out and one is counted as merged.
  points.push_back(points[7]);  // a duplicate is merged
  Tin tin = Tin::Build(points);
  EXPECT_EQ(tin.NodeCount(), 200);
  EXPECT_EQ(tin.MergedPointCount(), 1);
  EXPECT_EQ(tin.Get<key::TriangleCount>(), tin.TriangleCount());
  // With n nodes of which h are on the hull, a triangulation has 2n - 2 - h triangles, here 400 -
  // 2 - 4 = 394. The 4 holds because the square's corners are the only hull nodes.
  EXPECT_EQ(tin.TriangleCount(), 2 * 200 - 2 - 4);  // Euler with 4 hull nodes
  const XYbox e = tin.Get<key::Extent>();
  EXPECT_EQ(e.xmin, 0.0);
  EXPECT_EQ(e.ymax, 100.0);
  const auto range = tin.Get<key::Elevations>();
  ASSERT_TRUE(range);
  // Exact comparison is sound here: a plane has its extremes at corners of the square, and those
  // corners are nodes carrying the very floats that Plane returns.
  EXPECT_EQ(range->min, Plane(0, 100));
  EXPECT_EQ(range->max, Plane(100, 0));

  for (const DDpoint p : {DDpoint{12.5, 80.25}, DDpoint{99.0, 1.0}, DDpoint{50, 50}}) {
    const std::optional<float> z = tin.Interpolate(p);
    ASSERT_TRUE(z);
    EXPECT_NEAR(*z, Plane(p.x, p.y), 1e-4);
  }
  EXPECT_FALSE(tin.Interpolate({-1.0, 50.0}));  // beyond the hull: no value, no sentinel
  // Many at once: the same values, NaN where there is none.
  const std::vector<DDpoint> many = {{12.5, 80.25}, {-1.0, 50.0}, {50, 50}, {NAN, 3}};
  // Both thread counts must give the same floats as the single query, bit for bit, with results in
  // the order of the input points. Zero is an accepted count, while -1 throws below.
  for (int threads : {1, 0}) {
    const std::vector<float> z = tin.InterpolateMany(many, threads);
    ASSERT_EQ(z.size(), many.size());
    EXPECT_EQ(z[0], *tin.Interpolate(many[0]));
    EXPECT_TRUE(std::isnan(z[1]));
    EXPECT_EQ(z[2], *tin.Interpolate(many[2]));
    EXPECT_TRUE(std::isnan(z[3]));
  }
  EXPECT_THROW(tin.InterpolateMany(many, -1), tessaron::Error);

  // The factor acts on answers from a TIN that is already built: Plane(50, 50) = 22.5 must now
  // read as 45. The reported range is scaled as well, from 60 to 120 at the top, and doubling a
  // float is exact.
  tin.Set<key::ZFactor>(2.0f);
  EXPECT_NEAR(*tin.Interpolate({50, 50}), 2 * Plane(50, 50), 1e-3);
  EXPECT_EQ(tin.Get<key::Elevations>()->max, 2 * Plane(100, 0));
  // A refused factor must leave the former one in force, which the check for 2.0 afterwards
  // confirms.
  EXPECT_THROW(tin.SetZFactor(0.0f), tessaron::Error);
  EXPECT_THROW(tin.SetZFactor(std::nanf("")), tessaron::Error);
  EXPECT_EQ(tin.ZFactor(), 2.0f);
}

TEST_F(TinTest, InsertAddsMergesAndRefuses) {
  std::vector<DDDpoint> pts = PlanePoints(300, 3);
  Tin tin = Tin::Build(pts);
  const Tin::Inserted inside = tin.Insert({42.5, 17.25, Plane(42.5, 17.25)});
  EXPECT_TRUE(inside.created);
  // Nodes are numbered from 1, so the first point added to 300 nodes becomes node 301.
  EXPECT_EQ(inside.node, 301);
  const Tin::Inserted beyond = tin.Insert({130.0, 50.0, Plane(130.0, 50.0)});  // extends the hull
  EXPECT_TRUE(beyond.created);
  // x = 115 lies between the old hull side at x = 100 and the new node at x = 130, so this point
  // has a value only if the hull really grew.
  EXPECT_NEAR(*tin.Interpolate({115.0, 50.0}), Plane(115.0, 50.0), 1e-3);
  // The same x and y with another height is a duplicate: the call reports the existing node and
  // creates none.
  const Tin::Inserted again = tin.Insert({42.5, 17.25, 0.0f});
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.node, 301);
  EXPECT_THROW(tin.Insert({std::nan(""), 1.0, 0.0f}), tessaron::Error);
  EXPECT_THROW(tin.Insert({1.0, 1.0, HUGE_VALF}), tessaron::Error);
  // 300 built nodes plus the two created ones. The merged point and the two refused ones must not
  // have added any.
  EXPECT_EQ(tin.NodeCount(), 302);
  // Zero means no violation was found, so the inserts, the one beyond the hull included, kept the
  // triangulation Delaunay.
  EXPECT_EQ(tin.engine().CheckDelaunay(), 0);
}

TEST_F(TinTest, BuildRefusesPointsThatSpanNoSurface) {
  // Four distinct points on the line y = x: there are enough of them for a triangle, but they
  // enclose no area.
  const std::vector<DDDpoint> line = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}};
  try {
    Tin::Build(line);
    FAIL() << "built";
  } catch (const std::exception& e) {
    // rfind with position 0 can match only at the start, so this is a prefix test. The reason
    // after the prefix is left open and printed on failure.
    EXPECT_EQ(std::string(e.what()).rfind("cannot build a TIN: ", 0), 0u) << e.what();
  }
}

TEST_F(TinTest, SaveKeepsTheZFactorAndOpenChecksAndApplies) {
  Tin tin = Tin::Build(PlanePoints(100, 2));
  tin.Set<key::ZFactor>(3.0f);
  const fs::path dir = m_dir / "site";
  const auto files = tin.Save(dir);
  EXPECT_FALSE(files.empty());
  for (const auto& f : files) EXPECT_TRUE(fs::exists(f)) << f;

  // The factor has to come back from the directory: Plane(30, 40) is 15, so the opened TIN must
  // answer 45 without being told the factor again.
  Tin opened = Tin::Open(dir);
  EXPECT_EQ(opened.ZFactor(), 3.0f);
  EXPECT_NEAR(*opened.Interpolate({30, 40}), 3 * Plane(30, 40), 1e-3);
  // A save of an opened TIN over its own directory keeps everything, and the
  // TIN stays usable (its channels do not read the replaced files).
  opened.Set<key::ZFactor>(0.5f);
  // The TIN is saved over the directory it was opened from, then queried again from the same
  // object; 0.5 * 15 = 7.5 is expected.
  opened.Save(dir, tessaron::SaveMode::Replace);
  EXPECT_NEAR(*opened.Interpolate({30, 40}), 0.5 * Plane(30, 40), 1e-3);
  EXPECT_EQ(Tin::Open(dir).ZFactor(), 0.5f);
  tessaron::OpenOptions options;
  // A factor given in the options wins over the stored one: the directory holds 0.5 by now, yet
  // the plain plane heights are expected.
  options.zFactor = 1.0f;
  EXPECT_NEAR(*Tin::Open(dir, options).Interpolate({30, 40}), Plane(30, 40), 1e-4);
}

// A replace keeps the files a host stores beside the channels (the tool's
// crs.wkt), and drops channel files the new TIN does not have.
TEST_F(TinTest, ReplaceKeepsTheHostsFilesBesideTheChannels) {
  const fs::path dir = m_dir / "site";
  Tin::Build(PlanePoints(60, 5)).Save(dir);
  { std::ofstream(dir / "crs.wkt") << "PROJCRS[\"x\"]"; }
  { std::ofstream(dir / "tnval.adf") << "stale tag channel"; }
  // The two streams above are temporaries that close at the end of their statements, so both files
  // are complete before the replace. The new TIN has 80 nodes against the former 60, so the node
  // count at the end tells which one was opened.
  Tin::Build(PlanePoints(80, 6)).Save(dir, tessaron::SaveMode::Replace);
  std::ifstream kept(dir / "crs.wkt");
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "PROJCRS[\"x\"]");
  EXPECT_FALSE(fs::exists(dir / "tnval.adf"));
  EXPECT_EQ(Tin::Open(dir).NodeCount(), 80);
}

TEST_F(TinTest, SaveNeverReplacesWhatItMustNot) {
  Tin tin = Tin::Build(PlanePoints(50, 3));
  const fs::path existing = m_dir / "existing", other = m_dir / "other", file = m_dir / "plain",
                 empty = m_dir / "empty";
  tin.Save(existing);
  fs::create_directory(other);
  { std::ofstream(other / "notes.txt") << "mine"; }
  { std::ofstream(file) << "file"; }
  fs::create_directory(empty);
  // The link points at a sound TIN directory, so the refusal can only come from its being a link,
  // not from what it leads to.
  fs::create_directory_symlink(existing, m_dir / "link");
  // The rows run in order against the same directories: existing is first refused, and only the
  // last row replaces it.
  const struct {
    fs::path path;
    tessaron::SaveMode mode;
    const char* message;  // empty: saved
  } cases[] = {
      {existing, tessaron::SaveMode::Refuse, "a TIN directory exists there (not replaced)"},
      {other, tessaron::SaveMode::Replace, "exists and is not a TIN directory (not replaced)"},
      {file, tessaron::SaveMode::Replace, "exists and is not a directory"},
      {m_dir / "link", tessaron::SaveMode::Replace, "is a symbolic link (not replaced)"},
      {m_dir / "no" / "such", tessaron::SaveMode::Refuse, "cannot create: No such file or directory"},
      {empty, tessaron::SaveMode::Refuse, ""},
      {existing, tessaron::SaveMode::Replace, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    if (*c.message == 0) {
      EXPECT_NO_THROW(tin.Save(c.path, c.mode));
      EXPECT_EQ(Tin::Open(c.path).NodeCount(), 50);
      continue;
    }
    try {
      tin.Save(c.path, c.mode);
      ADD_FAILURE() << "saved";
    } catch (const tessaron::Error& e) {
      // The whole message is compared here, not just its beginning, and path() must return the
      // path exactly as the caller passed it.
      EXPECT_EQ(e.what(), c.path.string() + ": " + c.message);
      EXPECT_EQ(e.path(), c.path);
    }
  }
  // Reading the files back shows that a refused save left their contents alone. If the second file
  // could not be opened, text would still hold "mine" and the last check would fail.
  std::ifstream notes(other / "notes.txt");
  std::string text;
  notes >> text;
  EXPECT_EQ(text, "mine");
  std::ifstream plain(file);
  plain >> text;
  EXPECT_EQ(text, "file");
}

TEST_F(TinTest, AFailedOpenSaysWhyAndNamesThePath) {
  const fs::path dir = m_dir / "site";
  Tin::Build(PlanePoints(30, 4)).Save(dir);
  // Nodes 1 and 2 trade places: triangles turn over.
  std::string xy;
  {
    std::ifstream in(dir / "tnxy.adf", std::ios::binary);
    xy.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string swapped = xy;
  // A node's record is 16 bytes, x and y as two 8-byte values, so this exchanges the first two
  // records. The file keeps its length and each coordinate stays a valid number, leaving only the
  // geometry wrong.
  std::swap_ranges(swapped.begin(), swapped.begin() + 16, swapped.begin() + 16);
  std::ofstream(dir / "tnxy.adf", std::ios::binary) << swapped;
  fs::create_directory(m_dir / "empty");
  const fs::path noZ = m_dir / "noz";
  Tin::Build(PlanePoints(30, 4)).Save(noZ);
  fs::remove(noZ / "tnz.adf");
  // Messages are prefixes, so a row can stop before a part that varies, such as the triangle's
  // number. The two long paths differ in kind: one has a single 5000-character name, the other
  // eleven names of 200 characters, each short enough for a usual file system but over 2200
  // characters together.
  const struct {
    fs::path path;
    std::string message;
  } cases[] = {
      {noZ, "cannot open the TIN: a channel file is missing or cannot be opened (Failed to open tnz file) [code -11]"},
      {m_dir / "none", "no such directory"},
      {m_dir / "empty", "not a TIN directory (no environment file)"},
      {dir, "the TIN's files are damaged (triangle "},
      {m_dir / "bad\xff", "the path is not valid UTF-8"},
      {m_dir / std::string(5000, 'a'), "path too long: "},
      {m_dir / std::string(200, 'b') / std::string(200, 'b') / std::string(200, 'b') / std::string(200, 'b') /
           std::string(200, 'b') / std::string(200, 'b') / std::string(200, 'b') / std::string(200, 'b') /
           std::string(200, 'b') / std::string(200, 'b') / std::string(200, 'b'),
       "path too long: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    try {
      Tin::Open(c.path);
      ADD_FAILURE() << "opened";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.path.string() + ": " + c.message, 0), 0u) << e.what();
    }
  }
}

TEST_F(TinTest, ASaveBeyondThePathLimitSaysSo) {
  Tin tin = Tin::Build(PlanePoints(30, 4));
  // Each step adds 101 characters, so the loop ends soon after 1900. The directory itself can
  // still be created, and the target adds 151 more: from 1900 it comes to 2051, which the save
  // must refuse with its own message.
  fs::path deep = m_dir;
  while (deep.native().size() < 1900) deep /= std::string(100, 'd');
  fs::create_directories(deep);
  const fs::path target = deep / std::string(150, 't');
  try {
    tin.Save(target);
    ADD_FAILURE() << "saved";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind(target.string() + ": path too long: ", 0), 0u) << e.what();
  }
}

// Damage that keeps every index in range: only the full topology check, or
// the extent check of the battery, sees it.
TEST_F(TinTest, DamageWithEveryIndexInRangeIsRefused) {
  const fs::path dir = m_dir / "site";
  Tin::Build(PlanePoints(200, 5)).Save(dir);
  // Returns the file's raw bytes, so that a case can damage a copy and the original can be written
  // back.
  auto read = [&](const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const struct {
    const char* what;
    const char* file;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"every triangle record equal", "tnod.adf",
       [](std::string& b) {
         // A record is 12 bytes. The first stays as it is and is copied over each later one, so
         // each node number still exists but the triangles no longer fit together.
         for (size_t at = 12; at + 12 <= b.size(); at += 12) b.replace(at, 12, b.substr(0, 12));
       }},
      {"edge channel zeroed", "tedg.adf", [](std::string& b) { std::fill(b.begin(), b.end(), '\0'); }},
      {"extent at -1e300", "tdenv9.adf",
       [](std::string& b) {
         const double v = -1e300;
         uint64_t u;
         std::memcpy(&u, &v, sizeof u);
         // Writes the value with its most significant byte first: k = 0 shifts by 56 and fills
         // byte 40, k = 7 shifts by 0 and fills byte 47. The shifts make this independent of the
         // byte order of the machine running the test.
         for (int k = 0; k < 8; ++k) b[40 + k] = static_cast<char>(u >> (56 - 8 * k));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a sound directory: the original bytes are kept here and written back
    // at the end of the pass, so one case's damage can't be what makes the next one fail.
    const std::string saved = read(c.file);
    std::string bytes = saved;
    c.damage(bytes);
    std::ofstream(dir / c.file, std::ios::binary | std::ios::trunc) << bytes;
    try {
      Tin::Open(dir);
      ADD_FAILURE() << "opened";
    } catch (const std::exception& e) {
      // Only the part up to the bracket is compared, because the detail inside depends on which
      // check found the damage.
      EXPECT_EQ(std::string(e.what()).rfind(dir.string() + ": the TIN's files are damaged (", 0), 0u) << e.what();
    }
    std::ofstream(dir / c.file, std::ios::binary | std::ios::trunc) << saved;
  }
  // Opens cleanly once the last file is restored, which shows that the refusals came from the
  // damage and not from the directory itself.
  EXPECT_NO_THROW(Tin::Open(dir));
}

TEST_F(TinTest, LocateNamesTheKindOfPlace) {
  // Four triangles around the centre of a square; node 5 at (1, 1).
  const std::vector<DDDpoint> points = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 4}};
  Tin tin = Tin::Build(points);
  // The centre node splits the square along its diagonals. (1, 0.5) is inside the bottom triangle,
  // (0.5, 0.5) is halfway along the side from (0, 0) to (1, 1), and (1, 0) is in the middle of a
  // hull side.
  const struct {
    DDpoint p;
    tessaron::LocationKind kind;
  } cases[] = {
      {{1.0, 0.5}, tessaron::LocationKind::Inside},  {{1.0, 1.0}, tessaron::LocationKind::OnNode},
      {{0.5, 0.5}, tessaron::LocationKind::OnSide},  {{1.0, 0.0}, tessaron::LocationKind::OnSide},
      {{1.0, -1.0}, tessaron::LocationKind::BeyondHull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.p.x) + " " + std::to_string(c.p.y));
    const std::optional<tessaron::Location> at = tin.Locate(c.p);
    // A point beyond the hull still gets a Location, with a real triangle number; the kind is what
    // tells it apart.
    ASSERT_TRUE(at);
    EXPECT_EQ(at->kind, c.kind);
    ASSERT_GE(at->triangle, 1);
    TriNodes n;
    tin.engine().GetTriangleNodes(at->triangle, &n);
    // The weights, in node order, put the point back together.
    double x = 0, y = 0, sum = 0;
    for (int k = 0; k < 3; ++k) {
      DDpoint v;
      tin.engine().GetNodeXY(n.node[k], &v);
      // For (0.5, 0.5) the corners (0, 0) and (1, 1) weigh 0.5 each and the third corner 0, which
      // adds up to the point again.
      x += at->weights[k] * v.x;
      y += at->weights[k] * v.y;
      sum += at->weights[k];
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // Beyond the hull the weights must still sum to 1, but they aren't required to reproduce the
    // point.
    if (c.kind != tessaron::LocationKind::BeyondHull) {
      EXPECT_NEAR(x, c.p.x, 1e-12);
      EXPECT_NEAR(y, c.p.y, 1e-12);
    }
    if (c.kind == tessaron::LocationKind::OnNode) {
      // The meaning of index depends on the kind: for OnNode it is the node's number in the TIN,
      // for a side or beyond the hull it is a number from 1 to 3 within the triangle.
      EXPECT_EQ(at->index, 5);
    }
    if (c.kind == tessaron::LocationKind::OnSide || c.kind == tessaron::LocationKind::BeyondHull) {
      EXPECT_GE(at->index, 1);
      EXPECT_LE(at->index, 3);
    }
  }
}

TEST_F(TinTest, TrianglesOfTheDataAreaLeaveOutThoseWithoutElevation) {
  std::vector<DDDpoint> points = PlanePoints(60, 5);
  points.push_back({50.5, 50.5, -3.4028235e38f});  // no elevation
  Tin tin = Tin::Build(points);
  int all = 0, inside = 0;
  for (const tessaron::TriangleRef t : tin.Triangles()) {
    ++all;
    // The full walk gives triangle numbers 1, 2, 3 and so on without a gap, so the running count
    // equals the index.
    EXPECT_EQ(t.index, all);
  }
  for (const tessaron::TriangleRef t : tin.Triangles(tessaron::TriangleScope::DataArea)) {
    ++inside;
    EXPECT_FALSE(tin.engine().HasOutsideMask(t.index));
  }
  EXPECT_EQ(all, tin.TriangleCount());
  EXPECT_EQ(inside, tin.DataTriangleCount());
  // Without this, a scope that filtered nothing would pass the checks above; the node lacking an
  // elevation must take some triangles out.
  EXPECT_LT(inside, all);
  EXPECT_FALSE(tin.Interpolate({50.5, 50.5}));
}

TEST_F(TinTest, ContourLinesLieAtTheirLevels) {
  Tin tin = Tin::Build(PlanePoints(300, 6));
  // Checks each line's vertices against the plane and the box, if there is one, and returns the
  // levels met. Neighbouring lines of equal level are folded into one entry, so the expected lists
  // also require that lines come grouped by level and in rising order.
  const auto check = [&](tessaron::ContourRange lines, std::optional<XYbox> box) -> std::vector<double> {
    std::vector<double> levels;
    for (const tessaron::ContourLine& line : lines) {
      EXPECT_GE(line.vertices.size(), 2u);
      EXPECT_FALSE(line.closed);  // a plane's levels run from hull to hull
      if (levels.empty() || levels.back() != line.level) levels.push_back(line.level);
      for (const DDpoint& v : line.vertices) {
        EXPECT_NEAR(Plane(v.x, v.y), line.level, 1e-3);
        if (box) {
          EXPECT_GE(v.x, box->xmin - 1e-9);
          EXPECT_LE(v.x, box->xmax + 1e-9);
          EXPECT_GE(v.y, box->ymin - 1e-9);
          EXPECT_LE(v.y, box->ymax + 1e-9);
        }
      }
    }
    return levels;
  };
  // The plane spans -15 .. 60: levels -10, 0, ..., 60 at interval 10 from 5 - 5.
  const auto series = tessaron::ContourLevels::Every(10.0);
  // Level 60 is missing from the result because the plane reaches it only at the corner (100, 0),
  // and a level that touches a single node gives no line.
  EXPECT_EQ(check(tin.Contours(series), std::nullopt), (std::vector<double>{-10, 0, 10, 20, 30, 40, 50}));
  const auto list = tessaron::ContourLevels::At({30.5, 2.25, 1000.0});
  // The levels were given out of order and come back sorted; 1000 is above the surface and yields
  // nothing.
  EXPECT_EQ(check(tin.Contours(list), std::nullopt), (std::vector<double>{2.25, 30.5}));
  const XYbox box{20, 20, 60, 60};
  // Within the box the plane runs from Plane(20, 60) = 5 to Plane(60, 20) = 35, which leaves the
  // levels 10, 20 and 30.
  EXPECT_EQ(check(tin.Contours(series, box), box), (std::vector<double>{10, 20, 30}));
  tin.Set<key::ContourInterval>(25.0);
  tin.Set<key::ContourBase>(5.0);
  // Levels are base plus multiples of the interval: 5, 30 and 55 lie within -15 to 60, while -20
  // and 80 fall outside.
  EXPECT_EQ(check(tin.Contours(), std::nullopt), (std::vector<double>{5, 30, 55}));
  // An interval of zero means no contours, and must neither throw nor loop without end.
  tin.Set<key::ContourInterval>(0.0);
  EXPECT_TRUE(check(tin.Contours(), std::nullopt).empty());
}

// A triangle's corners are numbered from its least corner whatever order
// the points came in, so a TIN of part of the points (a tile) gives the
// values of the whole TIN, to the bit, wherever it has the same triangles.
TEST_F(TinTest, TheSameTrianglesGiveTheSameValuesInAnyTin) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1000.0);
  std::vector<DDDpoint> points(30000);
  for (DDDpoint& p : points) {
    const double x = u(rng), y = u(rng);
    // The surface is curved on purpose of the comparison: a different triangle over the same spot
    // would usually give a different value, which a plane would hide.
    p = {x, y, static_cast<float>(std::sin(x / 37.0) * 40.0 + y * 0.013)};
  }
  std::vector<DDDpoint> reversed(points.rbegin(), points.rend()), part;
  for (const DDDpoint& p : points)
    if (p.x < 600.0) part.push_back(p);
  Tin whole = Tin::Build(points), backwards = Tin::Build(reversed), tile = Tin::Build(part);
  for (Tin* tin : {&whole, &backwards})
    for (const tessaron::TriangleRef t : tin->Triangles()) {
      DDpoint c[3];
      for (int k = 0; k < 3; ++k) tin->engine().GetNodeXY(t.nodes.node[k], &c[k]);
      // The first corner must have the smallest x, with y deciding between equal x.
      for (int k = 1; k < 3; ++k) ASSERT_TRUE(c[0].x < c[k].x || (c[0].x == c[k].x && c[0].y < c[k].y));
    }
  int compared = 0;
  for (int i = 0; i < 20000; ++i) {
    const DDpoint q{u(rng), u(rng)};
    const std::optional<float> z = whole.Interpolate(q);
    // Comparing the optionals also covers points beyond the hull, where both must be empty.
    ASSERT_EQ(backwards.Interpolate(q), z);
    if (!z) continue;  // beyond the hull
    // The tile ends at x = 600, and near that cut its triangles differ from the whole's. Stopping
    // at 500 leaves a margin of 100, against an average point spacing of about 6.
    if (q.x < 500.0) {  // well inside the part: its triangles are the whole's
      ASSERT_EQ(tile.Interpolate(q), z) << q.x << " " << q.y;
      ++compared;
    }
  }
  // About half of the 20000 queries have x below 500, so some 10000 comparisons are expected; the
  // floor catches a run that skipped most of them.
  EXPECT_GT(compared, 8000);
}

TEST_F(TinTest, ContourLinesAroundAPeakAreClosed) {
  std::vector<DDDpoint> points;
  for (int i = 0; i <= 20; ++i)
    for (int j = 0; j <= 20; ++j) {
      // The small shift by row turns the grid's squares into slanted cells whose four corners
      // don't share a circle, so the Delaunay diagonal of each cell is not a tie.
      const double x = i - 10.0 + 0.01 * j, y = j - 10.0;
      // A cone with its tip at height 100. Level 95 is a ring of radius about 5, well inside the
      // grid's reach of 10, so it can't run into the hull.
      points.push_back({x, y, static_cast<float>(100.0 - std::hypot(x, y))});
    }
  Tin tin = Tin::Build(points);
  int lines = 0;
  for (const tessaron::ContourLine& line : tin.Contours(tessaron::ContourLevels::At({95.0}))) {
    ++lines;
    EXPECT_TRUE(line.closed);
    // A closed line repeats its first vertex at the end.
    EXPECT_EQ(line.vertices.front().x, line.vertices.back().x);
  }
  EXPECT_EQ(lines, 1);
}

TEST_F(TinTest, ALevelTouchingOnlyANodeGivesNoLine) {
  // A pit exactly at the level 25 and a level above it.
  const std::vector<DDDpoint> points = {{1, 1, 25}, {0, 0, 26}, {2, 0, 26}, {2, 2, 27}, {0, 2, 27}};
  Tin tin = Tin::Build(points);
  std::vector<double> levels;
  for (const tessaron::ContourLine& line : tin.Contours(tessaron::ContourLevels::At({25.0, 25.5}))) {
    levels.push_back(line.level);
    EXPECT_TRUE(line.closed);  // around the pit
    // Level 25.5 crosses the four sides that run from the pit to the corners, halfway up those to
    // height 26 and a quarter of the way up those to 27.
    EXPECT_GE(line.vertices.size(), 4u);
  }
  EXPECT_EQ(levels, (std::vector<double>{25.5}));
}

TEST(ClipPolyline, CutsExactlyAtTheBox) {
  const DDpoint line[] = {{-1, 0.5}, {0.5, 0.5}, {0.5, 2}, {0.75, 0.25}};
  const auto pieces = tessaron::internal::ClipPolyline(line, XYbox{0, 0, 1, 1});
  // The line enters at (0, 0.5), leaves at (0.5, 1), turns outside at (0.5, 2) and comes back in
  // through y = 1 to end at (0.75, 0.25). Leaving the box must start a new piece, not join the two
  // by a line along its edge.
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].front().x, 0.0);
  EXPECT_EQ(pieces[0].back().y, 1.0);
  EXPECT_EQ(pieces[1].size(), 2u);
  EXPECT_EQ(pieces[1].back().x, 0.75);
}

TEST_F(TinTest, FlowPathRunsDownhillAndIsBounded) {
  Tin tin = Tin::Build(PlanePoints(200, 7));
  // Downhill on this plane is the direction (-0.5, 0.25), so the path from (20, 20) heads for (0,
  // 30) and falls from 15 to 2.5.
  const std::vector<DDDpoint> path = tin.FlowPath({20, 20});
  ASSERT_GE(path.size(), 3u);
  EXPECT_NEAR(path.front().z, Plane(20, 20), 1e-4);
  for (std::size_t i = 1; i < path.size(); ++i) EXPECT_LE(path[i].z, path[i - 1].z + 1e-4);
  // The second argument limits the steps: one step gives two points, the start and where it leads.
  // A start beyond the hull gives an empty path.
  EXPECT_EQ(tin.FlowPath({20, 20}, 1).size(), 2u);
  EXPECT_TRUE(tin.FlowPath({-5, 20}).empty());
}

// The plane falls towards x = 0: a path leaves over that hull side, and its
// last step is the crossing itself, also from a start beside the hull.
TEST_F(TinTest, FlowPathEndsOnTheHullItLeavesOver) {
  Tin tin = Tin::Build(PlanePoints(200, 7));
  // The second start is only 0.05 from the side the path leaves over, so its way out is very short
  // and may hold no more than the start and the crossing.
  for (const DDpoint start : {DDpoint{20, 20}, DDpoint{0.05, 40}}) {
    SCOPED_TRACE(start.x);
    const std::vector<DDDpoint> path = tin.FlowPath(start);
    ASSERT_GE(path.size(), 2u);
    EXPECT_NEAR(path.back().x, 0.0, 1e-9);
    EXPECT_NEAR(path.back().z, Plane(path.back().x, path.back().y), 1e-4);
  }
}

TEST_F(TinTest, ProfilePlacesFollowTheLine) {
  Tin tin = Tin::Build(PlanePoints(100, 8));
  const DDpoint line[] = {{-10, 50}, {50, 50}, {50, 90}};
  const std::vector<tessaron::ProfilePlace> places = tin.Profile(line);
  // The least there can be: the start, the crossing into the hull at x = 0, the bend at (50, 50)
  // and the end.
  ASSERT_GE(places.size(), 4u);
  EXPECT_FALSE(places.front().segmentInside);
  for (const auto& p : places) {
    // The first leg has y = 50 and the second x = 50, so a place on either leg meets one of the
    // two.
    const bool onLine = std::fabs(p.point.y - 50) < 1e-9 || std::fabs(p.point.x - 50) < 1e-9;
    EXPECT_TRUE(onLine) << p.point.x << " " << p.point.y;
    if (p.point.x < 0.0) {  // the first vertex, beyond the hull: a place without value
      EXPECT_FALSE(p.z);
      EXPECT_FALSE(p.pointInside);
    }
    if (p.z) {
      EXPECT_NEAR(*p.z, Plane(p.point.x, p.point.y), 1e-3);
    }
  }
  EXPECT_EQ(places.back().point.y, 90.0);
  EXPECT_TRUE(places.back().z);
}

TEST_F(TinTest, InterpolationKindsAndThinnedProfiles) {
  Tin tin = Tin::Build(PlanePoints(300, 12));
  std::mt19937 random(13);
  std::uniform_real_distribution<double> coordinate(1.0, 99.0);
  for (int i = 0; i < 50; ++i) {
    const DDpoint p{coordinate(random), coordinate(random)};
    const std::optional<float> natural = tin.Interpolate(p, NaturalNeighbor);
    ASSERT_TRUE(natural);
    EXPECT_NEAR(*natural, Plane(p.x, p.y), 1e-3);
    // Leaving out the kind must be the same as asking for Linear, to the bit.
    EXPECT_EQ(tin.Interpolate(p, Linear), tin.Interpolate(p));
    const std::optional<float> low = tin.Interpolate(p, Minimum), high = tin.Interpolate(p, Maximum);
    ASSERT_TRUE(low && high);
    EXPECT_LE(*low, *natural + 1e-4f);
    EXPECT_GE(*high, *natural - 1e-4f);
    for (InterpolationType kind : {ClosestToMean, Nearest, InverseDistance}) EXPECT_TRUE(tin.Interpolate(p, kind));
  }
  EXPECT_FALSE(tin.Interpolate({-5, 50}, NaturalNeighbor));
  // A value outside the enumeration gives no answer instead of an exception.
  EXPECT_FALSE(tin.Interpolate({50, 50}, static_cast<InterpolationType>(42)));

  const DDpoint line[] = {{-10, 20}, {90, 60}, {30, 95}};
  const std::vector<tessaron::ProfilePlace> all = tin.Profile(line);
  for (InterpolationType kind : {Linear, NaturalNeighbor}) {
    const std::vector<tessaron::ProfilePlace> thinned = tin.Profile(line, kind, true);
    // On a plane the height along the line changes evenly, so side crossings between its vertices
    // add nothing and thinning can drop them. The ends must stay.
    EXPECT_LT(thinned.size(), all.size() / 2);
    EXPECT_EQ(thinned.front().point.x, all.front().point.x);
    EXPECT_EQ(thinned.back().point.x, all.back().point.x);
    // Only the crossing where the line enters the hull, next to the outside
    // vertex, stays.
    EXPECT_EQ(std::count_if(thinned.begin(), thinned.end(), [](const auto& p) { return p.kind == OnEdge; }), 1);
    for (const auto& p : thinned) {
      if (p.z) {
        EXPECT_NEAR(*p.z, Plane(p.point.x, p.point.y), 1e-3);
      }
    }
  }
  const std::vector<tessaron::ProfilePlace> natural = tin.Profile(line, NaturalNeighbor);
  // The kind changes the heights, not the places: both profiles must have the same places in the
  // same order, with values present or absent alike. At a node the two kinds must agree exactly.
  ASSERT_EQ(natural.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(natural[i].z.has_value(), all[i].z.has_value());
    if (all[i].kind == OnNode) {
      EXPECT_EQ(natural[i].z, all[i].z);
    }
  }
}

TEST_F(TinTest, BreaklinesAreMarkedAndKeptBySave) {
  for (bool constrained : {false, true}) {
    SCOPED_TRACE(constrained);
    Tin tin = Tin::Build(PlanePoints(200, 6));
    tin.SetConstrained(constrained);
    const float nan = std::nanf("");
    // Without elevations: the surface's, so the plane stays reproduced.
    const std::vector<DDDpoint> road = {{10.5, 20.5, nan}, {50.5, 40.5, nan}, {90.5, 30.5, nan}};
    tin.InsertBreakline(road, {.breaks = true, .tag = 3});
    // This line crosses the road's second leg near (55.4, 39.3). Both lie on the plane, so the
    // crossing has one height whichever line supplies it.
    const std::vector<DDDpoint> ditch = {{20.25, 80.25, Plane(20.25, 80.25)}, {80.25, 10.25, Plane(80.25, 10.25)}};
    tin.InsertBreakline(ditch, {.breaks = false, .tag = 4});
    const Tin::SpecialEdgeCounts c = tin.SpecialEdges();
    // The road has two legs and the ditch one, but a leg may be split into several edges, so only
    // lower bounds are certain.
    EXPECT_GE(c.breaking, 2);
    EXPECT_GE(c.nonBreaking, 1);
    // Both lines were given a tag, so the tagged edges must be exactly the breaking and
    // non-breaking ones together.
    EXPECT_EQ(c.tagged, c.breaking + c.nonBreaking);
    for (double x = 1.5; x < 100; x += 7.25) {
      const std::optional<float> z = tin.Interpolate({x, 100.0 - x * 0.9});
      ASSERT_TRUE(z);
      EXPECT_NEAR(*z, Plane(x, 100.0 - x * 0.9), 1e-3);
    }
    const fs::path dir = m_dir / (constrained ? "c.tin" : "d.tin");
    tin.Save(dir);
    Tin back = Tin::Open(dir);
    // The constrained setting and the edge marks have to survive the round trip through the files,
    // in both modes.
    EXPECT_EQ(back.Constrained(), constrained);
    const Tin::SpecialEdgeCounts b = back.SpecialEdges();
    EXPECT_EQ(b.breaking, c.breaking);
    EXPECT_EQ(b.nonBreaking, c.nonBreaking);
  }
}

TEST(Tin, BreaklineErrors) {
  Tin tin = Tin::Build(PlanePoints(50, 7));
  const float nan = std::nanf("");
  const std::vector<DDDpoint> one = {{1, 1, 1}};
  // A breakline needs at least two points.
  EXPECT_THROW(tin.InsertBreakline(one), tessaron::Error);
  // The second point is beyond the hull and has no elevation of its own, and the surface has none
  // to give there.
  const std::vector<DDDpoint> beyond = {{10, 10, nan}, {150, 10, nan}};
  EXPECT_THROW(tin.InsertBreakline(beyond), tessaron::Error);
  const std::vector<DDDpoint> infinite = {{10, 10, 1}, {INFINITY, 10, 1}};
  EXPECT_THROW(tin.InsertBreakline(infinite), tessaron::Error);
}

TEST(Tin, ContoursBendAtABreakingRidgeLine) {
  // A ridge along y = 50, sampled off its crest: without the crest as a
  // line, triangles span it and the top contours cut across; with it, each
  // triangle lies on one flank and the contours follow the flanks exactly.
  auto ridge = [](double y) { return static_cast<float>(100.0 - std::fabs(y - 50.0)); };
  std::mt19937 random(12);
  std::uniform_real_distribution<double> coordinate(0.0, 100.0);
  // The last two points are the ends of the crest, so the breakline inserted later starts and ends
  // on existing nodes.
  std::vector<DDDpoint> points = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 50, 0}, {100, 50, 0}};
  while (points.size() < 400) points.push_back({coordinate(random), coordinate(random), 0});
  for (auto& p : points) p.z = ridge(p.y);
  // At level 97 the true contours are y = 47 and y = 53, both 3 away from the crest. The result is
  // the largest departure from that distance: a vertex at y = 52.5 counts as 0.5 off.
  auto worstOff = [&](Tin& tin) {
    double worst = 0.0;
    int lines = 0;
    for (const tessaron::ContourLine& line : tin.Contours(tessaron::ContourLevels::At({97.0}))) {
      ++lines;
      for (const DDpoint& v : line.vertices) worst = std::max(worst, std::fabs(std::fabs(v.y - 50.0) - 3.0));
    }
    // One line per flank at least; without this check an empty result would return 0 and look
    // perfect.
    EXPECT_GE(lines, 2);
    return worst;
  };
  Tin plain = Tin::Build(points);
  // Confirms that these points do show the error without a breakline, so that the small bound
  // below means something.
  EXPECT_GT(worstOff(plain), 0.1);
  for (bool constrained : {false, true}) {
    SCOPED_TRACE(constrained);
    Tin tin = Tin::Build(points);
    tin.SetConstrained(constrained);
    const std::vector<DDDpoint> crest = {{0, 50, 100}, {100, 50, 100}};
    tin.InsertBreakline(crest, {.breaks = true, .tag = 1});
    // Within the rounding of float elevations.
    EXPECT_LT(worstOff(tin), 1e-4);
  }
}

}  // namespace
