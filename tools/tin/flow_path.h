// The steepest-descent path from a point (tessaron::Tin::FlowPath) as the
// tool writes it; shared by tin flow and tin demo.
#pragma once

#include <vector>

#include "geojson_writer.h"
#include "tessaron/tessaron.h"

namespace tin {

// The start (with its elevation) and the end of every step. Empty when the
// start has no elevation (outside the TIN or its data area).
std::vector<GeoPosition3> TraceFlowPath(tessaron::Tin& tin, double x, double y);

}  // namespace tin
