// The library reads node and triangle records as they are. A coordinate that
// is not a number sends point location astray (a NaN falls through every
// comparison of the battery's cell choice), and a triangle turned the wrong
// way (or a neighbour that does not point back) makes every walk across it
// wander until its step limit, so that a picture of a damaged TIN would take
// hours. Each is checked once here, in a linear pass that is small beside
// any query, so that a damaged file is reported instead of queried.
#include "tessaron/cxx/tin_checks_internal.h"

#include <cmath>
#include <string>

#include "tessaron/core/tessaron.h"
#include "tessaron/cxx/error.h"

namespace tessaron::internal {

namespace {

[[noreturn]] void Damaged(const std::filesystem::path& dir, const std::string& what) {
  throw Error(dir, "the TIN's files are damaged (" + what + ")", TinInconsistent);
}

void CheckNodes(Tessaron& engine, const std::filesystem::path& dir) {
  const int nodes = engine.m_nodeCount;
  const float nodata = engine.GetNodataValue();
  for (int n = 1; n <= nodes; ++n) {
    DDpoint p;
    engine.GetNodeXY(n, &p);
    const float z = engine.GetNodeZ(n);
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      Damaged(dir, "node " + std::to_string(n) + " has a coordinate that is not a finite number");
    if (!std::isfinite(z) && z != nodata)
      Damaged(dir, "node " + std::to_string(n) + " has an elevation that is not a finite number");
  }
}

void CheckTriangles(Tessaron& engine, const std::filesystem::path& dir) {
  const int nodes = engine.m_nodeCount;
  const int triangles = engine.m_triangleCount;
  for (int t = 1; t <= triangles; ++t) {
    TriNodes n;
    engine.GetTriangleNodes(t, &n);
    for (int k = 0; k < 3; ++k)
      if (n.node[k] < 1 || n.node[k] > nodes)
        Damaged(dir, "triangle " + std::to_string(t) + " names a node that does not exist");
    DDpoint a, b, c;
    engine.QueryTriangleXYs(t, a, b, c);
    // Clockwise: the cross product of the sides from node 1 is negative. A
    // flat triangle (collinear nodes on the hull) is let through.
    const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
    const double cross = bx * cy - by * cx;
    const double scale = (std::fabs(bx) + std::fabs(by)) * (std::fabs(cx) + std::fabs(cy));
    if (cross > 1e-12 * scale) Damaged(dir, "triangle " + std::to_string(t) + " is not clockwise");
    for (int k = 0; k < 3; ++k) {
      EdgeInfo e;
      engine.GetEdgeInfo(t, k, &e);
      if (e.triangle == 0) continue;
      EdgeInfo back{};
      if (e.triangle >= 1 && e.triangle <= triangles && e.side >= 1 && e.side <= 3)
        engine.GetEdgeInfo(e.triangle, e.side - 1, &back);
      if (back.triangle != t || back.side != k + 1)
        Damaged(dir, "the neighbour across side " + std::to_string(k + 1) + " of triangle " + std::to_string(t) +
                         " does not point back");
    }
  }
}

}  // namespace

void CheckOpenedTin(Tessaron& engine, const std::filesystem::path& dir) {
  CheckNodes(engine, dir);
  CheckTriangles(engine, dir);
  // The place for the library's full topology check (shared sides, tiling,
  // Euler's relation) once it exists: it runs after these record checks,
  // which it may replace.
}

}  // namespace tessaron::internal
