// Internal header, not installed: the exact cut of contour lines at a box.
#pragma once

#include <span>
#include <vector>

#include "tessaron/core/geometry.h"

namespace tessaron::internal {

// The pieces of the polyline inside the box (Liang-Barsky per segment);
// pieces of fewer than two points are dropped.
std::vector<std::vector<DDpoint>> ClipPolyline(std::span<const DDpoint> line, const XYbox& box);

}  // namespace tessaron::internal
