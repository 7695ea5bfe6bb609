// General point insertion: one point into a TIN that may carry special
// edges, tags, an outside mask, a battery of cursors and pending points.
//
// The located cursor decides the case: a node hit merges the point into the
// node; a point on a side (after the side hit is refined: the point is
// projected onto the side, snapped to a node near the projection, or the hit
// is dropped) splits that side and the triangle beyond it; a point inside
// splits its triangle into three; a point beyond the hull gets a fan of new
// triangles over every hull side it sees strictly. Full edge records are
// carried into the new triangles, so attributes and tags stay on both halves
// of a split side; new triangles inherit the outside-mask bit and the tag of
// the triangle they were cut from. The sides opposite the new node are queued
// as edge cursors and CheckEdges restores the Delaunay property; then the
// pending points are inserted, each followed by its own restoration.
//
// Exactness: every triangle written is strictly clockwise and the hull stays
// convex, whatever the rounding of the walk and of the projection. Before a
// side is split, the four (two on the hull) new triangles are tested with the
// exact orientation predicate, and a hull side is split only at a point
// exactly on its line; a split that fails the test places the point by exact
// orientation instead (three-way split, a split at the original point,
// the triangle across, or a hull extension), and the hull fan is grown only
// over sides the point sees strictly.
//
// Bounds: the hull walks stop after as many steps as the TIN has triangles,
// the pending points after c_maxPendingInsertions per call, the swap queue
// after a multiple of the triangle count (CheckEdges); a bound reached is
// recorded in the engine's error information and the TIN stays valid.
#include "tessaron/triangulation/point_insertion.h"

#include <cmath>

#include "tessaron/core/predicates.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/search/search_internal.h"
#include "tessaron/search/search_type_scope_internal.h"
#include "tessaron/search/walking_cursor.h"
#include "tessaron/triangulation/edge_cursor.h"
#include "tessaron/triangulation/editing_internal.h"

namespace {

// Coordinates beyond this would overflow the in-circle arithmetic.
constexpr double c_maxCoordinate = 1e60;
// Pending points inserted by one call at most: a border refined without end
// (points queued on both halves of every split, again and again) stops here.
constexpr long c_maxPendingInsertions = 1000000;

bool UsablePoint(double x, double y) {
  return std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= c_maxCoordinate && std::fabs(y) <= c_maxCoordinate;
}
bool UsablePoint(const DDDpoint& p) { return UsablePoint(p.x, p.y) && std::isfinite(p.z); }

}  // namespace

float TIN_CursorPlaneValue(const TinCursor* c, float nodata) {
  if (c->hasNodataZ) return nodata;
  const double z1 = c->nodeZ[0], z2 = c->nodeZ[1], z3 = c->nodeZ[2];
  const double r = c->r, s = c->s, t = c->t;
  if (c->nodeHit >= 1 && c->nodeHit <= 3) return c->nodeZ[c->nodeHit - 1];
  switch (c->edgeHit) {
    case 1: return static_cast<float>((z1 * r + z3 * s) / (r + s));
    case 2: return static_cast<float>((z1 * r + z2 * t) / (r + t));
    case 3: return static_cast<float>((z3 * s + z2 * t) / (s + t));
    default: return static_cast<float>(z3 * s + z1 * r + z2 * t);
  }
}

namespace {

// Start (node k-1) and end (node k) of 1-based side k, as 0-based positions.
constexpr int StartOf(int k) { return (k + 1) % 3; }
constexpr int EndOf(int k) { return k - 1; }

}  // namespace

// ---------------------------------------------------------------------------
// Pending points

PointCursor_* Tessaron::MakePointCursor() { return TIN_TakeFree(m_freePointCursors); }

void Tessaron::RecyclePointCursor(PointCursor_* c) { TIN_PutFree(m_freePointCursors, c); }

PointCursor_* Tessaron::TakePendingPoint() {
  PointCursor_* c = m_pointCursorTail;
  if (c != nullptr) TIN_Unlink(m_pointCursorHead, m_pointCursorTail, c);
  return c;
}

PointCursor_* Tessaron::NewPointCursor(const DDDpoint& p, bool atHead) {
  PointCursor_* c = MakePointCursor();
  if (c == nullptr) return nullptr;
  c->point = p;
  c->engine = this;
  if (atHead) TIN_LinkAtHead(m_pointCursorHead, m_pointCursorTail, c);
  else TIN_LinkAtTail(m_pointCursorHead, m_pointCursorTail, c);
  return c;
}

PointCursor_* Tessaron::PushPointCursor(const DDDpoint& p) { return NewPointCursor(p, true); }

PointCursor_* Tessaron::AppendPointCursor(const DDDpoint& p) { return NewPointCursor(p, false); }

// ---------------------------------------------------------------------------
// Entry points

bool Tessaron::ReadyToInsert(const DDpoint& p, const wchar_t* process) {
  if (!UsablePoint(p.x, p.y)) {
    SetErrorInfo(L"Point with a non-finite or huge coordinate", process, TinInvalidArgument);
    return false;
  }
  if (m_triangleCount < 1) {
    SetErrorInfo(L"No triangle to insert into", process, TinInvalidArgument);
    return false;
  }
  if (m_searchHook == nullptr) PrepareSearch();
  if (m_searchHook == nullptr) {
    SetErrorInfo(L"No point search", process, TinFailed);
    return false;
  }
  return true;
}

namespace {

using tessaron::internal::SearchTypeScope;

bool Located(const TinCursor* c) { return c != nullptr && c->triangle >= 1 && c->exitSide == 0; }

}  // namespace

int Tessaron::AddPoint(DDDpoint* p) {
  if (p == nullptr) return -1;
  if (!std::isfinite(p->z)) {
    SetErrorInfo(L"Point with a non-finite elevation", L"AddPoint", TinInvalidArgument);
    return -1;
  }
  const DDpoint xy{p->x, p->y};
  if (!ReadyToInsert(xy, L"AddPoint")) return -1;
  TIN_FitBatteryToEditing(this);
  SearchTypeScope scope(this, SearchDefault);
  return AddPointToCursor(m_searchHook(this, &xy), p, NodeSource4, false, 0);
}

int Tessaron::AddPoint(DDpoint* p) {
  if (p == nullptr) return -1;
  const DDpoint xy = *p;
  if (!ReadyToInsert(xy, L"AddPoint")) return -1;
  TIN_FitBatteryToEditing(this);
  SearchTypeScope scope(this, SearchDefault);
  TinCursor* c = m_searchHook(this, &xy);
  if (!Located(c) || c->hasNodataZ || !IsTriangleInsideDataArea(c->triangle)) return -1;
  float z = m_interpolator != nullptr ? m_interpolator(c) : TIN_CursorPlaneValue(c, m_nodataZ);
  UndoZFactor(z);
  DDDpoint q{xy.x, xy.y, z};
  return AddPointToCursor(c, &q, NodeSource4, false, 0);
}

int Tessaron::AddPointToDataArea(DDDpoint* p) {
  if (p == nullptr) return -1;
  if (!std::isfinite(p->z)) {
    SetErrorInfo(L"Point with a non-finite elevation", L"AddPointToDataArea", TinInvalidArgument);
    return -1;
  }
  const DDpoint xy{p->x, p->y};
  if (!ReadyToInsert(xy, L"AddPointToDataArea")) return -1;
  TIN_FitBatteryToEditing(this);
  SearchTypeScope scope(this, SearchDefault);
  TinCursor* c = m_searchHook(this, &xy);
  if (!Located(c) || !IsTriangleInsideDataArea(c->triangle)) return -1;
  return AddPointToCursor(c, p, NodeSource4, false, 0);
}

int Tessaron::AddNode(int node) {
  if (node < 1 || node > m_nodeCount || node > m_tnxy.GetCount() || node > m_tnz.GetCount()) {
    SetErrorInfo(L"No such node", L"AddNode", TinInvalidIndex);
    return -1;
  }
  DDpoint xy;
  GetNodeXY(node, &xy);
  DDDpoint q{xy.x, xy.y, m_tnz.GetElement(node)};
  if (!std::isfinite(q.z)) {
    SetErrorInfo(L"Node with a non-finite elevation", L"AddNode", TinInvalidArgument);
    return -1;
  }
  if (!ReadyToInsert(xy, L"AddNode")) return -1;
  TIN_FitBatteryToEditing(this);
  SearchTypeScope scope(this, SearchDefault);
  return AddPointToCursor(m_searchHook(this, &xy), &q, NodeSource4, false, node);
}

int Tessaron::AddPointToCursor(TinCursor* c, DDDpoint* p, unsigned short flags, bool keepEdgeFlag, int node) {
  if (c == nullptr || p == nullptr || c->loopGuardHit) return 0;
  if (!UsablePoint(*p)) {
    SetErrorInfo(L"Point with a non-finite or huge coordinate or elevation", L"AddPointToCursor", TinInvalidArgument);
    return -1;
  }
  if (node < 0 || node > m_nodeCount) {
    SetErrorInfo(L"No such node", L"AddPointToCursor", TinInvalidIndex);
    return -1;
  }
  const int before = m_nodeCount;
  int result = AddToCursor(c, p, flags, keepEdgeFlag, node);
  if (result <= 0 || (node == 0 && result <= before)) return result;
  CheckEdges(1);
  {
    SearchTypeScope scope(this, SearchForceEdge);
    if (!InsertPendingPoints(nullptr)) result = 0;
  }
  const DDpoint back{p->x, p->y};
  MoveCursor(c, &back);
  return result;
}

bool Tessaron::InsertPendingPoints(int* inserted) {
  long taken = 0;
  while (PointCursor_* q = TakePendingPoint()) {
    if (++taken > c_maxPendingInsertions) {
      RecyclePointCursor(q);
      while (PointCursor_* rest = TakePendingPoint()) RecyclePointCursor(rest);
      SetErrorInfo(L"Pending points beyond the bound; the rest were dropped", L"InsertPendingPoints",
                   TinNumericalProblem);
      return true;
    }
    DDDpoint pt = q->point;
    RecyclePointCursor(q);
    if (!UsablePoint(pt)) continue;
    UndoZFactor(pt.z);
    const DDpoint xy{pt.x, pt.y};
    TinCursor* qc = m_searchHook != nullptr ? m_searchHook(this, &xy) : nullptr;
    if (qc == nullptr || qc->loopGuardHit) return false;
    const int n0 = m_nodeCount;
    const int r = AddToCursor(qc, &pt, static_cast<unsigned short>(NodeSource8 | c_nodeInfoPending), true, 0);
    if (r > 0 && inserted != nullptr) ++*inserted;
    if (r > n0) CheckEdges(1);
  }
  return true;
}

// ---------------------------------------------------------------------------
// The insertion proper

int Tessaron::AddToCursor(TinCursor* c, DDDpoint* p, unsigned short flags, bool keepEdgeFlag, int node) {
  if (c == nullptr || c->triangle < 1 || c->triangle > m_triangleCount) return 0;
  if (m_useSurfaceForDensifiedZ && !c->hasNodataZ && (flags & (NodeSource4 | NodeSource8)) == NodeSource8) {
    float z = TIN_CursorPlaneValue(c, m_nodataZ);
    UndoZFactor(z);
    p->z = z;
  }
  const int t = c->triangle;
  const DDpoint P{p->x, p->y};
  if (c->edgeHit != 0) {
    if (c->exitSide != 0) {
      // Within the weight tolerance beyond a hull side: on the side when
      // the exact orientation does not put the point beyond it.
      const int k = c->exitSide;
      if (TIN_OrientationSign(c->nodeXY[StartOf(k)], c->nodeXY[EndOf(k)], P) <= 0) c->exitSide = 0;
    } else if ((flags & c_nodeInfoPending) == 0) {
      RefineEdgeHit(c);
    }
  }
  const int hit = GetNodeHit(c);
  if (c->nodeHit != 0 && hit != 0)
    return MergeIntoNode(hit, *p, flags, P.x == c->point.x && P.y == c->point.y);
  if (c->exitSide != 0) {
    const int k = c->exitSide;
    if (TIN_OrientationSign(c->nodeXY[StartOf(k)], c->nodeXY[EndOf(k)], P) > 0)
      return ExtendHull(c, t, k, *p, flags, node);
    return PlaceExactly(c, t, *p, flags, keepEdgeFlag, node, 0);
  }
  if (c->edgeHit != 0) {
    const int k = c->edgeHit;
    const DDpoint q = c->point;
    if (IsSplitSound(t, k, q)) return SplitSide(c, t, k, q, *p, flags, keepEdgeFlag, node);
    if ((q.x != P.x || q.y != P.y) && IsSplitSound(t, k, P)) return SplitSide(c, t, k, P, *p, flags, keepEdgeFlag, node);
  }
  return PlaceExactly(c, t, *p, flags, keepEdgeFlag, node, 0);
}

void Tessaron::RefineEdgeHit(TinCursor* c) {
  double r, s, t;
  int flag = 0;
  DDpoint proj;
  const int end = QueryEdgeHitPoint(c, proj);
  if (end != 0) {
    SetNodeHitStatus(end, c, r, s, t, flag);
    return;
  }
  const int near = CheckNodeHit(c, proj);
  if (near != 0) {
    SetNodeHitStatus(near, c, r, s, t, flag);
    return;
  }
  if (IsInsideTriangleNoTolerance(proj, c->nodeXY[0], c->nodeXY[1], c->nodeXY[2]) > 0) {
    c->point = proj;
    return;
  }
  EdgeInfo across;
  GetEdgeInfo(c->triangle, c->edgeHit - 1, &across);
  if (across.triangle != 0 && IsWithinNeighbour(across.triangle, proj)) {
    c->point = proj;
    return;
  }
  // The nearest node within ten snapping tolerances, node 1 first on ties.
  int best = 0;
  double bestD = m_snapping.tol2x100;
  for (int k = 0; k < 3; ++k) {
    const double d = c->dx[k] * c->dx[k] + c->dy[k] * c->dy[k];
    if (d <= bestD && (best == 0 || d < bestD)) best = k + 1, bestD = d;
  }
  if (best != 0) SetNodeHitStatus(best, c, r, s, t, flag);
  else c->edgeHit = 0;
}

bool Tessaron::IsWithinNeighbour(int b, const DDpoint& q) {
  DDpoint n[3];
  QueryTriangleXYs(b, n[0], n[1], n[2]);
  const double xmin = std::fmin(n[0].x, std::fmin(n[1].x, n[2].x)), xmax = std::fmax(n[0].x, std::fmax(n[1].x, n[2].x));
  const double ymin = std::fmin(n[0].y, std::fmin(n[1].y, n[2].y)), ymax = std::fmax(n[0].y, std::fmax(n[1].y, n[2].y));
  if (q.x < xmin || q.x > xmax || q.y < ymin || q.y > ymax) return false;
  for (int k = 1; k <= 3; ++k) {
    const int o = TIN_OrientationSign(n[StartOf(k)], n[EndOf(k)], q);
    if (o == 0) return true;
    if (o > 0) return false;
  }
  return true;
}

bool Tessaron::IsSplitSound(int t, int k, const DDpoint& q) {
  DDpoint n[3];
  QueryTriangleXYs(t, n[0], n[1], n[2]);
  const DDpoint& s = n[StartOf(k)];
  const DDpoint& e = n[EndOf(k)];
  const DDpoint& x = n[k % 3];
  if (TIN_OrientationSign(e, x, q) >= 0 || TIN_OrientationSign(x, s, q) >= 0) return false;
  EdgeInfo across;
  GetEdgeInfo(t, k - 1, &across);
  // A hull side is split only exactly on its line: a point inside would dent
  // the hull, one outside could make a neighbouring hull node reflex.
  if (across.triangle == 0) return TIN_OrientationSign(s, e, q) == 0;
  const TriNodes& b = m_tnod.GetElement(across.triangle);
  const DDpoint y = m_tnxy.GetElement(b.node[across.side % 3]);
  return TIN_OrientationSign(s, y, q) < 0 && TIN_OrientationSign(e, q, y) < 0;
}

int Tessaron::PlaceExactly(TinCursor* c, int t, DDDpoint& p, unsigned short flags, bool keepEdgeFlag, int node,
                           int depth) {
  DDpoint n[3];
  QueryTriangleXYs(t, n[0], n[1], n[2]);
  const DDpoint P{p.x, p.y};
  int o[3], zeros = 0, zeroSide = 0, beyond = 0;
  for (int k = 1; k <= 3; ++k) {
    o[k - 1] = TIN_OrientationSign(n[StartOf(k)], n[EndOf(k)], P);
    if (o[k - 1] == 0) ++zeros, zeroSide = k;
    if (o[k - 1] > 0 && beyond == 0) beyond = k;
  }
  if (beyond != 0) {
    EdgeInfo across;
    GetEdgeInfo(t, beyond - 1, &across);
    if (across.triangle == 0) return ExtendHull(c, t, beyond, p, flags, node);
    if (depth < 2) return PlaceExactly(c, across.triangle, p, flags, keepEdgeFlag, node, depth + 1);
  } else if (zeros == 0) {
    return SplitTriangle(c, t, p, flags, node);
  } else if (zeros == 1 && IsSplitSound(t, zeroSide, P)) {
    return SplitSide(c, t, zeroSide, P, p, flags, keepEdgeFlag, node);
  }
  // On a node exactly (two sides' lines), or a place the walk's rounding
  // left two triangles away: the nearest node of the triangle takes it.
  TriNodes nodes;
  GetTriangleNodes(t, &nodes);
  int best = 0;
  double bestD = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double dx = P.x - n[k].x, dy = P.y - n[k].y, d = dx * dx + dy * dy;
    if (best == 0 || d < bestD) best = k + 1, bestD = d;
  }
  return MergeIntoNode(nodes.node[best - 1], p, flags, bestD == 0.0);
}

int Tessaron::MergeIntoNode(int n, DDDpoint& p, unsigned short flags, bool exact) {
  if (m_useNewZIfSnapped && (flags & NodeSource4) != 0) {
    PutNodeZ(n, p.z);
    WidenZRange(p.z);
  }
  if (!exact) {
    DDpoint xy;
    GetNodeXY(n, &xy);
    p.x = xy.x, p.y = xy.y;
  }
  const unsigned short extra = exact ? c_nodeInfoSnapped : c_nodeInfoSnappedZ;
  SetNodeEditInfo(n, static_cast<unsigned short>(flags | GetNodeEditInfo(n) | extra));
  return n;
}

void Tessaron::WidenZRange(float z) {
  if (z == m_nodataZ) return;
  if (z < m_zMin) m_zMin = z;
  if (z > m_zMax) m_zMax = z;
}

int Tessaron::LinkNode(const DDDpoint& p, unsigned short flags, int node, bool moved) {
  if (node == 0) {
    node = m_nodeCount + 1;
    m_nodeCount = node;
    PutNodeXYZ(node, &p);
    SetNodeEditInfo(node, flags);
  } else {
    if (moved) {
      const DDpoint xy{p.x, p.y};
      PutNodeXY(node, &xy);
    }
    const unsigned short old = node <= m_tnodinfo.GetCount() ? GetNodeEditInfo(node) : 0;
    SetNodeEditInfo(node, static_cast<unsigned short>(old | flags));
  }
  WidenZRange(p.z);
  return node;
}

void Tessaron::QueueSide(int t, int k) { AppendEdgeCursor(TriangleSide{t, k}); }

void Tessaron::NoteDataNode(int node) {
  // A node without elevation is no data node, as in the bulk build; the
  // data-node set, when it has been built, must not miss a new one.
  if (m_tnz.GetElement(node) == m_nodataZ) return;
  ++m_dataNodeCount;
  if (m_dataNodes != nullptr) m_dataNodes->SetBit(node);
}

namespace {

// Whether the split of t can write raw neighbour codes: no edge record on
// t's sides nor on the sides facing them, no record left in the slots of the
// two new triangles, neighbours that exist and are not t.
bool IsPlainSplit(Tessaron* e, int t, const TriangleEdgesRecord& r) {
  if ((r.side[0] | r.side[1] | r.side[2]) < 0) return false;
  if (e->m_tedg.GetCount() > e->m_triangleCount) return false;
  for (int k : {0, 2}) {
    const TriangleSide nb = TIN_DecodeEdge(r.side[k]);
    if (nb.triangle == 0) continue;
    if (nb.triangle == t || nb.triangle > e->m_triangleCount || nb.triangle > e->m_tedg.GetCount()) return false;
    if (e->m_tedg.GetElement(nb.triangle).side[nb.side - 1] < 0) return false;
  }
  return true;
}

// The sides of t, t1 and t2 after the split of t, through the edge records.
void SplitTriangleEdges(Tessaron* engine, int t, int t1, int t2, const TriEdges& e) {
  TriEdges et, et1, et2;
  et.edge[0].SetNeighbor(t1, 2, c_edgeRegular, 0);
  et.edge[1] = e.edge[1];
  et.edge[2].SetNeighbor(t2, 2, c_edgeRegular, 0);
  et1.edge[0] = e.edge[0];
  et1.edge[1].SetNeighbor(t, 1, c_edgeRegular, 0);
  et1.edge[2].SetNeighbor(t2, 1, c_edgeRegular, 0);
  et2.edge[0].SetNeighbor(t1, 3, c_edgeRegular, 0);
  et2.edge[1].SetNeighbor(t, 3, c_edgeRegular, 0);
  et2.edge[2] = e.edge[2];
  engine->PutTriangleEdges(t, &et);
  engine->PutTriangleEdges(t1, &et1);
  engine->PutTriangleEdges(t2, &et2);
  if (e.edge[0].triangle != 0) engine->UpdateEdgeNeighbor(e.edge[0].triangle, e.edge[0].side - 1, t1, 1);
  if (e.edge[2].triangle != 0) engine->UpdateEdgeNeighbor(e.edge[2].triangle, e.edge[2].side - 1, t2, 3);
}

}  // namespace

int Tessaron::SplitTriangle(TinCursor* c, int t, DDDpoint& p, unsigned short flags, int node) {
  const TriNodes n = m_tnod.GetElement(t);
  TrackModifiedArea(n);
  const TriangleEdgesRecord r = m_tedg.GetElement(t);
  const bool plain = TIN_LeanRestorationEnabled() && IsPlainSplit(this, t, r);
  TriEdges e;
  if (!plain) GetTriangleEdges(t, &e);
  node = LinkNode(p, flags, node, false);
  const int t1 = m_triangleCount + 1, t2 = m_triangleCount + 2;
  m_triangleCount += 2;
  PutTriangleNodes(TriNodes{{n.node[0], n.node[1], node}}, t);
  PutTriangleNodes(TriNodes{{n.node[0], node, n.node[2]}}, t1);
  PutTriangleNodes(TriNodes{{node, n.node[1], n.node[2]}}, t2);
  if (!HasOutsideMask(t)) {
    m_dataTriangleCount += 2;
    NoteDataNode(node);
  }
  InhertTriangleProperties(t, t1);
  InhertTriangleProperties(t, t2);
  if (plain) {
    // What SplitTriangleEdges writes, as raw codes.
    m_tedg.PutElement(TriangleEdgesRecord{{TIN_EdgeCode(t1, 2), r.side[1], TIN_EdgeCode(t2, 2)}}, t);
    m_tedg.PutElement(TriangleEdgesRecord{{r.side[0], TIN_EdgeCode(t, 1), TIN_EdgeCode(t2, 1)}}, t1);
    m_tedg.PutElement(TriangleEdgesRecord{{TIN_EdgeCode(t1, 3), TIN_EdgeCode(t, 3), r.side[2]}}, t2);
    const TriangleSide n0 = TIN_DecodeEdge(r.side[0]), n2 = TIN_DecodeEdge(r.side[2]);
    if (n0.triangle != 0) m_tedg.GetElement(n0.triangle).side[n0.side - 1] = TIN_EdgeCode(t1, 1);
    if (n2.triangle != 0) m_tedg.GetElement(n2.triangle).side[n2.side - 1] = TIN_EdgeCode(t2, 3);
    TIN_CountLeanSplit();
  } else {
    SplitTriangleEdges(this, t, t1, t2, e);
  }
  QueueSide(t, 2);
  QueueSide(t1, 1);
  QueueSide(t2, 3);
  XYbox box = TIN_EmptyBox();
  for (int v : n.node) TIN_GrowBox(box, m_tnxy.GetElement(v));
  TIN_MarkEditedCursors(this, c, box, t, 0);
  return node;
}

int Tessaron::SplitSide(TinCursor* c, int t, int k, const DDpoint& q, DDDpoint& p, unsigned short flags,
                        bool keepEdgeFlag, int node) {
  const bool moved = q.x != p.x || q.y != p.y;
  if (moved) {
    flags |= c_nodeInfoMoved;
    p.x = q.x, p.y = q.y;
  }
  const int k0 = k - 1, k1 = k % 3, k2 = (k + 1) % 3;
  TriNodes nt = m_tnod.GetElement(t);
  TrackModifiedArea(nt);
  TriEdges et;
  GetTriangleEdges(t, &et);
  if (!keepEdgeFlag && (et.edge[k0].attribute & c_edgeRegular) == 0) flags |= c_nodeInfoOnEdge;
  node = LinkNode(p, flags, node, moved);
  const int s = nt.node[k2], e = nt.node[k0], x = nt.node[k1];
  const int b = et.edge[k0].triangle, j = et.edge[k0].side;
  const bool insideT = !HasOutsideMask(t);
  XYbox box = TIN_EmptyBox();
  for (int v : nt.node) TIN_GrowBox(box, m_tnxy.GetElement(v));

  const int u = ++m_triangleCount;
  PutTriangleNodes(TriNodes{{e, x, node}}, u);
  nt.node[k0] = node;
  PutTriangleNodes(nt, t);
  if (insideT) {
    ++m_dataTriangleCount;
    NoteDataNode(node);
  }
  InhertTriangleProperties(t, u);
  TriEdges eu;
  eu.edge[0] = et.edge[k0];
  eu.edge[1] = et.edge[k1];
  eu.edge[2].SetNeighbor(t, k1 + 1, c_edgeRegular, 0);
  const EdgeInfo oldNext = et.edge[k1];
  et.edge[k1].SetNeighbor(u, 3, c_edgeRegular, 0);

  // Written in index order: a channel grows one element at a time.
  const int v = b != 0 ? ++m_triangleCount : 0;
  if (v != 0) et.edge[k0].triangle = v, et.edge[k0].side = 1;
  PutTriangleEdges(t, &et);
  PutTriangleEdges(u, &eu);
  int bNext = 0;
  EdgeInfo oldBNext{};
  if (b != 0) {
    const int j0 = j - 1, j1 = j % 3;
    TriNodes nb = m_tnod.GetElement(b);
    TrackModifiedArea(nb);
    TriEdges eb;
    GetTriangleEdges(b, &eb);
    const int y = nb.node[j1];
    TIN_GrowBox(box, m_tnxy.GetElement(y));
    PutTriangleNodes(TriNodes{{s, y, node}}, v);
    nb.node[j0] = node;
    PutTriangleNodes(nb, b);
    if (!HasOutsideMask(b)) {
      ++m_dataTriangleCount;
      if (!insideT) NoteDataNode(node);
    }
    InhertTriangleProperties(b, v);
    TriEdges ev;
    ev.edge[0] = eb.edge[j0];
    ev.edge[1] = eb.edge[j1];
    ev.edge[2].SetNeighbor(b, j1 + 1, c_edgeRegular, 0);
    oldBNext = eb.edge[j1];
    eb.edge[j0].triangle = u, eb.edge[j0].side = 1;
    eb.edge[j1].SetNeighbor(v, 3, c_edgeRegular, 0);
    PutTriangleEdges(b, &eb);
    PutTriangleEdges(v, &ev);
    bNext = TIN_SideAfterNext(j);
  }
  if (oldNext.triangle != 0) UpdateEdgeNeighbor(oldNext.triangle, oldNext.side - 1, u, 2);
  if (oldBNext.triangle != 0) UpdateEdgeNeighbor(oldBNext.triangle, oldBNext.side - 1, v, 2);

  if (v != 0) QueueSide(v, 1);
  QueueSide(u, 1);
  QueueSide(t, TIN_SideAfterNext(k));
  if (b != 0) QueueSide(b, bNext);
  QueueSide(u, 2);
  QueueSide(u, 3);
  if (v != 0) {
    QueueSide(v, 2);
    QueueSide(v, 3);
  }
  TIN_MarkEditedCursors(this, c, box, t, b);
  return node;
}

int Tessaron::ExtendHull(TinCursor* c, int t0, int k, DDDpoint& p, unsigned short flags, int node) {
  const TriNodes n0 = m_tnod.GetElement(t0);
  const int s = n0.node[StartOf(k)], e = n0.node[EndOf(k)];
  node = LinkNode(p, flags, node, false);
  const DDpoint P{p.x, p.y};
  if (P.x < m_extent.xmin) m_extent.xmin = P.x;
  if (P.y < m_extent.ymin) m_extent.ymin = P.y;
  if (P.x > m_extent.xmax) m_extent.xmax = P.x;
  if (P.y > m_extent.ymax) m_extent.ymax = P.y;
  m_insertingInside = !HasOutsideMask(t0);

  // The first triangle over the exit side.
  EdgeInfo side;
  GetEdgeInfo(t0, k - 1, &side);
  const int first = m_triangleCount + 1;
  const int n1 = ++m_triangleCount;
  PutTriangleNodes(TriNodes{{s, node, e}}, n1);
  TriEdges e1;
  e1.edge[0].SetNeighbor(t0, k, TIN_ReducedEdgeAttribute(side.attribute), side.tagValue);
  e1.edge[1].Reset();
  e1.edge[2].Reset();
  PutTriangleEdges(n1, &e1);
  UpdateEdgeInfo(t0, k - 1, n1, 1, TIN_ReducedEdgeAttribute(side.attribute), side.tagValue);
  TrackModifiedArea(m_tnod.GetElement(n1));

  // Hull sides are at most as many as the triangles plus two: a walk longer
  // than that runs on inconsistent adjacency.
  const long limit = static_cast<long>(m_triangleCount) + 3;
  bool bounded = true;
  // Counter-clockwise from n1's side 2 (s -> P): each seen side F -> A gets
  // (F, P, A).
  int newest = n1, a = s;
  for (long steps = 0;; ++steps) {
    QueueSide(newest, 1);
    if (steps > limit) {
      bounded = false;
      break;
    }
    TriangleSide from{newest, 2};
    const TriangleSide h = NextCCWHullEdge(from);
    if (h.triangle == 0) break;
    const TriNodes& hn = m_tnod.GetElement(h.triangle);
    const int f = hn.node[StartOf(h.side)];
    if (hn.node[EndOf(h.side)] != a || f == node) break;
    if (TIN_OrientationSign(P, m_tnxy.GetElement(a), m_tnxy.GetElement(f)) >= 0) break;
    GetEdgeInfo(h.triangle, h.side - 1, &side);
    const int attribute = TIN_ReducedEdgeAttribute(side.attribute);
    const int nn = ++m_triangleCount;
    PutTriangleNodes(TriNodes{{f, node, a}}, nn);
    TriEdges en;
    en.edge[0].SetNeighbor(h.triangle, h.side, attribute, side.tagValue);
    en.edge[1].Reset();
    en.edge[2].SetNeighbor(newest, 2, c_edgeRegular, 0);
    PutTriangleEdges(nn, &en);
    UpdateEdgeInfo(h.triangle, h.side - 1, nn, 1, attribute, side.tagValue);
    UpdateEdgeInfo(newest, 1, nn, 3, c_edgeRegular, 0);
    TrackModifiedArea(m_tnod.GetElement(nn));
    newest = nn, a = f;
  }
  // Clockwise from n1's side 3 (P -> e): each seen side A -> F gets (A, P, F).
  newest = n1, a = e;
  for (long steps = 0; bounded; ++steps) {
    if (steps > limit) {
      bounded = false;
      break;
    }
    TriangleSide from{newest, 3};
    const TriangleSide h = NextCWHullEdge(from);
    if (h.triangle == 0) break;
    const TriNodes& hn = m_tnod.GetElement(h.triangle);
    const int f = hn.node[EndOf(h.side)];
    if (hn.node[StartOf(h.side)] != a || f == node) break;
    if (TIN_OrientationSign(P, m_tnxy.GetElement(a), m_tnxy.GetElement(f)) <= 0) break;
    GetEdgeInfo(h.triangle, h.side - 1, &side);
    const int attribute = TIN_ReducedEdgeAttribute(side.attribute);
    const int nn = ++m_triangleCount;
    PutTriangleNodes(TriNodes{{a, node, f}}, nn);
    TriEdges en;
    en.edge[0].SetNeighbor(h.triangle, h.side, attribute, side.tagValue);
    en.edge[1].SetNeighbor(newest, 3, c_edgeRegular, 0);
    en.edge[2].Reset();
    PutTriangleEdges(nn, &en);
    UpdateEdgeInfo(h.triangle, h.side - 1, nn, 1, attribute, side.tagValue);
    UpdateEdgeInfo(newest, 2, nn, 2, c_edgeRegular, 0);
    TrackModifiedArea(m_tnod.GetElement(nn));
    QueueSide(nn, 1);
    newest = nn, a = f;
  }
  if (!bounded) SetErrorInfo(L"Hull walk beyond the triangle count", L"AddToCursor", TinInconsistent);

  const int created = m_triangleCount - first + 1;
  for (int i = first; i <= m_triangleCount; ++i) SetTriangleOutside(i, m_insertingInside ? 0 : 1);
  if (m_insertingInside) {
    m_dataTriangleCount += created;
    NoteDataNode(node);
  }
  if (c != nullptr) c->invalid = true;
  m_triangleCursor.triangle = 0;
  return node;
}
