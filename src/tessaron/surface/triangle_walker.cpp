// The line walk. The cursor's target is the segment's end: in each triangle
// the sides beyond which the end lies are the candidates for leaving it (the
// side the walk came in through is not tested again), and when there are two
// the segment's own line decides: it leaves through the side whose ends lie
// on opposite sides of the line. A start beyond the hull first gets its
// entry point on the hull, and the walk starts in the triangle there.
//
// Side tests are the cursor's sign-exact ones, and the orientation of a node
// against the segment is exact too, so the walk never sees the line on both
// sides of a node and cannot turn back; the step bound (the triangle count)
// and the return to the start triangle end it on broken adjacency.
#include "tessaron/surface/triangle_walker.h"

#include <cmath>

#include "tessaron/core/predicates.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/search/walking_cursor.h"

namespace {

constexpr double c_nearlyEqual = 1e-14;     // coordinates this close are one value
constexpr double c_parallel = 1e-14;        // determinants up to this: parallel lines
constexpr double c_crossingMargin = 1e-6;   // a hull crossing may lie this far beyond the boxes
constexpr double c_probeStepFactor = 1e-4;  // first probe step, in snapping tolerances
constexpr int c_maxProbes = 10000;

bool NearlyEqual(double a, double b) { return a == b || std::fabs(a - b) <= c_nearlyEqual; }

// The intersection of the lines through (p0, p1) and (p2, p3).
bool IntersectLines(const DDpoint& p0, const DDpoint& p1, const DDpoint& p2, const DDpoint& p3, DDpoint& out) {
  const double e = p2.x - p3.x;
  const double f = p2.y * p3.x - p2.x * p3.y;
  const double g = p0.x - p1.x;
  const double h = p0.y * p1.x - p0.x * p1.y;
  const double D = (p1.y - p0.y) * e - g * (p3.y - p2.y);
  // Written so that a NaN determinant counts as parallel.
  if (!(std::fabs(D) > c_parallel)) return false;
  out.x = (g * f - h * e) / D;
  out.y = (h * (p3.y - p2.y) - (p1.y - p0.y) * f) / D;
  return true;
}

// Clockwise from +y, in [0, 2 pi].
double Azimuth(double x0, double y0, double x1, double y1) {
  constexpr double pi = 3.14159265358979323846;
  double a = pi / 2.0 - std::atan2(y1 - y0, x1 - x0);
  if (a > 2.0 * pi) a -= 2.0 * pi;
  if (a < 0.0) a += 2.0 * pi;
  return a;
}

// First and second node of side k (1..3) of a triangle's coordinates.
const DDpoint& SideStart(const DDpoint* xy, int k) { return xy[(k + 1) % 3]; }
const DDpoint& SideEnd(const DDpoint* xy, int k) { return xy[k - 1]; }

bool Finite(const DDpoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Sign of (p.y - f.y)(f.x - t.x) - (p.x - f.x)(f.y - t.y): the side of the
// line f -> t on which p lies, 0 on it. Exact: a plain value within its
// rounding bound is settled with expansions.
int LineSide(const DDpoint& p, const DDpoint& f, const DDpoint& t) {
  const double a = (p.y - f.y) * (f.x - t.x);
  const double b = (p.x - f.x) * (f.y - t.y);
  const double d = a - b;
  if (std::fabs(d) > c_productDifferenceBound * (std::fabs(a) + std::fabs(b))) return d > 0.0 ? 1 : -1;
  return TIN_ExactProductDifferenceSign(p.y, f.y, f.x, t.x, p.x, f.x, f.y, t.y);
}

// Steps 1 to 4 of the hull crossing on the side A -> B: the crossing of the
// segment's line with AB, when it lies within both boxes (widened a little).
bool CrossingOnSide(const DDpoint& A, const DDpoint& B, const DDpoint& from, const DDpoint& to, DDpoint& crossing) {
  const double xlo = std::fmin(from.x, to.x), xhi = std::fmax(from.x, to.x);
  const double ylo = std::fmin(from.y, to.y), yhi = std::fmax(from.y, to.y);
  if ((A.x < xlo && B.x < xlo) || (A.x > xhi && B.x > xhi) || (A.y < ylo && B.y < ylo) || (A.y > yhi && B.y > yhi))
    return false;
  if (!IntersectLines(A, B, from, to, crossing)) return false;
  const double m = c_crossingMargin;
  auto within = [&crossing, m](double x0, double x1, double y0, double y1) {
    return crossing.x >= std::fmin(x0, x1) - m && crossing.x <= std::fmax(x0, x1) + m &&
           crossing.y >= std::fmin(y0, y1) - m && crossing.y <= std::fmax(y0, y1) + m;
  };
  if (!within(from.x, to.x, from.y, to.y) || !within(A.x, B.x, A.y, B.y)) return false;
  if (NearlyEqual(A.x, B.x)) crossing.x = (A.x + B.x) / 2.0;
  if (NearlyEqual(A.y, B.y)) crossing.y = (A.y + B.y) / 2.0;
  return true;
}

// The hull side where the segment from `from` (beyond the hull) enters it:
// of the hull sides that `from` lies strictly beyond and that the segment
// crosses, the one whose crossing is nearest to `from`. The ring is followed
// from `start` once round; the bound keeps broken adjacency from looping.
bool FindEntrySide(Tessaron* e, const TriangleSide& start, const DDpoint& from, const DDpoint& to,
                   TriangleSide& entry, DDpoint& crossing) {
  TriangleSide side = start;
  double best = HUGE_VAL;
  bool found = false;
  const long long limit = 3LL * e->m_triangleCount + 3;
  for (long long n = 0; n <= limit && side.triangle != 0; ++n) {
    const TriNodes& nodes = e->m_tnod.GetElement(side.triangle);
    const DDpoint A = e->m_tnxy.GetElement(nodes.node[(side.side + 1) % 3]);
    const DDpoint B = e->m_tnxy.GetElement(nodes.node[side.side - 1]);
    double pa, pb;
    DDpoint x;
    if (TIN_SideSign(A, B, from, 0.0, pa, pb) < 0 && CrossingOnSide(A, B, from, to, x)) {
      const double d = (x.x - from.x) * (x.x - from.x) + (x.y - from.y) * (x.y - from.y);
      if (d < best) best = d, entry = side, crossing = x, found = true;
    }
    side = e->NextCCWHullEdge(side);
    if (side == start) break;
  }
  return found;
}

}  // namespace

TriangleWalker::TriangleWalker(Tessaron* e)
    : engine(e), from{0.0, 0.0}, to{0.0, 0.0}, extent{}, startTriangle(0), endTriangle(0), nextTriangle(0) {
  if (e != nullptr) cursor = e->m_triangleCursor;
  cursor.Init(0);
}

void TriangleWalker::Reset() {
  cursor.Init(0);
  startTriangle = endTriangle = nextTriangle = 0;
}

bool TriangleWalker::SetLine(const DDpoint& f, const DDpoint& t) {
  Reset();
  if (engine == nullptr || engine->m_searchHook == nullptr || engine->m_triangleCount < 1) return false;
  if (!Finite(f) || !Finite(t)) return false;
  extent = engine->m_extent;
  if ((f.x < extent.xmin && t.x < extent.xmin) || (f.x > extent.xmax && t.x > extent.xmax) ||
      (f.y < extent.ymin && t.y < extent.ymin) || (f.y > extent.ymax && t.y > extent.ymax))
    return false;
  from = f;
  to = t;
  TinCursor* c = engine->m_searchHook(engine, &from);
  if (c == nullptr || c->triangle <= 0) return false;
  if (c->exitSide != 0) {
    DDpoint crossing;
    if (!FindHullCrossingPoint(c, crossing)) return false;
  }
  startTriangle = nextTriangle = c->triangle;
  cursor.Init(c->triangle);
  cursor.steps = 0;
  cursor.target = to;
  engine->LoadTriangleCursor(cursor);
  c = engine->m_searchHook(engine, &to);
  if (c == nullptr || c->triangle <= 0) {
    Reset();
    return false;
  }
  endTriangle = c->exitSide == 0 ? c->triangle : 0;
  return true;
}

bool TriangleWalker::FindHullCrossingPoint(TinCursor*& c, DDpoint& crossing) {
  const int k = c->exitSide;
  if (k < 1 || k > 3) return false;
  int32_t hull = c->triangle;
  if (!CrossingOnSide(SideStart(c->nodeXY, k), SideEnd(c->nodeXY, k), from, to, crossing)) {
    // The search leaves the hull through the side facing its own last
    // position, which need not be the side the segment enters through; the
    // ring of hull sides has the right one.
    TriangleSide entry{};
    if (!FindEntrySide(engine, TriangleSide{hull, k}, from, to, entry, crossing)) return false;
    hull = entry.triangle;
  }
  TinCursor* located = engine->m_searchHook(engine, &crossing);
  if (located == nullptr || located->triangle <= 0) return false;
  c = located;
  if (located->exitSide == 0) return true;

  // Rounding put the crossing just beyond the hull: nudge it along the
  // segment until it is found inside the hull triangle, halving the step
  // whenever a probe lands in another triangle.
  const double a = Azimuth(from.x, from.y, to.x, to.y);
  const double ux = std::sin(a), uy = std::cos(a);
  double h = c_probeStepFactor * cursor.snapTolerance;
  double d = h;
  for (int i = 0; i < c_maxProbes; ++i) {
    const DDpoint probe{crossing.x + d * ux, crossing.y + d * uy};
    located = engine->m_searchHook(engine, &probe);
    if (located == nullptr || located->triangle <= 0) return false;
    c = located;
    if (located->triangle == hull) {
      if (located->exitSide == 0) {
        crossing = probe;
        return true;
      }
      d += h;
    } else {
      h /= 2.0;
      d -= h;
    }
  }
  return true;
}

void TriangleWalker::DetermineEntryEdge(int first, int second, EdgeInfo& info) {
  EdgeInfo a;
  engine->GetEdgeInfo(cursor.triangle, first - 1, &a);
  int chosen;
  // A hull side is passed over only while the end lies inside the hull: a
  // segment that ends beyond it may well leave through that side, and
  // skipping it would walk into a triangle the segment never crosses.
  if (a.triangle == 0 && endTriangle != 0) {
    chosen = second;
  } else {
    const DDpoint* xy = cursor.nodeXY;
    const int f1 = LineSide(SideStart(xy, first), from, to), f2 = LineSide(SideEnd(xy, first), from, to);
    if (f1 != 0 && f2 != 0) {
      chosen = f1 != f2 ? first : second;
    } else {
      const int s1 = LineSide(SideStart(xy, second), from, to), s2 = LineSide(SideEnd(xy, second), from, to);
      if (s1 != 0 && s2 != 0) {
        chosen = s1 != s2 ? second : first;
      } else {
        // The line runs through an end of each side: prefer the side whose
        // on-line end is nearer the target.
        auto d2 = [this](const DDpoint& p) { return (p.x - to.x) * (p.x - to.x) + (p.y - to.y) * (p.y - to.y); };
        auto nearest = [&](int k, int e1, int e2) {
          double d = HUGE_VAL;
          if (e1 == 0) d = d2(SideStart(xy, k));
          if (e2 == 0) d = std::fmin(d, d2(SideEnd(xy, k)));
          return d;
        };
        const double d1 = nearest(first, f1, f2), dd2 = nearest(second, s1, s2);
        chosen = (dd2 > d1 || f2 != 0) ? first : second;
      }
    }
  }
  if (chosen == first)
    info = a;
  else
    engine->GetEdgeInfo(cursor.triangle, second - 1, &info);
}

int32_t TriangleWalker::GetNextTriangle() {
  const int32_t t = nextTriangle;
  if (t == 0) return 0;
  if (t == endTriangle) {
    nextTriangle = 0;
    return t;
  }
  if (startTriangle == 0 || cursor.triangle == 0) return 0;
  if (cursor.steps > engine->m_triangleCount || (cursor.steps != 0 && cursor.triangle == startTriangle)) {
    nextTriangle = 0;
    return t;
  }
  ++cursor.steps;

  int first = 0, second = 0;
  for (int k = 1; k <= 3; ++k) {
    if (k == cursor.entrySide) continue;
    switch (cursor.CheckRelation(k - 1)) {
      case OnSide: {
        EdgeInfo e;
        engine->GetEdgeInfo(cursor.triangle, k - 1, &e);
        if (e.triangle == 0 || IsInsideTriangleNoTolerance(to, cursor.nodeXY[0], cursor.nodeXY[1],
                                                           cursor.nodeXY[2]) > 0) {
          cursor.edgeHit = k;
          nextTriangle = 0;
          return t;
        }
        // The end lies on the side shared with N: N is the last triangle.
        cursor.Init(e.triangle);
        engine->LoadTriangleCursor(cursor);
        endTriangle = nextTriangle = e.triangle;
        return t;
      }
      case OuterSide:
        if (first == 0)
          first = k;
        else if (second == 0)
          second = k;
        break;
      case OnSideLine:
        if (first == 0) first = k;
        break;
      case InnerSide:
        break;
    }
  }
  if (first == 0) {
    nextTriangle = 0;
    return t;
  }
  EdgeInfo info;
  if (second != 0)
    DetermineEntryEdge(first, second, info);
  else
    engine->GetEdgeInfo(cursor.triangle, first - 1, &info);
  if (info.triangle == 0) {
    nextTriangle = 0;
    return t;
  }
  nextTriangle = info.triangle;
  cursor.Init(info.triangle);
  engine->LoadTriangleCursor(cursor);
  cursor.entrySide = info.side;
  return t;
}
