// TriangleCursor: the value record of the fast search. It caches one
// triangle's nodes and coordinates, the point sought and the side tests
// already made for it, so that a walk re-tests only the sides it must.
//
// For side k (node k-1 -> node k), productA - productB is twice the signed
// area of (node k, node k-1, target): positive on the inner side of a
// clockwise triangle, zero on the side's line, negative beyond it.
//
// Invalidated by any edit of the triangle it holds: after an edit the owner
// reloads it (Tessaron::LoadTriangleCursor) or re-initialises it (Init)
// before the next search.
//
// Side signs are exact: a plain product difference within its rounding bound
// is settled by exact arithmetic, so that a walk never sees a point on both
// sides of one line and terminates. |productA - productB| <= 1e-14 still
// counts as on the line (an absolute bound, not scaled with the coordinates).
#pragma once

#include <cmath>
#include <cstdint>

#include "tessaron/core/geometry.h"
#include "tessaron/export.h"

// Where the target lies relative to one side of the cursor's triangle.
enum PointLineRelation : int {
  InnerSide = 1,   // on the triangle's side of the side's line
  OuterSide = -1,  // beyond the side
  OnSide = 0,      // on the line, within the side's bounding box (ends included)
  OnSideLine = 2,  // on the line, outside the side's bounding box
};

// Doubled areas up to this are on the line, whatever the coordinates.
inline constexpr double c_onLineProduct = 1e-14;

struct TESSARON_API TriangleCursor {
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

  // The k arguments below are 0-based positions. REQUIRES: 0 <= k <= 2.

  // IsInsideTriangleNoTolerance(target, node 1, node 2, node 3) > 0.
  bool IsTargetInsideTriangleNoTolerance() const;
  // k 0-based: target within the square snapping box of node k.
  bool IsCoincident(int k) const {
    return std::fabs(target.x - nodeXY[k].x) <= snapTolerance && std::fabs(target.y - nodeXY[k].y) <= snapTolerance;
  }
  // The node index (not the position) of the first node within the snapping
  // circle of the target; 0 if none.
  int GetNodeWithinTolerance() const;
  // k 0-based side: stores its products, sets sideChecked[k] and classifies.
  PointLineRelation CheckRelation(int k);
  // The side (1..3) whose zero triangle with the target has the smallest
  // doubled area when that is <= edgeTolerance, else 0 (ties: lower side).
  int GetBestZeroTriangleEdge();

  // k 0-based side: stores its products, sets sideChecked[k] and returns 1
  // (inner side), -1 (beyond) or 0 (on the side's line).
  int TestSide(int k);
  // k 0-based side: target within the side's bounding box, ends included.
  bool IsTargetInSideBox(int k) const {
    const DDpoint& e = nodeXY[k];
    const DDpoint& s = nodeXY[(k + 2) % 3];
    return std::fmin(s.x, e.x) <= target.x && target.x <= std::fmax(s.x, e.x) && std::fmin(s.y, e.y) <= target.y &&
           target.y <= std::fmax(s.y, e.y);
  }

 private:
  void CompleteRelationCheck();
};
