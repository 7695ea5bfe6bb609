// Contour lines of an opened TIN, level by level, through TinContour; shared
// by tin contour, tin render (drawn over the relief) and tin demo.
#pragma once

#include <array>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <vector>

#include "tessaron/tessaron.h"

namespace tin {

struct ContourLevels {
  // Either a regular series (interval > 0, stepping from base) or explicit
  // ascending levels.
  std::optional<double> interval;
  double base = 0.0;
  std::vector<double> levels;
};

struct ContourStats {
  std::size_t lines = 0;
  std::size_t levels = 0;  // levels that produced at least one line
  std::size_t vertices = 0;
};

// Traces every line of the levels and hands each to sink with its level.
// With a box, lines are cut exactly at the box (the pieces inside are
// handed out). A closed line repeats its first vertex as its last.
ContourStats TraceContours(Tessaron& engine, const ContourLevels& levels,
                           const std::optional<std::array<double, 4>>& box,
                           const std::function<void(double level, std::span<const DDpoint> line)>& sink);

// The lines as a GeoJSON FeatureCollection of LineStrings with their
// "elevation" onto out (tin contour and tin demo).
ContourStats WriteContourGeoJson(Tessaron& engine, const ContourLevels& levels,
                                 const std::optional<std::array<double, 4>>& box, std::ostream& out);

// A round interval (1, 2 or 5 times a power of ten) giving about `count`
// levels over [zmin, zmax]; 0 for an empty or flat range.
double NiceInterval(double zmin, double zmax, int count);

// The pieces of the polyline inside the box [xmin, ymin, xmax, ymax]
// (Liang-Barsky per segment); pieces of fewer than two points are dropped.
std::vector<std::vector<DDpoint>> ClipPolyline(std::span<const DDpoint> line,
                                               const std::array<double, 4>& box);

}  // namespace tin
