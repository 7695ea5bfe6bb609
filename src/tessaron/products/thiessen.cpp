// Thiessen polygons. The walk stands on a side ending at the node and moves
// with NextCWEdge, which crosses into the neighbouring triangle and takes
// its next side ending at the same node: one triangle per step, clockwise.
// It stops when it is back at the start side (closed ring) or when the step
// leaves the hull (open chain). A corrupt fan that never returns to the start
// cannot make a caller loop for ever: the Next operations give up (null,
// terminated) after more steps than the TIN has triangles.
//
// Circumcentres: with b = p2 - p1, a = p3 - p1 and D = a.y*b.x - a.x*b.y, the
// centre is p1 + ((|b|^2 a.y - |a|^2 b.y), (|a|^2 b.x - |b|^2 a.x)) / (2D),
// formed relative to p1 so that large (UTM-sized) coordinates keep their
// digits; a degenerate triangle yields p1.
#include "tessaron/products/thiessen.h"

#include <cmath>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/locate_internal.h"

namespace {
// Eight times the smallest normal double: below it 0.5 / D overflows.
constexpr double c_degenerateDeterminant = 1.7800590868057611e-307;
}  // namespace

TinThiessen::TinThiessen(Tessaron* engine)
    : engine(engine), terminated(false), start{0, 0}, current{0, 0}, firstVertex{0, 0}, nextVertex{0, 0}, steps(0) {}

TinThiessen::~TinThiessen() { centres.Release(); }

void TinThiessen::InitThiessen() {
  terminated = false;
  start = current = TriangleSide{0, 0};
  steps = 0;
}

int TinThiessen::PreCalcThsnNodes() {
  if (engine == nullptr) return 0;
  if (centres.IsInitialised() && centres.GetCount() > 0) return 0;
  if (!centres.ResetPageTable()) return 0;
  const int count = engine->m_triangleCount;
  if (count > 0 && !centres.AllocatePages(((count - 1) >> TinArray<DDpoint>::c_pageShift) + 1)) {
    centres.ResetPageTable();
    return 0;
  }
  for (int t = 1; t <= count; ++t) centres.PutElement(TriCenterCCircle(t), t);
  return 1;
}

void TinThiessen::PostTINThsn() { centres.Release(); }

DDpoint TinThiessen::TriCenterCCircle(int triangle) {
  DDpoint p1, p2, p3;
  engine->QueryTriangleXYs(triangle, p1, p2, p3);
  const double bx = p2.x - p1.x, by = p2.y - p1.y;
  const double ax = p3.x - p1.x, ay = p3.y - p1.y;
  const double d = ay * bx - ax * by;
  if (std::fabs(d) <= c_degenerateDeterminant) return p1;
  const double f = 0.5 / d;
  const double b2 = bx * bx + by * by, a2 = ax * ax + ay * ay;
  return DDpoint{p1.x + (b2 * ay - a2 * by) * f, p1.y + (a2 * bx - b2 * ax) * f};
}

TriangleSide TinThiessen::GetTriSideByNode(int node) {
  if (node <= 0 || node > engine->m_nodeCount) return TriangleSide{0, 0};
  tessaron::internal::LocatedPoint at;
  const DDpoint p = engine->m_tnxy.GetElement(node);
  if (!tessaron::internal::LocatePoint(engine, p, &at)) return TriangleSide{0, 0};
  const TriNodes& n = engine->m_tnod.GetElement(at.triangle);
  for (int k = 1; k <= 3; ++k)
    if (n.node[k - 1] == node) return TriangleSide{at.triangle, k};
  return TriangleSide{0, 0};
}

DDpoint* TinThiessen::First(int node, bool table) {
  start = current = engine != nullptr ? GetTriSideByNode(node) : TriangleSide{0, 0};
  steps = 0;
  if (start.triangle == 0) {
    terminated = true;
    return nullptr;
  }
  terminated = false;
  firstVertex = table ? centres.GetElement(start.triangle) : TriCenterCCircle(start.triangle);
  return &firstVertex;
}

DDpoint* TinThiessen::Next(bool table) {
  if (terminated || current.triangle == 0) return nullptr;
  if (++steps > engine->m_triangleCount) {
    terminated = true;  // the fan never closed: inconsistent adjacency
    return nullptr;
  }
  const TriangleSide next = engine->NextCWEdge(current);
  if (next.triangle == 0) return nullptr;
  if (next == start) terminated = true;
  current = next;
  nextVertex = table ? centres.GetElement(current.triangle) : TriCenterCCircle(current.triangle);
  return &nextVertex;
}

DDpoint* TinThiessen::GetFirstThiessenVertex(int node) { return First(node, false); }
DDpoint* TinThiessen::GetNextThiessenVertex() { return Next(false); }
DDpoint* TinThiessen::QueryFirstThiessenVertex(int node) { return First(node, true); }
DDpoint* TinThiessen::QueryNextThiessenVertex() { return Next(true); }
