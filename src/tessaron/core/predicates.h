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

#include "tessaron/core/geometry.h"

// Relative rounding bound of a plain (a1-a2)*(b1-b2) - (c1-c2)*(d1-d2):
// |error| <= c_productDifferenceBound * (|left| + |right|).
inline constexpr double c_productDifferenceBound = (3.0 + 16.0 * 0x1p-53) * 0x1p-53;

// Exact sign (-1, 0, 1) of (a1-a2)*(b1-b2) - (c1-c2)*(d1-d2).
int TIN_ExactProductDifferenceSign(double a1, double a2, double b1, double b2, double c1, double c2, double d1,
                                   double d2);

// Sign of (b-a) x (c-a): negative when a, b, c run clockwise.
int TIN_OrientationSign(const DDpoint& a, const DDpoint& b, const DDpoint& c);

// Exact sign of the in-circle determinant: positive when d lies strictly
// inside the circle through a, b, c given counter-clockwise (negative for a
// clockwise a, b, c), zero when the four are co-circular.
int TIN_ExactInCircleSign(const DDpoint& a, const DDpoint& b, const DDpoint& c, const DDpoint& d);
