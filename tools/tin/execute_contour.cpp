// tin contour: the contour lines of a stored TIN as LineStrings, each with
// its "elevation", in GeoJSON, GeoPackage or any OGR format (vector_writer.h)
// in the TIN's CRS; a closed line repeats its first position as its last.
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "contour_lines.h"
#include "crs.h"
#include "geojson_writer.h"
#include "report.h"
#include "tin_engine.h"
#include "vector_writer.h"

namespace tin {

int Execute(const ContourRequest& request, const Context& ctx) {
  return RunReported(ctx, request.dir, [&] {
    Stopwatch clock;
    tessaron::Tin tin = OpenTinDirectory(request.dir, OpenPurpose::Describe);
    const tessaron::ContourLevels levels = MakeContourLevels(request.interval, request.base, request.levels);
    const LayerSpec layer{"contours", GeometryKind::LineString, false, {{"elevation", FieldType::Real}}};
    auto sink = OpenFeatureSink(request.output, layer, ReadTinCrs(request.dir), {request.format});
    const ContourStats stats = AtPlace(request.output, [&] {
      if (sink->PreparesLines())
        return ForEachPreparedContour(
            tin, levels, request.box,
            [&](double level, std::span<const GeoPosition> line) {
              const GeoProperty elevation("elevation", level);
              return sink->PrepareLineString(line, GeoProperties(&elevation, 1));
            },
            [&](std::string_view prepared) { sink->WritePrepared(prepared); }, request.threads, ctx.quiet);
      return ForEachContour(tin, levels, request.box, [&](double level, std::span<const GeoPosition> line) {
        sink->WriteLineString(line, {{"elevation", level}});
      }, request.threads, ctx.quiet);
    });
    sink->Commit();
    ctx.out << "wrote " << request.output << ": " << stats.lines << " lines at " << stats.levels
            << " levels (" << stats.vertices << " vertices) in " << FormatSeconds(clock.Seconds())
            << "\n";
    return c_exitSuccess;
  });
}

}  // namespace tin
