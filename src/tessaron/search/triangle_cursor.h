// TriangleCursor: the value record of the fast search. It caches one
// triangle's nodes and coordinates, the point sought and the side tests
// already made for it, so that a walk re-tests only the sides it must.
//
// For side k (node k-1 -> node k), productA - productB is twice the signed
// area of (node k, node k-1, target): positive on the inner side of a
// clockwise triangle, zero on the side's line, negative beyond it.
//
// Invalidated by any edit of the triangle it holds: after an edit the owner
// re-initialises it (Init) before the next search.
#pragma once

#include <cstdint>

#include "tessaron/core/geometry.h"

struct TriangleCursor {
  int32_t triangle = 0;  // 0: the next search starts from the last triangle
  int32_t nodes[3] = {0, 0, 0};
  DDpoint nodeXY[3] = {};
  DDpoint target = {0.0, 0.0};
  int32_t nodeHit = 0;    // k (1..3) when target coincides with node k
  int32_t edgeHit = 0;    // k (1..3) when target lies on side k
  int32_t entrySide = 0;  // side through which the search entered
  int32_t steps = 0;
  bool sideChecked[3] = {false, false, false};
  double productA[3] = {0.0, 0.0, 0.0};
  double productB[3] = {0.0, 0.0, 0.0};
  double edgeTolerance = 0.0;  // twice the zero-triangle tolerance
  double snapTolerance = 0.0;  // half-width of the coincidence box
  double snapTolerance2 = 0.0;

  void Init(int t) {
    triangle = t;
    ResetStatus();
  }
  void ResetStatus() {
    sideChecked[0] = sideChecked[1] = sideChecked[2] = false;
    nodeHit = 0;
    edgeHit = 0;
    entrySide = 0;
  }
  void SetTolerances(double snap, double zero) {
    snapTolerance = snap;
    edgeTolerance = zero + zero;
    snapTolerance2 = snap * snap;
  }
  double GetSnappingTolerance() const { return snapTolerance; }
};
