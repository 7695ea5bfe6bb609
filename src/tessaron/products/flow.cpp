// Steepest-descent flow steps.
//
// Crossing test: from P in direction d = (nx, ny) the ray leaves through the
// side U -> V when d lies between the directions to U and V:
//   cu = (yU - yP) nx - (xU - xP) ny >= 0 and cv = (xV - xP) ny - (yV - yP) nx >= 0.
// The exit is E = U w + V (1 - w) with w = cv / (cu + cv); param = 1 - w is the
// weight of V, exactly 0 or 1 when the ray passes through a node.
//
// At a node every triangle around it is visited (clockwise, and when that
// meets the hull, counter-clockwise from the other side) and the steepest
// candidate wins: an edge to a lower (or, for the first edge, level) node, or
// the exit point of a triangle whose descent leaves across the side opposite
// the node. Steepness is q = dz |dz| / distance^2; comparisons are strict, so
// the first of equally steep candidates wins. The walks are bounded by the
// triangle count, so a damaged fan cannot hold them.
//
// Nodes without elevation are never a way on: a triangle with one is treated
// like one outside the data area, and an edge to one is no candidate (the
// nodata value is the most negative float and would otherwise look like the
// deepest pit of all).
#include "tessaron/products/flow.h"

#include <cmath>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/locate_internal.h"
#include "tessaron/surface/located_elevation_internal.h"

namespace {

constexpr TriangleSide c_end{0, 0};

int NodeIndex(int k) { return (k - 1) % 3 + 1; }  // cyclic 1..3 for k in 1..6

struct Crossing {
  DDDpoint point;
  double param;
};

// The crossing test of the side U -> V from P in direction (nx, ny).
bool Crosses(const DDpoint& p, double nx, double ny, const DDpoint& u, float zU, const DDpoint& v, float zV,
             Crossing* out) {
  const double cu = (u.y - p.y) * nx - (u.x - p.x) * ny;
  const double cv = (v.x - p.x) * ny - (v.y - p.y) * nx;
  if (!(cu >= 0 && cv >= 0) || !(cu + cv > 0)) return false;  // both 0: P on the side, d along it
  const double w = cv / (cu + cv);
  out->point.x = u.x * w + v.x * (1 - w);
  out->point.y = u.y * w + v.y * (1 - w);
  out->point.z = static_cast<float>(zU * w + zV * (1 - w));
  out->param = 1 - w;
  return true;
}

double Steepness(double xP, double yP, float zP, double xE, double yE, float zE) {
  const double dz = static_cast<double>(zP) - zE;
  const double d2 = (xE - xP) * (xE - xP) + (yE - yP) * (yE - yP);
  return d2 > 0 ? dz * std::fabs(dz) / d2 : 0;
}

struct Tri {
  TriNodes n;
  DDpoint p[3];
  float z[3];
  bool hasNodata;
};

Tri LoadTriangle(Tessaron* e, int t) {
  Tri r;
  r.n = e->m_tnod.GetElement(t);
  r.hasNodata = false;
  for (int k = 0; k < 3; ++k) {
    r.p[k] = e->m_tnxy.GetElement(r.n.node[k]);
    r.z[k] = e->GetNodeZ(r.n.node[k]);
    if (r.z[k] == e->m_nodataZ) r.hasNodata = true;
  }
  return r;
}

// Writes the position reached across side `side` of t; the side to return.
TriangleSide Position(Tessaron* e, int t, int side, const Crossing& c, int* hitType, double* param,
                      DDDpoint* point) {
  *param = c.param;
  *point = c.point;
  if (c.param == 0 || c.param == 1) {
    const int u = NodeIndex(side + 2), v = side;  // side k runs node k-1 -> node k
    *hitType = c.param == 0 ? u : v;
    const Tri tri = LoadTriangle(e, t);
    const int k = *hitType - 1;
    *point = DDDpoint{tri.p[k].x, tri.p[k].y, tri.z[k]};
    return TriangleSide{t, side};
  }
  *hitType = 0;
  return e->GetNeighborEdge(TriangleSide{t, side});
}

bool IsFlat(const DDvector& d) { return d.x == 0 && d.y == 0; }

}  // namespace

TriangleSide TIN_FirstFlowEdge(Tessaron* engine, DDDpoint* start, int* hitType, double* param, DDDpoint* exitPoint) {
  if (engine == nullptr || start == nullptr || hitType == nullptr || param == nullptr || exitPoint == nullptr)
    return c_end;
  *hitType = 0;
  tessaron::internal::LocatedPoint at;
  if (!tessaron::internal::LocatePoint(engine, DDpoint{start->x, start->y}, &at)) {
    start->z = engine->m_nodataZ;
    return c_end;
  }
  start->z = tessaron::internal::LocatedLinearZ(engine, at);
  if (start->z == engine->m_nodataZ) return c_end;
  const int t = at.triangle;
  const DDvector d = engine->GetTriangleAspect(t);
  if (IsFlat(d)) return c_end;
  const Tri tri = LoadTriangle(engine, t);
  const DDpoint p{start->x, start->y};
  static constexpr int c_order[3] = {2, 3, 1};
  for (int side : c_order) {
    const int u = NodeIndex(side + 2) - 1, v = side - 1;
    Crossing c;
    if (Crosses(p, d.x, d.y, tri.p[u], tri.z[u], tri.p[v], tri.z[v], &c))
      return Position(engine, t, side, c, hitType, param, exitPoint);
  }
  return c_end;
}

namespace {

TriangleSide TriangleStep(Tessaron* engine, TriangleSide side, int* hitType, double* param, DDDpoint* point) {
  const int t = side.triangle, k = side.side;
  if (t < 1 || t > engine->m_triangleCount || k < 1 || k > 3) return c_end;
  if (engine->HasOutsideMask(t)) return c_end;
  const Tri tri = LoadTriangle(engine, t);
  if (tri.hasNodata) return c_end;
  const DDvector d = engine->GetTriangleAspect(t);
  if (IsFlat(d)) return c_end;
  const DDpoint p{point->x, point->y};
  const int a = k, b = NodeIndex(k + 1), g = NodeIndex(k + 2);
  const int tries[2][3] = {{NodeIndex(k + 1), a, b}, {NodeIndex(k + 2), b, g}};  // side, U, V
  for (const auto& s : tries) {
    Crossing c;
    if (Crosses(p, d.x, d.y, tri.p[s[1] - 1], tri.z[s[1] - 1], tri.p[s[2] - 1], tri.z[s[2] - 1], &c))
      return Position(engine, t, s[0], c, hitType, param, point);
  }
  // The descent points back across the entry side: follow it downhill.
  const float zA = tri.z[a - 1], zG = tri.z[g - 1];
  if (zA == zG) return c_end;
  const int low = zA <= zG ? a : g;
  *hitType = low;
  *param = low == a ? 1 : 0;
  *point = DDDpoint{tri.p[low - 1].x, tri.p[low - 1].y, tri.z[low - 1]};
  return TriangleSide{t, k};
}

struct Choice {
  bool chosen = false;
  double best = 0;
  int hitType = 0;
  double param = 0;
  DDDpoint point{};
  TriangleSide side{0, 0};
};

void Choose(Choice& c, double q, int hitType, double param, const DDDpoint& point, TriangleSide side) {
  c.chosen = true;
  c.best = q;
  c.hitType = hitType;
  c.param = param;
  c.point = point;
  c.side = side;
}

// The triangle candidate of t across the side U -> V opposite P; hit types
// for a crossing at U (param 0) and at V (param 1).
void TriangleCandidate(Tessaron* engine, Choice& c, const DDDpoint& p, int t, const Tri& tri, int side, int u,
                       int v) {
  const DDvector d = engine->GetTriangleAspect(t);
  if (IsFlat(d)) return;
  Crossing x;
  if (!Crosses(DDpoint{p.x, p.y}, d.x, d.y, tri.p[u - 1], tri.z[u - 1], tri.p[v - 1], tri.z[v - 1], &x)) return;
  const double q = Steepness(p.x, p.y, p.z, x.point.x, x.point.y, x.point.z);
  if (!(q > c.best)) return;
  const int hit = x.param == 0 ? u : (x.param == 1 ? v : 0);
  DDDpoint at = x.point;
  if (hit != 0) at = DDDpoint{tri.p[hit - 1].x, tri.p[hit - 1].y, tri.z[hit - 1]};
  Choose(c, q, hit, x.param, at, TriangleSide{t, side});
}

void EdgeCandidate(Choice& c, const DDDpoint& p, const Tri& tri, int node, double param, TriangleSide side) {
  const float z = tri.z[node - 1];
  if (!(z <= p.z)) return;
  const double q = Steepness(p.x, p.y, p.z, tri.p[node - 1].x, tri.p[node - 1].y, z);
  if (!(q > c.best)) return;
  Choose(c, q, node, param, DDDpoint{tri.p[node - 1].x, tri.p[node - 1].y, z}, side);
}

TriangleSide NodeStep(Tessaron* engine, TriangleSide side, int* hitType, double* param, DDDpoint* point) {
  const int T = side.triangle, h = *hitType;
  if (T < 1 || T > engine->m_triangleCount || h < 1 || h > 3) return c_end;
  const DDDpoint p = *point;
  const float nodata = engine->m_nodataZ;
  Choice c;
  {
    const Tri tri = LoadTriangle(engine, T);
    const int b = NodeIndex(h + 1);
    const float zB = tri.z[b - 1];
    if (zB != nodata && zB <= p.z)
      Choose(c, Steepness(p.x, p.y, p.z, tri.p[b - 1].x, tri.p[b - 1].y, zB), b, 1,
             DDDpoint{tri.p[b - 1].x, tri.p[b - 1].y, zB}, TriangleSide{T, b});
  }
  const int maxSteps = engine->m_triangleCount + 1;
  bool reachedHull = false;
  TriangleSide s{T, h};
  for (int step = 0; step < maxSteps; ++step) {
    const int t = s.triangle, k = s.side;  // side k of t ends at P
    if (!engine->HasOutsideMask(t)) {
      const Tri tri = LoadTriangle(engine, t);
      const int w = NodeIndex(k + 2);  // the other end of side k
      if (tri.z[w - 1] != nodata) EdgeCandidate(c, p, tri, w, 0, TriangleSide{t, k});
      if (!tri.hasNodata) TriangleCandidate(engine, c, p, t, tri, NodeIndex(k + 2), NodeIndex(k + 1), w);
    }
    s = engine->NextCWEdge(s);
    if (s.triangle == 0) {
      reachedHull = true;
      break;
    }
    if (s.triangle == T) break;
  }
  if (reachedHull) {
    s = TriangleSide{T, NodeIndex(h + 1)};
    for (int step = 0; step < maxSteps && s.triangle != 0; ++step) {
      const int t = s.triangle, k = s.side;  // side k of t starts at P
      if (!engine->HasOutsideMask(t)) {
        const Tri tri = LoadTriangle(engine, t);
        if (tri.z[k - 1] != nodata) EdgeCandidate(c, p, tri, k, 1, TriangleSide{t, k});
        if (!tri.hasNodata) TriangleCandidate(engine, c, p, t, tri, NodeIndex(k + 1), k, NodeIndex(k + 1));
      }
      s = engine->NextCCWEdge(s);
    }
  }
  if (!c.chosen) return c_end;
  *hitType = c.hitType;
  *param = c.param;
  *point = c.point;
  if (c.hitType != 0) return c.side;
  return engine->GetNeighborEdge(c.side);
}

}  // namespace

TriangleSide TIN_NextFlowEdge(Tessaron* engine, TriangleSide side, int* hitType, double* param, DDDpoint* point) {
  if (engine == nullptr || hitType == nullptr || param == nullptr || point == nullptr) return c_end;
  if (*hitType == 0) return TriangleStep(engine, side, hitType, param, point);
  return NodeStep(engine, side, hitType, param, point);
}
