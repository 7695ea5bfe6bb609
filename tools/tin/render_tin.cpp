// Every fifth contour level (a multiple of five intervals) is an index
// contour, drawn stronger; the others stay faint so that the shading reads
// through them.
#include "render_tin.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "contour_lines.h"
#include "progress.h"

namespace tin {

RgbImage RenderTin(tessaron::Tin& tin, const RenderOptions& options, RenderStats* stats) {
  Tessaron& engine = tin.engine();
  const XYbox e = tin.Get<tessaron::key::Extent>();
  const int nodes = tin.Get<tessaron::key::NodeCount>();
  if (nodes < 3 || !(e.xmax > e.xmin) || !(e.ymax > e.ymin)) throw Error("the TIN has no area to render");
  const int height = options.height ? *options.height
                                    : ElevationGrid::HeightForWidth(e.xmin, e.ymin, e.xmax, e.ymax, options.width);
  ElevationGrid grid = ElevationGrid::ForExtent(e.xmin, e.ymin, e.xmax, e.ymax, options.width, height);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::size_t withValue = 0;
  {
    Progress bar("Rendering", static_cast<std::uint64_t>(grid.Rows()), options.quiet);
    for (int r = 0; r < grid.Rows(); ++r) {
      const double y = grid.CellY(r);
      for (int c = 0; c < grid.Columns(); ++c) {
        const DDpoint p{grid.CellX(c), y};
        const std::optional<float> z = tin.Interpolate(p, options.method);
        if (!z) {
          grid.Set(c, r, nan);
        } else {
          grid.Set(c, r, *z);
          ++withValue;
        }
      }
      bar.Update(static_cast<std::uint64_t>(r + 1));
    }
  }
  // Without elevations, the empty range the engine keeps (nothing to shade).
  const auto elevations = tin.Get<tessaron::key::Elevations>();
  const float range[2] = {elevations ? elevations->min : FLT_MAX, elevations ? elevations->max : -FLT_MAX};
  RgbImage image = RenderRelief(grid, options.shade, range[0], range[1]);

  RenderStats result;
  result.width = grid.Columns();
  result.height = grid.Rows();
  result.cellsWithValue = withValue;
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
  for (const Overlay& overlay : options.overlays) DrawPolyline(image, grid, overlay.line, overlay.style);
  if (stats) *stats = result;
  return image;
}

}  // namespace tin
