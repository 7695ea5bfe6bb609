// Breaklines from GeoJSON: LineString and MultiLineString features (a
// FeatureCollection, a single Feature, or a bare geometry), positions with
// or without a third coordinate. A feature's "breaks": true marks its lines
// as breaking the surface; "tag": N gives their
// tag (LineFields names other attributes for the two). Each LineString, and
// each part of a MultiLineString, is one line; coordinates are taken as
// they are, in the TIN's own coordinate system (not RFC 7946's WGS 84).
//
// The reader knows nothing of the library: it hands back the lines with
// their attributes, for whatever inserts them.
#pragma once

#include <string>
#include <vector>

namespace tin {

struct LineVertex {
  double x;
  double y;
  double z;  // NaN: no elevation given
};

// The feature attributes that give a line's break type and tag.
struct LineFields {
  std::string breaks = "breaks";
  std::string tag = "tag";
};

struct InputLine {
  std::vector<LineVertex> vertices;  // at least two
  bool breaks = false;
  int tag = 0;
  int feature = 0;  // 1-based feature number in the file, for messages
};

// Throws tin::Error "PATH: what is wrong" (not JSON, not a line geometry, a
// position that is not two or three numbers, a line of fewer than two
// positions, a tag that is not a 32-bit integer).
std::vector<InputLine> ReadGeoJsonLines(const std::string& path, const LineFields& fields = {});
// The same from text already read; `name` appears in messages.
std::vector<InputLine> ParseGeoJsonLines(const std::string& text, const std::string& name,
                                         const LineFields& fields = {});

}  // namespace tin
