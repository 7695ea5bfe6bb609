// tin render: the picture of a stored TIN as PNG (see render_tin.h). In a
// geographic CRS the shading counts horizontal degrees as metres on the
// ellipsoid, so longitude/latitude TINs shade without a guessed exaggeration.
#include <ostream>

#include "cli.h"
#include "commands.h"
#include "crs.h"
#include "render_tin.h"
#include "report.h"
#include "tin_engine.h"

namespace tin {

int Execute(const RenderRequest& request, const Context& ctx) {
  return RunReported(ctx, request.dir, [&] {
    Stopwatch clock;
    tessaron::Tin tin = OpenTinDirectory(request.dir, OpenPurpose::Query);
    RenderOptions options;
    options.width = request.width;
    options.height = request.height;
    options.interval = request.interval;
    options.edges = request.edges;
    options.method = request.method;
    options.shade = request.shade;
    const Crs crs = ReadTinCrs(request.dir);
    if (crs.IsGeographic()) options.shade.zExaggeration /= crs.MetresPerUnit();
    options.quiet = ctx.quiet;
    options.threads = request.threads;
    RenderStats stats;
    const RgbImage image = AtPlace(request.dir, [&] { return RenderTin(tin, options, &stats); });
    WritePngFile(request.output, image);
    ctx.out << "wrote " << request.output << ": " << stats.width << "x" << stats.height << " pixels";
    if (stats.interval > 0.0) ctx.out << ", contours every " << FormatNumber(stats.interval);
    ctx.out << " in " << FormatSeconds(clock.Seconds()) << "\n";
    return c_exitSuccess;
  });
}

}  // namespace tin
