// Breakline insertion: the segment loop, its walks and step hooks.
//
// A line is inserted piece by piece. From the current node the line cursor
// walks towards the far end with the mode's step hooks installed; a hook
// ends the walk at the first place the piece must stop: an existing node on
// the line (a crossing within the weight tolerance of a side's end, or, when
// conforming, an end the line passes within a hair's angle of), a crossing
// with a special side, or (conforming) a densification point. A stop that is
// not a node is inserted as a vertex; the walk is then repeated towards the
// stop (a "move") until a walk reaches its target node without stopping
// earlier. That piece is made an edge (conforming: it already is one by the
// densification rule; constrained: the edges crossing it are swapped away),
// its sides are marked, the Delaunay property is restored around it, and the
// loop goes on from the node reached.
//
// Densification (conforming). At the first regular side AB a walk from S
// crosses, the point P = S + t d with t = 0.9 times the parameter at which
// the line leaves the circle through S, A and B (0.75 when that is 0.9 or
// more) lies inside that circle, which is empty in a Delaunay TIN; so once P
// is inserted and the TIN is Delaunay again, S-P is an edge. The walk goes
// on to P's triangle: the first crossing beyond P, or the walk's end, stops
// there.
//
// Invariants. The line cursor's hooks are installed for one walk at a time
// and never left in place across an insertion (which walks the cursor back)
// nor after the call returns. The work record lives exactly as long as the
// call; cursors left in it go back to the free list. Every loop is bounded:
// moves and pieces by their limits and the no-progress checks, swaps by the
// step limit, walks by the cursor's own step limit.
#include "tessaron/triangulation/breakline.h"

#include <cmath>
#include <new>
#include <utility>

#include "tessaron/core/predicates.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/search/walking_cursor.h"
#include "tessaron/triangulation/edge_cursor.h"
#include "tessaron/triangulation/editing_internal.h"
#include "tessaron/triangulation/lean_swap.h"

namespace {

// Bounds on numerically hopeless input.
constexpr int c_maxMoves = 3001;
constexpr int c_maxSegments = 3001;
// Conforming: a side's end at which the directions to the two ends of the
// piece make an angle this close to 180 degrees lies on the piece; the line
// bends through it rather than leave a sliver beside it.
constexpr double c_throughEndCosine = 0.9999995;
// Re-walks after a merge stop at a node whose weight exceeds this.
constexpr double c_snapWeight = 0.99999;
// Densification: the fraction of the circle's exit parameter, and the place
// taken instead when that fraction lands too near the far end.
constexpr double c_densifyFraction = 0.9;
constexpr double c_densifyCap = 0.81;
constexpr double c_densifyFallback = 0.75;
// hitNode while a walk has not reported a stop.
constexpr int c_noStop = -2;
// The hooks' mark of a cursor stopped by them.
constexpr int32_t c_stoppedByHook = -999;

// Edit-information words.
constexpr unsigned short c_lineEndInserted = 4;
constexpr unsigned short c_lineVertex = 24;     // 8 | 16
constexpr unsigned short c_lineCrossing = 120;  // 8 | 16 | 32 | 64: at a special side
constexpr unsigned short c_lineStopsAtNode = 0x100;

LineEditData& Line(TinCursor* c) { return c->engine->m_lineEditData; }
bool IsNodata(const Tessaron* e, double z) { return z == static_cast<double>(e->m_nodataZ); }
bool Has(const LineEditData& d, unsigned flag) { return d.feature != nullptr && (d.feature->flags & flag) != 0; }

// Weights and tolerances by node position (r: node 1, t: node 2, s: node 3).
double WeightOf(int k, double r, double s, double t) { return k == 1 ? r : (k == 2 ? t : s); }
double TolOf(const TinCursor* c, int k) { return k == 1 ? c->tolR : (k == 2 ? c->tolT : c->tolS); }
constexpr int FirstEnd(int k) { return k == 1 ? 3 : k - 1; }

void SetWeights(TinCursor* c, double r, double s, double t) {
  c->r = c->r0 = r;
  c->s = c->s0 = s;
  c->t = c->t0 = t;
}

void ClearHooks(TinCursor* c) {
  if (c == nullptr) return;
  c->diveStart = nullptr;
  c->diveStep = nullptr;
  c->diveEnd = nullptr;
}

// Parameter of (x, y) along the piece, from the larger component of its
// direction.
double ParamOf(const LineEditData& d, double x, double y) {
  if (std::fabs(d.direction.x) >= std::fabs(d.direction.y)) {
    return d.direction.x != 0.0 ? (x - d.start.x) / d.direction.x : 0.0;
  }
  return (y - d.start.y) / d.direction.y;
}
float LineZAt(const LineEditData& d, double param) { return static_cast<float>(d.startZ + param * d.dz); }

// The surface at p in output form, nodata where there is none. The plane
// of the located triangle only: the engine's interpolator may walk the line
// cursor itself (its recovery profiles), which a line walk must not see.
float SurfaceZ(Tessaron* e, const DDpoint& p) {
  TinCursor* c = e->m_searchHook != nullptr ? e->m_searchHook(e, &p) : nullptr;
  if (c == nullptr || c->triangle < 1 || c->exitSide != 0 || c->loopGuardHit) return e->m_nodataZ;
  if (c->zDirty) e->CompleteCursorZ(c);
  return TIN_CursorPlaneValue(c, e->m_nodataZ);
}

// Whether the cursor stands on `node` in a triangle whose stored corners are
// still the ones it cached, so that the node's place is known without a
// search. Checked against the records, not only the cursor's own flags: a
// cursor keeps its triangle's index across edits that rewrite it.
bool StandsOnNode(Tessaron* e, const TinCursor* c, int node) {
  if (c == nullptr || c->invalid || c->zDirty || c->nextTriangle != 0 || node < 1) return false;
  const int k = c->nodeHit;
  if (k < 1 || k > 3 || c->nodes[k - 1] != node || c->triangle < 1 || c->triangle > e->m_triangleCount) return false;
  const TriNodes& n = e->m_tnod.GetElement(c->triangle);
  if (n.node[0] != c->nodes[0] || n.node[1] != c->nodes[1] || n.node[2] != c->nodes[2]) return false;
  const DDpoint& xy = e->m_tnxy.GetElement(node);
  return xy.x == c->nodeXY[k - 1].x && xy.y == c->nodeXY[k - 1].y;
}

// ---------------------------------------------------------------------------
// Walk starts

int NoDive(TinCursor*) { return 0; }
// The walk starts at the cursor's startPoint. A piece starts where the one
// before it ended, so the cursor usually stands on that node already; it
// then starts from there as a search would have placed it (on the node,
// entering by no side), otherwise the point is located afresh. Any triangle
// around the node gives the same walk: the steps that turn about the start
// node are passed over by every hook.
int StartAtLineStart(TinCursor* c) {
  Tessaron* e = c->engine;
  const int k = c->nodeHit;
  if (k >= 1 && k <= 3 && c->nodeXY[k - 1].x == c->startPoint.x && c->nodeXY[k - 1].y == c->startPoint.y &&
      StandsOnNode(e, c, c->nodes[k - 1])) {
    c->r = c->r0 = k == 1 ? 1.0 : 0.0;
    c->t = c->t0 = k == 2 ? 1.0 : 0.0;
    c->s = c->s0 = k == 3 ? 1.0 : 0.0;
    c->entrySide = 0;
    c->edgeHit = 0;
    c->exitSide = 0;
    return 0;
  }
  e->SetLineCursor(c);
  return 0;
}
// The same, and no densification point chosen yet.
int LineStartReset(TinCursor* c) {
  Line(c).param = 0.0;
  return StartAtLineStart(c);
}

// ---------------------------------------------------------------------------
// Stops

// Ends the walk at x, the cursor standing in its current triangle; the
// caller has set the weights.
void EndWalkAt(TinCursor* c, int* result, const DDpoint& x, float z) {
  *result = 0;
  c->point = x;
  c->previousTriangle = c_stoppedByHook;
  c->nextTriangle = 0;
  c->exitSide = 0;
  Line(c).stopPoint = DDDpoint{x.x, x.y, z};
}

void ZFromLine(TinCursor* c) {
  Tessaron* e = c->engine;
  LineEditData& d = e->m_lineEditData;
  if (d.stopPoint.z == e->m_nodataZ && !IsNodata(e, d.dz)) {
    d.param = ParamOf(d, d.stopPoint.x, d.stopPoint.y);
    d.stopPoint.z = LineZAt(d, d.param);
  }
}

// Under the constant-elevation option, node position k takes the start
// elevation, in the cursor and in storage.
void ApplyConstantZ(TinCursor* c, int k) {
  Tessaron* e = c->engine;
  LineEditData& d = e->m_lineEditData;
  if (!Has(d, TinFeatureConstantZ) || d.startZ == e->m_nodataZ || c->nodeZ[k - 1] == d.startZ) return;
  c->nodeZ[k - 1] = d.startZ;
  c->hasNodataZ = c->nodeZ[0] == e->m_nodataZ || c->nodeZ[1] == e->m_nodataZ || c->nodeZ[2] == e->m_nodataZ;
  float stored = d.startZ;
  if (e->m_zFactor != 1.0f) stored /= e->m_zFactor;
  e->PutNodeZ(c->nodes[k - 1], stored);
  if (stored < e->m_zMin) e->m_zMin = stored;
  if (stored > e->m_zMax) e->m_zMax = stored;
  if (e->m_breaklineWork != nullptr) e->m_breaklineWork->zChanged = true;
}

// The corners' elevations, which a walk reads only where it stops: the
// sides it passes need none.
void CompleteZ(TinCursor* c) {
  if (c->zDirty) c->engine->CompleteCursorZ(c);
}

// Stops at node position k of the cursor's triangle. With `skipCurrent` a
// stop at the piece's own start node is ignored (false returned).
bool StopAtCorner(TinCursor* c, int* result, int k, bool skipCurrent) {
  LineEditData& d = Line(c);
  const int n = c->nodes[k - 1];
  if (skipCurrent && n == d.currentNode) return false;
  CompleteZ(c);
  ApplyConstantZ(c, k);
  SetWeights(c, k == 1 ? 1.0 : 0.0, k == 3 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0);
  c->nodeHit = k;
  c->edgeHit = 0;
  d.hitNode = n;
  EndWalkAt(c, result, c->nodeXY[k - 1], c->nodeZ[k - 1]);
  ZFromLine(c);
  return true;
}

// Elevation of a stop on a special side between positions a and b.
float SideStopZ(TinCursor* c, int a, int b, double wA, double wB, const DDpoint& x, bool conforming) {
  CompleteZ(c);
  Tessaron* e = c->engine;
  LineEditData& d = e->m_lineEditData;
  const float nodata = e->m_nodataZ;
  const float zA = c->nodeZ[a - 1], zB = c->nodeZ[b - 1];
  const bool endWithoutZ = zA == nodata || zB == nodata;
  const bool lineZ = !IsNodata(e, d.dz);
  auto line = [&] {
    d.param = ParamOf(d, x.x, x.y);
    return LineZAt(d, d.param);
  };
  if (conforming && Has(d, TinFeatureConstantZ)) return d.startZ;
  if (endWithoutZ) return lineZ ? line() : nodata;
  if (!conforming && Has(d, TinFeatureConstantZ)) return d.startZ;
  if (Has(d, TinFeatureBreaksSurface) && lineZ) return line();
  return static_cast<float>(wA * zA + wB * zB);
}

// Elevation of a densification point, or of a walk's end off every node.
float DensifiedZ(TinCursor* c, const DDpoint& p) {
  Tessaron* e = c->engine;
  LineEditData& d = e->m_lineEditData;
  if (IsNodata(e, d.dz)) return SurfaceZ(e, p);
  if (Has(d, TinFeatureConstantZ)) return d.startZ;
  if (Has(d, TinFeatureZFromSurface)) return SurfaceZ(e, p);
  return LineZAt(d, d.param);
}

// The stop on special side k at crossing x with weights (r, s, t).
void StopOnSide(TinCursor* c, int* result, int k, double r, double s, double t, const DDpoint& x, float z) {
  SetWeights(c, r, s, t);
  EndWalkAt(c, result, x, z);
  c->nodeHit = 0;
  c->edgeHit = k;
  Line(c).hitNode = -1;
}

DDpoint Mix(const TinCursor* c, int a, int b, double wA, double wB) {
  const DDpoint& A = c->nodeXY[a - 1];
  const DDpoint& B = c->nodeXY[b - 1];
  return DDpoint{wA * A.x + wB * B.x, wA * A.y + wB * B.y};
}

// Conforming: the pending densification point lies in the cursor's
// triangle. Stops there, or at a node or crossing within the tolerances of
// it. k is the side the walk is leaving by (0: the walk ends here), x and
// (r, s, t) that crossing.
void StopAtDensification(TinCursor* c, int* result, int k, const DDpoint& x, double r, double s, double t) {
  LineEditData& d = Line(c);
  const DDpoint P{d.stopPoint.x, d.stopPoint.y};
  const float z = d.stopPoint.z;
  const double dx2 = P.x - c->nodeXY[1].x, dy2 = P.y - c->nodeXY[1].y;
  const double dx3 = P.x - c->nodeXY[2].x, dy3 = P.y - c->nodeXY[2].y;
  const double rp = c->coefR.x * dy3 - c->coefR.y * dx3;
  const double tp = c->coefT.x * dy3 - c->coefT.y * dx3;
  const double sp = c->coefS.x * dy2 - c->coefS.y * dx2;
  // Side rows: where P lies on a side, by the side being crossed: 0 stops on
  // the crossed side, j > 0 at node j.
  int node = 0;
  bool onCrossedSide = false;
  if (k != 0) {
    static constexpr int c_onSide3[4] = {0, 3, 2, 0};
    static constexpr int c_onSide2[4] = {0, 1, 0, 2};
    static constexpr int c_onSide1[4] = {0, 0, 1, 3};
    const int* row = nullptr;
    if (rp <= c->tolR) row = c_onSide3;
    else if (sp <= c->tolS) row = c_onSide2;
    else if (tp <= c->tolT) row = c_onSide1;
    if (row != nullptr) {
      node = row[k];
      onCrossedSide = node == 0;
    }
  }
  if (!onCrossedSide && node == 0) {
    if (rp >= 1.0 - c->tolR) node = 1;
    else if (sp >= 1.0 - c->tolS) node = 3;
    else if (tp >= 1.0 - c->tolT) node = 2;
  }
  if (onCrossedSide) {
    StopOnSide(c, result, k, r, s, t, x, z);
    d.hitNode = 0;
  } else if (node != 0) {
    StopAtCorner(c, result, node, false);
  } else {
    SetWeights(c, rp, sp, tp);
    c->nodeHit = 0;
    c->edgeHit = 0;
    EndWalkAt(c, result, P, z);
    d.hitNode = 0;
  }
}

// Conforming: the first regular side AB crossed at x from the piece's start.
void Densify(TinCursor* c, int* result, int k, int a, int b, const DDpoint& x, double r, double s, double t) {
  LineEditData& d = Line(c);
  const DDpoint& A = c->nodeXY[a - 1];
  const DDpoint& B = c->nodeXY[b - 1];
  const double ax = A.x - d.start.x, ay = A.y - d.start.y;
  const double bx = B.x - d.start.x, by = B.y - d.start.y;
  const DDvector v = d.directionCopy;
  const double num = (ax * ax + ay * ay) * (v.y * bx - v.x * by) + (bx * bx + by * by) * (v.x * ay - v.y * ax);
  const double den = (v.x * v.x + v.y * v.y) * (bx * ay - by * ax);
  double exit = num / den;
  // The side is crossed, so S is off its line and the circle exists; only
  // rounding at the extremes gets here without a usable exit.
  if (!std::isfinite(exit) || exit <= 0.0) exit = 1.0;
  double tp = c_densifyFraction * exit;
  if (tp >= c_densifyCap) tp = c_densifyFallback;
  d.param = tp;
  const DDpoint P{d.start.x + tp * d.direction.x, d.start.y + tp * d.direction.y};
  d.stopPoint = DDDpoint{P.x, P.y, d.stopPoint.z};
  d.stopPoint.z = DensifiedZ(c, P);
  d.hitNode = 0;
  if (ParamOf(d, x.x, x.y) < tp) return;  // P lies beyond this side: walk on
  StopAtDensification(c, result, k, x, r, s, t);
}

// Conforming: whether the piece passes through end q, by the angle at q.
double ThroughCosine(const LineEditData& d, const DDpoint& q) {
  double ux = q.x - d.start.x, uy = q.y - d.start.y;
  double wx = d.start.x + d.directionCopy.x - q.x, wy = d.start.y + d.directionCopy.y - q.y;
  const double lu = std::sqrt(ux * ux + uy * uy), lw = std::sqrt(wx * wx + wy * wy);
  if (lu > 0.0) ux /= lu, uy /= lu;
  if (lw > 0.0) wx /= lw, wy /= lw;
  return ux * wx + uy * wy;
}

bool IsRegularSide(Tessaron* e, TinCursor* c, int k) {
  EdgeInfo info;
  e->GetEdgeInfo(c->triangle, k - 1, &info);
  return (info.attribute & c_edgeRegular) != 0 && info.triangle != 0;
}

void ConstrainedCrossing(TinCursor* c, int* result, int k, double r, double s, double t) {
  Tessaron* e = c->engine;
  LineEditData& d = e->m_lineEditData;
  const int a = FirstEnd(k), b = k;
  const double wA = WeightOf(a, r, s, t), wB = WeightOf(b, r, s, t);
  const double eA = TolOf(c, a), eB = TolOf(c, b);
  d.atFirstEnd = wB < eB;
  const bool inside = wB >= eB && wA >= eA;
  if (inside && IsRegularSide(e, c, k)) {
    d.nodeStop = false;
    d.sideStop = false;
    if (e->m_breaklineWork != nullptr && e->m_breaklineWork->collecting)
      e->AppendEdgeCursor(TriangleSide{c->triangle, k});
    return;
  }
  if (inside) {
    d.nodeStop = false;
    d.sideStop = true;
    c->edgeHit = k;
    DDpoint x = Mix(c, a, b, wA, wB);
    const int m = e->CheckNodeHit(c, k, x);
    if (m == 0) {
      StopOnSide(c, result, k, r, s, t, x, SideStopZ(c, a, b, wA, wB, x, false));
      return;
    }
    d.sideStop = false;
    StopAtCorner(c, result, m, true);
    return;
  }
  d.sideStop = false;
  d.nodeStop = true;
  StopAtCorner(c, result, d.atFirstEnd ? a : b, true);
}

void ConformingCrossing(TinCursor* c, int* result, int k, double r, double s, double t) {
  Tessaron* e = c->engine;
  LineEditData& d = e->m_lineEditData;
  const int a = FirstEnd(k), b = k;
  const double wA = WeightOf(a, r, s, t), wB = WeightOf(b, r, s, t);
  const DDpoint x = Mix(c, a, b, wA, wB);
  if (d.param != 0.0 && ParamOf(d, x.x, x.y) >= d.param) {
    StopAtDensification(c, result, k, x, r, s, t);
    return;
  }
  d.atFirstEnd = d.atSecondEnd = false;
  if (wB == 0.0) {
    d.atFirstEnd = true;
  } else if (wA == 0.0) {
    d.atSecondEnd = true;
  } else {
    const double ca = ThroughCosine(d, c->nodeXY[a - 1]), cb = ThroughCosine(d, c->nodeXY[b - 1]);
    const bool pa = ca > c_throughEndCosine, pb = cb > c_throughEndCosine;
    if (pa && pb) {
      d.atFirstEnd = ca >= cb;
      d.atSecondEnd = !d.atFirstEnd;
    } else {
      d.atFirstEnd = pa;
      d.atSecondEnd = pb;
    }
  }
  if (!d.atFirstEnd && !d.atSecondEnd) {
    d.nodeStop = false;
    if (!IsRegularSide(e, c, k)) {
      d.sideStop = true;
      StopOnSide(c, result, k, r, s, t, x, SideStopZ(c, a, b, wA, wB, x, true));
      return;
    }
    d.sideStop = false;
    if (d.param != 0.0) return;
    Densify(c, result, k, a, b, x, r, s, t);
    return;
  }
  d.sideStop = false;
  d.nodeStop = true;
  StopAtCorner(c, result, d.atFirstEnd ? a : b, true);
}

// A located step: the walk reached its target, left the hull, or ended off
// every node by rounding.
void LocatedStep(TinCursor* c, int* result, int node, bool conforming) {
  Tessaron* e = c->engine;
  LineEditData& d = e->m_lineEditData;
  if (c->exitSide != 0) {
    // Beyond the hull: the hull side is a special side to the line.
    const int k = c->exitSide;
    const int a = FirstEnd(k), b = k;
    const double wA = WeightOf(a, c->r0, c->s0, c->t0), wB = WeightOf(b, c->r0, c->s0, c->t0);
    const DDpoint x = Mix(c, a, b, wA, wB);
    d.sideStop = true;
    d.nodeStop = false;
    StopOnSide(c, result, k, c->r0, c->s0, c->t0, x, SideStopZ(c, a, b, wA, wB, x, conforming));
    return;
  }
  if (conforming && d.param != 0.0) {
    const DDpoint q = node != 0 ? c->nodeXY[node - 1] : c->point;
    if (ParamOf(d, q.x, q.y) >= d.param) {
      StopAtDensification(c, result, 0, q, c->r0, c->s0, c->t0);
      return;
    }
  }
  if (node != 0) {
    d.nodeStop = true;
    d.sideStop = false;
    StopAtCorner(c, result, node, false);
    return;
  }
  const DDpoint p = c->point;
  d.param = ParamOf(d, p.x, p.y);
  float z = d.startZ;
  if (IsNodata(e, d.dz) || Has(d, TinFeatureZFromSurface)) z = SurfaceZ(e, p);
  else if (!Has(d, TinFeatureConstantZ)) z = LineZAt(d, d.param);
  SetWeights(c, c->r, c->s, c->t);
  EndWalkAt(c, result, p, z);
  d.hitNode = 0;
}

int SegmentStep(TinCursor* c, int* result, double r, double s, double t, int startNode, int node, bool conforming) {
  if (startNode != 0 && node == startNode) return 0;
  if (*result == 0) {
    CompleteZ(c);
    LocatedStep(c, result, node, conforming);
  } else if (*result >= -3 && *result <= -1) {
    if (conforming) ConformingCrossing(c, result, -*result, r, s, t);
    else ConstrainedCrossing(c, result, -*result, r, s, t);
  }
  return 0;
}

int ConstrainedLineStep(TinCursor* c, int* result, double r, double s, double t, int startNode, int node) {
  return SegmentStep(c, result, r, s, t, startNode, node, false);
}
int ConformingLineStep(TinCursor* c, int* result, double r, double s, double t, int startNode, int node) {
  return SegmentStep(c, result, r, s, t, startNode, node, true);
}

// Re-walks after a merge: a step this close to a node stops at it.
int SnapStep(TinCursor* c, int* result, double r, double s, double t, int startNode, int node, bool conforming) {
  int snapped = 0;
  if (r > c_snapWeight) snapped = 1;
  else if (s > c_snapWeight) snapped = 3;
  else if (t > c_snapWeight) snapped = 2;
  if (snapped != 0 && snapped != startNode) {
    r = snapped == 1 ? 1.0 : 0.0;
    s = snapped == 3 ? 1.0 : 0.0;
    t = snapped == 2 ? 1.0 : 0.0;
    *result = 0;
    node = snapped;
  }
  return SegmentStep(c, result, r, s, t, startNode, node, conforming);
}
int ConstrainedSnapStep(TinCursor* c, int* result, double r, double s, double t, int startNode, int node) {
  return SnapStep(c, result, r, s, t, startNode, node, false);
}
int ConformingSnapStep(TinCursor* c, int* result, double r, double s, double t, int startNode, int node) {
  return SnapStep(c, result, r, s, t, startNode, node, true);
}

// Collecting walk: every side the piece crosses off its ends.
int CollectCrossedSides(TinCursor* c, int* result, double, double, double, int, int node) {
  if (*result >= -3 && *result <= -1 && node == 0) c->engine->AppendEdgeCursor(TriangleSide{c->triangle, -*result});
  return 0;
}

// Side `side` of triangle t, seen from both of its triangles, gets the
// line's attribute and tag.
void MarkSide(Tessaron* e, int t, int side) {
  const LineEditData& d = e->m_lineEditData;
  EdgeInfo info;
  e->GetEdgeInfo(t, side - 1, &info);
  const int attribute = Has(d, TinFeatureBreaksSurface) ? c_edgeSurfaceBreak : c_edgeSpecial;
  const int tag = d.feature != nullptr ? d.feature->tagValue : 0;
  e->UpdateEdgeInfo(t, side - 1, info.triangle, info.side, attribute, tag);
  if (info.triangle != 0) e->UpdateEdgeInfo(info.triangle, info.side - 1, t, side, attribute, tag);
}

// Marking walk along a piece that is an edge chain: each side joining two
// consecutive nodes of the walk gets the line's attribute and tag, on both
// of its sides.
int MarkLineSides(TinCursor* c, int* result, double r, double s, double, int startNode, int node) {
  Tessaron* e = c->engine;
  if (node < 1) {
    if (c->nextTriangle < 1) {
      e->AddEditError(TinProcessMarkSpecialEdges, TinInvalidIndex, nullptr, nullptr);
      return 0;
    }
    // A crossing off the ends (rounding): it is taken at the end that
    // carries weight, and the next step starts on that node.
    const double z = e->m_triangleZero;
    node = r > z ? 1 : (s > z ? 3 : 2);
    const TriNodes& next = e->m_tnod.GetElement(c->nextTriangle);
    for (int j = 0; j < 3; ++j) {
      if (next.node[j] == c->nodes[node - 1]) {
        c->nodeHit = j + 1;
        c->r0 = j == 0 ? 1.0 : 0.0;
        c->t0 = j == 1 ? 1.0 : 0.0;
        c->s0 = j == 2 ? 1.0 : 0.0;
      }
    }
  }
  (void)result;
  if (startNode < 1 || startNode > 3 || node == startNode) return 0;
  MarkSide(e, c->triangle, node == TIN_NextSide(startNode) ? node : startNode);
  return 0;
}

// Marks the piece between nodes `from` and `to` when the line cursor stands
// on one of them and a side around it joins the two: the marking walk's
// result without its search and walk. False when no such side is found
// (the caller walks).
bool MarkPieceAround(Tessaron* e, int from, int to) {
  TinCursor* c = e->m_lineCursor;
  if (from == to) return false;
  if (!StandsOnNode(e, c, to)) {
    if (!StandsOnNode(e, c, from)) return false;
    std::swap(from, to);
  }
  // Clockwise about `to`, then, from a hull side, the other way. In each
  // triangle `to` is at position k, its two neighbours at k + 1 (side k + 1
  // joins them) and k - 1 (side k).
  const long limit = static_cast<long>(e->m_triangleCount) + 1;
  for (int way = 0; way < 2; ++way) {
    int t = c->triangle, k = c->nodeHit;
    for (long n = 0; n < limit; ++n) {
      const TriNodes& tn = e->m_tnod.GetElement(t);
      const int next = TIN_NextSide(k), prev = TIN_PreviousSide(k);
      if (tn.node[next - 1] == from) {
        MarkSide(e, t, next);
        return true;
      }
      if (tn.node[prev - 1] == from) {
        MarkSide(e, t, k);
        return true;
      }
      EdgeInfo across;
      e->GetEdgeInfo(t, (way == 0 ? next : k) - 1, &across);
      if (across.triangle == 0) break;
      t = across.triangle;
      if (t == c->triangle) return false;
      const TriNodes& nb = e->m_tnod.GetElement(t);
      k = nb.node[0] == to ? 1 : (nb.node[1] == to ? 2 : (nb.node[2] == to ? 3 : 0));
      if (k == 0) return false;
    }
  }
  return false;
}

// One walk of the line cursor from `from` to `to` with the given hooks,
// which are removed again when it ends.
void WalkLine(Tessaron* e, TinDiveHook start, TinDiveStepHook step, const DDDpoint& from, const DDDpoint& to) {
  TinCursor* c = e->m_lineCursor;
  c->diveStart = start;
  c->diveStep = step;
  c->diveEnd = NoDive;
  c->startPoint = DDpoint{from.x, from.y};
  e->m_lineEditData.hitNode = c_noStop;
  const DDpoint target{to.x, to.y};
  e->MoveCursor(c, &target);
  ClearHooks(c);
  BreaklineWork* w = e->m_breaklineWork;
  if (w != nullptr && w->zChanged) {
    // Node elevations were rewritten: cursors caching them must reload.
    w->zChanged = false;
    e->InvalAllCursors();
  }
}

// Holds the work record for the length of one line insertion and leaves the
// engine as a line insertion must on every return: no work record, no
// hooks on the line cursor, the line-swap flag off, stale counts dropped.
class LineInsertionScope {
 public:
  explicit LineInsertionScope(Tessaron* e) : m_engine(e) {
    e->m_breaklineWork = new (std::nothrow) BreaklineWork;
  }
  ~LineInsertionScope() {
    Tessaron* e = m_engine;
    if (BreaklineWork* w = e->m_breaklineWork) {
      while (EdgeCursor_* c = w->head) {
        TIN_UnlinkEdgeCursor(w->head, w->tail, c);
        e->RecycleEdgeCursor(c);
      }
      delete w;
    }
    e->m_breaklineWork = nullptr;
    ClearHooks(e->m_lineCursor);
    e->m_lineSwapMode = false;
    e->m_cachedType4Edges = e->m_cachedType2Edges = e->m_cachedTaggedEdges = -1;
    e->m_cachedRegularEdges = e->m_cachedOutsideAreaEdges = -1;
  }
  LineInsertionScope(const LineInsertionScope&) = delete;
  LineInsertionScope& operator=(const LineInsertionScope&) = delete;
  bool Ready() const { return m_engine->m_breaklineWork != nullptr; }

 private:
  Tessaron* m_engine;
};

bool UsableEnd(const DDDpoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

// ---------------------------------------------------------------------------
// Entry points

TinCursor* Tessaron::CheckLineData(DDDpoint* p, int& node) {
  if (node > m_nodeCount || (node < 0 && node != c_featureNodeAtPoint)) {
    AddEditError(TinProcessAddLine, TinNoCoincidentNode, p, nullptr);
    return nullptr;
  }
  if (node > 0) {
    DDpoint xy;
    GetNodeXY(node, &xy);
    p->x = xy.x;
    p->y = xy.y;
  }
  const DDpoint xy{p->x, p->y};
  TinCursor* c = m_searchHook(this, &xy);
  if (c == nullptr || c->loopGuardHit) return nullptr;
  const int hit = GetNodeHit(c);
  if (node == c_featureNodeAtPoint) {
    node = hit;
    return c;
  }
  if (node > 0 && hit != node) {
    AddEditError(TinProcessAddLine, TinNoCoincidentNode, p, nullptr);
    return nullptr;
  }
  return c;
}

int Tessaron::AddLineZ(DDDpoint* p1, DDDpoint* p2, TinFeature* f) {
  if (p1 == nullptr || p2 == nullptr || f == nullptr) {
    SetErrorInfo(L"Line without points or feature", L"AddLineZ", TinNullArgument);
    return 0;
  }
  if (p1->z == m_nodataZ || p2->z == m_nodataZ) {
    AddEditError(TinProcessAddLine, TinInvalidZ, p1, p2);
    return 0;
  }
  if (!UsableEnd(*p1) || !UsableEnd(*p2)) {
    SetErrorInfo(L"Line end with a non-finite coordinate or elevation", L"AddLineZ", TinInvalidArgument);
    AddEditError(TinProcessAddLine, TinInvalidArgument, p1, p2);
    return 0;
  }
  if (!ReadyToInsert(DDpoint{p1->x, p1->y}, L"AddLineZ") || !ReadyToInsert(DDpoint{p2->x, p2->y}, L"AddLineZ")) {
    AddEditError(TinProcessAddLine, TinInvalidArgument, p1, p2);
    return 0;
  }
  m_searchType = SearchDefault;
  LineInsertionScope scope(this);
  if (!scope.Ready()) {
    SetErrorInfo(L"No memory for the line's work record", L"AddLineZ", TinNoMemory);
    return 0;
  }
  // The ends are inserted with stored elevations; the caller's are output
  // form.
  auto resolve = [this](DDDpoint* p, int32_t& node) {
    // A node the line cursor stands on (where the previous piece ended) is
    // known to be where its coordinates lead; only other ends are searched.
    const bool known = node > 0 && node <= m_nodeCount && StandsOnNode(this, m_lineCursor, node);
    int n = node;
    TinCursor* c = known ? m_lineCursor : CheckLineData(p, n);
    node = n;
    if (c == nullptr) return false;
    if (node == 0) {
      DDDpoint q = *p;
      UndoZFactor(q.z);
      const int inserted = AddPointToCursor(c, &q, c_lineEndInserted, false, 0);
      if (inserted <= 0) return false;
      node = inserted;
    }
    DDpoint xy;
    GetNodeXY(node, &xy);
    p->x = xy.x;
    p->y = xy.y;
    return true;
  };
  if (!resolve(p2, f->node2) || !resolve(p1, f->node1)) return 0;

  LineEditData& d = m_lineEditData;
  d = LineEditData{};
  d.feature = f;
  if (m_zFactor == 1.0f) {
    d.start = *p1;
    d.end = *p2;
  } else {
    GetNodeXYZ(f->node1, &d.start);
    GetNodeXYZ(f->node2, &d.end);
  }
  d.startZ = d.start.z;
  d.endZ = d.end.z;
  d.currentNode = f->node1;
  if (f->node1 == f->node2) return 1;
  return RunLineSegments(*p1, *p2, f->node2, false);
}

int Tessaron::AddNodeToNodeLine(TinFeature* f, int node1, int node2) {
  if (f == nullptr || node1 < 1 || node2 < 1 || node1 > m_nodeCount || node2 > m_nodeCount || m_triangleCount < 1) {
    SetErrorInfo(L"Line between nodes that do not exist", L"TIN_AddNodeToNodeLine", TinInvalidIndex);
    return 1;
  }
  if (m_searchHook == nullptr) PrepareSearch();
  LineInsertionScope scope(this);
  if (!scope.Ready()) {
    SetErrorInfo(L"No memory for the line's work record", L"TIN_AddNodeToNodeLine", TinNoMemory);
    return 1;
  }
  LineEditData& d = m_lineEditData;
  d = LineEditData{};
  d.feature = f;
  GetNodeXYZ(node1, &d.start);
  GetNodeXYZ(node2, &d.end);
  d.startZ = d.start.z;
  d.endZ = d.end.z;
  d.currentNode = node1;
  if (node1 != node2) RunLineSegments(d.start, d.end, node2, true);
  return 1;
}

// ---------------------------------------------------------------------------
// The segment loop

int Tessaron::RunLineSegments(const DDDpoint& p1, const DDDpoint& p2, int node2, bool fromNodes) {
  LineEditData& d = m_lineEditData;
  TinCursor* c = m_lineCursor;
  const bool conforming = m_triangulationMode == 0;
  const TinDiveHook start = conforming ? LineStartReset : StartAtLineStart;
  const TinDiveStepHook step = conforming ? ConformingLineStep : ConstrainedLineStep;
  const TinDiveStepHook snap = conforming ? ConformingSnapStep : ConstrainedSnapStep;
  auto report = [&] {
    if (fromNodes) SetErrorInfo(L"Numerical problems", L"TIN_AddNodeToNodeLine", TinNumericalProblem);
    else AddEditError(TinProcessAddLine, TinNumericalProblem, &p1, &p2);
  };
  auto fail = [&] {
    report();
    return 0;
  };
  const double nodata = m_nodataZ;
  int result = 1;
  int previousEnd = -1;
  int segments = 0;
  while (d.currentNode != node2) {
    const DDDpoint S = d.start;
    d.direction = DDvector{d.end.x - S.x, d.end.y - S.y};
    d.dz = d.startZ == m_nodataZ || d.endZ == m_nodataZ ? nodata : static_cast<double>(d.endZ) - d.startZ;
    d.directionCopy = d.direction;
    d.walkTarget = d.end;
    d.targetNode = node2;
    BreaklineWork* w = m_breaklineWork;
    w->collecting = !conforming;
    WalkLine(this, start, step, S, d.walkTarget);
    w->collecting = false;
    w->collected = !conforming && d.hitNode == d.targetNode && !c->loopGuardHit;
    if (!w->collected) DropQueuedEdges();
    int moves = 0;
    int previousTarget = -1;
    bool merged = false;
    while (d.hitNode != d.targetNode) {
      if (c->loopGuardHit || d.hitNode == c_noStop) return fail();
      const unsigned short flags =
          c->crossedEdgeKind == c_crossedBreaking || c->crossedEdgeKind == c_crossedNonBreaking ? c_lineCrossing
                                                                                                 : c_lineVertex;
      if (d.hitNode > 0) {
        SetNodeEditInfo(d.hitNode, static_cast<unsigned short>(GetNodeEditInfo(d.hitNode) | flags | c_lineStopsAtNode));
      } else {
        DDDpoint q = d.stopPoint;
        UndoZFactor(q.z);
        const int n = AddPointToCursor(c, &q, flags, false, 0);
        if (n <= 0) return fail();
        if (m_zFactor == 1.0f) d.stopPoint = q;
        d.hitNode = n;
      }
      if (d.hitNode == d.targetNode) {
        // The stop merged with the target: once, walk again with the
        // snapping hooks; twice in a row, take the target as reached.
        if (!merged) {
          merged = true;
          WalkLine(this, start, snap, S, d.walkTarget);
          continue;
        }
        report();
        result = 0;
        break;
      }
      merged = false;
      d.targetNode = d.hitNode;
      DDpoint xy;
      GetNodeXY(d.targetNode, &xy);
      d.walkTarget = DDDpoint{xy.x, xy.y, d.stopPoint.z};
      if (d.targetNode == previousTarget || moves >= c_maxMoves) return fail();
      previousTarget = d.targetNode;
      ++moves;
      WalkLine(this, start, step, S, d.walkTarget);
    }

    const DDDpoint R = d.walkTarget;
    d.direction = DDvector{R.x - S.x, R.y - S.y};
    d.dz = d.startZ == m_nodataZ || R.z == m_nodataZ ? nodata : static_cast<double>(R.z) - d.startZ;
    d.directionCopy = d.direction;
    if (conforming) {
      if (!MarkPieceAround(this, d.currentNode, d.targetNode)) WalkLine(this, StartAtLineStart, MarkLineSides, S, R);
      m_lineSwapMode = true;
      CheckEdges(1);
      CheckPoints();
      m_lineSwapMode = false;
    } else if (EnforceSegment(S, R) < 0 && !fromNodes) {
      return fail();
    }
    d.startZ = R.z;
    d.currentNode = d.targetNode;
    d.start = R;
    if (d.currentNode == previousEnd || segments >= c_maxSegments) return fail();
    previousEnd = d.currentNode;
    ++segments;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Constrained pieces

void Tessaron::DropQueuedEdges() {
  while (EdgeCursor_* c = m_edgeCursorTail) {
    TIN_UnlinkEdgeCursor(m_edgeCursorHead, m_edgeCursorTail, c);
    RecycleEdgeCursor(c);
  }
}

int Tessaron::EnforceSegment(const DDDpoint& s, const DDDpoint& r) {
  BreaklineWork* w = m_breaklineWork;
  w->swapSteps = 0;
  w->from = DDpoint{s.x, s.y};
  w->to = DDpoint{r.x, r.y};
  // The piece's first walk, from s, may have queued its crossings already.
  bool fromR = !w->collected;
  bool walk = !w->collected;
  w->collected = false;
  for (;;) {
    if (walk && fromR) WalkLine(this, StartAtLineStart, CollectCrossedSides, r, s);
    else if (walk) WalkLine(this, StartAtLineStart, CollectCrossedSides, s, r);
    walk = true;
    fromR = !fromR;
    const int res = S_SwapAwayEdges();
    if (res == 0) break;
    if (res < 0) {
      DropQueuedEdges();
      return -1;
    }
  }
  const LineEditData& d = m_lineEditData;
  if (!MarkPieceAround(this, d.currentNode, d.targetNode)) WalkLine(this, StartAtLineStart, MarkLineSides, s, r);
  // The new edges join the queue for the Delaunay check; the piece itself
  // is special now and stays.
  if (w->head != nullptr) {
    if (m_edgeCursorTail == nullptr) {
      m_edgeCursorHead = w->head;
    } else {
      m_edgeCursorTail->next = w->head;
      w->head->prev = m_edgeCursorTail;
    }
    m_edgeCursorTail = w->tail;
  }
  w->head = w->tail = nullptr;
  w->count = 0;
  m_lineSwapMode = true;
  TIN_LeanRestoreAroundPiece(this);
  CheckEdges(1);
  CheckPoints();
  m_lineSwapMode = false;
  return 1;
}

namespace {

// The general step of S_SwapAwayEdges for the cursor at the head of the
// engine's queue: 2 to go on, else what S_SwapAwayEdges returns.
constexpr int c_swapGoOn = 2;

int StepLimitReached(Tessaron* e) {
  e->SetErrorInfo(L"Numerical problems", L"S_SwapAwayEdges", TinNumericalProblem);
  return -1;
}

int SwapAwayHead(Tessaron* e) {
  BreaklineWork* w = e->m_breaklineWork;
  const DDpoint S = w->from, R = w->to;
  auto crosses = [&](const DDDpoint& a, const DDDpoint& b) {
    return TIN_CrossesPiece(S, R, DDpoint{a.x, a.y}, DDpoint{b.x, b.y});
  };
  EdgeCursor_* c = e->m_edgeCursorHead;
  if (c == nullptr) return 0;
  TIN_UnlinkEdgeCursor(e->m_edgeCursorHead, e->m_edgeCursorTail, c);
  bool keep = false;
  if (e->CheckSideConvex(c) != 0) {
    if (!crosses(c->p1, c->p2)) {
      // Collected twice and already swapped away.
    } else {
      const TriangleSide before = c->side;
      e->SwapEdge(c, 0);
      if (c->side == before) {
        // A border of the data area, which a constrained swap keeps.
        e->RecycleEdgeCursor(c);
        e->SetErrorInfo(L"A line piece crosses a border that cannot be swapped", L"S_SwapAwayEdges",
                        TinNumericalProblem);
        return -1;
      }
      keep = true;
      if (!crosses(c->pA, c->pB)) {
        TIN_LinkAtTail(w->head, w->tail, c);
        ++w->count;
      } else {
        TIN_LinkAtTail(e->m_edgeCursorHead, e->m_edgeCursorTail, c);
      }
    }
  } else if (c->triangleB != 0 && crosses(c->p1, c->p2)) {
    if (e->m_edgeCursorHead != nullptr && e->m_edgeCursorHead->side == c->side) {
      EdgeCursor_* h = e->m_edgeCursorHead;
      TIN_UnlinkEdgeCursor(e->m_edgeCursorHead, e->m_edgeCursorTail, h);
      e->RecycleEdgeCursor(h);
      e->RecycleEdgeCursor(c);
      return 1;
    }
    if (e->m_edgeCursorHead != nullptr) {
      c->needsLoad = true;
      TIN_LinkAtTail(e->m_edgeCursorHead, e->m_edgeCursorTail, c);
      keep = true;
    }
  }
  if (!keep) e->RecycleEdgeCursor(c);
  if (++w->swapSteps >= c_maxSwapSteps) return StepLimitReached(e);
  return c_swapGoOn;
}

}  // namespace

int Tessaron::S_SwapAwayEdges() {
  // The lean loop works off what is plain; each side it leaves gets one
  // general step, and the lean loop goes on after it.
  for (;;) {
    switch (TIN_LeanSwapAwayEdges(this)) {
      case LeanSwapResult::Done: return 0;
      case LeanSwapResult::CollectAgain: return 1;
      case LeanSwapResult::StepLimit: return StepLimitReached(this);
      case LeanSwapResult::HandOver: break;
    }
    const int res = SwapAwayHead(this);
    if (res != c_swapGoOn) return res;
  }
}
