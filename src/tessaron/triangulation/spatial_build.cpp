// Spatial node numbering: sort, build, map back.
//
// The bulk builder numbers the nodes in the order of the points it gets,
// skipping merged ones, so node k is the k-th point of the sorted order not
// merged. Walking the sorted points against the nodes recovers the map: a
// point whose coordinates equal the next unassigned node's is that node (a
// point merged into an earlier node cannot equal a later one, which would
// have been merged as well); any other was merged, and the fast search's
// node test, the builder's merging rule, names the node it went to.
#include "tessaron/triangulation/spatial_build.h"

#include <cmath>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/spatial_order.h"
#include "tessaron/triangulation/bulk_build.h"

TinErr Tessaron::BuildFromPointsSpatial(const DDDpoint* points, int count, int* nodeOfPoint) {
  if (points == nullptr || count < 3) return BuildFromPoints(points, count);
  XYbox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return BuildFromPoints(points, count);
    box.xmin = std::fmin(box.xmin, points[i].x), box.xmax = std::fmax(box.xmax, points[i].x);
    box.ymin = std::fmin(box.ymin, points[i].y), box.ymax = std::fmax(box.ymax, points[i].y);
  }
  const std::vector<uint32_t> order = tessaron::internal::HilbertOrder(points, static_cast<uint32_t>(count), box);
  std::vector<DDDpoint> sorted(count);
  for (int k = 0; k < count; ++k) sorted[k] = points[order[k]];
  const TinErr result = BuildFromPoints(sorted.data(), count);
  if (result != TinOk || nodeOfPoint == nullptr) return result;
  int next = 1;
  TriangleCursor search = m_triangleCursor;
  search.Init(0);
  for (int k = 0; k < count; ++k) {
    const DDpoint p{sorted[k].x, sorted[k].y};
    int node = 0;
    if (next <= m_nodeCount) {
      const DDpoint& n = m_tnxy.GetElement(next);
      if (n.x == p.x && n.y == p.y) node = next++;
    }
    if (node == 0 && SearchTriangle(p, search) && search.nodeHit != 0) node = search.nodes[search.nodeHit - 1];
    nodeOfPoint[order[k]] = node;
  }
  return result;
}

TinErr TIN_BuildFromPointsSpatial(Tessaron* engine, const DDDpoint* points, int count, int* nodeOfPoint) {
  if (engine == nullptr) return TinNullArgument;
  return engine->BuildFromPointsSpatial(points, count, nodeOfPoint);
}
