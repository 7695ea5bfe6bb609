/*
 * Checks the text point reader: which layouts it accepts, how it picks columns and how it words
 * its failures. Most tests are tables of short texts run through ReadPointsFromText, with ErrorOf
 * turning a failure into a string to compare. The file tests write to a scratch directory and go
 * through tin::ReadPoints, which adds block reading, progress calls and errors of the file system.
 * Messages are mostly compared whole, so a change of wording in the reader must be repeated here.
 */
#include "point_reader.h"

#include "tool_test_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using tin::PointReadError;
using tin::PointReadOptions;
using tin::ReadPointsFromText;

// The message of the read's failure, or "" when it succeeds.
std::string ErrorOf(const char* text, const PointReadOptions& options, const char* name) {
  // Only PointReadError is caught; an exception of another type escapes and fails the test. The
  // text ends at its first NUL, so input containing one has to go to ReadPointsFromText directly.
  try {
    ReadPointsFromText(text, name, options);
  } catch (const PointReadError& e) {
    return e.what();
  }
  return "";
}

struct GoodCase {
  const char* name;
  const char* text;
  std::vector<tin::PointXYZ> expected;
};

TEST(ReadPoints, AcceptsSeparatorsCommentsAndBlankLines) {
  // Blanks and tabs in a row count as one separator, and blanks around a comma add no column. The
  // byte-order mark is a literal of its own because a hex escape takes in all hex digits that
  // follow, including the "1".
  const GoodCase cases[] = {
      {"spaces", "1 2 3\n4 5 6\n", {{1, 2, 3}, {4, 5, 6}}},
      {"runs of blanks and tabs", "  1 \t 2\t\t3  \n", {{1, 2, 3}}},
      {"commas", "1,2,3\n-4.5,+5e1,6.25\n", {{1, 2, 3}, {-4.5, 50, 6.25}}},
      {"comma with blanks", "1 , 2 ,3\n", {{1, 2, 3}}},
      {"semicolons", "1;2;3\n", {{1, 2, 3}}},
      {"comments", "# survey\n1 2 3 # first\n#2 2 2\n4 5 6#x\n", {{1, 2, 3}, {4, 5, 6}}},
      {"blank lines", "\n\n1 2 3\n   \n\t\n4 5 6\n\n", {{1, 2, 3}, {4, 5, 6}}},
      {"CRLF", "1 2 3\r\n4 5 6\r\n", {{1, 2, 3}, {4, 5, 6}}},
      {"no final newline", "1 2 3\n4 5 6", {{1, 2, 3}, {4, 5, 6}}},
      {"extra columns ignored", "1 2 3 abc 99\n", {{1, 2, 3}}},
      {"byte-order mark", "\xEF\xBB\xBF" "1 2 3\n", {{1, 2, 3}}},
      {"UTM-sized coordinates", "612345.678 5712345.125 1234.5\n", {{612345.678, 5712345.125, 1234.5f}}},
      {"empty input", "", {}},
      {"only comments", "# nothing\n\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = ReadPointsFromText(c.text, "pts.xyz");
    ASSERT_EQ(result.points.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(result.points[i].x, c.expected[i].x);
      EXPECT_EQ(result.points[i].y, c.expected[i].y);
      EXPECT_EQ(result.points[i].z, c.expected[i].z);
    }
    // Comments and blank lines ahead of the data must not be taken for a header.
    EXPECT_FALSE(result.hadHeader);
  }
}

TEST(ReadPoints, ParsesNumbersToTheLastBit) {
  // Exact equality is intended: x and y must be the very doubles the compiler makes of the same
  // digits. The z is stored as a float, so its expected value is narrowed first.
  const auto result = ReadPointsFromText("0.1 612345.67890123 1e-3\n", "p");
  ASSERT_EQ(result.points.size(), 1u);
  EXPECT_EQ(result.points[0].x, 0.1);
  EXPECT_EQ(result.points[0].y, 612345.67890123);
  EXPECT_EQ(result.points[0].z, static_cast<float>(1e-3));
}

struct BadCase {
  const char* name;
  const char* text;
  // Number of coordinates asked for: 3 for points, 2 for query positions.
  int dimensions;
  const char* message;
};

TEST(ReadPoints, ReportsTheFirstBadLine) {
  // The value 1e39 fits a double but not a float, whose limit is about 3.4e38, hence a message of
  // its own. "12,5 7,25 100,5" splits into six numbers and would otherwise pass as the point (12,
  // 5, 7). The limit stays at 3 numbers for two-dimensional queries, since a third may be a z.
  const BadCase cases[] = {
      {"not a number", "1 2 3\n1 abc 3\n", 3, "pts.xyz:2: column 2 (y) is not a number: 'abc'"},
      {"trailing garbage", "1 2 3x\n", 3, "pts.xyz:1: column 3 (z) is not a number: '3x'"},
      {"too few columns", "1 2 3\n\n# c\n1 2\n", 3, "pts.xyz:4: expected 3 columns, found 2"},
      {"too few for x y", "5\n", 2, "pts.xyz:1: expected 2 columns, found 1"},
      {"empty field", "1,,3\n", 3, "pts.xyz:1: column 2 (y) is empty"},
      {"nan", "1 2 3\n1 2 nan\n", 3, "pts.xyz:2: column 3 (z) is not a finite number: 'nan'"},
      {"inf", "inf 2 3\n", 3, "pts.xyz:1: column 1 (x) is not a finite number: 'inf'"},
      {"overflow", "1e400 2 3\n", 3, "pts.xyz:1: column 1 (x) is not a finite number: '1e400'"},
      {"z beyond float", "1 2 1e39\n", 3,
       "pts.xyz:1: column 3 (z) is beyond the range of elevations: '1e39'"},
      {"lone sign", "1 - 3\n", 3, "pts.xyz:1: column 2 (y) is not a number: '-'"},
      {"long field cut", "1 2 3\n1 2 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", 3,
       "pts.xyz:2: column 3 (z) is not a number: 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...'"},
      {"decimal commas", "12,5 7,25 100,5\n", 3,
       "pts.xyz:1: more than 3 numbers and no header line naming the columns (a comma may be a decimal comma: "
       "write decimals with '.'; or name the columns in a header line, or choose them)"},
      {"a fourth number later on", "1 2 3\n4 5 6 7\n", 3,
       "pts.xyz:2: more than 3 numbers and no header line naming the columns (a comma may be a decimal comma: "
       "write decimals with '.'; or name the columns in a header line, or choose them)"},
      {"decimal commas in queries", "12,5 7,25\n", 2,
       "pts.xyz:1: more than 3 numbers and no header line naming the columns (a comma may be a decimal comma: "
       "write decimals with '.'; or name the columns in a header line, or choose them)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PointReadOptions options;
    options.dimensions = c.dimensions;
    EXPECT_EQ(ErrorOf(c.text, options, "pts.xyz"), c.message);
  }
}

// Columns beyond x y z that cannot be a misread number, or that the user
// named or chose, are read past.
TEST(ReadPoints, ExtraColumnsThatAreKnownOrNotNumbers) {
  const struct {
    const char* name;
    const char* text;
    int dimensions;
    const char* zColumn;
  } cases[] = {
      {"point code", "1 2 3 kerb\n", 3, ""},
      {"named by a header", "x y z intensity\n1 2 3 77\n", 3, ""},
      {"columns chosen", "1 2 3 77\n", 3, "3"},
      {"queries with a z", "1 2 3\n", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PointReadOptions options;
    options.dimensions = c.dimensions;
    // A column for z is passed on only when z is read.
    options.zColumn = c.dimensions == 3 ? c.zColumn : "";
    const auto result = ReadPointsFromText(c.text, "p", options);
    ASSERT_EQ(result.points.size(), 1u);
    // Just x and y are compared, as the two-dimensional case reads no z.
    EXPECT_EQ(result.points[0].x, 1);
    EXPECT_EQ(result.points[0].y, 2);
  }
}

// Binary garbage is shown escaped, whole: a NUL does not end the message,
// and UTF-8 text stays as it is.
TEST(ReadPoints, GarbageBytesAreShownEscaped) {
  // Built in pieces, since a literal converted to a string ends at its first NUL. The first piece
  // has exactly 12 bytes: six for the first line, four for "1 2 " and the two odd bytes.
  const std::string text = std::string("1 2 3\n1 2 \x01\xff", 12) + std::string(1, '\0') + "9\xc3\xa9\n";
  try {
    ReadPointsFromText(text, "pts.xyz");
    ADD_FAILURE() << "read";
  } catch (const PointReadError& e) {
    // The bytes 01, ff and 00 appear as escapes, and the 9 after \x00 is the digit from the input.
    // The last two bytes form a valid UTF-8 character and pass unchanged.
    EXPECT_EQ(std::string(e.what()), "pts.xyz:2: column 3 (z) is not a number: '\\x01\\xff\\x009\xc3\xa9'");
  }
  PointReadOptions named;
  named.xColumn = "q";
  // Names quoted from the header are escaped in the same way as data fields.
  EXPECT_EQ(ErrorOf("x y \x01z\n", named, "h.txt"), "h.txt:1: no column named 'q' in the header (x, y, \\x01z)");
}

TEST(ReadPoints, DetectsAHeaderAndChoosesColumnsByName) {
  // The names match in any case and any order, and the unknown "id" is passed over.
  const auto result = ReadPointsFromText("id,Z,Easting,Northing\n7,10.5,100,200\n8,11,101,201\n", "h.csv");
  EXPECT_TRUE(result.hadHeader);
  ASSERT_EQ(result.points.size(), 2u);
  EXPECT_EQ(result.points[1].x, 101);
  EXPECT_EQ(result.points[1].y, 201);
  EXPECT_EQ(result.points[1].z, 11);
  // Columns are reported from 1 in the order x, y, z: Easting is third, Northing fourth and Z
  // second.
  EXPECT_EQ(result.columns[0], 3);
  EXPECT_EQ(result.columns[1], 4);
  EXPECT_EQ(result.columns[2], 2);
}

TEST(ReadPoints, HeaderWithUnknownNamesFallsBackToTheFirstColumns) {
  // None of the names is known, so the line still counts as a header but the first three columns
  // are used. A header that names only some of the coordinates is an error instead, as
  // ColumnChoiceErrors shows.
  const auto result = ReadPointsFromText("\"a\" \"b\" \"c\"\n1 2 3\n", "h.txt");
  EXPECT_TRUE(result.hadHeader);
  ASSERT_EQ(result.points.size(), 1u);
  EXPECT_EQ(result.points[0].z, 3);
}

TEST(ReadPoints, ColumnChoiceByNameOrIndex) {
  struct Case {
    const char* name;
    const char* text;
    const char* x;
    const char* y;
    const char* z;
    tin::PointXYZ expected;
  };
  // An empty choice leaves that coordinate to the header: in the last case x and y are found by
  // name and only z is redirected to "zz". A number counts columns from 1, so "4", "3", "1" on the
  // row 1 2 3 4 gives (4, 3, 1).
  const Case cases[] = {
      {"by name, any case", "lon;lat;depth;h\n1;2;3;4\n", "LON", "lat", "Depth", {1, 2, 3}},
      {"by index with header", "a b c d\n1 2 3 4\n", "4", "3", "1", {4, 3, 1}},
      {"by index without header", "1 2 3 4\n", "2", "3", "4", {2, 3, 4}},
      {"mixed", "x,y,z,zz\n1,2,3,4\n", "", "", "zz", {1, 2, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PointReadOptions options;
    options.xColumn = c.x;
    options.yColumn = c.y;
    options.zColumn = c.z;
    const auto result = ReadPointsFromText(c.text, "c.txt", options);
    ASSERT_EQ(result.points.size(), 1u);
    EXPECT_EQ(result.points[0].x, c.expected.x);
    EXPECT_EQ(result.points[0].y, c.expected.y);
    EXPECT_EQ(result.points[0].z, c.expected.z);
  }
}

TEST(ReadPoints, ColumnChoiceErrors) {
  struct Case {
    const char* name;
    const char* text;
    const char* z;
    const char* message;
  };
  // An index is checked against the header when there is one, otherwise against the data row.
  // Column 0 is wrong for any input, so its message carries no line number.
  const Case cases[] = {
      {"name without header", "# c\n1 2 3\n", "elev",
       "c.txt:2: column 'elev' is chosen by name but the file has no header line"},
      {"unknown name", "x y z\n1 2 3\n", "elev",
       "c.txt:1: no column named 'elev' in the header (x, y, z)"},
      {"index beyond header", "x y z\n1 2 3\n", "5",
       "c.txt:1: column 5 chosen for z but the header has 3 columns"},
      {"index beyond data", "1 2 3\n", "5", "c.txt:1: expected at least 5 columns, found 3"},
      {"index zero", "1 2 3\n", "0", "c.txt: column 0 does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PointReadOptions options;
    options.zColumn = c.z;
    EXPECT_EQ(ErrorOf(c.text, options, "c.txt"), c.message);
  }
  // A header naming x and y but no z cannot be guessed.
  EXPECT_EQ(ErrorOf("x,y,value\n1,2,3\n", {}, "c.txt"),
            "c.txt:1: the header names no z column (x, y, value)");
}

TEST(ReadPoints, NoElevationValueBecomesNodata) {
  PointReadOptions options;
  options.noElevation = -9999.0;
  // The value is compared as a number, not as text: "-9999" and "-9999.0" both match, while -9998
  // remains an elevation.
  const auto result = ReadPointsFromText("1 2 -9999\n3 4 -9999.0\n5 6 -9998\n", "n", options);
  ASSERT_EQ(result.points.size(), 3u);
  EXPECT_EQ(result.points[0].z, tin::c_noElevation);
  EXPECT_EQ(result.points[1].z, tin::c_noElevation);
  EXPECT_EQ(result.points[2].z, -9998.0f);
  // Matching points stay in the result and are counted, not dropped.
  EXPECT_EQ(result.noElevation, 2u);
}

TEST(ReadPoints, TwoDimensionsForQueries) {
  PointReadOptions options;
  options.dimensions = 2;
  // With two dimensions the header needs no z, and a trailing word on a row is ignored.
  const auto result = ReadPointsFromText("x y\n1 2\n3 4 ignored\n", "q", options);
  EXPECT_TRUE(result.hadHeader);
  ASSERT_EQ(result.points.size(), 2u);
  EXPECT_EQ(result.points[1].x, 3);
  EXPECT_EQ(result.points[1].y, 4);
}

class ReadPointsFile : public tin::testing::ScratchDir {};

TEST_F(ReadPointsFile, ReadsAcrossBlockBoundaries) {
  // More than one 8 MiB block, with line numbers counted across them.
  const std::string path = (m_dir / "big.xyz").string();
  // These lines come to about 13.7 million bytes, against 8388608 in a block, so the file spans
  // two blocks.
  const int lines = 600000;
  {
    // The inner scope closes the stream, so everything is on disk before the read begins.
    std::ofstream out(path);
    for (int i = 0; i < lines; ++i) out << i << ".25 " << (i * 2) << ".5 " << (i % 1000) << "\n";
    out << "1 2 bad\n";
  }
  try {
    tin::ReadPoints(path);
    ADD_FAILURE() << "no error";
  } catch (const PointReadError& e) {
    // The bad row follows all the good ones, so its number is right only if the count carries over
    // from the first block.
    EXPECT_EQ(e.Line(), static_cast<std::uint64_t>(lines + 1));
    EXPECT_EQ(e.File(), path);
  }
  // Cuts off exactly "1 2 bad" and its newline, 8 bytes, which leaves a valid file for the second
  // read.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 8);
  std::uint64_t lastDone = 0, calls = 0;
  PointReadOptions options;
  // The total must be the file's size at each call, and the last call must report all of it as
  // done. More than one call is expected, as there is more than one block.
  options.progress = [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(total, std::filesystem::file_size(path));
    lastDone = done;
    ++calls;
  };
  const auto result = tin::ReadPoints(path, options);
  ASSERT_EQ(result.points.size(), static_cast<std::size_t>(lines));
  // The last row has i = 599999, which gives x = 599999.25 and z = 999.
  EXPECT_EQ(result.points[lines - 1].x, (lines - 1) + 0.25);
  EXPECT_EQ(result.points[lines - 1].z, static_cast<float>((lines - 1) % 1000));
  EXPECT_GT(calls, 1u);
  EXPECT_EQ(lastDone, std::filesystem::file_size(path));
}

TEST_F(ReadPointsFile, MissingFileIsOneMessage) {
  const std::string path = (m_dir / "absent.xyz").string();
  try {
    tin::ReadPoints(path);
    ADD_FAILURE() << "no error";
  } catch (const PointReadError& e) {
    EXPECT_EQ(std::string(e.what()), path + ": cannot open: No such file or directory");
    EXPECT_EQ(e.Line(), 0u);
  }
}

TEST_F(ReadPointsFile, DirectoryIsRefused) {
  // On Linux a directory can be opened for reading and only the read itself fails, so a check of
  // the open alone would not catch this.
  EXPECT_THROW(tin::ReadPoints(m_dir.string()), PointReadError);
}

}  // namespace
