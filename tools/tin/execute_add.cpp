// tin add: points inserted one by one into a stored TIN, which is then saved
// in place of itself. The TIN is opened read only and edited in memory; the
// save replaces the TIN directory in one step once the new one is complete,
// so a failure anywhere (a bad point file, a point the library refuses, a
// failed save) leaves the stored TIN exactly as it was.
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

#include "cli.h"
#include "commands.h"
#include "geojson_writer.h"
#include "build_input.h"
#include "crs.h"
#include "breakline_input.h"
#include "progress.h"
#include "report.h"
#include "tin_engine.h"

namespace tin {

int Execute(const AddRequest& request, const Context& ctx) {
  const std::string name = request.points == "-" ? std::string(c_stdinName) : request.points;
  return RunReported(ctx, request.dir, [&] {
    tessaron::Tin tin = OpenTinDirectory(request.dir, OpenPurpose::Query);

    // The TIN's coordinate system is the one the points must come in.
    const Crs tinCrs = ReadTinCrs(request.dir);
    if (request.input.reproject && tinCrs.Empty())
      throw Error(request.dir + ": the TIN has no coordinate system to reproject into");
    const std::vector<InputLine> lines =
        request.breaklines.empty() ? std::vector<InputLine>{} : ReadBreaklines(request.breaklines, request.lineFields);

    BuildInputOptions options = request.input;
    options.crs = tinCrs.Empty() ? std::string() : tinCrs.Wkt2();
    BuildInput input;
    if (!request.points.empty()) {
      std::error_code ec;
      const std::uintmax_t size = request.points == "-" ? 0 : std::filesystem::file_size(request.points, ec);
      Progress reading("Reading " + name, ec ? 0 : size, ctx.quiet);
      options.progress = [&reading](std::uint64_t done, std::uint64_t) { reading.Update(done); };
      input = ReadBuildInput(request.points, options);
      reading.Finish();
    }

    Stopwatch clock;
    Progress inserting("Inserting", input.points.size(), ctx.quiet);
    long long created = 0, merged = 0, line = 0;
    for (const PointXYZ& q : input.points) {
      ++line;
      tessaron::Tin::Inserted r{};
      try {
        r = tin.Insert(DDDpoint{q.x, q.y, q.z});
      } catch (const tessaron::Error& e) {
        throw Error(name + ": point " + std::to_string(line) + " (" + JsonNumber(q.x) + ", " + JsonNumber(q.y) +
                    "): " + e.what());
      }
      if (r.created) ++created;
      else ++merged;
      if ((line & 0xFFF) == 0) inserting.Update(static_cast<std::uint64_t>(line));
    }
    inserting.Finish();
    const double insertSeconds = clock.Seconds();
    clock.Restart();
    const int lineNodes = InsertLines(tin, lines, request.breaklines);
    const double lineSeconds = clock.Seconds();
    const TinSummary s = Summarize(tin);

    clock.Restart();
    const auto files = SaveTinDirectory(tin, request.dir, tinCrs.Empty() ? std::string() : tinCrs.Wkt2());
    const double saveSeconds = clock.Seconds();

    if (!request.points.empty()) {
      const char* unit =
          input.kind == InputKind::Text ? " lines" : input.kind == InputKind::Las ? " records" : " features";
      ctx.out << "read       " << input.points.size() << " points from " << name << " (" << input.description
              << ", " << FormatBytes(input.bytes) << ", " << input.records << unit << ")"
              << (input.reprojected ? ", reprojected" : "") << "\n";
      if (input.noElevation > 0) ctx.out << "           " << input.noElevation << " without elevation\n";
      ctx.out << "added      " << created << " nodes, " << merged << " merged into existing nodes, in "
              << FormatSeconds(insertSeconds) << ", "
              << FormatRate(double(input.points.size()), insertSeconds, "points") << "\n";
    }
    if (!request.breaklines.empty()) {
      ctx.out << "lines      " << lines.size() << " " << (tin.Constrained() ? "constrained" : "conforming")
              << " breaklines from " << request.breaklines << ", " << lineNodes << " nodes added, in "
              << FormatSeconds(lineSeconds) << "\n";
    }
    ctx.out
            << "now        " << s.nodes << " nodes, " << s.triangles << " triangles\n"
            << "saved      " << request.dir << " (" << files.size() << " files) in " << FormatSeconds(saveSeconds)
            << "\n";
    return c_exitSuccess;
  });
}

}  // namespace tin
