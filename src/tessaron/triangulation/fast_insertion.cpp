// Fast insertion of mass points with Lawson swaps. A point is located with
// the fast search, snapped to a node it coincides with, put on a side whose
// zero triangle with it is within the edge tolerance (splitting that side and
// the triangle beyond it), or else inserted into its triangle (one triangle
// into three). The sides opposite the new node go on the pending-swap stack;
// SwapEdges pops them and swaps every side that fails the in-circle test,
// pushing the two sides that the swap exposes, until the stack is empty.
//
// Invariants: triangles stay clockwise and keep their indexes (new ones take
// the next indexes); every edge is regular, its neighbour references read and
// written directly; the stack is empty between public calls.
//
// The swap test is TIN_IsSwapNeeded (core/predicates.h): the angle-sum form
// sin(alpha + beta) < 0 in doubles, the exact in-circle sign where that is
// within its rounding bound, so that co-circular cells (exact grids) keep
// their diagonal and the swap loop cannot cycle on rounding noise.
#include "tessaron/core/predicates.h"
#include "tessaron/core/tessaron.h"

int Tessaron::AddPointFast(DDDpoint& p) {
  if (!SearchTriangle(DDpoint{p.x, p.y}, m_triangleCursor)) return 0;
  const int r = AddToCursorFast(p, m_triangleCursor, 0);
  LoadTriangleCursor(m_triangleCursor);
  return r;
}

int Tessaron::SnapToNode(DDDpoint& p, int node, unsigned short flag) {
  if (m_useNewZIfSnapped) PutNodeZ(node, p.z);
  SetNodeEditInfo(node, static_cast<unsigned short>(GetNodeEditInfo(node) | flag));
  return -node;
}

// Whether splitting side k (1-based) of the cursor's triangle at p leaves
// every new triangle strictly clockwise; `inside` reports whether p lies
// strictly inside the cursor's triangle.
bool Tessaron::IsSideSplitSound(const TriangleCursor& c, int k, bool& inside) {
  const DDpoint p = c.target;
  const int k0 = k - 1;
  const DDpoint& s = c.nodeXY[(k0 + 2) % 3];
  const DDpoint& e = c.nodeXY[k0];
  const DDpoint& x = c.nodeXY[(k0 + 1) % 3];
  const int onSide = TIN_OrientationSign(s, e, p);  // negative: p inside, beyond side k
  inside = onSide < 0 && TIN_OrientationSign(e, x, p) < 0 && TIN_OrientationSign(x, s, p) < 0;
  if (TIN_OrientationSign(e, x, p) >= 0 || TIN_OrientationSign(x, s, p) >= 0) return false;
  EdgeInfo across;
  GetEdgeInfo(c.triangle, k0, &across);
  if (across.triangle == 0) return onSide >= 0;  // a hull side stays convex only if p is not inside
  const TriNodes& b = m_tnod.GetElement(across.triangle);
  const DDpoint y = m_tnxy.GetElement(b.node[across.side % 3]);
  return TIN_OrientationSign(s, y, p) < 0 && TIN_OrientationSign(e, p, y) < 0;
}

int Tessaron::AddToCursorFast(DDDpoint& p, TriangleCursor& c, int node) {
  if (c.nodeHit != 0) return SnapToNode(p, c.nodes[c.nodeHit - 1], c_nodeInfoSnapped);
  const int near = c.GetNodeWithinTolerance();
  if (near != 0) return SnapToNode(p, near, c_nodeInfoSnappedZ);
  int side = c.edgeHit;
  if (side == 0) side = c.GetBestZeroTriangleEdge();
  if (side != 0) {
    // A point is put on a side within a tolerance, not moved onto it: where
    // that would fold a new triangle over, or dent a hull side inwards (the
    // hull would no longer be convex and later points in the dent would be
    // lost), the point goes into its triangle instead.
    bool inside = false;
    if (!IsSideSplitSound(c, side, inside)) {
      if (inside) {
        side = 0;
      } else {
        // Not even strictly inside: the tolerances, which are fixed areas
        // and lengths, are coarse beside triangles a few nanometres wide
        // and may have sent the search to a triangle that does not hold p.
        // Exact predicates place it instead.
        int where = 0;
        const int t = LocateExactly(DDpoint{p.x, p.y}, c.triangle, where);
        if (t == 0) return 0;
        c.Init(t);
        LoadTriangleCursor(c);
        if (where < 0) return SnapToNode(p, c.nodes[-where - 1], c_nodeInfoSnapped);
        side = where;
      }
    }
  }
  if (node == 0) {
    node = m_nodeCount + 1;
    m_nodeCount = node;
    PutNodeXYZ(node, &p);
    SetNodeEditInfo(node, NodeSource4);
    if (p.z < m_zMin) m_zMin = p.z;
    if (p.z > m_zMax) m_zMax = p.z;
  }
  ++m_dataNodeCount;
  if (side != 0)
    AddEdgeHitFast(p, c, side, node);
  else
    InsertPointFast(p, c, node);
  SwapEdges();
  return node;
}

int Tessaron::InsertPointFast(DDDpoint&, TriangleCursor& c, int node) {
  const int t = c.triangle;
  const TriNodes n = m_tnod.GetElement(t);
  TriNeighbor e[3];
  GetRegularTriangleEdges(t, e);
  const int t2 = m_triangleCount + 1;
  const int t3 = m_triangleCount + 2;
  m_triangleCount += 2;
  m_dataTriangleCount += 2;

  PutTriangleNodes(TriNodes{{n.node[0], n.node[1], node}}, t);
  PutTriangleNodes(TriNodes{{n.node[0], node, n.node[2]}}, t2);
  PutTriangleNodes(TriNodes{{node, n.node[1], n.node[2]}}, t3);
  const TriNeighbor et[3] = {{t2, 2}, e[1], {t3, 2}};
  const TriNeighbor et2[3] = {e[0], {t, 1}, {t3, 1}};
  const TriNeighbor et3[3] = {{t2, 3}, {t, 3}, e[2]};
  PutRegularTriangleEdges(t, et);
  PutRegularTriangleEdges(t2, et2);
  PutRegularTriangleEdges(t3, et3);
  if (e[0].triangle != 0) UpdateRegularEdgeNeighbor(e[0].triangle, e[0].side - 1, t2, 1);
  if (e[2].triangle != 0) UpdateRegularEdgeNeighbor(e[2].triangle, e[2].side - 1, t3, 3);

  m_swapStack.Push(TIN_EdgeCode(t, 2));
  m_swapStack.Push(TIN_EdgeCode(t2, 1));
  m_swapStack.Push(TIN_EdgeCode(t3, 3));
  return node;
}

int Tessaron::AddEdgeHitFast(DDDpoint&, TriangleCursor& c, int k, int node) {
  if (k < 1 || k > 3) return 0;  // no such side: nothing changed
  const int a = c.triangle;
  const int k0 = k - 1;
  TriNodes na = m_tnod.GetElement(a);
  TriNeighbor ea[3];
  GetRegularTriangleEdges(a, ea);
  const int s = na.node[(k0 + 2) % 3];
  const int e = na.node[k0];
  const int x = na.node[(k0 + 1) % 3];
  const int b = ea[k0].triangle;
  const int j = ea[k0].side;
  const TriNeighbor aNext = ea[(k0 + 1) % 3];  // A's old side k+1 (E -> X)

  const int t = m_triangleCount + 1;
  ++m_triangleCount;
  ++m_dataTriangleCount;
  PutTriangleNodes(TriNodes{{e, x, node}}, t);
  na.node[k0] = node;
  PutTriangleNodes(na, a);
  const TriNeighbor et[3] = {{b, j}, aNext, {a, TIN_NextSide(k)}};
  PutRegularTriangleEdges(t, et);
  UpdateEdgeInfo(a, (k0 + 1) % 3, t, 3, c_edgeRegular, 0);
  if (aNext.triangle != 0) UpdateRegularEdgeNeighbor(aNext.triangle, aNext.side - 1, t, 2);

  int u = 0;
  if (b != 0) {
    const int j0 = j - 1;
    TriNodes nb = m_tnod.GetElement(b);
    TriNeighbor eb[3];
    GetRegularTriangleEdges(b, eb);
    const int y = nb.node[(j0 + 1) % 3];
    const TriNeighbor bNext = eb[(j0 + 1) % 3];  // B's old side j+1 (S -> Y)
    u = m_triangleCount + 1;
    ++m_triangleCount;
    ++m_dataTriangleCount;
    PutTriangleNodes(TriNodes{{s, y, node}}, u);
    nb.node[j0] = node;
    PutTriangleNodes(nb, b);
    const TriNeighbor eu[3] = {{a, k}, bNext, {b, TIN_NextSide(j)}};
    PutRegularTriangleEdges(u, eu);
    UpdateRegularEdgeNeighbor(a, k0, u, 1);
    UpdateRegularEdgeNeighbor(b, j0, t, 1);
    UpdateEdgeInfo(b, (j0 + 1) % 3, u, 3, c_edgeRegular, 0);
    if (bNext.triangle != 0) UpdateRegularEdgeNeighbor(bNext.triangle, bNext.side - 1, u, 2);
  }

  if (u != 0) m_swapStack.Push(TIN_EdgeCode(u, 1));
  m_swapStack.Push(TIN_EdgeCode(t, 1));
  m_swapStack.Push(TIN_EdgeCode(a, TIN_PreviousSide(k)));
  if (b != 0) m_swapStack.Push(TIN_EdgeCode(b, TIN_PreviousSide(j)));
  m_swapStack.Push(TIN_EdgeCode(t, 2));
  m_swapStack.Push(TIN_EdgeCode(t, 3));
  if (u != 0) {
    m_swapStack.Push(TIN_EdgeCode(u, 2));
    m_swapStack.Push(TIN_EdgeCode(u, 3));
  }
  return node;
}

int Tessaron::SwapEdges() {
  int swaps = 0;
  SimpleEdgeCursor c;
  while (!m_swapStack.IsEmpty()) {
    const TriangleSide s = TIN_DecodeEdge(static_cast<int>(m_swapStack.Pop()));
    if (s.triangle < 1 || s.triangle > m_triangleCount) continue;
    c.Init(s);
    LoadSimpleEdgeCursor(c, LoadTriangles);
    if (!NeedSwap(c)) continue;
    LoadSimpleEdgeCursor(c, LoadEdges);
    if (SwapEdge(c, true)) ++swaps;
  }
  return swaps;
}

bool Tessaron::NeedSwap(SimpleEdgeCursor& c) {
  if (c.triangleB == 0) return false;
  return TIN_IsSwapNeeded(c.edgeNode1XY, c.edgeNode2XY, c.apexAXY, c.apexBXY);
}

bool Tessaron::SwapEdge(SimpleEdgeCursor& c, bool push) {
  if (c.triangleB == 0) return false;
  const int a = c.triangleA;
  const int b = c.triangleB;
  c.nodesA.node[c.sideA0] = c.apexB;
  c.nodesB.node[c.sideB0] = c.apexA;
  c.edgesA[c.sideA0] = c.edgeB[1];
  c.edgesA[c.nextA0] = TriNeighbor{b, c.nextB0 + 1};
  c.edgesB[c.sideB0] = c.edgeA[1];
  c.edgesB[c.nextB0] = TriNeighbor{a, c.nextA0 + 1};
  PutTriangleNodes(c.nodesA, a);
  PutTriangleNodes(c.nodesB, b);
  PutRegularTriangleEdges(a, c.edgesA);
  PutRegularTriangleEdges(b, c.edgesB);
  if (c.outerA != 0) UpdateRegularEdgeNeighbor(c.outerA, c.outerSideA0, b, c.sideB0 + 1);
  if (c.outerB != 0) UpdateRegularEdgeNeighbor(c.outerB, c.outerSideB0, a, c.sideA0 + 1);
  if (push) {
    m_swapStack.Push(TIN_EdgeCode(a, c.sideA0 + 1));
    m_swapStack.Push(TIN_EdgeCode(b, c.prevB0 + 1));
  }
  return true;
}

void Tessaron::LoadSimpleEdgeCursor(SimpleEdgeCursor& c, EdgeCursorLoadingType type) {
  if (c.side.side < 1 || c.side.side > 3) {
    // No such side: an empty cursor, which neither swaps nor counts.
    c.triangleA = c.triangleB = c.outerA = c.outerB = 0;
    return;
  }
  if (type == LoadTriangles || type == LoadAll) {
    const int a = c.side.triangle;
    const int k = c.side.side;
    c.triangleA = a;
    c.nodesA = m_tnod.GetElement(a);
    GetRegularTriangleEdges(a, c.edgesA);
    c.sideA0 = k - 1;
    c.nextA0 = k % 3;
    c.prevA0 = (k + 1) % 3;
    c.edgeNode1 = c.nodesA.node[c.sideA0];
    c.edgeNode2 = c.nodesA.node[c.prevA0];
    c.apexA = c.nodesA.node[c.nextA0];
    c.edgeNode1XY = m_tnxy.GetElement(c.edgeNode1);
    c.edgeNode2XY = m_tnxy.GetElement(c.edgeNode2);
    c.apexAXY = m_tnxy.GetElement(c.apexA);
    c.edgeA[0] = c.edgesA[c.sideA0];
    c.edgeA[1] = c.edgesA[c.nextA0];
    c.edgeA[2] = c.edgesA[c.prevA0];
    c.triangleB = c.edgeA[0].triangle;
    if (c.triangleB != 0) {
      c.nodesB = m_tnod.GetElement(c.triangleB);
      const int j = c.edgeA[0].side;
      c.sideB0 = j - 1;
      c.nextB0 = j % 3;
      c.prevB0 = (j + 1) % 3;
      c.apexB = c.nodesB.node[c.nextB0];
      c.apexBXY = m_tnxy.GetElement(c.apexB);
    }
  }
  if (type == LoadEdges || type == LoadAll) {
    if (c.triangleB != 0) {
      GetRegularTriangleEdges(c.triangleB, c.edgesB);
      c.edgeB[0] = c.edgesB[c.sideB0];
      c.edgeB[1] = c.edgesB[c.nextB0];
      c.edgeB[2] = c.edgesB[c.prevB0];
    }
    c.outerA = c.edgeA[1].triangle;
    if (c.outerA != 0) c.outerSideA0 = c.edgeA[1].side - 1;
    c.outerB = c.triangleB != 0 ? c.edgeB[1].triangle : 0;
    if (c.outerB != 0) c.outerSideB0 = c.edgeB[1].side - 1;
  }
}
