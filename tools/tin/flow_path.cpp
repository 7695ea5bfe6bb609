#include "flow_path.h"

#include "report.h"

namespace tin {

std::vector<GeoPosition3> TraceFlowPath(Tessaron& engine, double x, double y) {
  std::vector<GeoPosition3> path;
  DDDpoint start{x, y, 0.0f};
  DDDpoint at{};
  int hit = 0;
  double param = 0.0;
  TriangleSide side = TIN_FirstFlowEdge(&engine, &start, &hit, &param, &at);
  if (start.z == engine.GetNodataValue()) return path;
  path.push_back({x, y, FloatAsDecimal(start.z)});
  int triangles = 0;
  engine.GetEnvironment(TinEnv_TriangleCount, &triangles);
  const long maxSteps = 2L * triangles + 16;
  for (long step = 0; side.triangle != 0 && step < maxSteps; ++step) {
    if (at.x != path.back().x || at.y != path.back().y) path.push_back({at.x, at.y, FloatAsDecimal(at.z)});
    side = TIN_NextFlowEdge(&engine, side, &hit, &param, &at);
  }
  return path;
}

}  // namespace tin
