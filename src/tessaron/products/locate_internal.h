// Internal header, not installed.
//
// The one place where the derived products and the normals read a located
// point: the engine's search hook is called and the fields they need are
// copied out of the cursor, so that the rest of products/ does not depend on
// the cursor's layout.
#pragma once

#include "tessaron/core/tessaron.h"

namespace tessaron::internal {

struct LocatedPoint {
  int triangle;          // 0: nothing found
  int nodeHit;           // 0, or position 1..3 of the node the point snapped to
  bool outsideDataArea;
  TriNodes nodes;
  DDpoint nodeXY[3];
  float nodeZ[3];        // output form
  double r, s, t;        // weights of nodes 1, 3, 2
  float z;               // linear elevation; nodata beyond the hull or outside the data area
  TinCursor* cursor;     // the cursor that found it; valid until the next search
};

// Locates `point` with the engine's search hook. False when the engine has
// no hook or the search yields no triangle.
bool LocatePoint(Tessaron* engine, const DDpoint& point, LocatedPoint* out);

// The engine's interpolator at the point just located by LocatePoint (the
// linear value of `out` when the engine has none).
float InterpolateLocated(Tessaron* engine, const LocatedPoint& located);

}  // namespace tessaron::internal
