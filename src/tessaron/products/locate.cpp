// Locating a point for the derived products. The search hook moves the
// engine's search cursor to the point; the cursor's triangle, node hit, data
// area flag, nodes, coordinates, elevations and weights are copied out, and
// the linear elevation is formed from the weights the way the linear
// interpolator does (z3*s + z1*r + z2*t; the node's own value on a node hit).
#include "tessaron/products/locate_internal.h"

#if __has_include("tessaron/search/walking_cursor.h")
#include "tessaron/search/walking_cursor.h"
#define TESSARON_HAVE_CURSOR 1
#endif

namespace tessaron::internal {

#ifdef TESSARON_HAVE_CURSOR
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
  const float nodata = engine->GetNodataValue();
  if (out->outsideDataArea) {
    out->z = nodata;
  } else if (out->nodeHit >= 1 && out->nodeHit <= 3) {
    out->z = out->nodeZ[out->nodeHit - 1];
  } else if (out->nodeZ[0] == nodata || out->nodeZ[1] == nodata || out->nodeZ[2] == nodata) {
    out->z = nodata;
  } else {
    out->z = static_cast<float>(out->nodeZ[2] * out->s + out->nodeZ[0] * out->r + out->nodeZ[1] * out->t);
  }
  return true;
}

float InterpolateLocated(Tessaron* engine, const LocatedPoint& located) {
  if (engine->m_interpolator != nullptr && located.cursor != nullptr) return engine->m_interpolator(located.cursor);
  return located.z;
}
#else
// Without the walking cursor nothing can be located.
bool LocatePoint(Tessaron*, const DDpoint&, LocatedPoint* out) {
  out->triangle = 0;
  out->cursor = nullptr;
  return false;
}
float InterpolateLocated(Tessaron*, const LocatedPoint& located) { return located.z; }
#endif

}  // namespace tessaron::internal
