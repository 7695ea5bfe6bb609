// Where tin build and tin add take their breaklines from: GeoJSON files
// (.geojson, .json) through the GeoJSON line reader, which accepts
// positions without elevation; any other OGR vector source (GeoPackage,
// Shapefile, ...) through the OGR reader, whose lines need a Z. Both give
// the same lines with attributes: a "breaks" attribute that is true or
// nonzero makes a line break the surface, "tag" gives its tag (LineFields
// names other attributes for the two).
#pragma once

#include <string>
#include <vector>

#include "line_reader.h"

namespace tin {

// Throws tin::Error "SOURCE: what".
std::vector<InputLine> ReadBreaklines(const std::string& source, const LineFields& fields = {});

}  // namespace tin
