// Internal header, not installed.
//
// Spatial order for batches of points: their indices sorted along a Hilbert
// curve, so that successive points lie close together and a walk from one
// to the next is short and touches memory already in the cache.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "tessaron/core/geometry.h"

namespace tessaron::internal {

// Position of cell (x, y), both below 2^16, along the Hilbert curve of order
// 16.
uint32_t HilbertKey16(uint32_t x, uint32_t y);

// Sorts key << 32 | index pairs by key; stable, so equal keys keep the order
// of their indices.
void SortByKey(std::vector<uint64_t>& keyed);

// The indices of the points with finite coordinates, ordered along the
// Hilbert curve over `box` (points outside it take the nearest cell of its
// border). Points with a NaN or infinite coordinate are left out. REQUIRES:
// count < 2^32.
template <typename Point>
std::vector<uint32_t> HilbertOrder(const Point* points, uint32_t count, const XYbox& box) {
  constexpr double c_cells = 65535.0;
  const double w = box.xmax - box.xmin, h = box.ymax - box.ymin;
  const double sx = w > 0.0 ? c_cells / w : 0.0, sy = h > 0.0 ? c_cells / h : 0.0;
  // Clamped in double before the conversion: converting a value outside
  // uint32_t's range is undefined.
  auto cell = [](double v) { return static_cast<uint32_t>(v > 0.0 ? (v < c_cells ? v : c_cells) : 0.0); };
  std::vector<uint64_t> keyed;
  keyed.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const double x = points[i].x, y = points[i].y;
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    const uint32_t key = HilbertKey16(cell((x - box.xmin) * sx), cell((y - box.ymin) * sy));
    keyed.push_back(static_cast<uint64_t>(key) << 32 | i);
  }
  SortByKey(keyed);
  std::vector<uint32_t> order(keyed.size());
  for (size_t k = 0; k < keyed.size(); ++k) order[k] = static_cast<uint32_t>(keyed[k]);
  return order;
}

}  // namespace tessaron::internal
