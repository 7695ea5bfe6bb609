// Geometric value types and the free geometric primitives.
//
// Coordinates are doubles; elevations are single-precision floats (the TIN
// stores them as 32-bit floats). The DDD_ vector helpers are plain C-linkage
// functions so that hosts in any language can bind them.
#pragma once

#include "tessaron/export.h"

struct DDpoint {
  double x;
  double y;
};

// A point with elevation. z is single precision, as stored in the TIN.
struct DDDpoint {
  double x;
  double y;
  float z;
};

struct DDvector {
  double x;
  double y;
};

struct Vector3D {
  double x;
  double y;
  double z;
};

struct Point3D {
  double x;
  double y;
  double z;
};

// Empty boxes are kept with minima above maxima; nothing here special-cases
// them.
struct XYbox {
  double xmin;
  double ymin;
  double xmax;
  double ymax;
};

struct Extent2D {
  double xmin;
  double ymin;
  double xmax;
  double ymax;
};

struct Extent3D {
  double xmin;
  double ymin;
  double zmin;
  double xmax;
  double ymax;
  double zmax;
};

static_assert(sizeof(DDpoint) == 16, "DDpoint is a 16-byte channel record");
static_assert(sizeof(DDDpoint) == 24);

extern "C" {
// a - b; the z difference is taken in single precision, then widened.
TESSARON_API Vector3D DDD_Subtract(const DDDpoint* a, const DDDpoint* b);
TESSARON_API Vector3D DDD_CrossProduct(const Vector3D* a, const Vector3D* b);
TESSARON_API double DDD_DotProduct(const Vector3D* a, const Vector3D* b);
// v scaled to `length`; a zero vector comes back unchanged.
TESSARON_API Vector3D DDD_Normalize(const Vector3D* v, double length);
}

// Centre (and, when `radius` is not null, radius) of the circle through three
// points. Collinear points (|area| at most the smallest normal double) give
// the first point as centre and radius 0.
TESSARON_API void FindCircumCircle(double x1, double y1, double x2, double y2, double x3, double y3,
                                   double& cx, double& cy, double* radius);
TESSARON_API void FindCircumCircle(const DDpoint& a, const DDpoint& b, const DDpoint& c, double& cx,
                                   double& cy, double* radius);

// 0 outside, 1 strictly inside, 2 on the line of a side, for a clockwise
// triangle a, b, c; no tolerance. A counter-clockwise triangle contains
// nothing.
TESSARON_API int IsInsideTriangleNoTolerance(const DDpoint& p, const DDpoint& a, const DDpoint& b,
                                             const DDpoint& c);

// Distance from p to the corner of the box farthest from it.
TESSARON_API double FindMaximumDistance(const Point3D& p, const Extent3D& box);

// The numerical tolerance for coordinates of magnitude m: about 13
// significant digits (1e-14 for 0, 1e-13 up to 10, then 10^(floor(log10|m|) - 13)).
TESSARON_API double RelativeTolerance(double m);
