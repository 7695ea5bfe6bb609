/*
 * Encodes small LAS files in memory, writes them to a scratch directory and reads them back
 * through LasReader or ReadLasPoints. Intact files check points, header fields, coordinate system
 * records and filters. Damaged ones are made by changing bytes at fixed header positions of one
 * good file, and ErrorOf turns the resulting exception into text to compare. Those positions hold
 * for the LAS 1.4 header of 375 bytes that this file has.
 */
#include "las_reader.h"

#include "las_test_writer.h"
#include "tool_test_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tin::LasError;
using tin::LasPoint;
using tin::LasReader;
using tin::testing::EncodeLas;
using tin::testing::LasTestFile;
using tin::testing::LasTestPoint;
using tin::testing::WriteLasFile;

class LasReaderTest : public tin::testing::ScratchDir {
 protected:
  // Files with the same name replace one another, so a test reads one before it writes the next.
  std::string Write(const std::vector<unsigned char>& bytes, const char* name = "points.las") {
    const std::string path = (m_dir / name).string();
    WriteLasFile(path, bytes);
    return path;
  }
  // Reads to the end, so that errors from opening and from reading points are both caught. Returns
  // empty text when the file is accepted; exceptions other than LasError pass through and fail the
  // test.
  std::string ErrorOf(const std::vector<unsigned char>& bytes) {
    try {
      LasReader reader(Write(bytes));
      std::vector<LasPoint> block;
      while (reader.Read(block) > 0) {
      }
    } catch (const LasError& e) {
      return e.what();
    }
    return "";
  }
};

// Fifty points with classes 2 to 6 and return numbers 1 to 3 of 3, so that mixed-up fields or
// records show.
std::vector<LasTestPoint> SamplePoints() {
  std::vector<LasTestPoint> points;
  for (int i = 0; i < 50; ++i)
    points.push_back({512345.25 + i * 1.5, 5401234.75 - i * 0.25, 250.125 + i * 0.001, 2 + i % 5,
                      1 + i % 3, 3});
  return points;
}

TEST_F(LasReaderTest, RoundTripsEveryVersionAndPointFormat) {
  struct Case {
    int minor;
    int format;
    int extra;
  };
  // Columns are minor version, point format and extra bytes per record. Formats 0 to 10 all occur,
  // those from 6 up only with 1.4, which introduced them. Extra bytes make the record longer than
  // its format, so the reader must step by the declared length.
  const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {2, 3, 4}, {3, 4, 0}, {3, 5, 0},
                        {4, 0, 0}, {4, 6, 0}, {4, 7, 0}, {4, 8, 2}, {4, 9, 0}, {4, 10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("LAS 1." + std::to_string(c.minor) + " format " + std::to_string(c.format));
    LasTestFile file;
    file.versionMinor = c.minor;
    file.pointFormat = c.format;
    file.extraBytes = c.extra;
    // LAS stores coordinates as scaled 32-bit integers relative to an offset, so this also checks
    // that the offset is added back.
    file.offset[0] = 500000;
    file.offset[1] = 5400000;
    file.points = SamplePoints();
    LasReader reader(Write(EncodeLas(file)));
    EXPECT_EQ(reader.Header().versionMinor, c.minor);
    EXPECT_EQ(reader.Header().pointFormat, c.format);
    ASSERT_EQ(reader.Header().pointCount, file.points.size());
    // Read in blocks of 7, which does not divide 50: seven full blocks and a last one with a
    // single point.
    std::vector<LasPoint> all, block;
    while (reader.Read(block, 7) > 0) all.insert(all.end(), block.begin(), block.end());
    ASSERT_EQ(all.size(), file.points.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      const LasTestPoint& want = file.points[i];
      EXPECT_NEAR(all[i].x, want.x, 1e-9);
      EXPECT_NEAR(all[i].y, want.y, 1e-9);
      EXPECT_NEAR(all[i].z, want.z, 1e-9);
      EXPECT_EQ(all[i].classification, want.classification);
      EXPECT_EQ(all[i].returnNumber, want.returnNumber);
      EXPECT_EQ(all[i].returnCount, want.returnCount);
    }
  }
}

TEST_F(LasReaderTest, FindsTheCoordinateSystemInWktAndGeoKeyRecords) {
  const std::string wkt = "PROJCS[\"ETRS89 / UTM zone 32N\",AUTHORITY[\"EPSG\",\"25832\"]]";
  LasTestFile inVlr;
  inVlr.wkt = wkt;
  inVlr.points = SamplePoints();
  EXPECT_EQ(LasReader(Write(EncodeLas(inVlr))).Crs().wkt, wkt);

  // An extended record lies after the point data, so the reader has to look beyond the points for
  // it.
  LasTestFile inEvlr = inVlr;
  inEvlr.wktInExtendedRecord = true;
  EXPECT_EQ(LasReader(Write(EncodeLas(inEvlr))).Crs().wkt, wkt);

  // An older version and format, where the system is given by GeoTIFF keys and not by WKT.
  LasTestFile keys;
  keys.versionMinor = 2;
  keys.pointFormat = 1;
  keys.geoKeyEpsg = 32633;
  keys.points = SamplePoints();
  const tin::LasCrs crs = LasReader(Write(EncodeLas(keys))).Crs();
  EXPECT_TRUE(crs.wkt.empty());
  EXPECT_EQ(crs.horizontalEpsg, 32633);

  LasTestFile none;
  none.points = SamplePoints();
  EXPECT_TRUE(LasReader(Write(EncodeLas(none))).Crs().Empty());
}

TEST_F(LasReaderTest, FiltersClassesAndLastReturns) {
  LasTestFile file;
  // Fields are x, y, z, class, return number and return count. Classes 2 and 9 keep the heights 1,
  // 2 and 3; last returns only then drops height 1, which is return 1 of 2. The records count
  // stays 4, as it includes filtered points.
  file.points = {{0, 0, 1, 2, 1, 2}, {1, 0, 2, 2, 2, 2}, {0, 1, 3, 9, 1, 1}, {1, 1, 4, 5, 3, 3}};
  const std::string path = Write(EncodeLas(file));
  tin::LasReadOptions options;
  options.classes = tin::ParseLasClasses("2, 9");
  EXPECT_EQ(tin::ReadLasPoints(path, options).points.size(), 3u);
  options.lastReturnOnly = true;
  const auto result = tin::ReadLasPoints(path, options);
  ASSERT_EQ(result.points.size(), 2u);
  EXPECT_EQ(result.points[0].z, 2.0f);
  EXPECT_EQ(result.points[1].z, 3.0f);
  EXPECT_EQ(result.records, 4u);
  // A class is one byte, so 256 and -1 are out of range; an empty list or entry is refused as
  // well.
  for (const char* bad : {"", "2,", "x", "256", "-1", "2;9"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(tin::ParseLasClasses(bad), tin::Error);
  }
}

TEST_F(LasReaderTest, RefusesDamagedAndUnsupportedFiles) {
  LasTestFile file;
  file.wkt = "GEOGCS[\"WGS 84\"]";
  file.points = SamplePoints();
  const std::vector<unsigned char> good = EncodeLas(file);
  // The unchanged file must read without error, or the cases below would prove nothing about their
  // own damage.
  ASSERT_EQ(ErrorOf(good), "");
  // The offset to the point data is little-endian from byte 96; the fourth byte is left out, as it
  // is zero in so small a file.
  const std::size_t pointOffset = good[96] | (good[97] << 8) | (good[98] << 16);

  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* message;
  };
  std::vector<Case> cases;
  // Works on a copy of the good file, so that a case carries just its own damage.
  auto patched = [&](auto change) {
    std::vector<unsigned char> bytes = good;
    change(bytes);
    return bytes;
  };
  // A format 6 record has 30 bytes, so cutting 31 removes the last record and one byte of the one
  // before: 48 whole ones remain.
  cases.push_back({"truncated points", std::vector<unsigned char>(good.begin(), good.end() - 31),
                   "declares 50 points, but the file holds only 48"});
  cases.push_back({"truncated header", std::vector<unsigned char>(good.begin(), good.begin() + 200),
                   "truncated: the file ends inside the header"});
  // The 64-bit point count starts at byte 247. The patch makes it 0x010000FF = 16777216 + 255 =
  // 16777471.
  cases.push_back({"count past the end", patched([](auto& b) { b[247] = 0xFF; b[250] = 0x01; }),
                   "declares 16777471 points"});
  // Sets the third byte of the offset, which adds 0x7F0000 = 8323072, hence the leading digits in
  // the message.
  cases.push_back({"offset past the end", patched([](auto& b) { b[98] = 0x7F; }),
                   "offset to the point data (8323" });
  cases.push_back({"offset inside the header", patched([](auto& b) { b[96] = 10; b[97] = 0; }),
                   "lies inside the header"});
  cases.push_back({"records run into the points", patched([](auto& b) { b[100] = 9; }),
                   "variable length record 2 of 9 runs into the point data"});
  cases.push_back({"unknown format", patched([](auto& b) { b[104] = 11; }),
                   "unknown point data record format 11"});
  // LAZ marks compression in the high bit of the format byte: 0x86 is 0x80 plus format 6.
  cases.push_back({"LAZ", patched([](auto& b) { b[104] = 0x86; }), "compressed LAZ point data is not supported"});
  // The first variable length record follows the 375-byte header, and its 16-byte user id comes
  // after 2 reserved bytes. The literal has 14 characters, a written zero and its terminator,
  // which fill those 16.
  cases.push_back({"laszip record", patched([](auto& b) { std::memcpy(&b[375 + 2], "laszip encoded\0", 16); }),
                   "compressed LAZ point data is not supported"});
  cases.push_back({"short records", patched([](auto& b) { b[105] = 20; }),
                   "point record length 20 is too short for format 6"});
  cases.push_back({"version 2.0", patched([](auto& b) { b[24] = 2; b[25] = 0; }), "LAS version 2.0 is not supported"});
  // Eight zero bytes are the double 0.0, here in the x scale; it would collapse all x coordinates
  // onto the offset.
  cases.push_back({"zero scale", patched([](auto& b) { std::memset(&b[131], 0, 8); }), "scale non-zero"});
  cases.push_back({"not LAS", {'x', 'y', 'z', '\n', '1'}, "not a LAS file"});
  cases.push_back({"empty", {}, "not a LAS file"});
  ASSERT_GT(good.size(), pointOffset);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = ErrorOf(c.bytes);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // The message must also begin with the path, so that a user with several inputs can tell which
    // one failed.
    EXPECT_EQ(message.rfind((m_dir / "points.las").string() + ": ", 0), 0u) << message;
  }
}

}  // namespace
