// Internal header, not installed.
//
// Elevations at a point located by tessaron::internal::LocatePoint.
#pragma once

#include "tessaron/search/locate_internal.h"

namespace tessaron::internal {

// The linear elevation at the point just located, or nodata where the
// surface has none (HasSurfaceAt).
float LocatedLinearZ(Tessaron* engine, const LocatedPoint& located);

// The engine's interpolator at the point just located (LocatedLinearZ when
// the engine has none).
float InterpolateLocated(Tessaron* engine, const LocatedPoint& located);

}  // namespace tessaron::internal
