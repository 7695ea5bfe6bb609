// The walking cursor's walk and its snapping rules.
//
// MoveCursor follows the segment from the cursor's walk position (r0, s0, t0
// in its triangle) to the target. Each step loads the triangle entered (only
// then: nodes, coordinates and weight coefficients are computed once per
// triangle), computes the target's weights and either finds the target in the
// triangle or leaves through the side where the segment leaves it, carrying
// the crossing over as the walk position in the neighbour. A walk position
// already on a side (entrySide, or a node at its end) is not re-interpolated
// against that side, so rounding cannot send the walk back through the side
// it came in by. Crossings within the weight tolerance of a node are snapped
// onto the node, so a segment through a node visits it exactly.
//
// Termination: a point on a shared side where rounding disagrees on both
// sides makes the walk bounce between two triangles; the bounce guard settles
// it after the third return (fourth in an outside triangle). A step limit
// ends anything else (degenerate triangles walked with D = 1, or damaged
// topology that leads in circles): a segment crosses each triangle of a
// sound TIN once, so four times the triangle count (at most ten million)
// stops only walks that have already gone wrong.
//
// Elevations and the data-area state are read once at the end of a walk
// (zDirty), the outside mask only when the triangle changed.
//
// A walk writes only its cursor. Given the search type explicitly it reads
// the engine without changing it, which is what lets read-only queries on
// several threads walk cursors of their own at once (surface/query.h).
#include <algorithm>
#include <cmath>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/search_internal.h"
#include "tessaron/search/walk_arithmetic_internal.h"
#include "tessaron/search/walking_cursor.h"

namespace {

// Walks longer than this are stopped (loopGuardHit).
constexpr long c_maxSteps = 10000000;
// Beyond this magnitude a target lies nowhere on any TIN: the products of
// the walk's side tests would overflow (and NaN fails every comparison).
constexpr double c_maxTargetCoordinate = 1e100;
// CheckEdgeHit: points with a smallest weight above this (and far enough in
// area terms) are not on a side.
constexpr double c_edgeHitWeight = 1e-6;

inline double TolOfNode(const TinCursor* c, int k) { return k == 1 ? c->tolR : (k == 2 ? c->tolT : c->tolS); }

inline void UpdateCrossedKind(TinCursor* c, const EdgeInfo& e) {
  c->crossedEdgeKind = TIN_CrossedEdgeKind(e, c->crossedEdgeKind);
}

// A channel as the walk reads it. GetElement re-checks the channel's state
// (initialised, file loaded, page present) on every call, a dozen times per
// step; the view checks it once, when taken, and keeps one bound test per
// access. Any index outside the bound, and every index while the channel is
// not ready, goes through GetElement itself, so errors (a damaged neighbour
// index, a channel not loaded yet) behave exactly as before. Taken per walk
// and again after every hook call, since a hook may change the channel.
template <typename T>
class WalkView {
 public:
  explicit WalkView(TinArray<T>& a) : m_array(&a) {
    if (a.IsInitialised() && !a.NeedsLoad()) {
      const long long held = static_cast<long long>(a.GetPageCount()) << TinArray<T>::c_pageShift;
      m_limit = static_cast<unsigned>(std::min<long long>(a.GetCount(), held));
    }
  }
  T& operator[](int i) const {
    const unsigned k = static_cast<unsigned>(i) - 1u;
    if (k >= m_limit) [[unlikely]] return m_array->GetElement(i);
    return m_array->GetPage(static_cast<int>(k >> TinArray<T>::c_pageShift))[k & TinArray<T>::c_pageMask];
  }
  // The element's address for a prefetch, or nullptr: never throws.
  const T* Peek(int i) const {
    const unsigned k = static_cast<unsigned>(i) - 1u;
    if (k >= m_limit) return nullptr;
    return &m_array->GetPage(static_cast<int>(k >> TinArray<T>::c_pageShift))[k & TinArray<T>::c_pageMask];
  }

 private:
  TinArray<T>* m_array;
  unsigned m_limit = 0;
};

struct WalkViews {
  explicit WalkViews(Tessaron* e) : tnod(e->m_tnod), tedg(e->m_tedg), tnxy(e->m_tnxy) {}
  WalkView<TriNodes> tnod;
  WalkView<TriangleEdgesRecord> tedg;
  WalkView<DDpoint> tnxy;
};

// The walk is bound by memory latency on large TINs: the records of the
// three neighbours of the triangle a step stands in, one of which the next
// step enters, are requested as soon as its `tedg` record is known.
void PrefetchNeighbours(const WalkViews& v, const TriangleEdgesRecord& edges) {
  for (int k = 0; k < 3; ++k) {
    const int32_t code = edges.side[k];
    if (code > 0) {
      const int nb = TIN_DecodeEdge(code).triangle;
      if (const TriNodes* p = v.tnod.Peek(nb)) __builtin_prefetch(p);
      if (const TriangleEdgesRecord* p = v.tedg.Peek(nb)) __builtin_prefetch(p);
    }
  }
}

// Loads triangle t into the cursor and returns its `tedg` record.
const TriangleEdgesRecord& LoadTriangle(const WalkViews& v, TinCursor* c, int t) {
  c->triangle = t;
  const TriNodes& n = v.tnod[t];
  const TriangleEdgesRecord& edges = v.tedg[t];
  PrefetchNeighbours(v, edges);
  for (int k = 0; k < 3; ++k) {
    c->nodes[k] = n.node[k];
    c->nodeXY[k] = v.tnxy[n.node[k]];
  }
  const double x1 = c->nodeXY[0].x, y1 = c->nodeXY[0].y;
  const double x2 = c->nodeXY[1].x, y2 = c->nodeXY[1].y;
  const double x3 = c->nodeXY[2].x, y3 = c->nodeXY[2].y;
  double d = TIN_WalkDoubledArea(x1, y1, x2, y2, x3, y3);
  if (!(d > 0.0)) d = 1.0;
  c->doubleArea = d;
  TIN_WalkCoefficients(x1, y1, x2, y2, x3, y3, d, c->coefR, c->coefT, c->coefS);
  return edges;
}

// Weights of node k: 1 for it, 0 for the others, in the weights and in the
// walk position.
void PutOnNode(TinCursor* c, int k) {
  c->r = k == 1 ? 1.0 : 0.0;
  c->t = k == 2 ? 1.0 : 0.0;
  c->s = k == 3 ? 1.0 : 0.0;
  c->r0 = c->r, c->s0 = c->s, c->t0 = c->t;
  c->point = c->nodeXY[k - 1];
  c->nodeHit = k;
}

inline void ReadOutside(Tessaron* e, TinCursor* c) {
  if (c->zDirty) c->triangleOutside = e->HasOutsideMask(c->triangle);
}

// The snapping circle on the stored differences: the nearest node within s,
// the lower position on ties; 0 for none.
int CircleHit(const TinCursor* c, double s2) {
  const double d1 = c->dx[0] * c->dx[0] + c->dy[0] * c->dy[0];
  const double d2 = c->dx[1] * c->dx[1] + c->dy[1] * c->dy[1];
  const double d3 = c->dx[2] * c->dx[2] + c->dy[2] * c->dy[2];
  if (d1 <= std::min(d2, d3) && d1 <= s2) return 1;
  if (d2 <= std::min(d1, d3) && d2 <= s2) return 2;
  if (d3 <= std::min(d1, d2) && d3 <= s2) return 3;
  return 0;
}

}  // namespace

int TIN_CrossedEdgeKind(const EdgeInfo& e, int previous) {
  if (e.triangle == 0 || (e.attribute & c_edgeRegular) != 0) return c_crossedRegular;
  if ((e.attribute & c_edgeSpecial) != 0) return c_crossedNonBreaking;
  if ((e.attribute & c_edgeSurfaceBreak) != 0) return c_crossedBreaking;
  return previous;
}

void Tessaron::CompleteCursorZ(TinCursor* c) {
  c->zDirty = false;
  bool nodata = false;
  for (int k = 0; k < 3; ++k) {
    float z = m_tnz.GetElement(c->nodes[k]);
    if (z != m_nodataZ && m_zFactor != 1.0f) z *= m_zFactor;
    c->nodeZ[k] = z;
    nodata = nodata || z == m_nodataZ;
  }
  c->hasNodataZ = nodata;
  bool out = false;
  for (int k : {0, 2, 1}) {
    const DDpoint& p = c->nodeXY[k];
    if (p.x < c->windowMinX || p.x > c->windowMaxX || p.y < c->windowMinY || p.y > c->windowMaxY) {
      out = true;
      break;
    }
  }
  c->invalid = out;
}

void Tessaron::SetNodeHitStatus(int k, TinCursor* c, double& r, double& s, double& t, int& flag) {
  PutOnNode(c, k);
  r = c->r, s = c->s, t = c->t;
  c->nextTriangle = 0;
  c->edgeHit = 0;
  ReadOutside(this, c);
  c->outsideDataArea = c->triangleOutside && !c->engine->NodeInside(c, k);
  flag = 0;
}

void Tessaron::CheckNodeHit(TinCursor* c, double& r, double& s, double& t, int& flag) {
  CheckNodeHit(c, r, s, t, flag, m_searchType);
}

void Tessaron::CheckNodeHit(TinCursor* c, double& r, double& s, double& t, int& flag, TinSearchType type) {
  if (c->nodeHit != 0) return;
  if (type == SearchDataNodes) {
    if (c->zDirty) CompleteCursorZ(c);
    int present = 0, which = 0;
    for (int k = 0; k < 3; ++k)
      if (c->nodeZ[k] != m_nodataZ) ++present, which = k + 1;
    if (present == 1) {
      SetNodeHitStatus(which, c, r, s, t, flag);
      return;
    }
  }
  const int k = CircleHit(c, m_snapping.tol2);
  if (k != 0) SetNodeHitStatus(k, c, r, s, t, flag);
}

int Tessaron::CheckNodeHit(TinCursor* c, DDpoint& p) {
  double d[3];
  for (int k = 0; k < 3; ++k) {
    const double dx = p.x - c->nodeXY[k].x, dy = p.y - c->nodeXY[k].y;
    if (TIN_Coincident(dx, dy)) return k + 1;
    d[k] = dx * dx + dy * dy;
  }
  const double s2 = m_snapping.tol2;
  if (d[0] <= std::min(d[1], d[2]) && d[0] <= s2) return 1;
  if (d[1] <= std::min(d[0], d[2]) && d[1] <= s2) return 2;
  if (d[2] <= std::min(d[0], d[1]) && d[2] <= s2) return 3;
  return 0;
}

int Tessaron::CheckNodeHit(TinCursor* c, int side, DDpoint& p) {
  if (side < 1 || side > 3) return 0;
  const int ends[2] = {TIN_PreviousSide(side), side};
  const double tol = m_snapping.tol;
  double best = 0.0;
  int hit = 0;
  for (int e : ends) {
    const double dx = p.x - c->nodeXY[e - 1].x, dy = p.y - c->nodeXY[e - 1].y;
    if (!(std::fabs(dx) < tol && std::fabs(dy) < tol)) continue;
    const double d = dx * dx + dy * dy;
    if (hit == 0 || d < best) best = d, hit = e;
  }
  if (hit == 0 || best > m_snapping.tol2) return 0;
  return hit;
}

void Tessaron::SetEdgeHit(TinCursor* c, int k) {
  c->edgeHit = k;
  if (k == 1) c->t = 0.0;
  else if (k == 2) c->s = 0.0;
  else if (k == 3) c->r = 0.0;
}

void Tessaron::CheckEdgeHitByRST(TinCursor* c) { CheckEdgeHitByRST(c, m_searchType); }

void Tessaron::CheckEdgeHitByRST(TinCursor* c, TinSearchType type) {
  c->edgeHit = 0;
  const double r = c->r, s = c->s, t = c->t;
  if (type != SearchForceEdge) {
    const double w = std::min({r, s, t});
    if (w > c_edgeHitWeightRST && w * c->doubleArea > m_edgeTolerance) return;
  }
  if (r <= s && r <= t) SetEdgeHit(c, 3);
  else if (s <= r && s <= t) SetEdgeHit(c, 2);
  else SetEdgeHit(c, 1);
}

void Tessaron::CheckEdgeHit(TinCursor* c) { CheckEdgeHit(c, m_searchType); }

void Tessaron::CheckEdgeHit(TinCursor* c, TinSearchType type) {
  const double r = c->r, s = c->s, t = c->t;
  if (r == 0.0 || s == 0.0 || t == 0.0 || type == SearchForInterpolation || type == SearchForNeighbours ||
      type == SearchForceEdge || (type == SearchDataNodes && c->outsideDataArea)) {
    CheckEdgeHitByRST(c, type);
    return;
  }
  c->edgeHit = 0;
  const double w = std::min({r, s, t});
  if (w > c_edgeHitWeight && w * c->doubleArea > m_edgeTolerance) return;
  // d[k-1]: squared distance to side k.
  double d[3] = {t * t / (c->coefT.x * c->coefT.x + c->coefT.y * c->coefT.y),
                 s * s / (c->coefS.x * c->coefS.x + c->coefS.y * c->coefS.y),
                 r * r / (c->coefR.x * c->coefR.x + c->coefR.y * c->coefR.y)};
  if (std::min({d[0], d[1], d[2]}) > m_snapping.tol2) return;
  if (c->zDirty) CompleteCursorZ(c);
  const double limit = m_snapping.tol2x100;
  auto usable = [&](int side) { return d[side - 1] >= 0.0 && d[side - 1] <= limit; };
  // Each pass either settles or marks a side not taken before, so at most
  // four passes run.
  for (int pass = 0; pass < 4; ++pass) {
    int k = 3;
    if (d[1] < d[k - 1]) k = 2;
    if (d[0] < d[k - 1]) k = 1;
    const int a = TIN_PreviousSide(k), b = k;  // the side's nodes
    if (c->nodeZ[a - 1] != m_nodataZ && c->nodeZ[b - 1] != m_nodataZ) {
      SetEdgeHit(c, k);
      return;
    }
    const int first = k == 1 ? 2 : 1;
    const int second = k == 3 ? 2 : 3;
    int take = 0;
    if (usable(first)) {
      if (d[second - 1] < d[first - 1]) {
        if (d[second - 1] < 0.0) {
          SetEdgeHit(c, k);
          return;
        }
        take = usable(second) ? second : first;
      } else {
        take = first;
      }
    } else if (usable(second)) {
      take = second;
    } else {
      SetEdgeHit(c, k);
      return;
    }
    d[take - 1] = -1.0;
  }
  int k = 3;
  if (d[1] < d[k - 1]) k = 2;
  if (d[0] < d[k - 1]) k = 1;
  SetEdgeHit(c, k);
}

int Tessaron::QueryEdgeHitPoint(TinCursor* c, DDpoint& out) {
  int a, b;
  switch (c->edgeHit) {
    case 1: a = 1, b = 3; break;
    case 2: a = 1, b = 2; break;
    case 3: a = 2, b = 3; break;
    default: return 0;
  }
  const DDpoint& pa = c->nodeXY[a - 1];
  const DDpoint& pb = c->nodeXY[b - 1];
  const double ex = pb.x - pa.x, ey = pb.y - pa.y;
  const double u = (c->point.x - pa.x) * ex + (c->point.y - pa.y) * ey;
  const double len = ex * ex + ey * ey;
  if (len == 0.0 || u <= 0.0) {
    out = pa;
    return a;
  }
  if (u >= len) {
    out = pb;
    return b;
  }
  out = DDpoint{pa.x + u / len * ex, pa.y + u / len * ey};
  return 0;
}

int Tessaron::GetNodeHit(TinCursor* c) {
  if (c->nodeHit < 1 || c->nodeHit > 3) return 0;
  return c->nodes[c->nodeHit - 1];
}

void Tessaron::TrackModifiedArea(TinCursor* c) {
  if (!m_trackModifiedArea) return;
  for (const DDpoint& p : c->nodeXY) TrackModifiedArea(Extent2D{p.x, p.y, p.x, p.y});
}

int Tessaron::MoveCursor(TinCursor* c, const DDpoint* target) { return MoveCursor(c, target, m_searchType); }

int Tessaron::MoveCursor(TinCursor* c, const DDpoint* target, TinSearchType type) {
  const DDpoint P = *target;
  c->point = P;
  if (c->diveStart != nullptr) c->diveStart(c);
  c->edgeHit = 0;
  c->exitSide = 0;
  c->loopGuardHit = false;
  int bounces = 0;

  if (!(std::fabs(P.x) <= c_maxTargetCoordinate && std::fabs(P.y) <= c_maxTargetCoordinate)) {
    // Not a place at all (NaN, infinite, absurdly far): reported outside,
    // without elevations; the cursor reloads its triangle on its next walk.
    c->nodeHit = 0;
    c->outsideDataArea = true;
    c->hasNodataZ = true;
    c->nodeZ[0] = c->nodeZ[1] = c->nodeZ[2] = m_nodataZ;
    c->invalid = true;
    if (c->diveEnd != nullptr) c->diveEnd(c);
    return 0;
  }
  if (m_triangleCount < 1) {
    // Nothing to walk on: the point lies beyond a hull that does not exist.
    c->nodeHit = 0;
    c->outsideDataArea = true;
    c->hasNodataZ = true;
    c->nodeZ[0] = c->nodeZ[1] = c->nodeZ[2] = m_nodataZ;
    c->nextTriangle = 1;
    if (c->diveEnd != nullptr) c->diveEnd(c);
    return 0;
  }
  if (c->invalid && c->nextTriangle < 1) c->nextTriangle = std::min(c->triangle, m_triangleCount);
  // A cursor that never stood anywhere, or an index beyond a shrunk TIN,
  // starts again from a triangle that exists.
  if (c->nextTriangle < 1 && c->triangle < 1) c->nextTriangle = 1;
  if (c->nextTriangle > m_triangleCount) c->nextTriangle = m_triangleCount;
  if (c->nextTriangle >= 1) c->triangle = c_cursorReloadPending;

  const double er = c->tolR, es = c->tolS, et = c->tolT;
  WalkViews views(this);
  int result = -1;
  long steps = 0;
  const long maxSteps = std::min<long>(c_maxSteps, 4L * m_triangleCount + 64);
  do {
    if (++steps > maxSteps) {
      c->loopGuardHit = true;
      break;
    }
    const int startNode = c->nodeHit;
    c->previousTriangle = c->triangle;
    c->zDirty = c->nextTriangle > 0;
    // The `tedg` record of the triangle this step stands in, once read.
    const TriangleEdgesRecord* sides = nullptr;
    if (c->nextTriangle > 0) {
      sides = &LoadTriangle(views, c, c->nextTriangle);
      c->nextTriangle = 0;
    }
    c->nodeHit = 0;
    c->edgeHit = 0;
    int stepEntry = 0;
    double rc = 0.0, sc = 0.0, tc = 0.0;
    int snappedNode = 0;

    // The corners and differences in locals: the cursor's fields are doubles
    // too, so every store below would otherwise make the compiler read the
    // corners again.
    const double x1 = c->nodeXY[0].x, y1 = c->nodeXY[0].y;
    const double x2 = c->nodeXY[1].x, y2 = c->nodeXY[1].y;
    const double x3 = c->nodeXY[2].x, y3 = c->nodeXY[2].y;
    const double dx1 = P.x - x1, dy1 = P.y - y1;
    const double dx2 = P.x - x2, dy2 = P.y - y2;
    const double dx3 = P.x - x3, dy3 = P.y - y3;
    c->dx[0] = dx1, c->dx[1] = dx2, c->dx[2] = dx3;
    c->dy[0] = dy1, c->dy[1] = dy2, c->dy[2] = dy3;
    // Coincidence with a node, the first of 1, 3, 2; all three tests first,
    // without branches, since a hit is rare.
    const bool at1 = TIN_Coincident(dx1, dy1);
    const bool at2 = TIN_Coincident(dx2, dy2);
    const bool at3 = TIN_Coincident(dx3, dy3);
    int exact = 0;
    if (at1 | at2 | at3) [[unlikely]] exact = at1 ? 1 : (at3 ? 3 : 2);
    if (exact != 0) {
      PutOnNode(c, exact);
      c->nextTriangle = 0;
      result = 0;
      ReadOutside(this, c);
      c->outsideDataArea = c->triangleOutside && !c->engine->NodeInside(c, exact);
    } else {
      // P - node 3 (and P - node 2) are the differences above.
      double r = TIN_WalkWeight(c->coefR, dx3, dy3);
      double t = TIN_WalkWeight(c->coefT, dx3, dy3);
      double s = TIN_WalkWeight(c->coefS, dx2, dy2);
      if (r < 0.0 && r >= -er && (t < -et || t > 1.0 + et)) r = 0.0, s = 1.0 - t;
      if (t < 0.0 && t >= -et && (r < -er || r > 1.0 + er)) t = 0.0, s = 1.0 - r;
      if (s < 0.0 && s >= -es && (r < -er || t < -et)) s = 0.0, t = 1.0 - r;
      c->r = r, c->s = s, c->t = t;

      const double r0 = c->r0, s0 = c->s0, t0 = c->t0;
      // The sides the walk position lies on, as bits 1..3: the entry side,
      // and both sides meeting at the start node.
      unsigned startSides = 0;
      if (c->entrySide >= 1 && c->entrySide <= 3) startSides |= 1u << c->entrySide;
      if (startNode >= 1 && startNode <= 3) startSides |= (1u << startNode) | (1u << TIN_NextSide(startNode));
      auto onSide = [startSides](int k) { return (startSides >> k & 1u) != 0; };
      auto viaSide2 = [&](bool clamp) {
        double v = onSide(2) ? r0 : r0 - (r - r0) * s0 / (s - s0);
        if (clamp && v < 0.0) v = 0.0;
        return v;
      };
      int leave = 0;
      if (r < 0.0) {
        double scx = onSide(3) ? s0 : s0 - (s - s0) * r0 / (r - r0);
        if (!onSide(3) && t >= 0.0 && scx > 1.0) scx = 1.0;
        if (scx < 0.0) {
          leave = 2, rc = viaSide2(true), sc = 0.0, tc = 1.0 - rc;
        } else if (scx > 1.0) {
          double v = onSide(1) ? r0 : r0 - (r - r0) * t0 / (t - t0);
          if (v < 0.0) v = 0.0;
          leave = 1, rc = v, sc = 1.0 - v, tc = 0.0;
        } else {
          leave = 3, rc = 0.0, sc = scx, tc = 1.0 - scx;
        }
      } else if (t < 0.0) {
        double v;
        if (onSide(1)) {
          v = r0;
        } else {
          v = r0 - (r - r0) * t0 / (t - t0);
          if (s >= 0.0 && v > 1.0) v = 1.0;
        }
        if (v < 0.0) v = 0.0;
        if (v <= 1.0) {
          leave = 1, rc = v, sc = 1.0 - v, tc = 0.0;
        } else {
          leave = 2, rc = viaSide2(true), sc = 0.0, tc = 1.0 - rc;
        }
      } else if (s < 0.0) {
        leave = 2, rc = viaSide2(false), sc = 0.0, tc = 1.0 - rc;
      }

      if (leave != 0) {
        const int k = leave;
        EdgeInfo info;
        if (sides == nullptr) sides = &views.tedg[c->triangle];
        const int32_t code = sides->side[k - 1];
        if (code >= 0) {
          // A regular side (or the hull): its kind is 1 without a record.
          const TriangleSide nb = TIN_DecodeEdge(code);
          info.triangle = nb.triangle;
          info.side = nb.side;
          c->crossedEdgeKind = c_crossedRegular;
        } else {
          GetEdgeInfo(c->triangle, k - 1, &info);
          UpdateCrossedKind(c, info);
        }
        c->nextTriangle = info.triangle;
        if (info.triangle == 0) {
          ReadOutside(this, c);
          c->exitSide = k;
          c->nodeHit = 0;
          c->outsideDataArea = true;
          c->r0 = rc, c->s0 = sc, c->t0 = tc;
          const double own = k == 1 ? t : (k == 2 ? s : r);
          const double eps = k == 1 ? et : (k == 2 ? es : er);
          c->edgeHit = own >= -eps ? k : 0;
          result = 0;
          stepEntry = 0;
        } else {
          result = -k;
          const int j = info.side;
          // The crossing's weights on the side's ends: this node k becomes
          // the neighbour's node j-1 (a), this node k-1 its node j (b); the
          // neighbour's third node gets 0. Scalars rather than arrays indexed
          // by position: the next step's crossing reads them at once.
          double a, b;
          if (k == 1) a = rc, b = sc;
          else if (k == 2) a = tc, b = rc;
          else a = sc, b = tc;
          const int pj1 = TIN_PreviousSide(j);
          // The end at the lower position in the neighbour is tested first:
          // node 1 (b) before node 3 (a) when j is 1, node j-1 (a) before
          // node j (b) otherwise.
          const bool bFirst = j == 1;
          const double wFirst = bFirst ? b : a, wSecond = bFirst ? a : b;
          const int pFirst = bFirst ? j : pj1, pSecond = bFirst ? pj1 : j;
          int snapN = 0;
          if (std::fabs(wFirst) <= TolOfNode(c, pFirst)) snapN = pSecond;
          else if (std::fabs(wSecond) <= TolOfNode(c, pSecond)) snapN = pFirst;
          if (snapN != 0) {
            c->r0 = snapN == 1 ? 1.0 : 0.0;
            c->t0 = snapN == 2 ? 1.0 : 0.0;
            c->s0 = snapN == 3 ? 1.0 : 0.0;
            c->nodeHit = snapN;
            snappedNode = snapN == pj1 ? k : TIN_PreviousSide(k);
            rc = snappedNode == 1 ? 1.0 : 0.0;
            tc = snappedNode == 2 ? 1.0 : 0.0;
            sc = snappedNode == 3 ? 1.0 : 0.0;
          } else if (j == 1) {
            c->r0 = b, c->t0 = 0.0, c->s0 = a;
          } else if (j == 2) {
            c->r0 = a, c->t0 = b, c->s0 = 0.0;
          } else {
            c->r0 = 0.0, c->t0 = a, c->s0 = b;
          }
          stepEntry = j;
        }
      } else {
        c->nextTriangle = 0;
        ReadOutside(this, c);
        c->outsideDataArea = c->triangleOutside;
        c->exitSide = 0;
        int flag = 1;
        CheckNodeHit(c, c->r, c->s, c->t, flag, type);
        if (c->nodeHit == 0) CheckEdgeHit(c, type);
        c->r0 = c->r, c->s0 = c->s, c->t0 = c->t;
        stepEntry = c->edgeHit;
        result = 0;
      }
    }

    bool keepEntry = false;
    if (c->nextTriangle == c->previousTriangle) {
      ++bounces;
      if (bounces > 2) {
        ReadOutside(this, c);
        if (bounces > 3 || !c->triangleOutside) {
          if (result < 0) {
            const int k = -result;
            int node = 0;
            if (c->r >= 1.0 - er) node = 1;
            else if (c->s >= 1.0 - es) node = 3;
            else if (c->t >= 1.0 - et) node = 2;
            if (node != 0) {
              PutOnNode(c, node);
              c->edgeHit = 0;
              c->outsideDataArea = c->triangleOutside && !c->engine->NodeInside(c, node);
            } else {
              c->r0 = c->r, c->s0 = c->s, c->t0 = c->t;
              c->nodeHit = 0;
              c->edgeHit = k;
              c->outsideDataArea = c->triangleOutside;
            }
            c->nextTriangle = 0;
            keepEntry = true;
            result = 0;
          } else {
            result = 1;
          }
        }
      }
    }

    if (c->diveStep != nullptr) {
      const int before = result;
      if (result < 0 && !keepEntry)
        c->diveStep(c, &result, rc, sc, tc, startNode, snappedNode);
      else
        c->diveStep(c, &result, c->r0, c->s0, c->t0, startNode, c->nodeHit);
      if (before < 0 && result >= 0) keepEntry = true;
      views = WalkViews(this);
    }
    if (!keepEntry) c->entrySide = stepEntry;
  } while (result < 0);

  if (c->edgeHit != 0 && c->outsideDataArea) {
    EdgeInfo info;
    GetEdgeInfo(c->triangle, c->edgeHit - 1, &info);
    UpdateCrossedKind(c, info);
    if (info.triangle != 0) c->outsideDataArea = HasOutsideMask(info.triangle);
  }
  if (c->zDirty) CompleteCursorZ(c);
  if (c->diveEnd != nullptr) c->diveEnd(c);
  return result;
}
