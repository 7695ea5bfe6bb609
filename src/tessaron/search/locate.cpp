// Locating a point for the surface queries and the derived products. The
// search hook moves the engine's search cursor to the point; the cursor's
// triangle, node hit, data area flag, nodes, coordinates, elevations and
// weights are copied out.
#include "tessaron/search/locate_internal.h"

#include "tessaron/search/walking_cursor.h"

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
  out->exitSide = c->exitSide;
  out->outsideDataArea = c->outsideDataArea;
  for (int k = 0; k < 3; ++k) {
    out->nodes.node[k] = c->nodes[k];
    out->nodeXY[k] = c->nodeXY[k];
    out->nodeZ[k] = c->nodeZ[k];
  }
  out->r = c->r;
  out->s = c->s;
  out->t = c->t;
  return true;
}

bool HasSurfaceAt(Tessaron* engine, const LocatedPoint& located) {
  if (located.exitSide != 0 || located.outsideDataArea) return false;
  return !(located.nodeHit >= 1 && located.nodeHit <= 3 && !engine->NodeInside(located.cursor, located.nodeHit));
}

}  // namespace tessaron::internal
