// tin interpolate: x y per line in, x y z per line out, read off the surface
// by linear interpolation through the search battery (sized automatically,
// so any order of queries walks only a short way). "nan" where the surface
// has no value: outside the hull, outside the data area, no elevation.
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "atomic_file.h"
#include "cli.h"
#include "commands.h"
#include "geojson_writer.h"
#include "point_reader.h"
#include "progress.h"
#include "report.h"
#include "tin_engine.h"

namespace tin {

int Execute(const InterpolateRequest& request, const Context& ctx) {
  return RunReported(ctx, request.dir, [&] {
    TinHandle engine = OpenTinDirectory(request.dir, OpenPurpose::Query, request.zFactor);
    PointReadOptions options;
    options.dimensions = 2;
    options.xColumn = request.columns.x;
    options.yColumn = request.columns.y;
    const PointReadResult input = ReadPoints(request.points, options);

    std::unique_ptr<AtomicFile> file;
    if (!request.output.empty()) file = std::make_unique<AtomicFile>(request.output);
    std::ostream& out = file ? file->Stream() : ctx.out;
    const float nodata = engine->GetNodataValue();
    Progress bar("Interpolating", input.points.size(), ctx.quiet);
    std::string text;
    text.reserve(1 << 20);
    std::uint64_t done = 0;
    for (const PointXYZ& p : input.points) {
      const DDpoint at{p.x, p.y};
      const float z = TIN_Interpolate(engine.get(), &at);
      text += JsonNumber(p.x);
      text += ' ';
      text += JsonNumber(p.y);
      text += ' ';
      text += z == nodata ? std::string("nan") : FloatText(z);
      text += '\n';
      if (text.size() > (1u << 20) - 128) {
        out << text;
        text.clear();
      }
      bar.Update(++done);
    }
    out << text;
    bar.Finish();
    if (file) file->Commit();
    return c_exitSuccess;
  });
}

}  // namespace tin
