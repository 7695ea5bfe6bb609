// tin build: points in, a stored TIN out. Three timed steps: reading the
// input (text, LAS or a vector layer, build_input.h), the bulk build, and
// the save into a temporary directory renamed into place, the coordinate
// system with it.
#include <filesystem>
#include <ostream>
#include <system_error>

#include "build_input.h"
#include "cli.h"
#include "commands.h"
#include "geojson_writer.h"
#include "breakline_input.h"
#include "progress.h"
#include "report.h"
#include "tin_engine.h"

namespace tin {

// Nothing is stored until the points, the breaklines and the Z factor are all in the TIN. The
// report is printed after the save, so a failure in an earlier step leaves no half report.
int Execute(const BuildRequest& request, const Context& ctx) {
  const std::string name = request.points == "-" ? std::string(c_stdinName) : request.points;
  return RunReported(ctx, request.output, [&] {
    BuildInputOptions options = request.input;
    std::error_code ec;
    // The size only scales the progress bar. Standard input has none and a failed query sets ec;
    // both give a total of 0, and it is left to the reader to report a missing file.
    const std::uintmax_t size = request.points == "-" ? 0 : std::filesystem::file_size(request.points, ec);
    Progress bar("Reading " + name, ec ? 0 : size, ctx.quiet);
    // The callback holds a reference to the bar, so the bar must outlive the read.
    options.progress = [&bar](std::uint64_t done, std::uint64_t) { bar.Update(done); };
    Stopwatch clock;
    BuildInput input = ReadBuildInput(request.points, options);
    bar.Finish();
    const double readSeconds = clock.Seconds();

    clock.Restart();
    tessaron::Tin tin = BuildTin(input.points, name, request.spatialOrder, request.threads);
    // Read, like the counts below, before breaklines add nodes, so that the "built" line tells of
    // the points alone.
    const int merged = tin.MergedPointCount();
    const double buildSeconds = clock.Seconds();
    const int builtNodes = tin.NodeCount(), builtTriangles = tin.TriangleCount();

    std::size_t lineCount = 0;
    int lineNodes = 0;
    double lineSeconds = 0.0;
    if (!request.breaklines.empty()) {
      const std::vector<InputLine> lines = ReadBreaklines(request.breaklines, request.lineFields);
      // Restarted after the file is read: the time reported for the lines covers their insertion
      // only.
      clock.Restart();
      // Must come before InsertLines, which is given the mode only through the TIN itself.
      tin.SetConstrained(request.constrained);
      lineNodes = InsertLines(tin, lines, request.breaklines);
      lineCount = lines.size();
      lineSeconds = clock.Seconds();
    }
    // Kept with the TIN by the save; the summary shows what queries will see.
    tin.SetZFactor(static_cast<float>(request.zFactor));
    // Taken after the breaklines and the Z factor, so extent and elevations belong to the TIN as
    // saved.
    const TinSummary s = Summarize(tin);

    clock.Restart();
    // An input without a known system hands over an empty text instead of a WKT.
    const auto files = SaveTinDirectory(tin, request.output, input.crs.Empty() ? "" : input.crs.Wkt2());
    const double saveSeconds = clock.Seconds();

    const char* unit = input.kind == InputKind::Text ? " lines" : input.kind == InputKind::Las ? " records" : " features";
    // The rate counts a megabyte as a million bytes: 25000000 bytes in 0.5 s are 50 MB per second.
    ctx.out << "read       " << input.points.size() << " points from " << name << " (" << input.description << ", "
            << FormatBytes(input.bytes) << ", " << input.records << unit << ") in " << FormatSeconds(readSeconds)
            << ", " << FormatRate(double(input.bytes) / 1e6, readSeconds, "MB") << "\n";
    if (input.noElevation > 0) ctx.out << "           " << input.noElevation << " without elevation\n";
    ctx.out << "built      " << builtNodes << " nodes (" << merged << " merged duplicates), " << builtTriangles
            << " triangles in " << FormatSeconds(buildSeconds) << ", "
            << FormatRate(double(input.points.size()), buildSeconds, "points") << "\n";
    if (!request.breaklines.empty()) {
      const tessaron::Tin::SpecialEdgeCounts e = tin.SpecialEdges();
      // Counts both kinds of special edge the TIN holds, so one breakline usually contributes
      // several.
      ctx.out << "lines      " << lineCount << " " << (request.constrained ? "constrained" : "conforming")
              << " breaklines from " << request.breaklines << ", " << lineNodes << " nodes added, "
              << e.breaking + e.nonBreaking << " special edges, in " << FormatSeconds(lineSeconds) << "\n";
    }
    ctx.out
            << "extent     x " << JsonNumber(s.extent.xmin) << " .. " << JsonNumber(s.extent.xmax) << ", y "
            << JsonNumber(s.extent.ymin) << " .. " << JsonNumber(s.extent.ymax) << "\n"
            << "elevation  " << FloatText(s.zmin) << " .. " << FloatText(s.zmax);
    // The factor is mentioned only when it is not exactly 1, because the elevations printed before
    // it then differ from the input's.
    if (request.zFactor != 1.0) ctx.out << " (Z factor " << JsonNumber(request.zFactor) << ")";
    ctx.out << "\ncrs        " << input.crs.Describe() << (input.reprojected ? " (reprojected)" : "")
            << "\nsaved      " << request.output << " (" << files.size() << " files) in "
            << FormatSeconds(saveSeconds) << "\n";
    return c_exitSuccess;
  });
}

}  // namespace tin
