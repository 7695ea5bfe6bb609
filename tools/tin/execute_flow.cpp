// tin flow: the steepest-descent path from (X, Y) as one feature (GeoJSON,
// GeoPackage or any OGR format, in the TIN's CRS): a LineString with the
// elevation as third coordinate, or a Point when the start is already a low
// point (a pit, flat ground, the hull).
#include <cmath>
#include <ostream>

#include "cli.h"
#include "commands.h"
#include "crs.h"
#include "flow_path.h"
#include "geojson_writer.h"
#include "report.h"
#include "tin_engine.h"
#include "vector_writer.h"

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
    const LayerSpec layer{"flow", path.size() >= 2 ? GeometryKind::LineString : GeometryKind::Point, true,
                          {{"steps", FieldType::Integer}, {"length", FieldType::Real}, {"drop", FieldType::Real}}};
    auto sink = OpenFeatureSink(request.output, layer, ReadTinCrs(request.dir), {request.format});
    const GeoProperty properties[] = {{"steps", static_cast<std::int64_t>(path.size() - 1)},
                                      {"length", length},
                                      {"drop", drop}};
    AtPlace(request.output, [&] {
      if (path.size() >= 2) sink->WriteLineString(std::span<const GeoPosition3>(path), properties);
      else sink->WritePoint(path.front(), properties);
    });
    sink->Commit();
    ctx.out << "wrote " << request.output << ": " << path.size() - 1 << " steps, " << FormatNumber(length)
            << " long, dropping " << FormatNumber(drop) << " to " << FormatNumber(path.back().z) << "\n";
    return c_exitSuccess;
  });
}

}  // namespace tin
