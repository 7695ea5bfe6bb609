// The side tests of the triangle cursor. For side k (node k-1 -> node k) the
// two products are A = (x_prev - x_k)(t.y - y_prev) and
// B = (y_prev - y_k)(t.x - x_prev); A - B is twice the signed area of
// (node k, node k-1, target), positive on the inner side of a clockwise
// triangle. The products are kept in the cursor because callers (the zero-
// triangle test, the line walker) read them again. A difference within its
// rounding bound is decided exactly, so that the sign of one side never
// depends on which triangle tests it.
#include "tessaron/search/triangle_cursor.h"

#include "tessaron/core/predicates.h"

bool TriangleCursor::IsTargetInsideTriangleNoTolerance() const {
  return IsInsideTriangleNoTolerance(target, nodeXY[0], nodeXY[1], nodeXY[2]) > 0;
}

int TriangleCursor::GetNodeWithinTolerance() const {
  for (int k = 0; k < 3; ++k) {
    const double dx = target.x - nodeXY[k].x;
    const double dy = target.y - nodeXY[k].y;
    if (std::fabs(dx) <= snapTolerance && std::fabs(dy) <= snapTolerance && dx * dx + dy * dy <= snapTolerance2)
      return nodes[k];
  }
  return 0;
}

int TriangleCursor::TestSide(int k) {
  sideChecked[k] = true;
  return TIN_SideSign(nodeXY[(k + 2) % 3], nodeXY[k], target, c_onLineProduct, productA[k], productB[k]);
}

PointLineRelation TriangleCursor::CheckRelation(int k) {
  const int sign = TestSide(k);
  if (sign == 0) return IsTargetInSideBox(k) ? OnSide : OnSideLine;
  return sign > 0 ? InnerSide : OuterSide;
}

void TriangleCursor::CompleteRelationCheck() {
  for (int k = 0; k < 3; ++k)
    if (!sideChecked[k]) TestSide(k);
}

int TriangleCursor::GetBestZeroTriangleEdge() {
  CompleteRelationCheck();
  int best = 0;
  double smallest = productA[0] - productB[0];
  for (int k = 1; k < 3; ++k) {
    const double d = productA[k] - productB[k];
    if (d < smallest) {
      smallest = d;
      best = k;
    }
  }
  return smallest <= edgeTolerance ? best + 1 : 0;
}
