// Triangle normals. For a clockwise triangle with nodes P1, P2, P3 the cross
// product (P3 - P2) x (P2 - P1) points upwards; its length is twice the area
// in space and its z twice the area in the plane, so the horizontal part is
// the down-slope direction scaled by the plane area. Elevation differences
// are taken in single precision, as stored, and only then widened; a nodata
// elevation is not special-cased (the caller sees an absurd normal rather
// than a silently flat one).
#include "tessaron/surface/normals.h"

#include "tessaron/surface/located_elevation_internal.h"

Vector3D Tessaron::GetTriangleNormal(int triangle) {
  if (triangle == 0) return Vector3D{0, 0, 0};
  const TriNodes& n = m_tnod.GetElement(triangle);
  const DDpoint p1 = m_tnxy.GetElement(n.node[0]);
  const DDpoint p2 = m_tnxy.GetElement(n.node[1]);
  const DDpoint p3 = m_tnxy.GetElement(n.node[2]);
  const float z1 = GetNodeZ(n.node[0]), z2 = GetNodeZ(n.node[1]), z3 = GetNodeZ(n.node[2]);
  const double d12 = static_cast<float>(z2 - z1);
  const double d23 = static_cast<float>(z3 - z2);
  return Vector3D{d12 * (p3.y - p2.y) - d23 * (p2.y - p1.y), d23 * (p2.x - p1.x) - d12 * (p3.x - p2.x),
                  (p2.y - p1.y) * (p3.x - p2.x) - (p2.x - p1.x) * (p3.y - p2.y)};
}

DDvector Tessaron::GetTriangleAspect(int triangle) {
  const Vector3D v = GetTriangleNormal(triangle);
  return DDvector{v.x, v.y};
}

Vector3D Tessaron::FindNormal(DDpoint* point) {
  tessaron::internal::LocatedPoint at;
  if (point == nullptr || !tessaron::internal::LocatePoint(this, *point, &at) || at.outsideDataArea)
    return Vector3D{0, 0, 0};
  if (tessaron::internal::InterpolateLocated(this, at) == m_nodataZ) return Vector3D{0, 0, 0};
  const DDpoint& p1 = at.nodeXY[0];
  const DDpoint& p2 = at.nodeXY[1];
  const DDpoint& p3 = at.nodeXY[2];
  const double d12 = static_cast<float>(at.nodeZ[1] - at.nodeZ[0]);
  const double d13 = static_cast<float>(at.nodeZ[2] - at.nodeZ[0]);
  return Vector3D{(p3.y - p1.y) * d12 - d13 * (p2.y - p1.y), d13 * (p2.x - p1.x) - (p3.x - p1.x) * d12,
                  (p3.x - p1.x) * (p2.y - p1.y) - (p3.y - p1.y) * (p2.x - p1.x)};
}
