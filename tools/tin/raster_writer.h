// Elevation (or slope, aspect, shade) grids to raster files through GDAL.
//
// One band of float32, rows from the top (north) down: cell (c, r) covers
// [xmin + c·cell, xmin + (c+1)·cell] × [ymax − (r+1)·cell, ymax − r·cell],
// its value belonging to the centre. NaN cells are written as the nodata
// value (c_rasterNoData, or the lowest float when a real cell holds that
// value). The CRS, when known, is written into the file (or its .prj).
//
// The driver comes from the extension (.tif GeoTIFF, .asc ASCII grid,
// otherwise the first GDAL raster driver that claims the extension and can
// write) or is named by format. GeoTIFFs are tiled and compressed
// (DEFLATE with the floating-point predictor unless compression says
// otherwise); cog writes a Cloud Optimized GeoTIFF (with overviews)
// instead. The output appears only when complete.
#pragma once

#include <span>
#include <string>

#include "crs.h"
#include "error.h"

namespace tin {

struct RasterGeometry {
  int columns = 0;
  int rows = 0;
  double xmin = 0.0;
  double ymax = 0.0;
  double cellSize = 1.0;
};

enum class RasterCompression { Deflate, Zstd, Lzw, None };

struct RasterWriteOptions {
  std::string format;  // a GDAL driver name ("GTiff", "AAIGrid"); empty: from the extension
  bool cog = false;
  std::string bandDescription;  // e.g. "elevation", "slope (degrees)"
  RasterCompression compression = RasterCompression::Deflate;  // GeoTIFF and COG
};

inline constexpr double c_rasterNoData = -9999.0;

// Throws tin::Error "PATH: what" (a size that does not match, an unknown
// extension or driver, a driver that cannot write float32, a write failure).
void WriteRaster(const std::string& path, const RasterGeometry& geometry, std::span<const float> values,
                 const Crs& crs, const RasterWriteOptions& options = {});

// The driver WriteRaster would use for the path and options.
std::string RasterDriverFor(const std::string& path, const RasterWriteOptions& options = {});

}  // namespace tin
