// Coordinate reference systems, through GDAL's OGRSpatialReference.
//
// A Crs is empty (the TIN's coordinates have no known system) or holds one
// definition. It is given as "EPSG:n", as WKT (1 or 2) or as PROJJSON, and
// read from LAS records and OGR layers; it is kept and written as WKT2.
// Parsing never reads files or the network, whatever the text says.
//
// A TIN's CRS is kept in its directory as c_crsFileName, one WKT2 text; the
// library does not know the file and leaves it alone.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "error.h"
#include "point_reader.h"

class OGRSpatialReference;

namespace tin {

struct LasCrs;

class Crs {
 public:
  Crs() = default;  // empty

  // Throws tin::Error "not a coordinate reference system: 'TEXT'".
  static Crs Parse(const std::string& text);
  static Crs FromEpsg(int code);
  // The LAS file's WKT record, or its GeoTIFF EPSG codes (horizontal plus
  // vertical as a compound system); empty when the file has neither.
  // Throws tin::Error for a record that does not parse or keys that name
  // no EPSG code.
  static Crs FromLas(const LasCrs& las);
  // Takes a copy of the definition; null gives the empty Crs.
  static Crs FromSrs(const OGRSpatialReference* srs);

  bool Empty() const { return m_srs == nullptr; }
  std::string Wkt2() const;
  std::string Name() const;
  std::optional<int> Epsg() const;
  // The horizontal unit's name ("metre", "degree", "US survey foot").
  std::string Units() const;
  bool IsGeographic() const;
  // Metres in one horizontal unit; for a geographic system, in one degree
  // of latitude on the ellipsoid's equatorial radius.
  double MetresPerUnit() const;
  // The same system, axis order and naming aside.
  bool SameAs(const Crs& other) const;
  // Name, EPSG code and units in one line, as tin info prints them.
  std::string Describe() const;

  // For the GDAL writers; null when empty.
  const OGRSpatialReference* Srs() const { return m_srs.get(); }

 private:
  std::shared_ptr<const OGRSpatialReference> m_srs;
};

// Moves the points' x and y from one system to the other in place (z is
// kept). Throws tin::Error when no transformation exists or a point fails.
void TransformPoints(const Crs& from, const Crs& to, std::span<PointXYZ> points);

inline constexpr const char* c_crsFileName = "crs.wkt";

// The CRS kept in a TIN directory; empty when it has none. Throws
// tin::Error when the file is there but unreadable or not a CRS.
Crs ReadTinCrs(const std::filesystem::path& tinDirectory);
// Writes (or, for an empty Crs, removes) the CRS file of a directory.
void WriteTinCrs(const std::filesystem::path& tinDirectory, const Crs& crs);

}  // namespace tin
