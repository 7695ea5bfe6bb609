// Placing a query point inside the data area. ExamInputPoint locates the
// point and, when it falls in a triangle outside the data area (or on the
// border of one), moves it across the nearest side into the inside triangle
// beyond, by at most a thousandth of a unit past that side, so that a query
// that needs a data triangle (the natural-neighbour weights) can still be
// answered on the border. A point on a side of the data area is nudged off
// the side into its triangle, except on a surface-breaking line when the
// caller keeps breaks.
//
// Nothing here edits the TIN; the only state changed is the located cursor,
// which the caller owns through the search hook.
#include <cmath>
#include <numbers>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/walking_cursor.h"

namespace {

// The farthest Offset moves a point.
constexpr double c_maxOffset = 0.001;
// Below this the line to the centroid and the side's line count as parallel.
constexpr double c_parallel = 1e-14;

bool Located(const TinCursor* c) { return c != nullptr && !c->loopGuardHit && c->exitSide == 0 && c->triangle >= 1; }

// The point the cursor's weights describe (r: node 1, t: node 2, s: node 3).
DDpoint FromWeights(const TinCursor* c) {
  return DDpoint{c->r * c->nodeXY[0].x + c->t * c->nodeXY[1].x + c->s * c->nodeXY[2].x,
                 c->r * c->nodeXY[0].y + c->t * c->nodeXY[1].y + c->s * c->nodeXY[2].y};
}

}  // namespace

bool Tessaron::IsTriangleInsideDataArea(long triangle) {
  const int t = static_cast<int>(triangle);
  if (HasOutsideMask(t)) return false;
  if (!m_beingEdited) return true;
  return !IsZLessTriangle(t);
}

void Tessaron::GeTriangleCenter(long triangle, DDpoint& out) { GetTriangleCenter(static_cast<int>(triangle), out); }

void Tessaron::Offset(long triangle, DDpoint& p) {
  DDpoint c;
  GeTriangleCenter(triangle, c);
  const double dx = c.x - p.x, dy = c.y - p.y;
  double a = std::numbers::pi / 2.0 - std::atan2(dy, dx);
  if (a < 0.0) a += 2.0 * std::numbers::pi;
  if (a >= 2.0 * std::numbers::pi) a -= 2.0 * std::numbers::pi;
  const double d = std::fmin(c_maxOffset, std::sqrt(dx * dx + dy * dy));
  p.x += std::sin(a) * d;
  p.y += std::cos(a) * d;
}

TinCursor* Tessaron::ExamInputPoint(DDpoint& p, bool keepBreaks, bool forceMove, DDpoint& out) {
  out = p;
  if (m_searchHook == nullptr || !std::isfinite(p.x) || !std::isfinite(p.y)) return nullptr;
  TinCursor* c = m_searchHook(this, &p);
  if (!Located(c)) return nullptr;

  if (!IsTriangleInsideDataArea(c->triangle)) {
    const bool onBorder = c->nodeHit != 0 || c->edgeHit != 0;
    if (!forceMove) {
      if (!onBorder) return nullptr;
      // Only a point where the surface has a value may be moved in.
      if (m_profile != nullptr) return nullptr;
      if (m_interpolator == nullptr || m_interpolator(c) == m_nodataZ) return nullptr;
    }
    if (c->nodeHit != 0) return IsNodeInsideDataArea(GetNodeHit(c)) ? c : nullptr;

    int side = c->edgeHit;
    if (side == 0) side = (c->r < c->s && c->r < c->t) ? 3 : (c->s <= c->r && c->s <= c->t) ? 2 : 1;
    EdgeInfo across;
    GetEdgeInfo(c->triangle, side - 1, &across);
    const int n = across.triangle;
    if (n == 0 || !IsTriangleInsideDataArea(n)) return nullptr;
    if (keepBreaks && c->edgeHit != 0 && (across.attribute & c_edgeSurfaceBreak) != 0) return c;

    if (c->edgeHit != 0) {
      out = FromWeights(c);
    } else {
      // Where the line from p to N's centroid meets the line of the side.
      DDpoint centre;
      GeTriangleCenter(n, centre);
      const DDpoint a = c->nodeXY[(side + 1) % 3];  // start of the side: node side-1
      const DDpoint b = c->nodeXY[side - 1];        // its end: node side
      const double ux = centre.x - p.x, uy = centre.y - p.y;
      const double vx = b.x - a.x, vy = b.y - a.y;
      const double det = ux * vy - uy * vx;
      if (std::fabs(det) <= c_parallel) return nullptr;
      const double u = ((a.x - p.x) * vy - (a.y - p.y) * vx) / det;
      out = DDpoint{p.x + u * ux, p.y + u * uy};
    }
    Offset(n, out);
    c->nextTriangle = n;
    MoveCursor(c, &out);
    if (!Located(c) || !IsTriangleInsideDataArea(c->triangle)) return nullptr;
  }

  if (c->edgeHit == 0) return c;
  EdgeInfo hit;
  GetEdgeInfo(c->triangle, c->edgeHit - 1, &hit);
  if (keepBreaks && (hit.attribute & c_edgeSurfaceBreak) != 0) return c;
  c->edgeHit = 0;
  Offset(c->triangle, out);
  return c;
}
