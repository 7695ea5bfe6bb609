// Contour lines of an opened TIN as the tool writes them (the lines come
// from tessaron::Tin::Contours, traced on every core); shared by tin
// contour, tin render (drawn over the relief) and tin demo.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geojson_writer.h"
#include "tessaron/tessaron.h"

namespace tin {

struct ContourStats {
  std::size_t lines = 0;
  std::size_t levels = 0;  // levels that produced at least one line
  std::size_t vertices = 0;
};

// The levels of a request: explicit ones when given, else the series of the
// interval (none without one).
tessaron::ContourLevels MakeContourLevels(std::optional<double> interval, double base,
                                          const std::vector<double>& levels);

// Hands every line (cut at the box [xmin, ymin, xmax, ymax] when given) to
// sink with its level, in level order; the span is valid during the call.
// The levels are traced in groups on up to `threads` threads (0: all), each
// by a generator of its own; sink runs on the caller's thread. The lines
// and their order do not depend on the thread count. The bar, unless
// quiet, counts levels.
ContourStats ForEachContour(tessaron::Tin& tin, const tessaron::ContourLevels& levels,
                            const std::optional<std::array<double, 4>>& box,
                            const std::function<void(double level, std::span<const GeoPosition> line)>& sink,
                            int threads = 0, bool quiet = true);

// ForEachContour with each line's output made on the tracing thread as soon
// as the line is traced (prepare, which may run on any of them at once), so
// that the caller's thread only writes the outputs in level order (write):
// for sinks whose work per line is as heavy as its tracing.
ContourStats ForEachPreparedContour(
    tessaron::Tin& tin, const tessaron::ContourLevels& levels, const std::optional<std::array<double, 4>>& box,
    const std::function<std::string(double level, std::span<const GeoPosition> line)>& prepare,
    const std::function<void(std::string_view prepared)>& write, int threads = 0, bool quiet = true);

// The lines as a GeoJSON FeatureCollection of LineStrings with their
// "elevation" onto out (tin demo). With a box [xmin, ymin, xmax, ymax], the
// lines are cut exactly at it.
ContourStats WriteContourGeoJson(tessaron::Tin& tin, const tessaron::ContourLevels& levels,
                                 const std::optional<std::array<double, 4>>& box, std::ostream& out,
                                 int threads = 0, bool quiet = true);

// The levels a series or list stands for on this TIN, ascending: the list
// itself, or the generator's levels of the series within the elevation
// range.
std::vector<double> ContourLevelValues(tessaron::Tin& tin, const tessaron::ContourLevels& levels);

// A round interval (1, 2 or 5 times a power of ten) giving about `count`
// levels over [zmin, zmax]; 0 for an empty or flat range.
double NiceInterval(double zmin, double zmax, int count);

}  // namespace tin
