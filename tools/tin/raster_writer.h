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

#include <memory>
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

// The file WriteRaster writes, written strip by strip while the rows are
// still being computed: for grids sampled in bands on other threads, so
// that the writing overlaps the sampling. It assumes the usual nodata
// value; a real cell holding it makes Advance return false, after which
// the stream writes nothing more and the caller writes the finished grid
// with WriteRaster instead (the stream's files vanish with it).
class RasterStream {
 public:
  // Throws as WriteRaster does.
  RasterStream(const std::string& path, const RasterGeometry& geometry, const Crs& crs,
               const RasterWriteOptions& options = {});
  RasterStream(const RasterStream&) = delete;
  RasterStream& operator=(const RasterStream&) = delete;
  ~RasterStream();

  // The first `rows` rows of `values` (the whole grid, rows from the top)
  // are final: writes the strips among them not written yet.
  bool Advance(std::span<const float> values, int rows);
  // Writes the remaining rows and puts the file in place.
  // REQUIRES: Advance never returned false.
  void Commit(std::span<const float> values);

 private:
  struct Writer;  // shared with WriteRaster
  friend void WriteRaster(const std::string&, const RasterGeometry&, std::span<const float>, const Crs&,
                          const RasterWriteOptions&);
  std::unique_ptr<Writer> m_writer;
  bool m_usable = true;
};

// The driver WriteRaster would use for the path and options.
std::string RasterDriverFor(const std::string& path, const RasterWriteOptions& options = {});

}  // namespace tin
