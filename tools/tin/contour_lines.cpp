// The generator finds the triangles of each level through its elevation
// tree; the box given to it only preselects the triangles that overlap the
// box, so the lines are also cut at the box here to honour it exactly.
#include "contour_lines.h"

#include <cfloat>
#include <cmath>

#include "geojson_writer.h"

namespace tin {

double NiceInterval(double zmin, double zmax, int count) {
  const double range = zmax - zmin;
  if (!(range > 0.0) || !std::isfinite(range) || count < 1) return 0.0;
  const double raw = range / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (step * power >= raw) return step * power;
  return 10.0 * power;
}

std::vector<std::vector<DDpoint>> ClipPolyline(std::span<const DDpoint> line,
                                               const std::array<double, 4>& box) {
  std::vector<std::vector<DDpoint>> pieces;
  std::vector<DDpoint> current;
  auto flush = [&] {
    if (current.size() >= 2) pieces.push_back(std::move(current));
    current.clear();
  };
  for (std::size_t i = 1; i < line.size(); ++i) {
    const DDpoint a = line[i - 1], b = line[i];
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box[0], box[2] - a.x, a.y - box[1], box[3] - a.y};
    bool inside = true;
    for (int k = 0; k < 4 && inside; ++k) {
      if (p[k] == 0.0) {
        if (q[k] < 0.0) inside = false;
      } else {
        const double r = q[k] / p[k];
        if (p[k] < 0.0) {
          if (r > t1) inside = false;
          else if (r > t0) t0 = r;
        } else {
          if (r < t0) inside = false;
          else if (r < t1) t1 = r;
        }
      }
    }
    if (!inside) {
      flush();
      continue;
    }
    const DDpoint from = t0 == 0.0 ? a : DDpoint{a.x + t0 * dx, a.y + t0 * dy};
    const DDpoint to = t1 == 1.0 ? b : DDpoint{a.x + t1 * dx, a.y + t1 * dy};
    if (current.empty()) current.push_back(from);
    current.push_back(to);
    if (t1 < 1.0) flush();  // left the box inside this segment
  }
  flush();
  return pieces;
}

ContourStats TraceContours(Tessaron& engine, const ContourLevels& levels,
                           const std::optional<std::array<double, 4>>& box,
                           const std::function<void(double, std::span<const DDpoint>)>& sink) {
  ContourStats stats;
  TinContour contour(&engine);
  int ready = 0;
  if (!levels.levels.empty()) {
    std::vector<double> list = levels.levels;
    ready = contour.PreContouringElevList(static_cast<int>(list.size()), list.data());
  } else if (levels.interval && *levels.interval > 0.0) {
    double interval = *levels.interval;
    contour.SetEnvironment(TINCNT_Interval, &interval);
    XYbox area{};
    if (box) area = XYbox{(*box)[0], (*box)[1], (*box)[2], (*box)[3]};
    ready = contour.PreContouring(0.0, levels.base, box ? &area : nullptr);
  }
  if (!ready) return stats;  // no level within the surface
  std::vector<DDpoint> vertices;
  for (double level = contour.GetCurrentLevel(); level != FLT_MAX; level = contour.PrepareNextElevation()) {
    bool any = false;
    for (int32_t t = contour.FindStartTriangle(0); t != 0; t = contour.FindStartTriangle(1)) {
      const int n = contour.FollowContour(t, level);
      if (n < 2) continue;
      vertices.resize(static_cast<std::size_t>(n));
      contour.GetContourVertices(vertices.data(), nullptr);
      if (box) {
        for (const auto& piece : ClipPolyline(vertices, *box)) {
          sink(level, piece);
          ++stats.lines;
          stats.vertices += piece.size();
          any = true;
        }
      } else {
        sink(level, vertices);
        ++stats.lines;
        stats.vertices += vertices.size();
        any = true;
      }
    }
    if (any) ++stats.levels;
  }
  contour.PostContouring();
  return stats;
}

ContourStats WriteContourGeoJson(Tessaron& engine, const ContourLevels& levels,
                                 const std::optional<std::array<double, 4>>& box, std::ostream& out) {
  GeoJsonWriter json(out);
  std::vector<GeoPosition> positions;
  const ContourStats stats = TraceContours(engine, levels, box, [&](double level, auto line) {
    positions.resize(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) positions[i] = {line[i].x, line[i].y};
    json.WriteLineString(positions, {{"elevation", level}});
  });
  json.Finish();
  return stats;
}

}  // namespace tin
