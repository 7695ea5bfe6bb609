// The fast search: a walk from the cursor's triangle towards the target,
// stepping across a side the target lies beyond. Each step tests the three
// nodes against the snapping box first (a node hit wins over any side), then
// the sides, skipping the one it came through. With two sides beyond the
// target the walk takes the one whose neighbour's centroid is nearer to it,
// never a hull side when the other has a neighbour.
//
// Termination: the side signs are exact (see TriangleCursor::TestSide), and
// the walk is bounded by the triangle count; coming back to the start
// triangle or running past the bound hands over to the exhaustive scan.
#include <cmath>
#include <cstdint>

#include "tessaron/core/predicates.h"
#include "tessaron/core/tessaron.h"

void Tessaron::LoadTriangleCursor(TriangleCursor& c) {
  const TriNodes& n = m_tnod.GetElement(c.triangle);
  for (int k = 0; k < 3; ++k) {
    c.nodes[k] = n.node[k];
    c.nodeXY[k] = m_tnxy.GetElement(n.node[k]);
  }
}

void Tessaron::GetTriangleCenter(int triangle, DDpoint& out) {
  DDpoint a, b, c;
  QueryTriangleXYs(triangle, a, b, c);
  // Multiplied rather than divided: the centroid must be bit-identical with
  // the one stored TINs were walked with.
  out.x = (a.x + b.x + c.x) * 0.3333333333333333;
  out.y = (a.y + b.y + c.y) * 0.3333333333333333;
}

bool Tessaron::IsDataTriangle(int triangle) {
  if (HasOutsideMask(triangle)) return false;
  return !IsZLessTriangle(triangle);
}

void Tessaron::ResetTriangleCursors() { m_triangleCursor.Init(0); }

void Tessaron::QueryTriangleCursor(TriangleCursor& out) { out = m_triangleCursor; }

long Tessaron::CalculateRandStep(long n) {
  if (n < 1) return 0;
  long step = 2048;
  while (step > n) step /= 2;
  while (step < n) step *= 2;
  return step;
}

void Tessaron::DetermineEntryEdge(int sideA, int sideB, const TriangleCursor& c, EdgeInfo& out) {
  if (sideA < 1 || sideA > 3 || sideB < 1 || sideB > 3) {
    out.Reset();  // no such side: nowhere to go
    return;
  }
  EdgeInfo a, b;
  GetEdgeInfo(c.triangle, sideA - 1, &a);
  if (a.triangle == 0) {
    GetEdgeInfo(c.triangle, sideB - 1, &out);
    return;
  }
  GetEdgeInfo(c.triangle, sideB - 1, &b);
  if (b.triangle == 0) {
    out = a;
    return;
  }
  DDpoint ca, cb;
  GetTriangleCenter(a.triangle, ca);
  GetTriangleCenter(b.triangle, cb);
  const double dax = c.target.x - ca.x, day = c.target.y - ca.y;
  const double dbx = c.target.x - cb.x, dby = c.target.y - cb.y;
  out = dbx * dbx + dby * dby < dax * dax + day * day ? b : a;
}

bool Tessaron::SearchTriangle(const DDpoint& p, TriangleCursor& c) {
  c.target = p;
  // Without triangles there is nothing to start from: the point is outside.
  if (m_triangleCount < 1) return false;
  if (c.triangle <= 0 || c.triangle > m_triangleCount) {
    // A cursor naming a triangle that no longer exists starts afresh too.
    c.triangle = m_triangleCount;
    c.ResetStatus();
    LoadTriangleCursor(c);
  } else {
    c.ResetStatus();
  }
  const int start = c.triangle;
  c.steps = 0;
  while (c.steps == 0 || c.triangle != start) {
    if (c.steps > m_triangleCount) break;
    ++c.steps;
    for (int k = 0; k < 3; ++k) {
      if (c.IsCoincident(k)) {
        c.nodeHit = k + 1;
        return true;
      }
    }
    int first = 0, second = 0;
    for (int k = 0; k < 3; ++k) {
      if (c.entrySide == k + 1) continue;
      const int sign = c.TestSide(k);
      if (sign > 0) continue;
      if (sign == 0) {
        if (c.IsTargetInSideBox(k)) {
          c.edgeHit = k + 1;
          return true;
        }
        if (first == 0) first = k + 1;
        continue;
      }
      if (first == 0)
        first = k + 1;
      else if (second == 0)
        second = k + 1;
    }
    if (first == 0) return true;
    EdgeInfo info;
    if (second == 0)
      GetEdgeInfo(c.triangle, first - 1, &info);
    else
      DetermineEntryEdge(first, second, c, info);
    if (info.triangle == 0) return IsBeyondHullSide(c) ? false : LocateTriangleCursorExactly(c, start);
    c.triangle = info.triangle;
    c.ResetStatus();
    LoadTriangleCursor(c);
    c.entrySide = info.side;
  }
  // The scan's on-line bound rejects a target inside a triangle whose sides
  // all count as on its line; the exact location still finds it.
  return SearchTriangleByLooping(c) || LocateTriangleCursorExactly(c, start);
}

// The walk stops at the hull. It may get there from a triangle that holds
// the target: beside triangles a few nanometres wide the fixed on-line bound
// takes a target for one on a side's line and steps across it. Only a target
// strictly beyond a hull side of the triangle reached (exactly) is outside.
bool Tessaron::IsBeyondHullSide(const TriangleCursor& c) {
  for (int k = 0; k < 3; ++k) {
    EdgeInfo across;
    GetEdgeInfo(c.triangle, k, &across);
    if (across.triangle == 0 && TIN_OrientationSign(c.nodeXY[(k + 2) % 3], c.nodeXY[k], c.target) > 0) return true;
  }
  return false;
}

bool Tessaron::LocateTriangleCursorExactly(TriangleCursor& c, int start) {
  int where = 0;
  const DDpoint target = c.target;
  const int t = LocateExactly(target, start, where);
  if (t == 0) return false;
  c.Init(t);
  LoadTriangleCursor(c);
  c.target = target;
  if (where < 0) c.nodeHit = -where;
  if (where > 0) c.edgeHit = where;
  return true;
}

bool Tessaron::SearchTriangleByLooping(TriangleCursor& c) {
  if (m_triangleCount < 1) return false;
  for (int t = m_triangleCount; t >= 1; --t) {
    c.triangle = t;
    c.ResetStatus();
    LoadTriangleCursor(c);
    for (int k = 0; k < 3; ++k) {
      if (c.IsCoincident(k)) {
        c.nodeHit = k + 1;
        return true;
      }
    }
    bool rejected = false;
    for (int k = 0; k < 3 && !rejected; ++k) {
      const int sign = c.TestSide(k);
      if (sign == 0) {
        if (c.IsTargetInSideBox(k)) {
          c.edgeHit = k + 1;
          return true;
        }
        rejected = true;
      } else if (sign < 0) {
        rejected = true;
      }
    }
    if (!rejected) return true;
  }
  return false;
}

int Tessaron::LocateExactly(const DDpoint& p, int start, int& where) {
  where = 0;
  if (m_triangleCount < 1) return 0;
  // Classifies p against triangle t: 1 inside or on its boundary (where set),
  // 0 beyond a side (beyond set to one such side, chosen by the walk's
  // random bit among two), -1 for a triangle that names no node.
  uint32_t random = 0x9E3779B9u;
  auto classify = [&](int t, int& beyond) {
    const TriNodes n = m_tnod.GetElement(t);
    DDpoint xy[3];
    for (int k = 0; k < 3; ++k) xy[k] = m_tnxy.GetElement(n.node[k]);
    int sign[3], zeros = 0;
    beyond = 0;
    for (int k = 0; k < 3; ++k) {
      sign[k] = TIN_OrientationSign(xy[(k + 2) % 3], xy[k], p);  // side k + 1
      if (sign[k] == 0) ++zeros;
      if (sign[k] > 0) {
        random = random * 1664525u + 1013904223u;
        if (beyond == 0 || (random >> 31) != 0) beyond = k + 1;
      }
    }
    if (beyond != 0) return 0;
    if (zeros >= 2) {
      // On two side lines: at their common node.
      for (int k = 0; k < 3; ++k)
        if (sign[k] == 0 && sign[(k + 1) % 3] == 0) where = -(k + 1);
    } else if (zeros == 1) {
      for (int k = 0; k < 3; ++k)
        if (sign[k] == 0) where = k + 1;
    }
    return 1;
  };
  // A walk that picks at random among the sides p lies beyond ends on every
  // triangulation, Delaunay or not; it is still bounded, and the scan after
  // it settles any damaged topology.
  int t = start >= 1 && start <= m_triangleCount ? start : m_triangleCount;
  for (long steps = 0; steps <= 3L * m_triangleCount; ++steps) {
    int beyond = 0;
    if (classify(t, beyond) == 1) return t;
    EdgeInfo across;
    GetEdgeInfo(t, beyond - 1, &across);
    if (across.triangle == 0) return 0;
    t = across.triangle;
  }
  for (t = m_triangleCount; t >= 1; --t) {
    int beyond = 0;
    if (classify(t, beyond) == 1) return t;
  }
  return 0;
}
