// The picture side of `tin render`: an elevation grid turned into a
// hillshaded, elevation-coloured image, with polylines in world coordinates
// (contours, triangle edges, flow paths) drawn over it.
//
// Grid geometry: cell (column c, row r) has its centre at
//   x = xmin + (c + 0.5) * cellSize,   y = ymax - (r + 0.5) * cellSize,
// rows running from the top (north) down, so one cell is one pixel of the
// image and the grid can be filled in raster order. NaN marks a cell without
// value (outside the TIN's hull, or no elevation there).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "png_writer.h"

namespace tin {

struct WorldPoint {
  double x;
  double y;
};

class ElevationGrid {
 public:
  ElevationGrid() = default;
  // All cells NaN. Throws tin::Error for a non-positive size or cell size.
  ElevationGrid(int columns, int rows, double xmin, double ymax, double cellSize);

  // The grid of exactly width × height cells showing the box [xmin, xmax] ×
  // [ymin, ymax] whole, centred, with square cells (the box's aspect decides
  // which side has margin). Throws tin::Error for an empty box.
  static ElevationGrid ForExtent(double xmin, double ymin, double xmax, double ymax, int width,
                                 int height);
  // The height that keeps the box's aspect for the given width (at least 1).
  static int HeightForWidth(double xmin, double ymin, double xmax, double ymax, int width);

  int Columns() const { return m_columns; }
  int Rows() const { return m_rows; }
  double CellSize() const { return m_cellSize; }
  double Xmin() const { return m_xmin; }
  double Ymax() const { return m_ymax; }
  double CellX(int column) const { return m_xmin + (column + 0.5) * m_cellSize; }
  double CellY(int row) const { return m_ymax - (row + 0.5) * m_cellSize; }

  float At(int column, int row) const { return m_z[Index(column, row)]; }
  void Set(int column, int row, float z) { m_z[Index(column, row)] = z; }
  std::span<float> Values() { return m_z; }
  std::span<const float> Values() const { return m_z; }

  // Smallest and largest value; NaN, NaN when no cell has one.
  std::pair<float, float> Range() const;

 private:
  std::size_t Index(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns) +
           static_cast<std::size_t>(column);
  }
  int m_columns = 0;
  int m_rows = 0;
  double m_xmin = 0.0;
  double m_ymax = 0.0;
  double m_cellSize = 1.0;
  std::vector<float> m_z;
};

enum class HillshadeMode {
  Multidirectional,  // four lights (225°, 270°, 315°, 360°) weighted by aspect
  Single,            // one light at azimuthDegrees / altitudeDegrees
};

struct ShadeOptions {
  // The single light gives the stronger impression of relief; the
  // multidirectional mix is softer and keeps shadowed slopes readable.
  HillshadeMode mode = HillshadeMode::Single;
  double azimuthDegrees = 315.0;  // clockwise from north (single light)
  double altitudeDegrees = 45.0;
  double zExaggeration = 1.0;     // vertical exaggeration of the relief
  // Share of the colour that the shade darkens: 0 flat colour, 1 pure shade.
  double shadeStrength = 0.65;
  Rgb background = {255, 255, 255};
};

// Illumination in [0, 1] per cell (NaN where the grid has none), from Horn's
// 3×3 gradient; a neighbour without value is extrapolated from the opposite
// one through the centre (the centre itself when both are missing).
std::vector<float> ComputeHillshade(const ElevationGrid& grid, const ShadeOptions& options);

// The hypsometric ramp (lowland greens, tan, brown, grey, snow) at t in
// [0, 1]; t outside is clamped.
Rgb HypsometricColour(double t);

// The shaded, coloured image of the grid: one pixel per cell, colours
// spread over [zmin, zmax] (the grid's range when zmin >= zmax), background
// where there is no value.
RgbImage RenderRelief(const ElevationGrid& grid, const ShadeOptions& options,
                      float zmin = 0.0f, float zmax = 0.0f);

struct LineStyle {
  Rgb colour = {60, 40, 30};
  double opacity = 0.8;
  bool antialias = true;  // Xiaolin Wu's lines; false draws plain Bresenham
};

// Draws the polyline (world coordinates, mapped through the grid's
// geometry) onto image, clipped to the image. Non-finite points break the
// line.
void DrawPolyline(RgbImage& image, const ElevationGrid& grid, std::span<const WorldPoint> line,
                  const LineStyle& style = {});

}  // namespace tin
