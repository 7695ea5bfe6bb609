// Internal header, not installed.
//
// The one place where the surface queries and the derived products read a
// located point: the engine's search hook is called and the fields they need
// are copied out of the cursor, so that they do not depend on the cursor's
// layout. The elevation at the point belongs to the surface layer
// (surface/located_elevation_internal.h).
#pragma once

#include "tessaron/core/tessaron.h"

namespace tessaron::internal {

struct LocatedPoint {
  int triangle;          // 0: nothing found
  int nodeHit;           // 0, or position 1..3 of the node the point snapped to
  int exitSide;          // nonzero: the point lies beyond the hull
  bool outsideDataArea;
  TriNodes nodes;
  DDpoint nodeXY[3];
  float nodeZ[3];        // output form
  double r, s, t;        // weights of nodes 1, 3, 2
  TinCursor* cursor;     // the cursor that found it; valid until the next search
};

// Locates `point` with the engine's search hook. False when the engine has
// no hook or the search yields no triangle.
bool LocatePoint(Tessaron* engine, const DDpoint& point, LocatedPoint* out);

// Whether the surface has an elevation at the located point: not beyond the
// hull (the weights would extrapolate), not outside the data area, and not
// on a node none of whose triangles lies inside the data area.
bool HasSurfaceAt(Tessaron* engine, const LocatedPoint& located);

}  // namespace tessaron::internal
