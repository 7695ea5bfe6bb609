// Locating a point for the derived products. The search hook moves the
// engine's search cursor to the point; the cursor's triangle, node hit, data
// area flag, nodes, coordinates, elevations and weights are copied out. The
// elevation handed out is the linear one, except where the surface has none:
// beyond the hull (the weights would extrapolate), outside the data area, and
// on a node none of whose triangles lies inside the data area.
#include "tessaron/products/locate_internal.h"

#include "tessaron/api/cursor_api.h"
#include "tessaron/search/walking_cursor.h"
#include "tessaron/surface/linear_interpolation.h"

namespace tessaron::internal {

bool LocatePoint(Tessaron* engine, const DDpoint& point, LocatedPoint* out) {
  out->triangle = 0;
  out->cursor = nullptr;
  if (engine == nullptr || engine->m_searchHook == nullptr) return false;
  DDpoint p = point;
  TinCursor* c = engine->m_searchHook(engine, &p);
  if (c == nullptr || c->triangle < 1 || c->triangle > engine->m_triangleCount) return false;
  out->triangle = c->triangle;
  out->cursor = c;
  out->nodeHit = c->nodeHit;
  out->outsideDataArea = c->outsideDataArea;
  for (int k = 0; k < 3; ++k) {
    out->nodes.node[k] = c->nodes[k];
    out->nodeXY[k] = c->nodeXY[k];
    out->nodeZ[k] = c->nodeZ[k];
  }
  out->r = c->r;
  out->s = c->s;
  out->t = c->t;
  if (c->exitSide != 0 || out->outsideDataArea ||
      (out->nodeHit >= 1 && out->nodeHit <= 3 && !TIN_NodeInside(c, out->nodeHit)))
    out->z = engine->GetNodataValue();
  else
    out->z = TIN_LinearInterpolation(c);
  return true;
}

float InterpolateLocated(Tessaron* engine, const LocatedPoint& located) {
  if (engine->m_interpolator != nullptr && located.cursor != nullptr) return engine->m_interpolator(located.cursor);
  return located.z;
}

}  // namespace tessaron::internal
