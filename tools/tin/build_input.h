// The points tin build takes, from whichever source they come: a LAS file
// (recognised by its signature, or a .las/.laz name), an OGR vector source
// (GeoPackage, Shapefile, GeoJSON, ..., also FILE:LAYER), or text (x y z
// per line; standard input as "-"). The CRS comes with the input (LAS
// records, the OGR layer) or from --crs; when both are known and differ the
// input is refused, or moved into the --crs system when reproject is set.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "crs.h"
#include "point_reader.h"

namespace tin {

struct BuildInputOptions {
  // Text input.
  std::string xColumn, yColumn, zColumn;
  std::optional<double> noElevation;
  // LAS input.
  std::bitset<256> classes;  // none set: every class
  bool lastReturnOnly = false;
  // OGR input: the attribute holding the elevation (default: the Z).
  std::string zField;
  // The TIN's CRS as given by the user (empty: the input's own).
  std::string crs;
  bool reproject = false;
  std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

enum class InputKind { Text, Las, Ogr };

struct BuildInput {
  InputKind kind = InputKind::Text;
  std::vector<PointXYZ> points;
  Crs crs;                       // the TIN's
  std::string description;       // "LAS 1.4, point format 6", "GPKG layer 'pts'", "text"
  std::uint64_t bytes = 0;       // of the file, when known
  std::uint64_t records = 0;     // lines, LAS records or features seen
  std::uint64_t noElevation = 0;
  bool reprojected = false;
};

// Throws tin::Error "SOURCE: what" (and PointReadError, LasError, which are
// tin::Errors) for input that cannot be read or options that do not fit it.
BuildInput ReadBuildInput(const std::string& source, const BuildInputOptions& options);

InputKind DetectInputKind(const std::string& source);

}  // namespace tin
