// The picture of a TIN: the surface interpolated on a grid by the batch
// query, bands of rows on every core, shaded and coloured by
// elevation, with contour lines and, on request, the triangle edges and
// extra lines (a profile, a flow path) drawn over it.
#pragma once

#include <optional>
#include <vector>

#include "png_writer.h"
#include "raster.h"
#include "tessaron/tessaron.h"

namespace tin {

struct Overlay {
  std::vector<WorldPoint> line;
  LineStyle style;
};

struct RenderOptions {
  int width = 1200;
  std::optional<int> height;       // default: the TIN's aspect
  std::optional<double> interval;  // contours; absent: about 20 over the range; 0: none
  bool edges = false;
  InterpolationType method = Linear;  // the surface sampled at the cell centres
  bool specialEdges = true;  // breaklines: breaking ones purple, others amber
  ShadeOptions shade;
  std::vector<Overlay> overlays;
  bool quiet = true;  // no progress bar
  int threads = 0;    // 0: every hardware thread
};

struct RenderStats {
  int width = 0;
  int height = 0;
  double interval = 0.0;  // contour interval drawn, 0 for none
  std::size_t contourLines = 0;
  std::size_t specialEdges = 0;
  std::size_t cellsWithValue = 0;
};

// Throws tin::Error for a TIN without extent.
RgbImage RenderTin(tessaron::Tin& tin, const RenderOptions& options, RenderStats* stats = nullptr);

}  // namespace tin
