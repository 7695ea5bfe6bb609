// Edge cursors and the general swap.
//
// The swap replaces the side shared by triangles A and B with the other
// diagonal of their quadrilateral, in place: A's end node of the side becomes
// B's apex and B's end node A's apex, so both keep their indexes and stay
// clockwise (the swap runs only on strictly convex quadrilaterals). Unlike
// the fast swap it carries every edge record over (attribute, tag), rewrites
// the outer triangles' facing sides, and moves queued cursors that named one
// of the two outer sides whose (triangle, side) changed.
//
// A side that must not simply disappear, a special side or a regular side
// where the data area ends, is handled first: when one of the two triangles
// is negligible (doubled area within the triangle-zero tolerance, absolutely
// or beside the other) the thin triangle is merged into its neighbour's side
// of the line, the line's attribute moving onto its two other sides, and the
// swap goes ahead; otherwise the side stays and a point is queued on it, at
// the midpoint when the midpoint lies between the side's crossings with the
// two circles through the apexes, so that inserting it makes both halves
// Delaunay.
#include "tessaron/triangulation/edge_cursor.h"

#include <cmath>

#include "tessaron/core/predicates.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/search/search_internal.h"
#include "tessaron/search/walking_cursor.h"
#include "tessaron/triangulation/editing_internal.h"
#include "tessaron/triangulation/point_insertion.h"

namespace {

// Bit of EdgeCursor_::flags: set by the triangle stage, cleared by the edge
// stage, so a cursor knows whether its edge records are loaded.
constexpr uint32_t c_edgeStagePending = 1;

DDpoint XY(const DDDpoint& p) { return DDpoint{p.x, p.y}; }

// p1's weight on the line X = p1 w + p2 (1 - w) at the second crossing of
// the line with the circle through `on` (p1 or p2), qa and qb; `fallback`
// when the three are collinear.
double SecondCrossing(const DDpoint& p1, const DDpoint& p2, const DDpoint& on, bool onIsP1, const DDpoint& qa,
                      const DDpoint& qb, double fallback) {
  const double bx = qa.x - on.x, by = qa.y - on.y, cx = qb.x - on.x, cy = qb.y - on.y;
  const double d = 2.0 * (bx * cy - by * cx);
  if (d == 0.0 || !std::isfinite(d)) return fallback;
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  // Centre relative to `on`.
  const double ux = (cy * b2 - by * c2) / d, uy = (bx * c2 - cx * b2) / d;
  const double dx = p1.x - p2.x, dy = p1.y - p2.y;
  const double len2 = dx * dx + dy * dy;
  if (len2 == 0.0) return fallback;
  // on + u d lies on the circle for u = 2 d.(centre - on) / |d|^2.
  const double u = 2.0 * (dx * ux + dy * uy) / len2;
  const double w = (onIsP1 ? 1.0 : 0.0) + u;
  return std::isfinite(w) ? w : fallback;
}

}  // namespace

void TIN_UnlinkEdgeCursor(EdgeCursor_*& head, EdgeCursor_*& tail, EdgeCursor_* c) { TIN_Unlink(head, tail, c); }

void TIN_RetargetEdgeCursors(EdgeCursor_* head, int a, int b, const TriangleSide& fromA, const TriangleSide& toB,
                             const TriangleSide& fromB, const TriangleSide& toA) {
  for (EdgeCursor_* q = head; q != nullptr; q = q->next) {
    if (q->side == fromA) q->side = toB;
    else if (q->side == fromB) q->side = toA;
    else if (q->side.triangle != a && q->side.triangle != b && q->triangleB != a && q->triangleB != b) continue;
    q->needsLoad = true;
  }
}

EdgeCursor_* Tessaron::NewEdgeCursor(const TriangleSide& side, bool atHead) {
  EdgeCursor_* c = MakeEdgeCursor();
  if (c == nullptr) return nullptr;
  c->engine = this;
  c->side = side;
  c->needsLoad = true;
  c->flags = 0;
  if (atHead) TIN_LinkAtHead(m_edgeCursorHead, m_edgeCursorTail, c);
  else TIN_LinkAtTail(m_edgeCursorHead, m_edgeCursorTail, c);
  return c;
}

EdgeCursor_* Tessaron::PushEdgeCursor(const TriangleSide& side) { return NewEdgeCursor(side, true); }

EdgeCursor_* Tessaron::AppendEdgeCursor(const TriangleSide& side) { return NewEdgeCursor(side, false); }

EdgeCursor_* Tessaron::MakeEdgeCursor() { return TIN_TakeFree(m_freeEdgeCursors); }

void Tessaron::RecycleEdgeCursor(EdgeCursor_* c) { TIN_PutFree(m_freeEdgeCursors, c); }

void Tessaron::ReleaseEditingState() {
  TIN_DeleteChain(m_edgeCursorHead, false);
  TIN_DeleteChain(m_freeEdgeCursors, true);
  m_edgeCursorHead = m_edgeCursorTail = m_freeEdgeCursors = nullptr;
  TIN_DeleteChain(m_pointCursorHead, false);
  TIN_DeleteChain(m_freePointCursors, true);
  m_pointCursorHead = m_pointCursorTail = m_freePointCursors = nullptr;
}

void Tessaron::TrackModifiedArea(EdgeCursor_* c) {
  if (!m_trackModifiedArea) return;
  for (const DDDpoint* p : {&c->p1, &c->p2, &c->pA, &c->pB}) TrackModifiedArea(Extent2D{p->x, p->y, p->x, p->y});
}

int Tessaron::LoadEdgeCursor(EdgeCursor_* c, EdgeCursorLoadingType type) {
  const int a = c->side.triangle;
  const int k = c->side.side;
  if (a < 1 || a > m_triangleCount || k < 1 || k > 3) {
    // Names no side: a hull side for every test, never swapped.
    c->triangleA = a;
    c->triangleB = 0;
    c->isBoundary = true;
    c->needsLoad = false;
    return 0;
  }
  if (type == LoadTriangles || type == LoadAll) {
    GetEdgeInfo(a, k - 1, &c->info);
    c->triangleA = a;
    c->triangleB = c->info.triangle;
    if (type == LoadTriangles && c->triangleB == 0) return 0;
    GetTriangleNodes(a, &c->nodesA);
    c->sideA0 = k - 1;
    c->nextA0 = k % 3;
    c->prevA0 = (k + 1) % 3;
    c->edgeNode1 = c->nodesA.node[c->sideA0];
    c->edgeNode2 = c->nodesA.node[c->prevA0];
    c->apexA = c->nodesA.node[c->nextA0];
    const DDpoint& q1 = m_tnxy.GetElement(c->edgeNode1);
    const DDpoint& q2 = m_tnxy.GetElement(c->edgeNode2);
    const DDpoint& qa = m_tnxy.GetElement(c->apexA);
    c->p1 = DDDpoint{q1.x, q1.y, 0.0f};
    c->p2 = DDDpoint{q2.x, q2.y, 0.0f};
    c->pA = DDDpoint{qa.x, qa.y, 0.0f};
    c->isBoundary = !((c->info.attribute & c_edgeRegular) != 0 && c->triangleB != 0);
    if (c->triangleB != 0) {
      GetTriangleNodes(c->triangleB, &c->nodesB);
      const int j = c->info.side;
      c->sideB0 = j - 1;
      c->nextB0 = j % 3;
      c->prevB0 = (j + 1) % 3;
      c->apexB = c->nodesB.node[c->nextB0];
      const DDpoint& qb = m_tnxy.GetElement(c->apexB);
      c->pB = DDDpoint{qb.x, qb.y, 0.0f};
    }
    c->needsLoad = false;
    c->flags |= c_edgeStagePending;
  }
  if (type == LoadEdges || type == LoadAll) {
    GetTriangleEdges(a, &c->edgesA);
    c->insideA = !HasOutsideMask(a);
    c->flags &= ~c_edgeStagePending;
    if (c->triangleB == 0) {
      c->outerB = 0;
      return 0;
    }
    c->insideB = !HasOutsideMask(c->triangleB);
    if (c->isBoundary) return 0;
    c->isBoundary = c->insideA != c->insideB;
    if (!c->isBoundary) return 0;
    // Between inside and outside: a border only while the inside triangle
    // has elevations everywhere.
    c->p1.z = GetNodeZ(c->edgeNode1);
    c->p2.z = GetNodeZ(c->edgeNode2);
    float apex;
    if (c->insideA) c->pA.z = apex = GetNodeZ(c->apexA);
    else c->pB.z = apex = GetNodeZ(c->apexB);
    if (c->p1.z == m_nodataZ || c->p2.z == m_nodataZ || apex == m_nodataZ) c->isBoundary = false;
  }
  return 0;
}

void Tessaron::DetermineEdgeAttribute(EdgeInfo* e, int attribute, int tagValue) {
  const bool special = (e->attribute & c_edgeRegular) == 0;
  if (special && (e->tagValue != 0 || tagValue == 0)) return;
  e->attribute = attribute | (e->triangle == 0 ? c_edgeHullBit : 0);
  e->tagValue = tagValue;
}

namespace {

// The transfer of a special side's attribute onto the two other sides of
// the merged triangle: `next` (and its copy seen from the outer triangle),
// then `prev`, whose neighbour is rewritten at once. Returns whether the
// side was special.
bool MoveSpecialAttribute(Tessaron* e, EdgeCursor_* c, int triangle, int prevSide0, EdgeInfo& next,
                          EdgeInfo& outerInfo, bool hasOuter, EdgeInfo& prev, TriEdges& edges, int apex) {
  if ((c->info.attribute & c_edgeRegular) != 0) return false;
  const int a = (c->info.attribute & c_edgeSpecial) != 0 ? c_edgeSpecial : c_edgeSurfaceBreak;
  const int t = c->info.tagValue;
  c->info.SetDefaultAttribute();
  c->edgeBSide.SetDefaultAttribute();
  e->DetermineEdgeAttribute(&next, a, t);
  if (hasOuter) outerInfo.SetAttribute(next.attribute & ~c_edgeHullBit, next.tagValue);
  e->DetermineEdgeAttribute(&prev, a, t);
  if (prev.triangle != 0)
    e->UpdateEdgeInfo(prev.triangle, prev.side - 1, triangle, prevSide0 + 1, prev.attribute & ~c_edgeHullBit,
                      prev.tagValue);
  edges.edge[prevSide0] = prev;
  e->SetNodeEditInfo(apex, static_cast<unsigned short>(e->GetNodeEditInfo(apex) | c_nodeInfoOnEdge));
  return true;
}

}  // namespace

void Tessaron::MoveToDataSide(int t, bool inside) {
  const bool wasInside = !HasOutsideMask(t);
  SetTriangleOutside(t, inside ? 0 : 1);
  if (wasInside == inside) return;
  // The triangle count follows the mask; which nodes still touch the data
  // area is left to the data-node set, rebuilt on its next use.
  m_dataTriangleCount += inside ? 1 : -1;
  RefreshDataNodes();
}

void Tessaron::MergeEdge12Into13And15(EdgeCursor_* c) {
  c->isBoundary = false;
  MoveToDataSide(c->triangleA, c->insideB);
  InhertTriangleTagValue(c->triangleB, c->triangleA);
  MoveSpecialAttribute(this, c, c->triangleA, c->prevA0, c->edgeANext, c->outerAInfo, c->outerA != 0, c->edgeAPrev,
                       c->edgesA, c->apexA);
  c->insideA = c->insideB;
}

void Tessaron::MergeEdge12Into24And26(EdgeCursor_* c) {
  c->isBoundary = false;
  MoveToDataSide(c->triangleB, c->insideA);
  InhertTriangleTagValue(c->triangleA, c->triangleB);
  MoveSpecialAttribute(this, c, c->triangleB, c->prevB0, c->edgeBNext, c->outerBInfo, c->outerB != 0, c->edgeBPrev,
                       c->edgesB, c->apexB);
  c->insideB = c->insideA;
}

void Tessaron::QueueSplitPoint(EdgeCursor_* c) {
  const DDpoint p1 = XY(c->p1), p2 = XY(c->p2), qa = XY(c->pA), qb = XY(c->pB);
  const double la = SecondCrossing(p1, p2, p1, true, qa, qb, 0.5);
  const double lb = SecondCrossing(p1, p2, p2, false, qa, qb, 0.5);
  double l;
  if (la <= 0.5 && 0.5 <= lb) l = 0.5;
  else if (la > 0.5) l = la * 1.000001;
  else l = lb * 0.999999;
  // A crossing outside the side (a rounding artefact of a near-tangent
  // circle) would put the point off the side: take the midpoint then.
  if (!(l > 0.0 && l < 1.0)) l = 0.5;
  const float z1 = GetNodeZ(c->edgeNode1), z2 = GetNodeZ(c->edgeNode2);
  DDDpoint q{p1.x * l + p2.x * (1.0 - l), p1.y * l + p2.y * (1.0 - l), m_nodataZ};
  if (z1 != m_nodataZ && z2 != m_nodataZ) q.z = static_cast<float>(z1 * l + z2 * (1.0 - l));
  AppendPointCursor(q);
}

int Tessaron::SwapEdge(EdgeCursor_* c, unsigned char queue) {
  if (!c->convex || c->triangleB == 0) return 1;
  const int a = c->triangleA;
  const int b = c->triangleB;
  c->edgeANext = c->edgesA.edge[c->nextA0];
  c->edgeAPrev = c->edgesA.edge[c->prevA0];
  GetTriangleEdges(b, &c->edgesB);
  c->edgeBSide = c->edgesB.edge[c->sideB0];
  c->edgeBNext = c->edgesB.edge[c->nextB0];
  c->edgeBPrev = c->edgesB.edge[c->prevB0];
  c->outerA = c->edgeANext.triangle;
  if (c->outerA != 0) {
    c->outerSideA0 = c->edgeANext.side - 1;
    GetEdgeInfo(c->outerA, c->outerSideA0, &c->outerAInfo);
  }
  c->outerB = c->edgeBNext.triangle;
  if (c->outerB != 0) {
    c->outerSideB0 = c->edgeBNext.side - 1;
    GetEdgeInfo(c->outerB, c->outerSideB0, &c->outerBInfo);
  }

  if (c->isBoundary) {
    const double areaA = (c->p2.x - c->p1.x) * (c->pA.y - c->p1.y) - (c->p2.y - c->p1.y) * (c->pA.x - c->p1.x);
    const double areaB = (c->pB.x - c->p1.x) * (c->p2.y - c->p1.y) - (c->pB.y - c->p1.y) * (c->p2.x - c->p1.x);
    const double z = m_triangleZero;
    if (areaA <= z) {
      MergeEdge12Into13And15(c);
    } else if (areaB <= z) {
      MergeEdge12Into24And26(c);
    } else if (z * areaB < areaA && z * areaA < areaB) {
      if (m_triangulationMode == 0) QueueSplitPoint(c);
      return 0;
    } else if (areaA < areaB) {
      MergeEdge12Into13And15(c);
    } else {
      MergeEdge12Into24And26(c);
    }
  }

  c->nodesA.node[c->sideA0] = c->apexB;
  c->nodesB.node[c->sideB0] = c->apexA;
  c->edgesA.edge[c->sideA0] = c->edgeBNext;
  c->edgesA.edge[c->nextA0].SetNeighbor(b, c->nextB0 + 1, c_edgeRegular, 0);
  c->edgesB.edge[c->sideB0] = c->edgeANext;
  c->edgesB.edge[c->nextB0].SetNeighbor(a, c->nextA0 + 1, c_edgeRegular, 0);
  PutTriangleNodes(c->nodesA, a);
  PutTriangleNodes(c->nodesB, b);
  PutTriangleEdges(a, &c->edgesA);
  PutTriangleEdges(b, &c->edgesB);
  TrackModifiedArea(c);

  if (c->outerA != 0)
    UpdateEdgeInfo(c->outerA, c->outerSideA0, b, c->sideB0 + 1, TIN_ReducedEdgeAttribute(c->outerAInfo.attribute),
                   c->outerAInfo.tagValue);
  if (c->outerB != 0)
    UpdateEdgeInfo(c->outerB, c->outerSideB0, a, c->sideA0 + 1, TIN_ReducedEdgeAttribute(c->outerBInfo.attribute),
                   c->outerBInfo.tagValue);

  const TriangleSide fromA{a, c->nextA0 + 1}, toB{b, c->sideB0 + 1};
  const TriangleSide fromB{b, c->nextB0 + 1}, toA{a, c->sideA0 + 1};
  TIN_RetargetEdgeCursors(m_edgeCursorHead, a, b, fromA, toB, fromB, toA);
  if (m_breaklineWork != nullptr) TIN_RetargetEdgeCursors(m_breaklineWork->head, a, b, fromA, toB, fromB, toA);

  if (queue != 0) {
    AppendEdgeCursor(TriangleSide{a, c->sideA0 + 1});
    AppendEdgeCursor(TriangleSide{b, c->prevB0 + 1});
    if (m_lineSwapMode) {
      AppendEdgeCursor(TriangleSide{a, c->prevA0 + 1});
      AppendEdgeCursor(TriangleSide{b, c->sideB0 + 1});
    }
  }

  XYbox box = TIN_EmptyBox();
  for (const DDDpoint* p : {&c->p1, &c->p2, &c->pA, &c->pB}) TIN_GrowBox(box, XY(*p));
  TIN_MarkEditedCursors(this, nullptr, box, a, b);

  c->side = TriangleSide{a, c->nextA0 + 1};
  c->needsLoad = true;
  return 0;
}

void TIN_MarkEditedCursors(Tessaron* e, TinCursor* located, const XYbox& box, int t1, int t2) {
  if (located != nullptr) located->invalid = true;
  if (e->m_battery != nullptr) {
    TIN_InvalidEditedCells(e->m_battery, box, t1, t2);
    // Without a box: the engine's triangle cursor, search and line cursors.
    e->InvalidCursor(nullptr, t1, t2);
    return;
  }
  e->m_triangleCursor.triangle = 0;
  e->m_triangleCursor.nodeHit = e->m_triangleCursor.edgeHit = 0;
  for (TinCursor* c : {e->m_searchCursor, e->m_lineCursor})
    if (c != nullptr && (c->triangle == t1 || c->triangle == t2)) c->invalid = true;
}

unsigned char Tessaron::CheckSideConvex(EdgeCursor_* c) {
  if (c->needsLoad) LoadEdgeCursor(c, LoadAll);
  if (c->triangleB == 0) return 0;
  const DDpoint p1 = XY(c->p1), p2 = XY(c->p2), qa = XY(c->pA), qb = XY(c->pB);
  // The side's ends strictly on opposite sides of the other diagonal.
  c->convex = TIN_OrientationSign(qa, p1, qb) > 0 && TIN_OrientationSign(qa, qb, p2) > 0;
  return c->convex ? 1 : 0;
}

unsigned char Tessaron::CheckSideDelaunay(EdgeCursor_* c) {
  const bool loaded = c->needsLoad;
  if (loaded) LoadEdgeCursor(c, LoadTriangles);
  if (c->triangleB == 0 || (c->isBoundary && m_triangulationMode != 0)) {
    c->isDelaunay = true;
  } else if (!TIN_IsSwapNeeded(XY(c->p1), XY(c->p2), XY(c->pA), XY(c->pB))) {
    c->isDelaunay = true;
  } else {
    // A non-convex pair cannot be swapped: its side stays.
    c->isDelaunay = CheckSideConvex(c) == 0;
  }
  if (!c->isDelaunay && (loaded || (c->flags & c_edgeStagePending) != 0)) LoadEdgeCursor(c, LoadEdges);
  return c->isDelaunay ? 1 : 0;
}
