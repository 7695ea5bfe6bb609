// Internal header, not installed.
//
// Sign-exact geometric predicates for the walks and the swap test, in the
// adaptive pattern: the caller (or the function) evaluates the plain double
// expression and its rounding bound; only when the plain value lies within
// the bound is the expression evaluated exactly with floating-point
// expansions (sums of non-overlapping doubles, no precision lost). Every
// answer is therefore the sign of the true value of the expression over the
// given doubles, and equals the plain sign wherever that is not within
// rounding of zero.
#pragma once

#include <cmath>

#include "tessaron/core/geometry.h"

// Relative rounding bound of a plain (a1-a2)*(b1-b2) - (c1-c2)*(d1-d2):
// |error| <= c_productDifferenceBound * (|left| + |right|).
inline constexpr double c_productDifferenceBound = (3.0 + 16.0 * 0x1p-53) * 0x1p-53;

// Exact sign (-1, 0, 1) of (a1-a2)*(b1-b2) - (c1-c2)*(d1-d2).
int TIN_ExactProductDifferenceSign(double a1, double a2, double b1, double b2, double c1, double c2, double d1,
                                   double d2);

// Sign of (b-a) x (c-a): negative when a, b, c run clockwise. The filter
// is inline: the walks call it for every side they pass.
inline int TIN_OrientationSign(const DDpoint& a, const DDpoint& b, const DDpoint& c) {
  const double left = (b.x - a.x) * (c.y - a.y);
  const double right = (b.y - a.y) * (c.x - a.x);
  const double det = left - right;
  const double bound = c_productDifferenceBound * (std::fabs(left) + std::fabs(right));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  return TIN_ExactProductDifferenceSign(b.x, a.x, c.y, a.y, b.y, a.y, c.x, a.x);
}

// Exact sign of the in-circle determinant: positive when d lies strictly
// inside the circle through a, b, c given counter-clockwise (negative for a
// clockwise a, b, c), zero when the four are co-circular.
int TIN_ExactInCircleSign(const DDpoint& a, const DDpoint& b, const DDpoint& c, const DDpoint& d);

// The side test of the walks: the sign of d = a - b with
// a = (s.x - e.x)(t.y - s.y) and b = (s.y - e.y)(t.x - s.x), twice the signed
// area of (e, s, t); |d| <= onLine counts as 0, a d within rounding of zero
// is decided exactly. Stores a and b for callers that read them again.
inline int TIN_SideSign(const DDpoint& s, const DDpoint& e, const DDpoint& t, double onLine, double& a, double& b) {
  a = (s.x - e.x) * (t.y - s.y);
  b = (s.y - e.y) * (t.x - s.x);
  const double d = a - b;
  if (std::fabs(d) <= onLine) return 0;
  if (std::fabs(d) > c_productDifferenceBound * (std::fabs(a) + std::fabs(b))) return d > 0.0 ? 1 : -1;
  return TIN_ExactProductDifferenceSign(s.x, e.x, t.y, s.y, s.y, e.y, t.x, s.x);
}

// The swap test of the shared side p1 -> p2 (p1, qa, p2 clockwise; qb
// across): true when qb lies strictly inside the circle through p1, p2, qa.
// Angle-sum form sin(alpha + beta) < 0 in doubles; within its rounding bound
// the exact in-circle sign decides, so that co-circular cells keep their
// diagonal and the swap loops cannot cycle on rounding noise.
//
// staticBound, when given, is a bound no smaller than the rounding bound of
// any four points the caller can pass (see TIN_SwapTestStaticBound): a value
// beyond it is decided before the magnitudes are formed, with the answer the
// full test would give.
inline bool TIN_IsSwapNeeded(const DDpoint& p1, const DDpoint& p2, const DDpoint& qa, const DDpoint& qb,
                             double staticBound = HUGE_VAL) {
  const double ux = p2.x - qa.x, uy = p2.y - qa.y;  // P2 - QA
  const double vx = p1.x - qa.x, vy = p1.y - qa.y;  // P1 - QA
  const double wx = p2.x - qb.x, wy = p2.y - qb.y;  // P2 - QB
  const double zx = p1.x - qb.x, zy = p1.y - qb.y;  // P1 - QB
  const double cosA = ux * vx + uy * vy;
  const double sinA = vx * uy - vy * ux;
  const double cosB = wx * zx + wy * zy;
  const double sinB = wx * zy - wy * zx;
  const double value = cosB * sinA + sinB * cosA;
  if (value < -staticBound) return true;
  if (value > staticBound) return false;
  // Each of cos/sin carries at most ~4 roundings of the magnitude below,
  // the combination ~3 more: 16 eps covers them with room to spare.
  const double magA = std::fabs(ux * vx) + std::fabs(uy * vy) + std::fabs(vx * uy) + std::fabs(vy * ux);
  const double magB = std::fabs(wx * zx) + std::fabs(wy * zy) + std::fabs(wx * zy) + std::fabs(wy * zx);
  const double bound = 16.0 * 0x1p-53 * magA * magB;
  if (value < -bound) return true;
  if (value > bound) return false;
  // (p1, p2, qa) is counter-clockwise.
  return TIN_ExactInCircleSign(p1, p2, qa, qb) > 0;
}

// A static bound for TIN_IsSwapNeeded over points within a box of the given
// width and height: every difference is at most w or h (rounding is
// monotone), so each magnitude is at most (w + h)^2 up to a few roundings;
// the factor 2 over the 16 eps of the full test covers those. Infinite
// where the power overflows, and then it never decides.
inline double TIN_SwapTestStaticBound(double w, double h) {
  const double s = (w + h) * (w + h);
  return 32.0 * 0x1p-53 * s * s;
}
