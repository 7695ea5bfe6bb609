// Natural-neighbour weights and the conflation values.
//
// The cavity (the triangles whose circumcircle strictly contains the point)
// is grown by a depth-first search from the point's triangle; with breaklines
// honoured it stops at surface-breaking sides, the hull and the border of the
// data area. The in-circle decision is sign-exact: the plain determinant is
// trusted beyond its rounding bound and settled with expansions within it, so
// co-circular configurations never depend on rounding, and a triangle whose
// circle passes through the point (zero contribution) is left out.
//
// Sibson weights, after Watson: for a cavity triangle (p1, p2, p3) with
// circumcentre O, let g_i be the circumcentre of P and the side opposite
// node i. Node k gains the signed area of (g_(k+1), g_(k+2), O); summed over
// the cavity this is the area P's Voronoi cell takes from node k's cell.
// With clockwise triangles every contribution is positive. The signed area
// keeps its cancellation small when the circumcentres lie far apart, which
// they do when P nearly meets the line of a cavity side.
//
// Scratch lists live in the engine (core/tessaron.h) and keep their blocks,
// so a warm engine allocates nothing per query.
#include "tessaron/surface/natural_neighbor.h"

#include <cfloat>
#include <cmath>

#include "tessaron/core/predicates.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/search/search_type_scope_internal.h"
#include "tessaron/search/walking_cursor.h"
#include "tessaron/surface/linear_interpolation.h"

namespace {

constexpr int c_scratchCapacity = 30;
constexpr int c_scratchGrowth = 10;
// Weights summing to no more than this are no weights at all.
constexpr double c_smallestWeight = 2.2250738585072014e-308;
// A Sibson value this close (relative) beyond the neighbours' range is
// rounding, and is clamped to the range.
constexpr double c_clampTolerance = 1e-8;
// Differences up to this are formed plainly in the signed area.
constexpr double c_largeDifference = 1e7;
// A point whose smallest barycentric weight in its triangle is below this
// is moved until it reaches it before it is weighed.
constexpr double c_sideMargin = 1e-9;
// Shewchuk's bound for the plain in-circle determinant: (10 + 96 eps) eps.
constexpr double c_inCircleBound = (10.0 + 96.0 * 0x1p-53) * 0x1p-53;

// Beyond this magnitude (or not finite) a coordinate is no place on any
// TIN; the walk reports such a target outside the data area but not beyond
// the hull, so it is refused here first.
constexpr double c_maxCoordinate = 1e100;
bool IsPlace(double x, double y) { return std::fabs(x) <= c_maxCoordinate && std::fabs(y) <= c_maxCoordinate; }

void Ready(TinSimpleArray<int32_t>& a) {
  if (!a.HasStorage() && !a.Init(c_scratchCapacity, c_scratchGrowth))
    tessaron::internal::ThrowFds(TinFdsOutOfMemory);
  a.SetCount(0);
}
void Ready(TinSimpleArray<double>& a) {
  if (!a.HasStorage() && !a.Init(c_scratchCapacity, c_scratchGrowth))
    tessaron::internal::ThrowFds(TinFdsOutOfMemory);
  a.SetCount(0);
}

// Whether p lies strictly inside the circle through the clockwise triangle
// a, b, c. A degenerate triangle (exactly collinear) has no circle.
bool StrictlyInCircumcircle(const DDpoint& a, const DDpoint& b, const DDpoint& c, const DDpoint& p) {
  const double adx = a.x - p.x, ady = a.y - p.y;
  const double bdx = b.x - p.x, bdy = b.y - p.y;
  const double cdx = c.x - p.x, cdy = c.y - p.y;
  const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
  const double cdxady = cdx * ady, adxcdy = adx * cdy;
  const double adxbdy = adx * bdy, bdxady = bdx * ady;
  const double alift = adx * adx + ady * ady;
  const double blift = bdx * bdx + bdy * bdy;
  const double clift = cdx * cdx + cdy * cdy;
  // Positive when p is inside the circle of a counter-clockwise a, b, c.
  const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
  const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                           (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                           (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
  const int orientation = TIN_OrientationSign(a, b, c);
  if (orientation == 0) return false;
  const double bound = c_inCircleBound * permanent;
  int sign;
  if (det > bound)
    sign = 1;
  else if (det < -bound)
    sign = -1;
  else
    sign = TIN_ExactInCircleSign(a, b, c, p);
  return sign * orientation > 0;
}

// Signed area 1/2 (a b - c d) of (U, V, W), a = U.x - V.x, b = W.y - U.y,
// c = U.y - V.y, d = W.x - U.x. With large differences the products are
// regrouped around k = +-a so that the big terms cancel before they are
// multiplied out; every branch is algebraically the plain formula.
double Area(const DDpoint& U, const DDpoint& V, const DDpoint& W) {
  const double a = U.x - V.x, b = W.y - U.y, c = U.y - V.y, d = W.x - U.x;
  if (std::fabs(a) < c_largeDifference || std::fabs(b) < c_largeDifference) return 0.5 * (b * a - c * d);
  const double k = std::fabs(d - a) > std::fabs(d) ? -a : a;
  if ((a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0)) {
    if (std::fabs(c - k) > std::fabs(c)) return 0.5 * (b * a - c * d);
    const double m = ((c - k) + (d - k)) * k + (c - k) * (d - k);
    return 0.5 * ((b - a) * a - m);
  }
  if (std::fabs(k + c) > std::fabs(c)) return 0.5 * (b * a - c * d);
  const double m = (k + c) * (d - k) - ((d - k) - (k + c)) * k;
  return 0.5 * ((b + a) * a - m);
}

// p strictly inside the clockwise triangle, by exact side tests.
bool StrictlyInside(const DDpoint& p, const DDpoint* xy) {
  return TIN_OrientationSign(xy[2], xy[0], p) < 0 && TIN_OrientationSign(xy[0], xy[1], p) < 0 &&
         TIN_OrientationSign(xy[1], xy[2], p) < 0;
}

// The smallest barycentric weight of p in the clockwise triangle, or 1/3
// for a degenerate triangle (nothing to measure against).
double SmallestWeight(const DDpoint& p, const DDpoint* xy) {
  auto orient = [](const DDpoint& a, const DDpoint& b, const DDpoint& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  };
  const double whole = orient(xy[0], xy[1], xy[2]);
  if (whole == 0.0) return 1.0 / 3.0;
  const double w1 = orient(p, xy[1], xy[2]) / whole;
  const double w2 = orient(xy[0], p, xy[2]) / whole;
  const double w3 = orient(xy[0], xy[1], p) / whole;
  return std::fmin(w1, std::fmin(w2, w3));
}

DDpoint Circumcentre(const DDpoint& a, const DDpoint& b, const DDpoint& c) {
  DDpoint o;
  FindCircumCircle(a, b, c, o.x, o.y, nullptr);
  return o;
}

using tessaron::internal::SearchTypeScope;

// Index of `node` among the first `count` entries, or -1.
int Find(const TinSimpleArray<int32_t>& list, int count, int32_t node) {
  const int32_t* d = list.Data();
  for (int i = 0; i < count; ++i)
    if (d[i] == node) return i;
  return -1;
}

}  // namespace

void Tessaron::GetQualifiedNeighbors(double x, double y, int32_t triangle, bool honourBreaklines,
                                     TinStack<int32_t>& pending, TinSimpleArray<int32_t>& triangles) {
  TriEdges edges;
  GetTriangleEdges(triangle, &edges);
  const DDpoint p{x, y};
  const int known = triangles.GetCount();
  for (int k = 0; k < 3; ++k) {
    const EdgeInfo& e = edges.edge[k];
    const int32_t n = e.triangle;
    if (n == 0) continue;
    if (honourBreaklines && ((e.attribute & (c_edgeSurfaceBreak | c_edgeHullBit)) != 0 || HasOutsideMask(n)))
      continue;
    if (Find(triangles, known, n) >= 0) continue;
    DDpoint a, b, c;
    QueryTriangleXYs(n, a, b, c);
    if (!StrictlyInCircumcircle(a, b, c, p)) continue;
    triangles.Append(n);
    if (!pending.Push(n)) tessaron::internal::ThrowFds(TinFdsOutOfMemory);
  }
}

void Tessaron::QueryTriangleNeighborhood(double x, double y, int32_t triangle, bool honourBreaklines,
                                         TinSimpleArray<int32_t>& triangles) {
  Ready(triangles);
  triangles.Append(triangle);
  TinStack<int32_t>& pending = m_nnPending;
  // A search cut short by an exception leaves entries behind.
  while (!pending.IsEmpty()) pending.Pop();
  int32_t current = triangle;
  for (;;) {
    GetQualifiedNeighbors(x, y, current, honourBreaklines, pending, triangles);
    if (pending.IsEmpty()) break;
    current = pending.Pop();
  }
}

TinErr Tessaron::QueryNeighborsAndWeights(double x, double y, bool honourBreaklines, bool allowOutside,
                                          double& totalWeight, TinSimpleArray<int32_t>& nodes,
                                          TinSimpleArray<double>& weights) {
  if (m_triangulationMode != 0) return TinNotSupported;
  totalWeight = 0.0;
  Ready(nodes);
  Ready(weights);
  if (!IsPlace(x, y)) return TinNothingDone;
  DDpoint point{x, y}, P;
  TinCursor* c;
  {
    SearchTypeScope scope(this, SearchForNeighbours);
    c = ExamInputPoint(point, honourBreaklines, allowOutside, P);
  }
  if (c == nullptr) return TinNothingDone;

  if (c->nodeHit >= 1 && c->nodeHit <= 3) {
    nodes.Append(c->nodes[c->nodeHit - 1]);
    weights.Append(1.0);
    totalWeight = 1.0;
    return TinOk;
  }
  if (c->edgeHit >= 1 && c->edgeHit <= 3) {
    // Ends of the side in its own order, with the cursor's weights (r node
    // 1, t node 2, s node 3).
    const int k = c->edgeHit;
    const int first = k == 1 ? 3 : k - 1, second = k;
    const double w[3] = {c->r, c->t, c->s};
    nodes.Append(c->nodes[first - 1]);
    weights.Append(w[first - 1]);
    nodes.Append(c->nodes[second - 1]);
    weights.Append(w[second - 1]);
    totalWeight = 1.0;
    return TinOk;
  }

  // The preparation nudges a point found within the edge tolerance of a
  // side up to a thousandth of a unit towards the triangle's centroid, far
  // enough on small-scale data to change the value visibly. Instead a point
  // in the triangle (or just across the side, in its neighbour) keeps its
  // own place unless it lies within a billionth of the triangle's
  // height of a side's line; such a point moves towards the centroid just
  // that far, since closer to the line the circle through it and the side
  // runs off to infinity and the weights lose their digits.
  int32_t start = c->triangle;
  DDpoint tri[3] = {c->nodeXY[0], c->nodeXY[1], c->nodeXY[2]};
  bool own = StrictlyInside(point, tri);
  if (!own) {
    TriEdges around;
    GetTriangleEdges(start, &around);
    for (const EdgeInfo& e : around.edge) {
      if (e.triangle == 0 || !IsTriangleInsideDataArea(e.triangle)) continue;
      DDpoint xy[3];
      QueryTriangleXYs(e.triangle, xy[0], xy[1], xy[2]);
      if (StrictlyInside(point, xy)) {
        start = e.triangle;
        for (int k = 0; k < 3; ++k) tri[k] = xy[k];
        own = true;
        break;
      }
    }
  }
  const double w = SmallestWeight(point, tri);
  if (own || std::fabs(w) <= c_sideMargin) {
    if (w >= c_sideMargin) {
      P = point;
    } else {
      const double lambda = (c_sideMargin - w) / (1.0 / 3.0 - w);
      const DDpoint centre{(tri[0].x + tri[1].x + tri[2].x) / 3.0, (tri[0].y + tri[1].y + tri[2].y) / 3.0};
      const DDpoint moved{point.x + (centre.x - point.x) * lambda, point.y + (centre.y - point.y) * lambda};
      if (StrictlyInside(moved, tri)) P = moved;
    }
  }

  TinSimpleArray<int32_t>& cavity = m_nnWeightTriangles;
  QueryTriangleNeighborhood(P.x, P.y, start, honourBreaklines, cavity);
  const int count = cavity.GetCount();
  for (int i = 0; i < count; ++i) {
    const int32_t t = cavity.Data()[i];
    if (!IsTriangleInsideDataArea(t)) continue;
    const TriNodes& tn = m_tnod.GetElement(t);
    DDpoint p[3];
    for (int k = 0; k < 3; ++k) p[k] = m_tnxy.GetElement(tn.node[k]);
    const DDpoint O = Circumcentre(p[0], p[1], p[2]);
    DDpoint g[3];
    for (int k = 0; k < 3; ++k) g[k] = Circumcentre(P, p[(k + 1) % 3], p[(k + 2) % 3]);
    const int known = nodes.GetCount();
    for (int k = 0; k < 3; ++k) {
      // Area(g_(k+1), g_(k+2), O), turned to start at O: the same signed
      // area, but anchored at the corner that stays near P. A g beside a
      // side that P nearly meets lies far out; anchored there, both
      // products grow with the square of that distance and cancel to
      // nothing (1e-3 absolute for P a millionth of a side away), while
      // from O only one factor is large.
      const double a = Area(O, g[(k + 1) % 3], g[(k + 2) % 3]);
      const int at = Find(nodes, known, tn.node[k]);
      if (at >= 0) {
        weights.Data()[at] += a;
      } else {
        nodes.Append(tn.node[k]);
        weights.Append(a);
      }
      totalWeight += a;
    }
  }
  if (count == 0 || std::fabs(totalWeight) <= c_smallestWeight) return TinNumericalProblem;
  return TinOk;
}

TinErr Tessaron::GetNaturalNeighborZ(double x, double y, bool allowOutside, double& z) {
  double total = 0.0;
  const TinErr r = QueryNeighborsAndWeights(x, y, true, allowOutside, total, m_nnNodes, m_nnWeights);
  if (r != TinOk) return r;
  const int n = m_nnNodes.GetCount();
  const int32_t* nodes = m_nnNodes.Data();
  const double* weights = m_nnWeights.Data();
  double sum = 0.0, plain = 0.0, lowest = HUGE_VAL, highest = -HUGE_VAL;
  for (int i = 0; i < n; ++i) {
    const float zi = GetNodeZ(nodes[i]);
    // A neighbour without elevation leaves the point without a value: the
    // weighted sum would be dominated by the nodata sentinel.
    if (zi == m_nodataZ) return TinNothingDone;
    sum += weights[i] * zi;
    plain += zi;
    lowest = std::fmin(lowest, zi);
    highest = std::fmax(highest, zi);
  }
  double v = sum / total;
  if (!(lowest <= v && v <= highest)) {
    if (lowest == highest)
      v = lowest;
    else if (v < lowest && std::fabs(v - lowest) <= std::fabs(v) * c_clampTolerance)
      v = lowest;
    else if (v > highest && std::fabs(v - highest) <= std::fabs(v) * c_clampTolerance)
      v = highest;
    else
      v = plain / n;
  }
  z = v;
  return TinOk;
}

TinErr Tessaron::GetNaturalNeighborConflationZ(DDDpoint& point, bool allowOutside, InterpolationType type) {
  if (m_triangulationMode != 0 && type != Nearest) return TinNotSupported;
  const float N = m_nodataZ;
  point.z = N;
  if (m_searchHook == nullptr || !IsPlace(point.x, point.y)) return TinNothingDone;
  const DDpoint p{point.x, point.y};
  TinCursor* c = m_searchHook(this, &p);
  if (c == nullptr || c->exitSide != 0 || c->triangle <= 0 || (c->outsideDataArea && !allowOutside))
    return TinNothingDone;

  if (c->nodeHit >= 1 && c->nodeHit <= 3) {
    point.z = GetNodeZ(c->nodes[c->nodeHit - 1]);
    return point.z == N ? TinNothingDone : TinOk;
  }
  if (c->edgeHit >= 1 && c->edgeHit <= 3) {
    EdgeInfo e;
    GetEdgeInfo(c->triangle, c->edgeHit - 1, &e);
    if ((e.attribute & c_edgeSurfaceBreak) != 0) {
      const int k = c->edgeHit;
      const int first = k == 1 ? 3 : k - 1, second = k;
      if (c->nodeZ[first - 1] == N || c->nodeZ[second - 1] == N) return TinNothingDone;
      const double z1 = c->nodeZ[0], z2 = c->nodeZ[1], z3 = c->nodeZ[2];
      point.z = static_cast<float>(z3 * c->s + z1 * c->r + z2 * c->t);
      return TinOk;
    }
  }

  TinSimpleArray<int32_t>& cavity = m_nnConflationTriangles;
  TinSimpleArray<int32_t>& visited = m_nnConflationNodes;
  QueryTriangleNeighborhood(p.x, p.y, c->triangle, true, cavity);
  Ready(visited);
  bool have = false;
  double v = 0.0;
  double best = DBL_MAX, sum = 0.0, sumW = 0.0, sumWZ = 0.0;
  const int count = cavity.GetCount();
  for (int i = 0; i < count; ++i) {
    const int32_t t = cavity.Data()[i];
    if (!IsTriangleInsideDataArea(t)) continue;
    const TriNodes& tn = m_tnod.GetElement(t);
    for (int k = 0; k < 3; ++k) {
      const int32_t node = tn.node[k];
      if (node < 0) continue;
      bool seen = false;
      for (int j = visited.GetCount() - 1; j >= 0 && !seen; --j) seen = visited.Data()[j] == node;
      if (seen) continue;
      const float zi = GetNodeZ(node);
      // A node without elevation has nothing to fold in.
      if (zi == N) continue;
      visited.Append(node);
      const DDpoint& q = m_tnxy.GetElement(node);
      const double d2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
      switch (type) {
        case Minimum:
          if (!have || v > zi) v = zi;
          have = true;
          break;
        case Maximum:
          if (!have || zi > v) v = zi;
          have = true;
          break;
        case ClosestToMean:
          sum += zi;
          break;
        case Nearest:
          if (d2 < best) best = d2, v = zi, have = true;
          break;
        case InverseDistance:
          if (d2 > 0.0) {
            const double w = 1.0 / d2;
            sumW += w;
            sumWZ += zi * w;
          }
          break;
        default:
          return TinFailed;
      }
    }
  }
  const int n = visited.GetCount();
  if (type == ClosestToMean && n > 0) {
    const double mean = sum / n;
    v = GetNodeZ(visited.Data()[0]);
    double bestDiff = std::fabs(v - mean);
    for (int j = n - 1; j >= 1; --j) {
      const double zj = GetNodeZ(visited.Data()[j]);
      const double diff = std::fabs(zj - mean);
      if (diff < bestDiff) bestDiff = diff, v = zj;
    }
    have = true;
  }
  if (type == InverseDistance && sumW > 0.0) {
    v = sumWZ / sumW;
    have = true;
  }
  if (!have) return TinNothingDone;
  point.z = static_cast<float>(v);
  return point.z == N ? TinNothingDone : TinOk;
}

float TIN_InterpolateByType(Tessaron* engine, const DDpoint* point, InterpolationType type) {
  if (engine == nullptr || point == nullptr) return -FLT_MAX;
  switch (type) {
    case Linear:
      return TIN_Interpolate(engine, point);
    case NaturalNeighbor: {
      double z;
      if (engine->GetNaturalNeighborZ(point->x, point->y, false, z) != TinOk) return engine->m_nodataZ;
      return static_cast<float>(z);
    }
    case Minimum:
    case Maximum:
    case ClosestToMean:
    case Nearest:
    case InverseDistance: {
      DDDpoint q{point->x, point->y, 0.0f};
      if (engine->GetNaturalNeighborConflationZ(q, false, type) != TinOk) return engine->m_nodataZ;
      return q.z;
    }
  }
  return engine->m_nodataZ;
}
