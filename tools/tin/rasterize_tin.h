// A TIN sampled on a regular grid: elevations (linear interpolation), the
// slope or aspect of the triangle under each cell centre, or a hillshade of
// the elevations, ready for the raster writer.
//
// Cells without a value (NaN): outside the hull or the data area, where the
// surface has no elevation, in triangles with a side longer than maxEdge
// (the long, thin triangles that bridge gaps along the hull), and for
// aspect on flat triangles.
//
// Horizontal scale: in a geographic CRS (degrees) the horizontal distances
// of slope, aspect and hillshade are turned into metres (metres per degree
// from the CRS, times the cosine of the latitude across the parallels for
// slope and aspect), so that elevations in metres shade as they should.
#pragma once

#include <functional>
#include <span>

#include <optional>
#include <vector>

#include "crs.h"
#include "raster.h"
#include "raster_writer.h"
#include "tessaron/tessaron.h"

namespace tin {

enum class RasterValue { Elevation, Slope, Aspect, Hillshade };

struct RasterizeOptions {
  RasterValue value = RasterValue::Elevation;
  std::optional<double> maxEdge;  // in the TIN's horizontal units
  ShadeOptions shade;             // hillshade light
  bool quiet = true;
  int threads = 0;                // linear elevations: threads sampling (0: all)
  InterpolationType method = Linear;  // elevations; the other kinds on one thread
  // Called on the caller's thread, in growing order, with how many rows from
  // the top are final while the rest are still sampled (linear elevations
  // only): a writer can start on them. May throw; the sampling then stops.
  std::function<void(std::span<const float> values, int rows)> rowsReady;
};

struct RasterizeStats {
  std::size_t withValue = 0;
};

// The grid for a box and a cell size: its top-left corner at (xmin, ymax),
// as many cells as cover the box. Throws tin::Error for a bad cell size or
// a grid beyond c_maxRasterCells.
RasterGeometry GridForBox(double xmin, double ymin, double xmax, double ymax, double cellSize);
inline constexpr double c_maxRasterCells = 1e9;

// Slope (degrees from the horizontal) and aspect (the downhill direction,
// degrees clockwise from north) of a plane from its upward normal, with
// horizontal units scaled by sx (east) and sy (north) metres. Both NaN for
// a normal that is not upward, aspect NaN on flat ground.
struct SlopeAspect {
  double slope;
  double aspect;
};
SlopeAspect SlopeAndAspect(const Vector3D& normal, double sx = 1.0, double sy = 1.0);

// Metres per horizontal unit east and north at latitude y: 1, 1 for a
// projected CRS; the ellipsoid's degree (times cos y east) for a geographic one.
std::pair<double, double> HorizontalScale(const Crs& crs, double y);

// Values in raster order (rows from the top). The engine must be opened
// for queries.
std::vector<float> RasterizeTin(Tessaron& engine, const RasterGeometry& grid, const Crs& crs,
                                const RasterizeOptions& options, RasterizeStats* stats = nullptr);

}  // namespace tin
