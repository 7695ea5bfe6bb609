// Building through the bulk builder (declared in tin_engine.h).
#include <limits>

#include "tin_engine.h"

namespace tin {

namespace {

// The builder triangulates every point, elevation or not, and leaves all
// triangles inside the data area; but a triangle at a node without elevation
// has no surface, and a TIN whose nodes lack elevation while no triangle is
// outside cannot be saved (its mask file would be inconsistent). So such
// triangles go outside the data area, the edges along that boundary become
// special (ReconnectTopology), and the data counts follow.
void MarkNodataOutside(Tessaron& engine) {
  int triangles = 0, nodes = 0;
  engine.GetEnvironment(TinEnv_TriangleCount, &triangles);
  engine.GetEnvironment(TinEnv_NodeCount, &nodes);
  int inside = 0;
  for (int t = 1; t <= triangles; ++t) {
    if (engine.IsZLessTriangle(t)) engine.SetTriangleOutside(t, 1);
    else ++inside;
  }
  engine.ReconnectTopology();
  engine.RefreshDataNodes();
  int dataNodes = 0;
  for (int n = 1; n <= nodes; ++n) dataNodes += engine.IsNodeInsideDataArea(n) ? 1 : 0;
  engine.PutEnvironment(TinEnv_DataTriangleCount, &inside);
  engine.PutEnvironment(TinEnv_DataNodeCount, &dataNodes);
}

}  // namespace

TinHandle BuildTin(const std::vector<PointXYZ>& points, const std::string& name, int* merged) {
  if (points.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw Error(name + ": too many points for one TIN (" + std::to_string(points.size()) + ")");
  if (points.size() < 3)
    throw Error(name + ": a TIN needs at least three points, " + std::to_string(points.size()) + " read");
  std::vector<DDDpoint> nodes(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) nodes[i] = {points[i].x, points[i].y, points[i].z};
  TinHandle engine = NewMemoryTin();
  const TinErr r = TIN_BuildFromPoints(engine.get(), nodes.data(), static_cast<int>(nodes.size()));
  if (r == TinInvalidArgument)
    throw Error(name + ": cannot build a TIN: fewer than three distinct points, or all of them on one line");
  if (r < 0) throw Error(name + ": cannot build a TIN: " + DescribeResult(r, engine.get()));
  if (merged != nullptr) *merged = engine->GetMergedPointCount();
  bool anyNodata = false;
  for (const PointXYZ& p : points) anyNodata = anyNodata || p.z == c_noElevation;
  if (anyNodata) MarkNodataOutside(*engine);
  return engine;
}

}  // namespace tin
