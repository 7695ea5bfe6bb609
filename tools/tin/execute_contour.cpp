// tin contour: the contour lines of a stored TIN as a GeoJSON
// FeatureCollection of LineStrings, each with its "elevation". Coordinates
// are the TIN's own (no reprojection); a closed line repeats its first
// position as its last.
#include <ostream>

#include "atomic_file.h"
#include "cli.h"
#include "commands.h"
#include "contour_lines.h"
#include "geojson_writer.h"
#include "report.h"
#include "tin_engine.h"

namespace tin {

int Execute(const ContourRequest& request, const Context& ctx) {
  return RunReported(ctx, request.dir, [&] {
    Stopwatch clock;
    tessaron::Tin tin = OpenTinDirectory(request.dir, OpenPurpose::Describe);
    const tessaron::ContourLevels levels = MakeContourLevels(request.interval, request.base, request.levels);
    AtomicFile file(request.output);
    const ContourStats stats =
        AtPlace(request.output, [&] { return WriteContourGeoJson(tin, levels, request.box, file.Stream()); });
    file.Commit();
    ctx.out << "wrote " << request.output << ": " << stats.lines << " lines at " << stats.levels
            << " levels (" << stats.vertices << " vertices) in " << FormatSeconds(clock.Seconds())
            << "\n";
    return c_exitSuccess;
  });
}

}  // namespace tin
