// Free geometric primitives. The order of operations is part of the contract:
// results are compared bit for bit across builds, which is why the library
// is compiled without floating-point contraction.
#include "tessaron/core/geometry.h"

#include <algorithm>
#include <cmath>

extern "C" {

Vector3D DDD_Subtract(const DDDpoint* a, const DDDpoint* b) {
  const float dz = a->z - b->z;
  return Vector3D{a->x - b->x, a->y - b->y, static_cast<double>(dz)};
}

Vector3D DDD_CrossProduct(const Vector3D* a, const Vector3D* b) {
  return Vector3D{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
}

double DDD_DotProduct(const Vector3D* a, const Vector3D* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z;
}

Vector3D DDD_Normalize(const Vector3D* v, double length) {
  const double sq = v->x * v->x + v->y * v->y + v->z * v->z;
  // Without this exit the factor would be infinite and each zero component would become NaN.
  if (sq == 0.0) return *v;
  const double f = length / std::sqrt(sq);
  return Vector3D{v->x * f, v->y * f, v->z * f};
}

}  // extern "C"

void FindCircumCircle(double x1, double y1, double x2, double y2, double x3, double y3, double& cx,
                      double& cy, double* radius) {
  // Working relative to the first point keeps the squared lengths small for large coordinates. For
  // (0,0), (2,0), (0,2) the area is 2, f is 0.125, and d2 and d3 are 4, so the offset is (1, 1).
  const double dx2 = x2 - x1;
  const double dy2 = y2 - y1;
  const double dx3 = x3 - x1;
  const double dy3 = y3 - y1;
  // The sign is kept: it carries through f, so both orientations of the triangle give the same
  // centre.
  const double area = (dy3 * dx2 - dx3 * dy2) * 0.5;
  if (std::fabs(area) <= 2.2250738585072014e-308) {
    cx = x1;
    cy = y1;
    if (radius != nullptr) *radius = 0.0;
    return;
  }
  const double f = 0.25 / area;
  const double d2 = dx2 * dx2 + dy2 * dy2;
  const double d3 = dx3 * dx3 + dy3 * dy3;
  const double ux = (d2 * dy3 - d3 * dy2) * f;
  const double uy = -(d2 * dx3 - d3 * dx2) * f;
  if (radius != nullptr) *radius = std::sqrt(ux * ux + uy * uy);
  cx = x1 + ux;
  cy = y1 + uy;
}

void FindCircumCircle(const DDpoint& a, const DDpoint& b, const DDpoint& c, double& cx, double& cy,
                      double* radius) {
  // Coordinates go by value, so cx and cy may refer to members of a, b or c.
  FindCircumCircle(a.x, a.y, b.x, b.y, c.x, c.y, cx, cy, radius);
}

int IsInsideTriangleNoTolerance(const DDpoint& p, const DDpoint& a, const DDpoint& b, const DDpoint& c) {
  // The box test must come first: a point beyond the end of a side, but on its line, would
  // otherwise return 2.
  if (p.x < std::min({a.x, b.x, c.x}) || p.x > std::max({a.x, b.x, c.x})) return 0;
  if (p.y < std::min({a.y, b.y, c.y}) || p.y > std::max({a.y, b.y, c.y})) return 0;
  const DDpoint* sides[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
  for (const auto& s : sides) {
    const DDpoint& u = *s[0];
    const DDpoint& v = *s[1];
    // For a(0,0), b(0,4), c(4,0), the side from b to c gives 12 against 4 at (1,1), which is
    // inside, and 8 against 8 at (2,2), which is on the line.
    const double left = (p.y - u.y) * (u.x - v.x);
    const double right = (u.y - v.y) * (p.x - u.x);
    if (left < right) return 0;
    if (left == right) return 2;
  }
  return 1;
}

double FindMaximumDistance(const Point3D& p, const Extent3D& box) {
  // The axes are independent, so the larger squared distance on each one together picks the
  // farthest corner. A value of 1 between 0 and 4 gives max(1, 9) = 9.
  auto far2 = [](double v, double lo, double hi) {
    return std::max((v - lo) * (v - lo), (v - hi) * (v - hi));
  };
  return std::sqrt(far2(p.x, box.xmin, box.xmax) + far2(p.y, box.ymin, box.ymax) +
                   far2(p.z, box.zmin, box.zmax));
}

double RelativeTolerance(double m) {
  if (m == 0.0) return 1e-14;
  const double a = std::fabs(m);
  // A magnitude that is not finite (a garbage extent) must not reach the
  // conversion to int below.
  if (!std::isfinite(a) || a <= 10.0) return 1e-13;
  // The floor gives a whole decade one tolerance: 10000 and 99999 both yield 4 - 13 = -9.
  const int exponent = static_cast<int>(std::floor(std::log10(a))) - 13;
  return std::pow(10.0, exponent);
}
