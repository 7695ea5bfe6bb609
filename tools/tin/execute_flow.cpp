// tin flow: the steepest-descent path from (X, Y) as one GeoJSON feature: a
// LineString with the elevation as third coordinate, or a Point when the
// start is already a low point (a pit, flat ground, the hull).
#include <cmath>
#include <ostream>

#include "atomic_file.h"
#include "cli.h"
#include "commands.h"
#include "flow_path.h"
#include "geojson_writer.h"
#include "report.h"
#include "tin_engine.h"

namespace tin {

int Execute(const FlowRequest& request, const Context& ctx) {
  return RunReported(ctx, request.dir, [&] {
    tessaron::Tin tin = OpenTinDirectory(request.dir, OpenPurpose::Query);
    const std::vector<GeoPosition3> path = TraceFlowPath(tin, request.x, request.y);
    if (path.empty())
      throw Error(request.dir + ": no surface at " + JsonNumber(request.x) + "," + JsonNumber(request.y) +
                  " (outside the TIN or its data area)");
    double length = 0.0;
    for (std::size_t i = 1; i < path.size(); ++i)
      length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    const double drop = path.front().z - path.back().z;
    AtomicFile file(request.output);
    GeoJsonWriter json(file.Stream());
    const GeoProperty properties[] = {{"steps", static_cast<std::int64_t>(path.size() - 1)},
                                      {"length", length},
                                      {"drop", drop}};
    AtPlace(request.output, [&] {
      if (path.size() >= 2) json.WriteLineString(std::span<const GeoPosition3>(path), properties);
      else json.WritePoint(path.front(), properties);
      json.Finish();
    });
    file.Commit();
    ctx.out << "wrote " << request.output << ": " << path.size() - 1 << " steps, " << FormatNumber(length)
            << " long, dropping " << FormatNumber(drop) << " to " << FormatNumber(path.back().z) << "\n";
    return c_exitSuccess;
  });
}

}  // namespace tin
