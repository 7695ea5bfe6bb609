/*
 * Copies the TIN's flow path, vertex by vertex, into positions ready to be written.
 */
#include "flow_path.h"

#include "report.h"

namespace tin {

std::vector<GeoPosition3> TraceFlowPath(tessaron::Tin& tin, double x, double y) {
  std::vector<GeoPosition3> path;
  for (const DDDpoint& p : tin.FlowPath({x, y})) path.push_back({p.x, p.y, FloatAsDecimal(p.z)});
  return path;
}

}  // namespace tin
