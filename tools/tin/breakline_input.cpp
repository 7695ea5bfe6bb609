/*
 * Turns the lines of a source into InputLine records, choosing between two readers. GeoJSON names
 * go straight to ReadGeoJsonLines, as does whatever IsOgrSource does not accept; the rest is read
 * by ReadOgrLines and converted here, with tag and vertex checks on the way.
 */
#include "breakline_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "error.h"
#include "ogr_reader.h"

namespace tin {

namespace {

// Only s is lowered, so tail must already be in lower case.
bool EndsWith(std::string s, const std::string& tail) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::vector<InputLine> ReadBreaklines(const std::string& source, const LineFields& fields) {
  if (EndsWith(source, ".geojson") || EndsWith(source, ".json") || !IsOgrSource(source))
    return ReadGeoJsonLines(source, fields);
  OgrLineResult read = ReadOgrLines(source, "", fields.breaks, fields.tag);
  std::vector<InputLine> lines;
  int feature = 0;
  for (const OgrLine& l : read.lines) {
    InputLine line;
    // Numbers the lines returned by the reader, from 1.
    line.feature = ++feature;
    line.breaks = l.breakType.value_or(0) != 0;
    if (l.tag) {
      // Checked before the narrowing cast: a tag of 3000000000 exceeds 2147483647 and is refused
      // instead of changing its value.
      if (*l.tag < std::numeric_limits<int>::min() || *l.tag > std::numeric_limits<int>::max())
        throw Error(source + ": line " + std::to_string(feature) + ": \"" + fields.tag + "\" must be a 32-bit integer");
      line.tag = static_cast<int>(*l.tag);
    }
    for (const GeoPosition3& p : l.vertices) line.vertices.push_back(LineVertex{p.x, p.y, p.z});
    if (line.vertices.size() < 2) throw Error(source + ": line " + std::to_string(feature) + " has fewer than two vertices");
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace tin
