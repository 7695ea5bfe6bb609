// Linear elevations (and the hillshade made from them) are sampled by the
// batch query, bands of rows on every core. The other kinds of elevation
// work in the engine's scratch space, and where the triangle under a cell
// matters (--max-edge, slope, aspect), cells are visited in raster order, so
// the search battery's walks stay short; the triangle comes from the search
// hook, and what depends on it alone (the side test, slope and aspect) is
// cached per triangle, computed the first time a cell lands in it.
#include "rasterize_tin.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <cmath>
#include <limits>
#include <numbers>

#include "parallel.h"
#include "progress.h"

namespace tin {

namespace {

constexpr float c_nan = std::numeric_limits<float>::quiet_NaN();
// Cells a thread samples at a time.
constexpr std::size_t c_cellsPerBand = 1 << 16;

bool SideLongerThan(Tessaron& engine, int triangle, double maxEdge) {
  TriNodes n;
  engine.GetTriangleNodes(triangle, &n);
  DDpoint p[3];
  for (int k = 0; k < 3; ++k) engine.GetNodeXY(n.node[k], &p[k]);
  for (int k = 0; k < 3; ++k) {
    const DDpoint& a = p[k];
    const DDpoint& b = p[(k + 1) % 3];
    if (std::hypot(b.x - a.x, b.y - a.y) > maxEdge) return true;
  }
  return false;
}

}  // namespace

SlopeAspect SlopeAndAspect(const Vector3D& n, double sx, double sy) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (!(n.z > 0.0)) return {nan, nan};
  // The upward normal's horizontal part points down the slope.
  const double east = n.x / (n.z * sx), north = n.y / (n.z * sy);
  const double steepness = std::hypot(east, north);
  SlopeAspect result{std::atan(steepness) * 180.0 / std::numbers::pi, nan};
  if (steepness > 0.0) {
    result.aspect = std::atan2(east, north) * 180.0 / std::numbers::pi;
    if (result.aspect < 0.0) result.aspect += 360.0;
  }
  return result;
}

std::pair<double, double> HorizontalScale(const Crs& crs, double y) {
  if (!crs.IsGeographic()) return {1.0, 1.0};
  const double metres = crs.MetresPerUnit();
  return {metres * std::cos(y * std::numbers::pi / 180.0), metres};
}

RasterGeometry GridForBox(double xmin, double ymin, double xmax, double ymax, double cellSize) {
  if (!(cellSize > 0.0) || !std::isfinite(cellSize)) throw Error("the cell size must be positive");
  if (!(xmax > xmin) || !(ymax > ymin)) throw Error("the raster's extent is empty");
  // A box that is a whole number of cells (to rounding) gets exactly that many.
  const double columns = std::ceil((xmax - xmin) / cellSize - 1e-9);
  const double rows = std::ceil((ymax - ymin) / cellSize - 1e-9);
  if (columns * rows > c_maxRasterCells || columns > 2e9 || rows > 2e9)
    throw Error("a cell of " + std::to_string(cellSize) + " makes " + std::to_string(columns) + " x " +
                std::to_string(rows) + " cells, more than the tool writes (" +
                std::to_string(static_cast<long long>(c_maxRasterCells)) + ")");
  RasterGeometry g;
  g.columns = static_cast<int>(std::max(1.0, columns));
  g.rows = static_cast<int>(std::max(1.0, rows));
  g.xmin = xmin;
  g.ymax = ymax;
  g.cellSize = cellSize;
  return g;
}

std::vector<float> RasterizeTin(Tessaron& engine, const RasterGeometry& grid, const Crs& crs,
                                const RasterizeOptions& options, RasterizeStats* stats) {
  const std::size_t cells = static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows);
  std::vector<float> values(cells, c_nan);
  int triangles = 0;
  engine.GetEnvironment(TinEnv_TriangleCount, &triangles);
  const float nodata = engine.GetNodataValue();
  const bool perTriangle = options.maxEdge.has_value() || options.value == RasterValue::Slope ||
                           options.value == RasterValue::Aspect;
  // Per triangle: 0 not seen, 1 usable, 2 refused by --max-edge.
  std::vector<unsigned char> state(perTriangle ? static_cast<std::size_t>(triangles) + 1 : 0, 0);
  std::vector<float> cached(options.value == RasterValue::Slope || options.value == RasterValue::Aspect
                                ? static_cast<std::size_t>(triangles) + 1
                                : 0,
                            c_nan);
  const double metresPerUnit = crs.IsGeographic() ? crs.MetresPerUnit() : 1.0;

  Progress bar("Rasterizing", static_cast<std::uint64_t>(grid.rows), options.quiet);
  std::size_t withValue = 0;
  const bool serial = perTriangle || options.method != Linear;
  if (!serial) {
    // Elevations alone: bands of rows, each read by the batch query on the
    // thread that takes it, into its own rows of the grid.
    const int bandRows = std::max(1, static_cast<int>(c_cellsPerBand / static_cast<std::size_t>(grid.columns)));
    const int bands = (grid.rows + bandRows - 1) / bandRows;
    std::atomic<std::size_t> counted{0};
    // Bands finish out of order; the rows handed on are those of the bands
    // finished without a gap from the top.
    std::vector<std::atomic<bool>> finished(static_cast<std::size_t>(bands));
    std::size_t finalBands = 0;
    std::exception_ptr handOnFailure;
    std::atomic<bool> stop{false};
    RunParallel(ResolveThreads(options.threads), static_cast<std::size_t>(bands), [&](std::size_t band) {
      if (stop.load(std::memory_order_relaxed)) return;
      const int r0 = static_cast<int>(band) * bandRows, r1 = std::min(grid.rows, r0 + bandRows);
      std::vector<DDpoint> points;
      points.reserve(static_cast<std::size_t>(r1 - r0) * static_cast<std::size_t>(grid.columns));
      for (int row = r0; row < r1; ++row)
        for (int column = 0; column < grid.columns; ++column)
          points.push_back({grid.xmin + (column + 0.5) * grid.cellSize, grid.ymax - (row + 0.5) * grid.cellSize});
      float* z = values.data() + static_cast<std::size_t>(r0) * static_cast<std::size_t>(grid.columns);
      if (TIN_InterpolateBatch(&engine, points.data(), static_cast<int64_t>(points.size()), z, Linear, 1) != TinOk)
        throw Error("the surface could not be sampled");
      std::size_t count = 0;
      for (std::size_t i = 0; i < points.size(); ++i) {
        if (z[i] == nodata) z[i] = c_nan;
        else ++count;
      }
      counted += count;
      finished[band].store(true, std::memory_order_release);
    }, [&](std::size_t done) {
      bar.Update(std::min<std::uint64_t>(grid.rows, done * static_cast<std::uint64_t>(bandRows)));
      if (!options.rowsReady || handOnFailure) return;
      const std::size_t before = finalBands;
      while (finalBands < finished.size() && finished[finalBands].load(std::memory_order_acquire)) ++finalBands;
      if (finalBands == before) return;
      // Exceptions must not leave here while the other threads sample.
      try {
        options.rowsReady(values, std::min(grid.rows, static_cast<int>(finalBands) * bandRows));
      } catch (...) {
        handOnFailure = std::current_exception();
        stop = true;
      }
    });
    if (handOnFailure) std::rethrow_exception(handOnFailure);
    withValue = counted;
  }
  for (int row = 0; row < grid.rows && serial; ++row) {
    const double y = grid.ymax - (row + 0.5) * grid.cellSize;
    const auto [sx, sy] = HorizontalScale(crs, y);
    for (int column = 0; column < grid.columns; ++column) {
      const DDpoint p{grid.xmin + (column + 0.5) * grid.cellSize, y};
      const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(grid.columns) +
                                static_cast<std::size_t>(column);
      int triangle = 0;
      if (perTriangle) {
        TinCursor* cursor = TIN_Search(&engine, &p);
        if (!cursor || cursor->exitSide != 0 || cursor->triangle < 1 || cursor->triangle > triangles) continue;
        triangle = cursor->triangle;
        unsigned char& s = state[static_cast<std::size_t>(triangle)];
        if (s == 0) s = options.maxEdge && SideLongerThan(engine, triangle, *options.maxEdge) ? 2 : 1;
        if (s == 2) continue;
      }
      float value = c_nan;
      if (options.value == RasterValue::Elevation || options.value == RasterValue::Hillshade) {
        const float z = options.method == Linear ? TIN_Interpolate(&engine, &p)
                                                 : TIN_InterpolateByType(&engine, &p, options.method);
        if (z != nodata) value = z;
      } else {
        float& c = cached[static_cast<std::size_t>(triangle)];
        if (std::isnan(c)) {
          const SlopeAspect sa = SlopeAndAspect(engine.GetTriangleNormal(triangle), sx, sy);
          c = static_cast<float>(options.value == RasterValue::Slope ? sa.slope : sa.aspect);
        }
        value = c;
      }
      values[index] = value;
      if (!std::isnan(value)) ++withValue;
    }
    bar.Update(static_cast<std::uint64_t>(row + 1));
  }
  bar.Finish();

  if (options.value == RasterValue::Hillshade) {
    ElevationGrid elevations(grid.columns, grid.rows, grid.xmin, grid.ymax, grid.cellSize);
    std::copy(values.begin(), values.end(), elevations.Values().begin());
    ShadeOptions shade = options.shade;
    // Degrees to metres, one factor for both axes, as gdaldem's -s does.
    shade.zExaggeration /= metresPerUnit;
    const std::vector<float> light = ComputeHillshade(elevations, shade);
    for (std::size_t i = 0; i < cells; ++i) values[i] = std::isnan(light[i]) ? c_nan : light[i] * 255.0f;
  }
  if (stats) stats->withValue = withValue;
  return values;
}

}  // namespace tin
