// End-to-end tests of the tin executable: each runs the real program on a
// small input in a scratch directory and checks what it wrote (parsed back
// as JSON, CSV or PNG), its standard streams and its exit code.
//
// The main fixture is a plane, z = 2x - 3y + 7, sampled at scattered points:
// linear interpolation on any triangulation of a plane reproduces the plane,
// so every elevation the tool reports can be checked exactly (to float
// rounding) without knowing the triangulation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "json_value.h"
#include "synthetic_terrain.h"
#include "tool_runner.h"
#include "tool_test_dir.h"

#ifndef TIN_EXECUTABLE
#error "TIN_EXECUTABLE must name the tin program"
#endif

namespace {

namespace fs = std::filesystem;
using tin::testing::JsonParser;
using tin::testing::JsonValue;

// The reference for all elevations. Over [0, 100] x [0, 50] it runs from -143 at (0, 50) to 207 at
// (100, 0), so levels such as 0 and 50 cross the data.
double Plane(double x, double y) { return 2.0 * x - 3.0 * y + 7.0; }

using tin::testing::RunResult;

// The program runs with m_dir as its directory, so a bare name in the arguments and m_dir / name
// in the test mean the same file. Tests use this to prepare inputs, read outputs and, through
// Entries, to see that nothing else was left there.
class TinEndToEnd : public tin::testing::ScratchDir {
 protected:
  // Runs tin with args in the scratch directory, stdinText on its input.
  RunResult Run(const std::vector<std::string>& args, const std::string& stdinText = "") {
    return tin::testing::RunProgramIn(m_dir, TIN_EXECUTABLE, args, stdinText);
  }

  // n scattered points of the plane over [0, 100] x [0, 50], as CSV with a
  // header, written to name.
  void WritePlane(const std::string& name, int n, std::uint64_t seed = 7) {
    // A fixed seed gives the same points on every run; tests that need a different set pass
    // another seed.
    tin::SplitMix64 random(seed);
    std::ofstream out(m_dir / name);
    // 17 significant digits let a double survive the trip through text unchanged. The elevation is
    // rounded to float first, which is why later checks allow a small error in z but often none in
    // x and y.
    out.precision(17);
    // The reader has to pass over both a comment line and a line of column names before the first
    // point.
    out << "# a plane\neasting,northing,height\n";
    for (int i = 0; i < n; ++i) {
      const double x = random.NextDouble() * 100.0, y = random.NextDouble() * 50.0;
      out << x << "," << y << "," << static_cast<float>(Plane(x, y)) << "\n";
    }
  }

  // Builds the plane TIN "plane" from 1500 points.
  void BuildPlane() {
    WritePlane("plane.csv", 1500);
    const RunResult r = Run({"build", "plane.csv", "-o", "plane", "--quiet"});
    // ASSERT returns from the enclosing function only, so it needs a void function here and does
    // not end the calling test.
    ASSERT_EQ(r.code, 0) << r.err;
  }

  // Reads an output back as JSON. ASSERT cannot be used in a function that returns a value, so a
  // parse error is recorded with EXPECT and a null value is returned instead.
  JsonValue ParseFile(const std::string& name) {
    std::string error;
    auto value = JsonParser::Parse(Slurp(m_dir / name), &error);
    EXPECT_TRUE(value.has_value()) << name << ": " << error;
    return value ? *value : JsonValue{nullptr};
  }
};

// Every feature is an RFC 7946 Feature with a geometry of the given type
// whose positions are arrays of finite numbers.
void ExpectFeatureCollection(const JsonValue& doc, const std::set<std::string>& types) {
  ASSERT_TRUE(doc.IsObject());
  EXPECT_EQ(doc["type"].String(), "FeatureCollection");
  ASSERT_TRUE(doc["features"].IsArray());
  // An empty features array passes this loop, so a test that needs features has to check their
  // number, levels or nodes itself.
  for (const JsonValue& f : doc["features"].Array()) {
    ASSERT_EQ(f["type"].String(), "Feature");
    ASSERT_TRUE(f["properties"].IsObject());
    const std::string type = f["geometry"]["type"].String();
    EXPECT_TRUE(types.count(type)) << type;
  }
}

TEST_F(TinEndToEnd, BuildThenInfo) {
  WritePlane("plane.csv", 1500);
  const RunResult build = Run({"build", "plane.csv", "-o", "plane"});
  ASSERT_EQ(build.code, 0) << build.err;
  // Without --quiet the report goes to standard output, and a successful build writes nothing to
  // standard error.
  EXPECT_EQ(build.err, "");
  EXPECT_NE(build.out.find("read       1500 points from plane.csv"), std::string::npos) << build.out;
  EXPECT_NE(build.out.find("1500 nodes (0 merged duplicates)"), std::string::npos) << build.out;
  // Only the finished directory is there: no temporary left behind.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"plane", "plane.csv"}));

  const RunResult info = Run({"info", "plane", "--json"});
  ASSERT_EQ(info.code, 0) << info.err;
  auto doc = JsonParser::Parse(info.out);
  ASSERT_TRUE(doc) << info.out;
  const JsonValue& d = *doc;
  EXPECT_EQ(d["version"].Number(), 90001);
  EXPECT_EQ(d["nodes"].Number(), 1500);
  EXPECT_EQ(d["dataNodes"].Number(), 1500);
  // Euler: a triangulation of n points with h on the hull has 2n - 2 - h
  // triangles and 3n - 3 - h edges.
  const double h = d["edges"]["hull"].Number();
  // h is read from the same report, so the test needs no knowledge of the random hull. With h =
  // 20, for example, there must be 2978 triangles and 4477 edges.
  EXPECT_EQ(d["triangles"].Number(), 2 * 1500 - 2 - h);
  EXPECT_EQ(d["edges"]["total"].Number(), 3 * 1500 - 3 - h);
  const auto& extent = d["extent"].Array();
  ASSERT_EQ(extent.size(), 4u);
  // Entries 0 and 2 are the lowest and highest x; the points were drawn from [0, 100), so the
  // extent may not reach outside that range.
  EXPECT_GE(extent[0].Number(), 0.0);
  EXPECT_LE(extent[2].Number(), 100.0);
  EXPECT_LT(extent[0].Number(), extent[2].Number());
  const auto& range = d["elevationRange"].Array();
  EXPECT_LT(range[0].Number(), range[1].Number());
  EXPECT_EQ(d["zFactor"].Number(), 1);
  EXPECT_FALSE(d["files"].Array().empty());

  const RunResult text = Run({"info", "plane"});
  ASSERT_EQ(text.code, 0);
  EXPECT_NE(text.out.find("nodes          1500"), std::string::npos) << text.out;
}

TEST_F(TinEndToEnd, BuildFromStandardInputWithZFactorAndNoElevation) {
  // Whitespace, semicolons and comments; -9999 marks a point without
  // elevation; the Z factor is kept with the TIN and applied by every query.
  const std::string points =
      "0 0 1\n10 0 1 # trailing comment\n10;10;5\n0 10 -9999\n\n5 5 3\n";
  const RunResult build = Run({"build", "-", "-o", "t", "-z", "2", "--no-elevation", "-9999"}, points);
  // Five of the lines hold a point, in three notations. The corner (0, 10) carries the -9999 mark
  // and still counts as a point and a node, but as one without elevation.
  ASSERT_EQ(build.code, 0) << build.err;
  EXPECT_NE(build.out.find("5 points from <stdin>"), std::string::npos) << build.out;
  EXPECT_NE(build.out.find("1 without elevation"), std::string::npos) << build.out;
  const RunResult info = Run({"info", "t", "--json"});
  auto doc = JsonParser::Parse(info.out);
  ASSERT_TRUE(doc) << info.out;
  EXPECT_EQ((*doc)["zFactor"].Number(), 2);
  EXPECT_EQ((*doc)["nodesWithoutElevation"].Number(), 1);

  // (6, 2) lies inside the triangle (0,0,1) (10,0,1) (5,5,3): z = 1 + 0.4 y.
  const RunResult z = Run({"interpolate", "t"}, "6 2\n");
  ASSERT_EQ(z.code, 0) << z.err;
  ASSERT_EQ(z.out.rfind("6 2 ", 0), 0u) << z.out;
  // substr(4) skips the echoed query "6 2 ". At y = 2 the surface is 1 + 0.4 * 2 = 1.8, and the
  // stored factor 2 makes it 3.6.
  EXPECT_NEAR(std::stod(z.out.substr(4)), 2 * 1.8, 1e-5);
  // A factor given with the query takes the place of the stored one for this run, so the result is
  // the plain 1.8.
  const RunResult plain = Run({"interpolate", "t", "--z-factor", "1"}, "6 2\n");
  ASSERT_EQ(plain.out.rfind("6 2 ", 0), 0u) << plain.out;
  EXPECT_NEAR(std::stod(plain.out.substr(4)), 1.8, 1e-6);
}

TEST_F(TinEndToEnd, InterpolateReproducesThePlane) {
  BuildPlane();
  tin::SplitMix64 random(99);
  std::string queries;
  std::vector<std::pair<double, double>> inside;
  char buffer[64];
  for (int i = 0; i < 400; ++i) {
    // Well inside the hull of 1500 scattered points.
    const double x = 5.0 + random.NextDouble() * 90.0, y = 5.0 + random.NextDouble() * 40.0;
    inside.push_back({x, y});
    // to_chars without a precision writes the shortest text that reads back as the same double.
    // This is what allows the echoed coordinates to be compared exactly below.
    auto r1 = std::to_chars(buffer, buffer + sizeof buffer, x);
    queries.append(buffer, r1.ptr);
    queries += ' ';
    auto r2 = std::to_chars(buffer, buffer + sizeof buffer, y);
    queries.append(buffer, r2.ptr);
    queries += '\n';
  }
  queries += "-10 20\n200 20\n";  // beyond the hull
  { std::ofstream(m_dir / "queries.txt") << queries; }

  const RunResult r = Run({"interpolate", "plane", "queries.txt", "-o", "z.txt"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(Slurp(m_dir / "z.txt"));
  std::string line;
  std::size_t i = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string xs, ys, zs;
    fields >> xs >> ys >> zs;
    SCOPED_TRACE(line);
    // Output rows keep the order of the queries: the first 400 are the points inside the hull, and
    // the last two are those beyond it, for which the tool writes nan.
    if (i < inside.size()) {
      EXPECT_EQ(std::stod(xs), inside[i].first);  // the query echoed exactly
      EXPECT_EQ(std::stod(ys), inside[i].second);
      const double expected = Plane(inside[i].first, inside[i].second);
      // The allowed error grows with the elevation, since float rounding is relative; the added
      // 1.0 keeps it from vanishing where the plane is near zero.
      EXPECT_NEAR(std::stod(zs), expected, 1e-4 * (1.0 + std::fabs(expected)));
    } else {
      EXPECT_EQ(zs, "nan");
    }
    ++i;
  }
  // Counts the rows, 400 + 2, so that a result lost at the end of the file does not go unnoticed.
  EXPECT_EQ(i, inside.size() + 2);
}

TEST_F(TinEndToEnd, ContourLinesLieAtTheirLevels) {
  BuildPlane();
  const RunResult r = Run({"contour", "plane", "--interval", "25", "--base", "5", "-o", "c.geojson"});
  ASSERT_EQ(r.code, 0) << r.err;
  const JsonValue doc = ParseFile("c.geojson");
  ExpectFeatureCollection(doc, {"LineString"});
  const JsonValue info = *JsonParser::Parse(Run({"info", "plane", "--json"}).out);
  const double zmin = info["elevationRange"][0].Number(), zmax = info["elevationRange"][1].Number();
  std::set<double> expected, found;
  // Starts at the first level of the series 5 + 25k that is not below zmin. With zmin = -140,
  // (-140 - 5) / 25 = -5.8 rounds up to -5, and the first level is 5 - 125 = -120.
  for (double level = 5.0 + 25.0 * std::ceil((zmin - 5.0) / 25.0); level < zmax; level += 25.0)
    expected.insert(level);
  for (const JsonValue& f : doc["features"].Array()) {
    const double level = f["properties"]["elevation"].Number();
    found.insert(level);
    const auto& coordinates = f["geometry"]["coordinates"].Array();
    ASSERT_GE(coordinates.size(), 2u);
    for (const JsonValue& p : coordinates) {
      ASSERT_EQ(p.Array().size(), 2u);
      // Linear interpolation is exact on a plane, so putting a contour position into the plane's
      // formula must give the level back, up to float rounding.
      EXPECT_NEAR(Plane(p[0].Number(), p[1].Number()), level, 1e-3);
    }
  }
  // Comparing sets catches both a missing level and an extra one; a level may be split over
  // several features.
  EXPECT_EQ(found, expected);

  // Explicit levels inside a box: only those levels, only inside the box.
  const RunResult boxed = Run({"contour", "plane", "--levels", "50,0", "--box", "20,10,60,40", "-o", "b.geojson"});
  // Inside this box the plane runs from -73 at (20, 40) to 97 at (60, 10), so both requested
  // levels cross it. They are given in descending order, and the tool must accept that.
  ASSERT_EQ(boxed.code, 0) << boxed.err;
  const JsonValue b = ParseFile("b.geojson");
  ExpectFeatureCollection(b, {"LineString"});
  std::set<double> levels;
  for (const JsonValue& f : b["features"].Array()) {
    levels.insert(f["properties"]["elevation"].Number());
    for (const JsonValue& p : f["geometry"]["coordinates"].Array()) {
      EXPECT_GE(p[0].Number(), 20.0 - 1e-9);
      EXPECT_LE(p[0].Number(), 60.0 + 1e-9);
      EXPECT_GE(p[1].Number(), 10.0 - 1e-9);
      EXPECT_LE(p[1].Number(), 40.0 + 1e-9);
    }
  }
  EXPECT_EQ(levels, (std::set<double>{0.0, 50.0}));
}

TEST_F(TinEndToEnd, ProfileFollowsThePolyline) {
  BuildPlane();
  const RunResult r = Run({"profile", "plane", "10,10", "90,10", "90,40"});
  // The line has two legs, 80 units east and then 30 north, so distances run from 0 to 110.
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "distance,x,y,z,kind,segment_inside,point_inside");
  double last = -1.0;
  int rows = 0;
  std::set<std::string> kinds;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string cell; std::getline(fields, cell, ',');) f.push_back(cell);
    if (f.size() == 6) f.push_back("");  // an empty last cell
    ASSERT_EQ(f.size(), 7u);
    const double d = std::stod(f[0]), x = std::stod(f[1]), y = std::stod(f[2]), z = std::stod(f[3]);
    // Distances may repeat but not fall back. Starting last at -1 lets the first row, at distance
    // 0, pass.
    EXPECT_GE(d, last);
    last = d;
    // On the polyline, at the distance measured along it.
    if (std::fabs(y - 10.0) < 1e-9 && x < 90.0 - 1e-9) {
      EXPECT_NEAR(d, x - 10.0, 1e-9);
    } else {
      // The corner (90, 10) is handled here too; its distance is 80 by either formula.
      EXPECT_NEAR(x, 90.0, 1e-9);
      EXPECT_NEAR(d, 80.0 + (y - 10.0), 1e-9);
    }
    EXPECT_NEAR(z, Plane(x, y), 1e-4 * (1.0 + std::fabs(z)));
    kinds.insert(f[4]);
    ++rows;
  }
  EXPECT_NEAR(last, 110.0, 1e-9);
  // There are three vertices and a lower bound of 20 rows, so the profile must also hold the
  // places where the line crosses triangle edges.
  EXPECT_GT(rows, 20);
  EXPECT_TRUE(kinds.count("edge"));
  EXPECT_TRUE(kinds.count("vertex"));

  // A vertex beyond the hull is a place without surface; the line enters
  // the hull and goes on.
  const RunResult outside = Run({"profile", "plane", "-10,10", "50,10"});
  ASSERT_EQ(outside.code, 0) << outside.err;
  std::istringstream rowsOut(outside.out);
  std::getline(rowsOut, line);
  std::getline(rowsOut, line);
  // The first row has no segment before it, so segment_inside stays empty; the point itself is off
  // the surface, hence nan and 0.
  EXPECT_EQ(line, "0,-10,10,nan,vertex,,0");
  std::getline(rowsOut, line);
  EXPECT_EQ(line.substr(line.size() - 4), ",0,1") << line;  // the entry on the hull

  // From vertices far beyond the TIN: the crossings are kept, at distances
  // that are numbers.
  const RunResult far = Run({"profile", "plane", "-1e300,20", "1e300,20"});
  // The ends are 2e300 apart, which a double can hold, but the square of that overflows. A length
  // taken from plain squares would be infinite, and distances scaled by it could turn into nan.
  ASSERT_EQ(far.code, 0) << far.err;
  std::istringstream rowsFar(far.out);
  std::getline(rowsFar, line);
  int inside = 0;
  while (std::getline(rowsFar, line)) {
    SCOPED_TRACE(line);
    EXPECT_NE(line.substr(0, 3), "nan");
    if (line.substr(line.size() - 2) == ",1") ++inside;
  }
  // At least ten points on the surface must survive between the two far ends.
  EXPECT_GE(inside, 10);
}

// Every kind of --method on the plane: natural neighbours reproduce it,
// the values over the natural neighbours stay within their range, a bad
// kind is a usage error; --thin keeps the vertices and drops crossings.
TEST_F(TinEndToEnd, MethodsAndThinnedProfiles) {
  BuildPlane();
  { std::ofstream(m_dir / "q.txt") << "20.5 20.25\n61 33.5\n-10 20\n"; }
  std::map<std::string, std::vector<std::string>> z;
  for (const char* method : {"linear", "natural", "nearest", "min", "max", "mean", "idw"}) {
    SCOPED_TRACE(method);
    const RunResult r = Run({"interpolate", "plane", "q.txt", "--method", method});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string xs, ys, zs;
      fields >> xs >> ys >> zs;
      z[method].push_back(zs);
    }
    ASSERT_EQ(z[method].size(), 3u);
    // The third query, (-10, 20), lies beyond the hull, and no method may make up a value there,
    // not even nearest.
    EXPECT_EQ(z[method][2], "nan");
  }
  // The plane is -12.75 at the first query and 28.5 at the second. Natural must match these; min
  // and max must enclose them, because the neighbours surround the query. The other methods are
  // checked only for running and for nan outside.
  for (int i = 0; i < 2; ++i) {
    const double plane = i == 0 ? Plane(20.5, 20.25) : Plane(61, 33.5);
    EXPECT_NEAR(std::stod(z["natural"][i]), plane, 1e-4 * (1.0 + std::fabs(plane)));
    EXPECT_LE(std::stod(z["min"][i]), plane);
    EXPECT_GE(std::stod(z["max"][i]), plane);
  }
  const RunResult bad = Run({"interpolate", "plane", "q.txt", "--method", "cubic"});
  EXPECT_NE(bad.code, 0);
  // The error has to name the option at fault, so that the user can see which argument was
  // refused.
  EXPECT_NE(bad.err.find("--method"), std::string::npos) << bad.err;

  // Splits a profile into its data rows and drops the header, so that full and thinned output can
  // be compared by row count.
  auto rows = [](const std::string& csv) {
    std::vector<std::string> out;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) out.push_back(line);
    return out;
  };
  const std::vector<std::string> all = rows(Run({"profile", "plane", "10,10", "90,10", "90,40"}).out);
  const RunResult thin = Run({"profile", "plane", "10,10", "90,10", "90,40", "--thin", "--method", "natural"});
  ASSERT_EQ(thin.code, 0) << thin.err;
  const std::vector<std::string> thinned = rows(thin.out);
  // Most rows of a full profile here are edge crossings, so dropping them must leave less than
  // half.
  EXPECT_LT(thinned.size(), all.size() / 2);
  ASSERT_GE(thinned.size(), 3u);
  // Both ends of the line must survive the thinning: the start at distance 0 here and the end at
  // (90, 40) in the next check.
  EXPECT_EQ(thinned.front().substr(0, 8), "0,10,10,");
  EXPECT_NE(thinned.back().find(",90,40,"), std::string::npos) << thinned.back();
  for (const std::string& row : thinned) EXPECT_EQ(row.find(",edge,"), std::string::npos) << row;

  const RunResult render = Run({"render", "plane", "-o", "natural.png", "-W", "64", "--method", "natural", "-q"});
  ASSERT_EQ(render.code, 0) << render.err;
  EXPECT_GT(fs::file_size(m_dir / "natural.png"), 100u);
}

TEST_F(TinEndToEnd, SampledProfileAndThreadCountsGiveTheSameBits) {
  BuildPlane();
  // Every 0.5 along the line and at its vertices, on the plane.
  const RunResult r = Run({"profile", "plane", "10,10", "90,10", "90,40", "--step", "0.5"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "distance,x,y,z");
  int rows = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    double d, x, y, z;
    char c1, c2, c3;
    // The three char variables take up the commas between the numbers.
    std::istringstream(line) >> d >> c1 >> x >> c2 >> y >> c3 >> z;
    EXPECT_NEAR(d, rows * 0.5, 1e-9);
    EXPECT_NEAR(z, Plane(x, y), 1e-4 * (1.0 + std::fabs(z)));
    ++rows;
  }
  // 110 / 0.5 gives 220 steps and so 221 rows. The corner lies at distance 80, itself a multiple
  // of 0.5, so it adds no row of its own.
  EXPECT_EQ(rows, 221);  // 0, 0.5, ..., 110

  // One thread or all: the same files.
  WritePlane("queries.txt", 3000, 5);
  // OUT stands for the output name and is replaced for each run. The queries file is a CSV with
  // three columns, so the first command says which two hold x and y.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"interpolate", "plane", "queries.txt", "-o", "OUT", "--x-column", "1", "--y-column", "2"},
        std::vector<std::string>{"rasterize", "plane", "-o", "OUT", "--cell", "0.7"},
        std::vector<std::string>{"contour", "plane", "--interval", "3", "-o", "OUT", "--box", "20,10,70,45"},
        std::vector<std::string>{"profile", "plane", "1,1", "99,49", "--step", "0.01", "-o", "OUT"}}) {
    SCOPED_TRACE(command[0]);
    const std::string extension = command[0] == "rasterize" ? ".asc" : command[0] == "contour" ? ".geojson" : ".txt";
    std::string outputs[2];
    for (int k = 0; k < 2; ++k) {
      const std::string name = "out" + std::to_string(k) + extension;
      std::vector<std::string> args = command;
      std::replace(args.begin(), args.end(), std::string("OUT"), name);
      // The first run uses one thread and the second passes 0, which asks for all of them; nothing
      // else but the output name differs.
      args.insert(args.end(), {"--threads", k == 0 ? "1" : "0", "--quiet"});
      const RunResult run = Run(args);
      ASSERT_EQ(run.code, 0) << run.err;
      outputs[k] = Slurp(m_dir / name);
    }
    // Two empty files would also be equal, so the size is checked before the bytes are compared.
    EXPECT_GT(outputs[0].size(), 1000u);
    EXPECT_EQ(outputs[0], outputs[1]);
  }
  // Exit code 2 marks a mistake in the command line, as opposed to 1 for a command that was
  // understood but failed.
  EXPECT_EQ(Run({"rasterize", "plane", "-o", "x.asc", "--cell", "1", "--threads", "-1"}).code, 2);

  // Nodes in spatial order: the same surface.
  ASSERT_EQ(Run({"build", "plane.csv", "-o", "spatial", "--spatial-order", "--quiet"}).code, 0);
  ASSERT_EQ(Run({"rasterize", "plane", "-o", "p.asc", "--cell", "0.7", "--quiet"}).code, 0);
  ASSERT_EQ(Run({"rasterize", "spatial", "-o", "s.asc", "--cell", "0.7", "--quiet"}).code, 0);
  std::istringstream plain(Slurp(m_dir / "p.asc")), spatial(Slurp(m_dir / "s.asc"));
  std::string a, b;
  // Compares the two grids word by word. Header words such as ncols are equal in both and so do
  // not reach stod; only differing words are read as numbers, with a tolerance, because another
  // node order may change the rounding.
  while (plain >> a && spatial >> b) {
    if (a != b) {
      ASSERT_NEAR(std::stod(a), std::stod(b), 1e-4 * (1.0 + std::fabs(std::stod(a))));
    }
  }
  EXPECT_FALSE(plain >> a);
}

TEST_F(TinEndToEnd, RenderWritesAPngOfTheRequestedSize) {
  BuildPlane();
  const struct {
    std::vector<std::string> options;
    png_uint_32 width, height;
  } cases[] = {
      {{"--width", "120", "--height", "80"}, 120, 80},
      {{"--width", "64", "--edges", "--interval", "0"}, 64, 32},  // the TIN's aspect: 2:1
      {{"-W", "50", "-H", "50", "--hillshade", "multi"}, 50, 50},
  };
  // The second case gives a width only, and the height must follow from the extent of the TIN: 64
  // wide and 32 high for about 100 x 50 units.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[1]);
    std::vector<std::string> args = {"render", "plane", "-o", "r.png", "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = Run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (m_dir / "r.png").c_str()));
    // The output format must be set between the two read calls, and before PNG_IMAGE_SIZE, which
    // computes the buffer from it. RGB means three bytes for each pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));  // CRCs checked
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    // The surface is drawn: the centre pixel is not the white background.
    const std::size_t centre = 3 * ((image.height / 2) * image.width + image.width / 2);
    // The index counts bytes from the top row. For 120 x 80 it is 3 * (40 * 120 + 60) = 14580.
    EXPECT_FALSE(pixels[centre] == 255 && pixels[centre + 1] == 255 && pixels[centre + 2] == 255);
  }
}

TEST_F(TinEndToEnd, ThiessenCellsAndFlowPath) {
  BuildPlane();
  const RunResult th = Run({"thiessen", "plane", "-o", "t.geojson"});
  ASSERT_EQ(th.code, 0) << th.err;
  const JsonValue cells = ParseFile("t.geojson");
  ExpectFeatureCollection(cells, {"Polygon", "LineString"});
  std::set<double> nodes;
  for (const JsonValue& f : cells["features"].Array()) {
    nodes.insert(f["properties"]["node"].Number());
    if (f["geometry"]["type"].String() == "Polygon") {
      const auto& ring = f["geometry"]["coordinates"][0].Array();
      // The smallest polygon is a triangle, and its first position is repeated at the end, which
      // makes four.
      ASSERT_GE(ring.size(), 4u);
      EXPECT_EQ(ring.front()[0].Number(), ring.back()[0].Number());  // closed
      EXPECT_EQ(ring.front()[1].Number(), ring.back()[1].Number());
    } else {
      // Only a node on the hull may have a cell that is not a closed polygon. std::get throws if
      // the property is anything but a boolean, which also fails the test.
      EXPECT_TRUE(std::get<bool>(f["properties"]["hull"].v));
    }
  }
  EXPECT_EQ(nodes.size(), cells["features"].Array().size());  // one cell per node
  EXPECT_GT(nodes.size(), 1400u);

  // On the plane, water runs straight down the gradient (-2, 3) to the hull.
  const RunResult flow = Run({"flow", "plane", "60", "20", "-o", "f.geojson"});
  ASSERT_EQ(flow.code, 0) << flow.err;
  const JsonValue path = ParseFile("f.geojson");
  ExpectFeatureCollection(path, {"LineString"});
  const auto& positions = path["features"][0]["geometry"]["coordinates"].Array();
  ASSERT_GE(positions.size(), 3u);
  EXPECT_NEAR(positions[0][2].Number(), Plane(60, 20), 1e-3);
  for (std::size_t i = 1; i < positions.size(); ++i) {
    // Each position must lie strictly lower than the one before, so the path can neither rest on a
    // level stretch nor turn back.
    EXPECT_LT(positions[i][2].Number(), positions[i - 1][2].Number());
    const double dx = positions[i][0].Number() - 60.0, dy = positions[i][1].Number() - 20.0;
    // (3, 2) is perpendicular to (-2, 3), so the product is zero for any point straight downhill.
    // From (60, 20) the path heads for (40, 50): dx = -20 and dy = 30 give -60 + 60 = 0.
    EXPECT_NEAR(dx * 3.0 + dy * 2.0, 0.0, 1e-6 * (1.0 + std::hypot(dx, dy)));  // along (-2, 3)
  }
}

TEST_F(TinEndToEnd, BadInputLinesStopTheBuildWithTheirPlace) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"1 2 3\n4 5 6\n7 x 9\n", "tin: bad.xyz:3: column 2 (y) is not a number: 'x'\n"},
      {"1 2 3\n4 5\n", "tin: bad.xyz:2: expected 3 columns, found 2\n"},
      {"# header comment\n1 2 3\n4 5 nan\n", "tin: bad.xyz:3: column 3 (z) is not a finite number: 'nan'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    { std::ofstream(m_dir / "bad.xyz") << c.text; }
    const RunResult r = Run({"build", "bad.xyz", "-o", "out"});
    EXPECT_EQ(r.code, 1);
    // The whole of standard error is compared, so a second message, or one without the file name,
    // fails the test.
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Entries(), std::vector<std::string>{"bad.xyz"});  // no output, complete or not
  }
}

TEST_F(TinEndToEnd, ZFactorsAFloatCannotHoldAreRefusedWithTheRange) {
  WritePlane("plane.csv", 50);
  // 1e39 is above the largest float and would become infinity; 1e-50 is below the smallest normal
  // float and would become zero. Both must be refused before any output exists.
  for (const char* factor : {"1e39", "1e-50"}) {
    SCOPED_TRACE(factor);
    const RunResult r = Run({"build", "plane.csv", "-o", "plane", "-q", "-z", factor});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind("tin: build: --z-factor must lie between 1.17549435e-38 and 3.40282347e+38", 0), 0u)
        << r.err;
    EXPECT_FALSE(fs::exists(m_dir / "plane"));
  }
}

TEST_F(TinEndToEnd, TooManyContourLevelsAreAnError) {
  BuildPlane();
  // The elevations span a few hundred units, so an interval of 1e-9 asks for more than 1e11
  // levels. The tool must refuse that count instead of trying to trace them, in both commands that
  // draw contours.
  for (const auto& [command, output] : {std::pair{"contour", "out.geojson"}, std::pair{"render", "out.png"}}) {
    SCOPED_TRACE(command);
    const RunResult r = Run({command, "plane", "-i", "1e-9", "-o", output});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("tin: plane: too many contour levels: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(", at most 1000000\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(m_dir / output));
  }
}

TEST_F(TinEndToEnd, MissingOrWrongDirectoriesAreNamed) {
  { std::ofstream(m_dir / "file") << "x"; }
  fs::create_directory(m_dir / "empty");
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{"info", "nothere"}, 1, "tin: nothere: no such directory\n"},
      {{"interpolate", "nothere"}, 1, "tin: nothere: no such directory\n"},
      {{"render", "file", "-o", "r.png"}, 1, "tin: file: not a directory\n"},
      {{"contour", "empty", "-i", "1", "-o", "c.geojson"}, 1,
       "tin: empty: not a TIN directory (no environment file)\n"},
      {{"info"}, 2, "tin: info: missing DIR\nTry 'tin info --help' for more information.\n"},
  };
  // A directory that cannot be used gives exit code 1 and is named in the message. A missing
  // argument is a usage error with exit code 2 and a hint at the help text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.message);
  }
  // None of these failures may create the missing directory or leave one of the named outputs
  // behind.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"empty", "file"}));
}

TEST_F(TinEndToEnd, DamagedTinsAreReportedNotQueried) {
  BuildPlane();
  const std::string xy = Slurp(m_dir / "plane" / "tnxy.adf");
  const std::string z = Slurp(m_dir / "plane" / "tnz.adf");
  // Each node takes 16 bytes, two doubles, in this file. The damage below depends on that: node n
  // starts at byte 16 * (n - 1).
  ASSERT_EQ(xy.size(), 1500u * 16u);
  std::string swapped = xy;  // nodes 1 and 2 trade places: triangles turn over
  // Exchanges the first 16 bytes with the next 16, which swaps the coordinates of two nodes while
  // the triangles keep their node numbers.
  std::swap_ranges(swapped.begin(), swapped.begin() + 16, swapped.begin() + 16);
  std::string nan = xy;  // all bits set: a NaN in either byte order
  // Offset 16 * 700 is where node 701 starts, and 8 bytes cover its first coordinate; the expected
  // message names that node.
  std::fill(nan.begin() + 16 * 700, nan.begin() + 16 * 700 + 8, '\xff');
  const std::string triangles = Slurp(m_dir / "plane" / "tnod.adf");
  const std::string environment = Slurp(m_dir / "plane" / "tdenv9.adf");
  std::string negativeNodes = environment;  // the node count, big-endian, at -5
  // In two's complement the bytes ff ff ff fb are -5.
  negativeNodes.replace(0, 4, std::string("\xff\xff\xff\xfb", 4));
  std::string equalTriangles = triangles;  // every triangle the first: orientation and back links intact
  // Triangles are 12-byte records. The loop starts at the second one and copies the first over it
  // and all that follow, so the file keeps its length.
  for (size_t at = 12; at + 12 <= equalTriangles.size(); at += 12) equalTriangles.replace(at, 12, triangles.substr(0, 12));
  // The last case keeps only 400 bytes of the elevations, too few for 1500 nodes. Messages are
  // matched as prefixes, because in some cases the details after them are left open.
  const struct {
    const char* file;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"tnxy.adf", swapped, "tin: plane: the TIN's files are damaged (triangle "},
      {"tnxy.adf", nan, "tin: plane: the TIN's files are damaged (node 701 has a coordinate that is not a finite number)\n"},
      {"tnod.adf", equalTriangles, "tin: plane: the TIN's files are damaged ("},
      {"tdenv9.adf", negativeNodes, "tin: plane: cannot open the TIN: negative node count [code -17]\n"},
      {"tnz.adf", z.substr(0, 400), "tin: plane: cannot open the TIN: the channel files hold fewer records than the "
                                    "environment file says [code -17]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    { std::ofstream(m_dir / "plane" / c.file, std::ios::binary) << c.bytes; }
    // Two commands with different kinds of output read the same damaged TIN, and both must stop
    // with the same message.
    for (const char* command : {"render", "thiessen"}) {
      const RunResult r = Run({command, "plane", "-o", "out"});
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    }
    // Restores all four files, whichever was damaged, so that each case starts from a whole TIN
    // with just one fault.
    std::ofstream(m_dir / "plane" / "tnxy.adf", std::ios::binary) << xy;
    std::ofstream(m_dir / "plane" / "tnz.adf", std::ios::binary) << z;
    std::ofstream(m_dir / "plane" / "tnod.adf", std::ios::binary) << triangles;
    std::ofstream(m_dir / "plane" / "tdenv9.adf", std::ios::binary) << environment;
  }
  EXPECT_FALSE(fs::exists(m_dir / "out"));
}

TEST_F(TinEndToEnd, OutputsAppearOnlyWhenComplete) {
  BuildPlane();
  // A rebuild replaces the TIN directory whole.
  WritePlane("other.csv", 40, 3);
  ASSERT_EQ(Run({"build", "other.csv", "-o", "plane", "-q"}).code, 0);
  // 40 nodes, not 1540: the new TIN takes the place of the old one and is not added to it.
  EXPECT_EQ((*JsonParser::Parse(Run({"info", "plane", "--json"}).out))["nodes"].Number(), 40);
  // A directory that is not a TIN is never replaced.
  fs::create_directory(m_dir / "keep");
  { std::ofstream(m_dir / "keep" / "notes.txt") << "mine"; }
  const RunResult refused = Run({"build", "other.csv", "-o", "keep"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "tin: keep: exists and is not a TIN directory (not replaced)\n");
  // A refused build must leave the user's own file in that directory as it was.
  EXPECT_EQ(Slurp(m_dir / "keep" / "notes.txt"), "mine");
  // An output that cannot be written leaves nothing behind.
  const RunResult unwritable = Run({"contour", "plane", "-i", "10", "-o", "no/such/dir/c.geojson"});
  EXPECT_EQ(unwritable.code, 1);
  // The error must start with the output path just as it was given on the command line.
  EXPECT_EQ(unwritable.err.rfind("tin: no/such/dir/c.geojson: ", 0), 0u) << unwritable.err;
}

TEST_F(TinEndToEnd, AddInsertsPointsAndSavesInPlaceAllOrNothing) {
  BuildPlane();
  // Points inside and beyond the hull (which they extend), then one that
  // repeats the first and merges with it.
  tin::SplitMix64 random(5);
  std::ostringstream more;
  // Full precision matters here because the same text is used three times: as points to add, as
  // the line repeated at the end and as queries.
  more.precision(17);
  for (int i = 0; i < 300; ++i) {
    // x covers -20 to 120 and y covers -10 to 60, a margin on every side of the area the plane was
    // built from.
    const double x = -20.0 + random.NextDouble() * 140.0, y = -10.0 + random.NextDouble() * 70.0;
    more << x << " " << y << " " << static_cast<float>(Plane(x, y)) << "\n";
  }
  const std::string text = more.str();
  { std::ofstream(m_dir / "more.txt") << text << text.substr(0, text.find('\n') + 1); }
  const RunResult add = Run({"add", "plane", "more.txt", "-q"});
  ASSERT_EQ(add.code, 0) << add.err;
  // The file holds 301 points: 300 new ones and a copy of the first, which must merge and not
  // become a node of its own.
  EXPECT_NE(add.out.find("added      300 nodes, 1 merged into existing nodes"), std::string::npos) << add.out;
  // The program updates the TIN in its own directory, so no temporary may remain beside it.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"more.txt", "plane", "plane.csv"}));
  auto doc = JsonParser::Parse(Run({"info", "plane", "--json"}).out);
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["nodes"].Number(), 1800);
  const double h = (*doc)["edges"]["hull"].Number();
  // The relation for 2n - 2 - h triangles must hold again with n = 1500 + 300, which shows that
  // the enlarged hull was closed correctly.
  EXPECT_EQ((*doc)["triangles"].Number(), 2 * 1800 - 2 - h);
  EXPECT_LT((*doc)["extent"].Array()[0].Number(), 0.0);
  // The surface is still the plane, out to the new hull: at the new nodes
  // (some beyond the old hull) it gives their elevations.
  const RunResult z = Run({"interpolate", "plane"}, text);
  ASSERT_EQ(z.code, 0) << z.err;
  std::istringstream lines(z.out);
  double x, y, v;
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(lines >> x >> y >> v) << z.out;
    EXPECT_NEAR(v, Plane(x, y), 1e-3);
  }

  // A bad line anywhere leaves the stored TIN as it was.
  const std::string before = Slurp(m_dir / "plane" / "tnxy.adf");
  { std::ofstream(m_dir / "bad.txt") << "1 2 3\n4 nan 5\n"; }
  const RunResult bad = Run({"add", "plane", "bad.txt", "-q"});
  // The first line of the file is valid and only the second is not, so the comparison below shows
  // that not even the good point was stored.
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err.rfind("tin: bad.txt:2: ", 0), 0u) << bad.err;
  EXPECT_EQ(Slurp(m_dir / "plane" / "tnxy.adf"), before);
  const RunResult missing = Run({"add", "nothing", "more.txt"});
  EXPECT_EQ(missing.code, 1);
  // Unlike build, add needs an existing TIN and may not create one.
  EXPECT_FALSE(fs::exists(m_dir / "nothing"));
  const RunResult nowhere = Run({"add", "plane", "more.txt", "--reproject"});
  EXPECT_EQ(nowhere.code, 1);
  // The TIN was built without --crs, so there is no target to convert the points to, and the
  // command must stop.
  EXPECT_EQ(nowhere.err, "tin: plane: the TIN has no coordinate system to reproject into\n");

  // The TIN's coordinate system stays with it.
  ASSERT_EQ(Run({"build", "plane.csv", "-o", "utm", "--crs", "EPSG:25832", "-q"}).code, 0);
  const std::string crs = Slurp(m_dir / "utm" / "crs.wkt");
  ASSERT_FALSE(crs.empty());
  // These points come without a coordinate system of their own, and adding them must leave the
  // stored one unchanged, byte for byte.
  ASSERT_EQ(Run({"add", "utm", "more.txt", "-q"}).code, 0);
  EXPECT_EQ(Slurp(m_dir / "utm" / "crs.wkt"), crs);
}

TEST_F(TinEndToEnd, BreaklinesInBuildAndAdd) {
  WritePlane("plane.csv", 1500);
  // A breaking line with elevations on the plane, a multi-line without
  // (taking the surface's), crossing it.
  {
    std::ofstream out(m_dir / "lines.geojson");
    out.precision(17);
    // Only the first feature has breaks set to true, and it carries elevations: 1.5 at (5.5, 5.5)
    // and 76.5 at (95.5, 40.5). The two parts of the MultiLineString have x and y only.
    out << R"({"type": "FeatureCollection", "features": [)"
        << R"({"type": "Feature", "properties": {"breaks": true, "tag": 9}, "geometry": {"type": "LineString",)"
        << R"( "coordinates": [[5.5, 5.5, )" << Plane(5.5, 5.5) << "], [95.5, 40.5, " << Plane(95.5, 40.5)
        << R"(]]}}, {"type": "Feature", "properties": {"tag": 3}, "geometry": {"type": "MultiLineString",)"
        << R"( "coordinates": [[[10.25, 45.25], [60.25, 2.25]], [[70.5, 45.5], [90.5, 10.5], [80.0, 5.0]]]}}]})";
  }
  for (bool constrained : {false, true}) {
    SCOPED_TRACE(constrained);
    // Both rounds build into the same directory, so the second one replaces the TIN of the first.
    std::vector<std::string> args = {"build", "plane.csv", "-o", "lined", "-q", "--breaklines", "lines.geojson"};
    if (constrained) args.push_back("--constrained");
    const RunResult r = Run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    // Each part of the MultiLineString counts as a line of its own, so two features give three
    // breaklines.
    EXPECT_NE(r.out.find(constrained ? "3 constrained breaklines" : "3 conforming breaklines"), std::string::npos)
        << r.out;
    auto doc = JsonParser::Parse(Run({"info", "lined", "--json"}).out);
    ASSERT_TRUE(doc);
    EXPECT_GE((*doc)["edges"]["breaking"].Number(), 1);
    // The two non-breaking lines have one and two segments, so at least three edges. Splitting
    // them at nodes or crossings can only add more, hence a lower bound and not an exact count.
    EXPECT_GE((*doc)["edges"]["nonBreaking"].Number(), 3);
    // Lines on the plane keep it reproduced.
    const RunResult z = Run({"interpolate", "lined"}, "20.125 30.0625\n50.0 22.0\n");
    std::istringstream lines(z.out);
    double x, y, v;
    while (lines >> x >> y >> v) EXPECT_NEAR(v, Plane(x, y), 1e-3);
  }

  // Into a stored TIN; a bad file or a line off the surface without
  // elevations leaves it as it was.
  ASSERT_EQ(Run({"build", "plane.csv", "-o", "plane", "-q"}).code, 0);
  const RunResult add = Run({"add", "plane", "--breaklines", "lines.geojson", "-q"});
  ASSERT_EQ(add.code, 0) << add.err;
  EXPECT_NE(add.out.find("3 conforming breaklines"), std::string::npos) << add.out;
  const std::string before = Slurp(m_dir / "plane" / "tedg.adf");
  struct Bad {
    const char* text;
    const char* message;
  };
  // In the last case the line leaves the hull: at (300, 10) there is no surface to take an
  // elevation from, and the file gives none.
  for (const Bad& b : {Bad{"{\"type\": \"Feature\"", "not valid JSON"},
                       Bad{R"({"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 2]}})",
                           "feature 1: a Point, not a LineString"},
                       Bad{R"({"type": "LineString", "coordinates": [[1, 2]]})", "at least two positions"},
                       Bad{R"({"type": "LineString", "coordinates": [[10, 10], [300, 10]]})", "no elevation"}}) {
    SCOPED_TRACE(b.text);
    { std::ofstream(m_dir / "bad.geojson") << b.text; }
    const RunResult r = Run({"add", "plane", "--breaklines", "bad.geojson", "-q"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("tin: bad.geojson", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
    // Comparing the stored bytes after every case shows that no failed add changed this file even
    // in part.
    EXPECT_EQ(Slurp(m_dir / "plane" / "tedg.adf"), before);
  }
  // --constrained says how breaklines are inserted, so using it without --breaklines is a usage
  // error.
  EXPECT_EQ(Run({"build", "plane.csv", "-o", "x", "--constrained"}).code, 2);
}

}  // namespace
