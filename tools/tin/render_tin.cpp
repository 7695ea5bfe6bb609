// Every fifth contour level (a multiple of five intervals) is an index
// contour, drawn stronger; the others stay faint so that the shading reads
// through them.
#include "render_tin.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

#include "contour_lines.h"
#include "parallel.h"
#include "progress.h"

namespace tin {

namespace {
// Cells a thread interpolates at a time.
constexpr int c_cellsPerBand = 1 << 16;
}  // namespace

RgbImage RenderTin(tessaron::Tin& tin, const RenderOptions& options, RenderStats* stats) {
  Tessaron& engine = tin.engine();
  const XYbox e = tin.Get<tessaron::key::Extent>();
  const int nodes = tin.Get<tessaron::key::NodeCount>();
  if (nodes < 3 || !(e.xmax > e.xmin) || !(e.ymax > e.ymin)) throw Error("the TIN has no area to render");
  const int height = options.height ? *options.height
                                    : ElevationGrid::HeightForWidth(e.xmin, e.ymin, e.xmax, e.ymax, options.width);
  ElevationGrid grid = ElevationGrid::ForExtent(e.xmin, e.ymin, e.xmax, e.ymax, options.width, height);

  // Bands of rows, each interpolated by the batch query on the thread that
  // takes it; a band writes only its own rows of the grid. The kinds other
  // than linear use the engine's scratch space: one thread.
  const int bandRows = std::max(1, c_cellsPerBand / grid.Columns());
  const int bands = (grid.Rows() + bandRows - 1) / bandRows;
  std::atomic<std::size_t> withValue{0};
  {
    Progress bar("Rendering", static_cast<std::uint64_t>(grid.Rows()), options.quiet);
    const int threads = options.method == Linear ? ResolveThreads(options.threads) : 1;
    RunParallel(threads, static_cast<std::size_t>(bands), [&](std::size_t band) {
      const int r0 = static_cast<int>(band) * bandRows, r1 = std::min(grid.Rows(), r0 + bandRows);
      std::vector<DDpoint> points;
      points.reserve(static_cast<std::size_t>(r1 - r0) * grid.Columns());
      for (int r = r0; r < r1; ++r)
        for (int c = 0; c < grid.Columns(); ++c) points.push_back({grid.CellX(c), grid.CellY(r)});
      const std::vector<float> z = tin.InterpolateMany(points, 1, options.method);
      std::size_t count = 0, i = 0;
      for (int r = r0; r < r1; ++r)
        for (int c = 0; c < grid.Columns(); ++c, ++i) {
          grid.Set(c, r, z[i]);
          count += !std::isnan(z[i]);
        }
      withValue += count;
    }, [&](std::size_t done) { bar.Update(std::min<std::uint64_t>(grid.Rows(), done * bandRows)); });
  }
  // Without elevations, the empty range the engine keeps (nothing to shade).
  const auto elevations = tin.Get<tessaron::key::Elevations>();
  const float range[2] = {elevations ? elevations->min : FLT_MAX, elevations ? elevations->max : -FLT_MAX};
  RgbImage image = RenderRelief(grid, options.shade, range[0], range[1]);

  RenderStats result;
  result.width = grid.Columns();
  result.height = grid.Rows();
  result.cellsWithValue = withValue.load();
  if (options.edges) {
    const LineStyle style{{40, 40, 40}, 0.35, true};
    for (const tessaron::TriangleRef triangle : tin.Triangles()) {
      const int t = triangle.index;
      const TriNodes& n = triangle.nodes;
      for (int k = 0; k < 3; ++k) {
        EdgeInfo info;
        engine.GetEdgeInfo(t, k, &info);
        if (info.triangle != 0 && info.triangle < t) continue;  // drawn from the other side
        DDpoint a, b;
        engine.GetNodeXY(n.node[(k + 2) % 3], &a);  // side k+1: node k to node k+1, cyclically
        engine.GetNodeXY(n.node[k], &b);
        const WorldPoint line[2] = {{a.x, a.y}, {b.x, b.y}};
        DrawPolyline(image, grid, line, style);
      }
    }
  }

  const double interval = options.interval ? *options.interval : NiceInterval(range[0], range[1], 20);
  if (interval > 0.0) {
    const auto levels = tessaron::ContourLevels::Every(interval);
    const LineStyle minor{{70, 45, 30}, 0.35, true};
    const LineStyle index{{70, 45, 30}, 0.8, true};
    std::vector<WorldPoint> points;
    std::size_t lines = 0;
    for (const tessaron::ContourLine& line : tin.Contours(levels)) {
      points.resize(line.vertices.size());
      for (std::size_t i = 0; i < line.vertices.size(); ++i) points[i] = {line.vertices[i].x, line.vertices[i].y};
      const double steps = line.level / interval;
      const bool isIndex = std::fabs(steps / 5.0 - std::round(steps / 5.0)) < 1e-6;
      DrawPolyline(image, grid, points, isIndex ? index : minor);
      ++lines;
    }
    result.interval = interval;
    result.contourLines = lines;
  }
  if (options.specialEdges) {
    // Over the contours, so that a line the surface breaks along shows
    // where the contours bend.
    const LineStyle breaking{{110, 20, 150}, 0.9, true};
    const LineStyle nonBreaking{{240, 160, 20}, 0.9, true};
    for (const tessaron::TriangleRef triangle : tin.Triangles()) {
      const int t = triangle.index;
      for (int k = 0; k < 3; ++k) {
        EdgeInfo info;
        engine.GetEdgeInfo(t, k, &info);
        if ((info.attribute & c_edgeRegular) != 0 || (info.triangle != 0 && info.triangle < t)) continue;
        DDpoint a, b;
        engine.GetNodeXY(triangle.nodes.node[(k + 2) % 3], &a);
        engine.GetNodeXY(triangle.nodes.node[k], &b);
        const WorldPoint line[2] = {{a.x, a.y}, {b.x, b.y}};
        DrawPolyline(image, grid, line, (info.attribute & c_edgeSurfaceBreak) != 0 ? breaking : nonBreaking);
        ++result.specialEdges;
      }
    }
  }
  for (const Overlay& overlay : options.overlays) DrawPolyline(image, grid, overlay.line, overlay.style);
  if (stats) *stats = result;
  return image;
}

}  // namespace tin
