#include "contour_lines.h"

#include <cmath>

#include "geojson_writer.h"

namespace tin {

tessaron::ContourLevels MakeContourLevels(std::optional<double> interval, double base,
                                          const std::vector<double>& levels) {
  if (!levels.empty()) return tessaron::ContourLevels::At(levels);
  return tessaron::ContourLevels::Every(interval.value_or(0.0), base);
}

double NiceInterval(double zmin, double zmax, int count) {
  const double range = zmax - zmin;
  if (!(range > 0.0) || !std::isfinite(range) || count < 1) return 0.0;
  const double raw = range / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (step * power >= raw) return step * power;
  return 10.0 * power;
}

ContourStats ForEachContour(tessaron::Tin& tin, const tessaron::ContourLevels& levels,
                            const std::optional<std::array<double, 4>>& box,
                            const std::function<void(double level, std::span<const GeoPosition> line)>& sink) {
  std::vector<GeoPosition> positions;
  std::optional<XYbox> area;
  if (box) area = XYbox{(*box)[0], (*box)[1], (*box)[2], (*box)[3]};
  ContourStats stats;
  bool levelCounted = false;
  double lastLevel = 0.0;
  for (const tessaron::ContourLine& line : tin.Contours(levels, area)) {
    if (!levelCounted || line.level != lastLevel) {
      ++stats.levels;
      levelCounted = true;
      lastLevel = line.level;
    }
    ++stats.lines;
    stats.vertices += line.vertices.size();
    positions.resize(line.vertices.size());
    for (std::size_t i = 0; i < line.vertices.size(); ++i) positions[i] = {line.vertices[i].x, line.vertices[i].y};
    sink(line.level, positions);
  }
  return stats;
}

ContourStats WriteContourGeoJson(tessaron::Tin& tin, const tessaron::ContourLevels& levels,
                                 const std::optional<std::array<double, 4>>& box, std::ostream& out) {
  GeoJsonWriter json(out);
  const ContourStats stats = ForEachContour(tin, levels, box, [&](double level, std::span<const GeoPosition> line) {
    json.WriteLineString(line, {{"elevation", level}});
  });
  json.Finish();
  return stats;
}

}  // namespace tin
