// Spatial node numbering: sort, build, map back.
//
// The bulk builder numbers the nodes in the order of the points it gets,
// skipping merged ones, so node k is the k-th point of the sorted order not
// merged. Walking the sorted points against the nodes recovers the map: a
// point whose coordinates equal the next unassigned node's is that node (a
// point merged into an earlier node cannot equal a later one, which would
// have been merged as well); any other was merged, and the fast search's
// node test, the builder's merging rule, names the node it went to.
//
// The triangles are then renumbered along the curve of their centroids as
// well, so that both the node and the triangle records a walk reads lie
// close together in memory.
#include "tessaron/triangulation/spatial_build.h"

#include <cmath>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/spatial_order.h"
#include "tessaron/triangulation/bulk_build.h"

namespace {

// Renumbers the triangles along the curve of their centroids: a walk then
// reads the records of neighbouring triangles from neighbouring memory too.
// Every reference to a triangle moves with it: the neighbour codes of the
// edge channel, the own and neighbour codes of the edge records its sides
// name, and the outside mask. A TIN with triangle tags is left as it is
// (the bulk builder makes none).
void RenumberTriangles(Tessaron& e, const XYbox& box) {
  const int count = e.m_triangleCount;
  if (count < 2 || e.HasTagValues(TinElementTriangle)) return;
  std::vector<DDpoint> centre(count);
  for (int t = 1; t <= count; ++t) e.GetTriangleCenter(t, centre[t - 1]);
  const std::vector<uint32_t> order = tessaron::internal::HilbertOrder(centre.data(), static_cast<uint32_t>(count), box);
  if (static_cast<int>(order.size()) != count) return;
  std::vector<int> renamed(count + 1, 0);
  for (int k = 0; k < count; ++k) renamed[order[k] + 1] = k + 1;
  auto code = [&renamed](int32_t c) {
    if (c <= 0) return c;
    const TriangleSide s = TIN_DecodeEdge(c);
    return static_cast<int32_t>(TIN_EdgeCode(renamed[s.triangle], s.side));
  };
  std::vector<TriNodes> nodes(count);
  std::vector<TriangleEdgesRecord> edges(count);
  for (int t = 1; t <= count; ++t) {
    const int n = renamed[t];
    nodes[n - 1] = e.m_tnod.GetElement(t);
    TriangleEdgesRecord r = e.m_tedg.GetElement(t);
    for (int32_t& v : r.side) {
      if (v >= 0) {
        v = code(v);
      } else {
        EdgeRecord& record = e.m_teval.GetElement(-v);
        record.ownCode = code(record.ownCode);
        record.neighbourCode = code(record.neighbourCode);
      }
    }
    edges[n - 1] = r;
  }
  for (int t = 1; t <= count; ++t) {
    e.m_tnod.PutElement(nodes[t - 1], t);
    e.m_tedg.PutElement(edges[t - 1], t);
  }
  std::vector<int> outside;
  for (long t = e.m_outsideMask.GetNextSetBit(0); t > 0; t = e.m_outsideMask.GetNextSetBit(t))
    outside.push_back(static_cast<int>(t));
  for (int t : outside) e.m_outsideMask.ResetBit(t);
  for (int t : outside) e.m_outsideMask.SetBit(renamed[t]);
}

}  // namespace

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
  if (result != TinOk) return result;
  RenumberTriangles(*this, box);
  // The cursors the build left stand on triangles by their old numbers.
  ResetTriangleCursors();
  if (m_searchHook != nullptr) PrepareSearch();
  if (nodeOfPoint == nullptr) return result;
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
