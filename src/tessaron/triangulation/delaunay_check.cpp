// The whole-TIN Delaunay count: every side of every triangle is loaded into
// one reused SimpleEdgeCursor and put to the fast swap test. A failing
// interior side is counted from both of its triangles; hull sides never
// count. Nothing is allocated and nothing changed.
#include "tessaron/core/tessaron.h"

long Tessaron::CheckDelaunay() {
  long failing = 0;
  SimpleEdgeCursor c;
  for (int t = 1; t <= m_triangleCount; ++t) {
    for (int k = 1; k <= 3; ++k) {
      c.Init(TriangleSide{t, k});
      LoadSimpleEdgeCursor(c, LoadTriangles);
      if (NeedSwap(c)) ++failing;
    }
  }
  return failing;
}
