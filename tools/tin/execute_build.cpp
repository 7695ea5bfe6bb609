// tin build: points in, a stored TIN out. Three timed steps: reading the
// text (block reads and std::from_chars in point_reader), the bulk build,
// and the save into a temporary directory renamed into place.
#include <filesystem>
#include <ostream>
#include <system_error>

#include "cli.h"
#include "commands.h"
#include "geojson_writer.h"
#include "point_reader.h"
#include "progress.h"
#include "report.h"
#include "tin_engine.h"

namespace tin {

int Execute(const BuildRequest& request, const Context& ctx) {
  const std::string name = request.points == "-" ? std::string(c_stdinName) : request.points;
  return RunReported(ctx, request.output, [&] {
    PointReadOptions options;
    options.xColumn = request.columns.x;
    options.yColumn = request.columns.y;
    options.zColumn = request.columns.z;
    options.noElevation = request.noElevation;
    std::error_code ec;
    const std::uintmax_t size = request.points == "-" ? 0 : std::filesystem::file_size(request.points, ec);
    Progress bar("Reading " + name, ec ? 0 : size, ctx.quiet);
    options.progress = [&bar](std::uint64_t done, std::uint64_t) { bar.Update(done); };
    Stopwatch clock;
    PointReadResult input = ReadPoints(request.points, options);
    bar.Finish();
    const double readSeconds = clock.Seconds();

    clock.Restart();
    tessaron::Tin tin = BuildTin(input.points, name);
    const int merged = tin.MergedPointCount();
    // Kept with the TIN by the save; the summary shows what queries will see.
    tin.SetZFactor(static_cast<float>(request.zFactor));
    const double buildSeconds = clock.Seconds();
    const TinSummary s = Summarize(tin);

    clock.Restart();
    const auto files = SaveTinDirectory(tin, request.output);
    const double saveSeconds = clock.Seconds();

    ctx.out << "read       " << input.points.size() << " points from " << name << " ("
            << FormatBytes(input.bytes) << ", " << input.lines << " lines) in "
            << FormatSeconds(readSeconds) << ", " << FormatRate(double(input.bytes) / 1e6, readSeconds, "MB")
            << "\n";
    if (input.noElevation > 0) ctx.out << "           " << input.noElevation << " without elevation\n";
    ctx.out << "built      " << s.nodes << " nodes (" << merged << " merged duplicates), " << s.triangles
            << " triangles in " << FormatSeconds(buildSeconds) << ", "
            << FormatRate(double(input.points.size()), buildSeconds, "points") << "\n"
            << "extent     x " << JsonNumber(s.extent.xmin) << " .. " << JsonNumber(s.extent.xmax) << ", y "
            << JsonNumber(s.extent.ymin) << " .. " << JsonNumber(s.extent.ymax) << "\n"
            << "elevation  " << FloatText(s.zmin) << " .. " << FloatText(s.zmax);
    if (request.zFactor != 1.0) ctx.out << " (Z factor " << JsonNumber(request.zFactor) << ")";
    ctx.out << "\nsaved      " << request.output << " (" << files.size() << " files) in "
            << FormatSeconds(saveSeconds) << "\n";
    return c_exitSuccess;
  });
}

}  // namespace tin
