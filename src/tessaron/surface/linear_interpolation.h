// Linear interpolation: the elevation of the surface at a planar point, read
// off the plane of the triangle that holds it. The nodata elevation is the
// only failure signal; it is compared by exact equality.
//
// TIN_Interpolate and TIN_InterpolateGuaranteed use the engine's search
// hook, its line cursor and its one profile slot: no profile may be open on
// the engine while they run (their edge probes build profiles in that slot
// and leave it empty).
#pragma once

#include "tessaron/core/geometry.h"
#include "tessaron/export.h"

class Tessaron;
struct TinCursor;

// Elevation at the cursor's located point from its weights and node
// elevations (nodata when a node lacks one); also stored in the cursor's z.
TESSARON_API float TIN_LinearInterpolation(TinCursor* cursor);
// The default interpolator hook: nodata outside the data area, else
// TIN_LinearInterpolation.
TESSARON_API float TIN_Linear(TinCursor* cursor);
// Elevation at the point, or nodata. On the border of the data the value is
// recovered across the sides of the located triangle.
TESSARON_API float TIN_Interpolate(Tessaron* engine, const DDpoint* point);
// The same with a more lenient recovery: a point on a node or side whose
// ends carry elevations gets their weighted value.
TESSARON_API float TIN_InterpolateGuaranteed(Tessaron* engine, const DDpoint* point);
