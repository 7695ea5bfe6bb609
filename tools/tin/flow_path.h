// The steepest-descent path from a point, through the library's flow steps
// (TIN_FirstFlowEdge / TIN_NextFlowEdge); shared by tin flow and tin demo.
#pragma once

#include <vector>

#include "geojson_writer.h"
#include "tessaron/tessaron.h"

namespace tin {

// The start (with its elevation) and the end of every step. Empty when the
// start has no elevation (outside the TIN or its data area). Paths over
// level ground may circle: the steps are bounded by the triangle count.
std::vector<GeoPosition3> TraceFlowPath(Tessaron& engine, double x, double y);

}  // namespace tin
