// Internal header, not installed.
//
// The walking cursor's arithmetic at the triangle where a walk ends, shared
// with the batch call's lean path (surface/batch_locate.cpp), which must
// compute the same weights to the bit: the same operations in the same
// order, so neither may change without the other.
#pragma once

#include <cmath>

#include "tessaron/core/geometry.h"

// Coordinates closer than this on both axes are the same point.
constexpr double c_exactCoincidence = 1e-14;
// Points with a smallest weight above this (and far enough in area terms)
// are not on a side, by the weights-only rule (CheckEdgeHitByRST).
constexpr double c_edgeHitWeightRST = 1e-8;

// Whether p and the node at (dx, dy) from it coincide.
inline bool TIN_Coincident(double dx, double dy) {
  return std::fabs(dx) <= c_exactCoincidence && std::fabs(dy) <= c_exactCoincidence;
}

// Twice the area of the clockwise triangle of the three corners; not
// positive for a degenerate or inverted one.
inline double TIN_WalkDoubledArea(double x1, double y1, double x2, double y2, double x3, double y3) {
  return (y2 - y3) * (x3 - x1) - (x2 - x3) * (y3 - y1);
}

// The weight coefficients of nodes 1 (r), 2 (t) and 3 (s) over doubled
// area d: a weight is TIN_WalkWeight of its coefficient and the point's
// difference to node 3 (r, t) or node 2 (s).
inline void TIN_WalkCoefficients(double x1, double y1, double x2, double y2, double x3, double y3, double d,
                                 DDvector& r, DDvector& t, DDvector& s) {
  r = DDvector{(x2 - x3) / d, (y2 - y3) / d};
  t = DDvector{(x3 - x1) / d, (y3 - y1) / d};
  s = DDvector{(x1 - x2) / d, (y1 - y2) / d};
}

inline double TIN_WalkWeight(const DDvector& coefficient, double dx, double dy) {
  return coefficient.x * dy - coefficient.y * dx;
}
