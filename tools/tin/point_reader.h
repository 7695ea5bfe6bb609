// Reading mass points from text: x y z per line (or x y for queries).
//
// Format: fields separated by spaces, tabs, commas or semicolons; a run of
// whitespace with at most one comma or semicolon in it is one separator, so
// "1, 2, 3" and "1 2 3" are the same and "1,,3" has an empty field. '#'
// starts a comment (whole line or trailing). Blank lines are skipped; CR
// before LF and a UTF-8 byte-order mark are ignored. The first non-comment
// line is a header when none of its fields is a number: its names select the
// columns (a line mixing numbers and words is data, e.g. with a point code).
// Columns beyond the selected ones are ignored, except that without a header
// and without a choice of columns a line may hold at most three numbers (x y
// z; queries may carry a z): more would be a misread file, such as one
// written with decimal commas.
//
// Columns are chosen by name (case-insensitive, needs the header) or by
// 1-based index. Without a choice: x/y/z by the usual names when the header
// has them (x, easting, east, lon...; y, northing, ...; z, elevation,
// height...), otherwise columns 1, 2, 3.
//
// The file is read in large blocks and numbers are parsed with
// std::from_chars, so reading runs at hundreds of MB/s.
//
// A bad line (a field that is not a number, too few fields, a non-finite
// value) stops the read with PointReadError "FILE:LINE: what is wrong".
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace tin {

// Converted to the library's DDDpoint {double x; double y; float z;} when
// building. z is 0 when only x y are read.
struct PointXYZ {
  double x;
  double y;
  float z;
};

// The elevation the library stores for "no elevation": the most negative
// finite float, compared by exact equality.
inline constexpr float c_noElevation = std::numeric_limits<float>::lowest();

struct PointReadOptions {
  // 3 reads x y z, 2 reads x y (tin interpolate).
  int dimensions = 3;
  // Column choice: a name from the header or a 1-based index as text;
  // empty means the default.
  std::string xColumn;
  std::string yColumn;
  std::string zColumn;
  // A z exactly equal to this is stored as c_noElevation.
  std::optional<double> noElevation;
  // Called after each block with the bytes consumed so far and the total
  // (0 when unknown, e.g. standard input).
  std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

struct PointReadResult {
  std::vector<PointXYZ> points;
  std::uint64_t lines = 0;        // physical lines seen
  std::uint64_t bytes = 0;        // bytes read
  std::uint64_t noElevation = 0;  // points whose z matched the no-elevation value
  bool hadHeader = false;
  int columns[3] = {0, 0, 0};     // the 1-based columns used for x, y, z
};

class PointReadError : public Error {
 public:
  PointReadError(std::string file, std::uint64_t line, std::string problem);
  const std::string& File() const { return m_file; }
  std::uint64_t Line() const { return m_line; }  // 0 when the fault is not on a line
  const std::string& Problem() const { return m_problem; }

 private:
  std::string m_file;
  std::uint64_t m_line;
  std::string m_problem;
};

// The name used in messages for path "-".
inline constexpr std::string_view c_stdinName = "<stdin>";

// Reads a file, or standard input when path is "-". Throws PointReadError.
PointReadResult ReadPoints(const std::string& path, const PointReadOptions& options = {});

// Parses text held in memory; name is used in messages.
PointReadResult ReadPointsFromText(std::string_view text, const std::string& name,
                                   const PointReadOptions& options = {});

}  // namespace tin
