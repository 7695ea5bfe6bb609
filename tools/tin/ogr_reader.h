// Points and lines from any OGR vector source (GeoPackage, Shapefile,
// GeoJSON, CSV with a geometry, ...).
//
// A source is "FILE" or "FILE:LAYER"; without a layer the source must hold
// exactly one. (A path that exists as given is never split at a colon.)
// Points take their elevation from the geometry's Z or, when zField is
// given, from that attribute (a null attribute is "no elevation"). Multi-
// geometries give all their parts; features without a geometry are counted
// and skipped. Lines come from LineStrings, MultiLineStrings and the rings of
// polygons, each vertex with its Z (or the line's zField value).
//
// Failures throw tin::Error "SOURCE: what" (unreadable, no such layer, a
// layer without Z and no zField, a zField the layer does not have, a
// geometry of the wrong kind).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "crs.h"
#include "geojson_writer.h"
#include "point_reader.h"

namespace tin {

struct OgrPointResult {
  std::vector<PointXYZ> points;
  std::uint64_t features = 0;
  std::uint64_t withoutGeometry = 0;
  std::uint64_t noElevation = 0;
  std::string layer;
  Crs crs;
};

struct OgrLine {
  std::vector<GeoPosition3> vertices;
  std::optional<long long> breakType;  // from breaksField
  std::optional<long long> tag;        // from tagField
};

struct OgrLineResult {
  std::vector<OgrLine> lines;
  std::uint64_t features = 0;
  std::uint64_t withoutGeometry = 0;
  std::string layer;
  Crs crs;
};

// Whether GDAL recognises the path as a vector source (input dispatch).
bool IsOgrSource(const std::string& source);

OgrPointResult ReadOgrPoints(const std::string& source, const std::string& zField = "");

OgrLineResult ReadOgrLines(const std::string& source, const std::string& zField = "",
                           const std::string& breaksField = "", const std::string& tagField = "");

}  // namespace tin
