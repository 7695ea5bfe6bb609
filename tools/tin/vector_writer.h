// Vector outputs (contours, Thiessen cells, flow paths, triangles) in any
// of the formats GIS programs read: GeoPackage, Shapefile, GeoJSON, or any
// OGR driver by name.
//
// The format comes from the extension (.gpkg, .shp, .geojson/.json) or is
// forced by format (an OGR driver name). The layer carries the CRS, which
// the driver writes (a GeoPackage's spatial reference table, a Shapefile's
// .prj). GeoJSON follows RFC 7946 when the CRS is known: GDAL reprojects
// the coordinates to WGS 84 longitude/latitude and winds exterior rings
// counter-clockwise. Without a CRS, GeoJSON stays in the TIN's own
// coordinates, which RFC 7946 does not allow: such a file is GeoJSON in
// shape only, written by the tool's own streaming writer.
//
// Attributes are matched to the declared fields by name; a property with
// no field is an error (a programming fault, not an input one). Outputs
// appear only when Commit() succeeds.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crs.h"
#include "geojson_writer.h"

namespace tin {

enum class FieldType { Real, Integer, String };

struct FieldSpec {
  std::string name;
  FieldType type;
};

enum class GeometryKind { Point, LineString, Polygon, Any };

struct LayerSpec {
  std::string name;  // the layer (a GeoPackage table); Shapefiles take the file's name
  GeometryKind kind = GeometryKind::LineString;
  bool threeD = false;
  std::vector<FieldSpec> fields;
};

class FeatureSink {
 public:
  virtual ~FeatureSink() = default;
  virtual void WritePoint(GeoPosition3 p, GeoProperties properties) = 0;
  virtual void WriteLineString(std::span<const GeoPosition> line, GeoProperties properties) = 0;
  virtual void WriteLineString(std::span<const GeoPosition3> line, GeoProperties properties) = 0;
  // rings[0] is the exterior, the others holes.
  virtual void WritePolygon(std::span<const std::vector<GeoPosition>> rings, GeoProperties properties) = 0;
  virtual void WritePolygon(std::span<const std::vector<GeoPosition3>> rings, GeoProperties properties) = 0;
  // Sinks that can make a line's output ahead of writing it, on any thread
  // (the streaming GeoJSON writer's text), so that the thread writing the
  // lines in order only appends: PrepareLineString gives that output,
  // WritePrepared writes it where WriteLineString would have written the
  // line. Only for sinks that say they prepare lines.
  virtual bool PreparesLines() const { return false; }
  virtual std::string PrepareLineString(std::span<const GeoPosition> line, GeoProperties properties) const;
  virtual void WritePrepared(std::string_view prepared);
  // Finishes the output and puts it in place.
  virtual void Commit() = 0;
  virtual std::size_t FeatureCount() const = 0;
  // Whether the output claims RFC 7946 (GeoJSON in WGS 84).
  virtual bool Rfc7946() const { return false; }

  void WriteLineString(std::span<const GeoPosition> line, std::initializer_list<GeoProperty> properties) {
    WriteLineString(line, GeoProperties(properties.begin(), properties.size()));
  }
  void WritePolygon(std::span<const std::vector<GeoPosition>> rings, std::initializer_list<GeoProperty> properties) {
    WritePolygon(rings, GeoProperties(properties.begin(), properties.size()));
  }
};

struct VectorOutputOptions {
  std::string format;  // OGR driver name; empty: from the extension
};

// The OGR driver for the path ("GPKG", "ESRI Shapefile", "GeoJSON", ...).
// Throws tin::Error for an extension no driver claims.
std::string VectorDriverFor(const std::string& path, const VectorOutputOptions& options = {});

// Opens the output. Throws tin::Error "PATH: what".
std::unique_ptr<FeatureSink> OpenFeatureSink(const std::string& path, const LayerSpec& layer, const Crs& crs,
                                             const VectorOutputOptions& options = {});

}  // namespace tin
