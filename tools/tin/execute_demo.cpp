// tin demo: the whole pipeline on a synthetic terrain, each step timed.
// Everything it writes depends only on the point count (fixed seed, no
// clock, no randomness from the system), so the picture of the default run
// is the one kept in docs/ (tests/tool checks that it still is).
#include <array>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <system_error>
#include <vector>

#include "atomic_file.h"
#include "cli.h"
#include "commands.h"
#include "contour_lines.h"
#include "flow_path.h"
#include "geojson_writer.h"
#include "line_reader.h"
#include "point_reader.h"
#include "render_tin.h"
#include "report.h"
#include "synthetic_terrain.h"
#include "tin_engine.h"

namespace tin {

namespace {

namespace fs = std::filesystem;

// Across the north-western hills, down into the valley and up the
// south-eastern hill, in ground units of the default 10 km square.
const std::vector<std::array<double, 2>> c_profileLine = {{1200.0, 8600.0}, {4200.0, 5200.0}, {8600.0, 2300.0}};
// On the flank of the big north-western hill, above the valley.
constexpr double c_flowStart[2] = {2000.0, 6500.0};
// Used for both the contour file and the picture, so that the two show the same levels.
constexpr double c_contourInterval = 50.0;
constexpr int c_pictureSize = 800;
// The picture is kept in the repository: 32 levels per channel (steps of 8)
// more than halve its PNG (about 270 kB instead of 650 kB) without visible
// banding under the shading's texture.
constexpr int c_posterizeStep = 8;

// Prints one line per finished step. The clock runs from construction or from the previous Done,
// so all work between two calls is charged to the later one, and Total is the sum of the printed
// steps.
class StepPrinter {
 public:
  explicit StepPrinter(std::ostream& out) : m_out(out) {}
  void Done(const std::string& step, const std::string& what) {
    const double seconds = m_clock.Seconds();
    m_total += seconds;
    // Pads the columns: "read" gets six blanks to reach column 10, and a name of ten or more
    // letters still gets one. A time of five characters gets four blanks, one of eight or more
    // gets one.
    m_out << "  " << step << std::string(step.size() < 10 ? 10 - step.size() : 1, ' ')
          << FormatSeconds(seconds) << std::string(9 - std::min<std::size_t>(8, FormatSeconds(seconds).size()), ' ')
          << what << "\n";
    // Shows the step at once, before the next long one starts. The restart comes after the output,
    // so that printing is not charged to the next step.
    m_out.flush();
    m_clock.Restart();
  }
  double Total() const { return m_total; }
  // Time of the step still running. It has to be read before Done, which restarts the clock.
  double Elapsed() const { return m_clock.Seconds(); }

 private:
  std::ostream& m_out;
  Stopwatch m_clock;
  double m_total = 0.0;
};

// Collects the lines in a buffer of about 1 MiB and hands them to the stream in large pieces,
// since a write per number would be slow for many points.
void WritePointsText(const fs::path& path, const std::vector<PointXYZ>& points) {
  AtomicFile file(path);
  std::string text = "# x y z: the synthetic terrain of tin demo\n";
  text.reserve(1 << 20);
  for (const PointXYZ& p : points) {
    text += JsonNumber(p.x);
    text += ' ';
    text += JsonNumber(p.y);
    text += ' ';
    text += FloatText(p.z);
    text += '\n';
    // Stops 128 bytes short of the reserved size, which leaves room for one more line without
    // growing the buffer.
    if (text.size() > (1u << 20) - 128) {
      file.Stream() << text;
      text.clear();
    }
  }
  // Writes the rest, which never reached the limit; for a small terrain that is the whole file.
  file.Stream() << text;
  file.Commit();
}

}  // namespace

// Runs the steps in a fixed order, as each needs the one before: later steps read the points, the
// breaklines and the TIN back from the files just written, so the demo exercises the readers as
// well as the writers.
int Execute(const DemoRequest& request, const Context& ctx) {
  return RunReported(ctx, request.dir, [&] {
    const fs::path dir = request.dir;
    std::error_code ec;
    // An existing directory is not an error here, which allows a repeated run into the same place.
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec))
      throw Error(request.dir + ": cannot create the directory: " + ec.message());
    const fs::path pointsFile = dir / "points.xyz", tinDir = dir / "tin", infoFile = dir / "info.json",
                   contourFile = dir / "contours.geojson", profileFile = dir / "profile.csv",
                   flowFile = dir / "flow.geojson", pictureFile = dir / "terrain.png",
                   linesFile = dir / "breaklines.geojson";

    ctx.out << "tin demo: a synthetic terrain of " << request.points << " points into " << request.dir << "\n";
    StepPrinter step(ctx.out);
    // The same options later produce the breaklines, so that lines and points describe one
    // terrain.
    SyntheticTerrainOptions terrain;
    terrain.count = request.points;
    const std::vector<PointXYZ> generated = GenerateSyntheticTerrain(terrain);
    WritePointsText(pointsFile, generated);
    step.Done("generate", pointsFile.string() + " (" + FormatBytes(fs::file_size(pointsFile)) + ")");

    // The TIN is built from the values read back, not from the generated ones, so it matches what
    // the text file holds.
    const PointReadResult input = ReadPoints(pointsFile.string());
    // Elapsed is evaluated while the arguments are built, before Done restarts the clock, so the
    // rate uses the time of this step.
    step.Done("read", std::to_string(input.points.size()) + " points, " +
                          FormatRate(double(input.bytes) / 1e6, step.Elapsed(), "MB"));

    // A clock of its own, because the step's time also includes the summary while the rate should
    // cover the build alone.
    Stopwatch buildClock;
    // Held in an optional so that it can be destroyed before the saved TIN is opened.
    std::optional<tessaron::Tin> built = BuildTin(input.points, pointsFile.string());
    const double buildSeconds = buildClock.Seconds();
    const TinSummary s = Summarize(*built);
    step.Done("build", std::to_string(s.nodes) + " nodes, " + std::to_string(s.triangles) + " triangles, " +
                           FormatRate(double(input.points.size()), buildSeconds, "points"));

    // A stream the surface breaks along and a road over it, written out as
    // GeoJSON and read back as tin build --breaklines would.
    {
      AtomicFile file(linesFile);
      GeoJsonWriter json(file.Stream());
      for (const InputLine& line : SyntheticBreaklines(terrain)) {
        // Both forms are filled and one is written. A NaN height at the first vertex marks a line
        // without heights, which goes out with x and y only, as JSON has no NaN.
        std::vector<GeoPosition3> with;
        std::vector<GeoPosition> without;
        for (const LineVertex& v : line.vertices) {
          with.push_back({v.x, v.y, v.z});
          without.push_back({v.x, v.y});
        }
        const GeoProperty props[] = {{"breaks", line.breaks}, {"tag", line.tag}};
        if (std::isnan(line.vertices.front().z)) json.WriteLineString(std::span<const GeoPosition>(without), props);
        else json.WriteLineString(std::span<const GeoPosition3>(with), props);
      }
      // The writer has to finish the collection before the file is committed.
      json.Finish();
      file.Commit();
    }
    const std::vector<InputLine> lines = ReadGeoJsonLines(linesFile.string());
    const int lineNodes = InsertLines(*built, lines, linesFile.string());
    step.Done("lines", linesFile.string() + " (" + std::to_string(lines.size()) + " breaklines, " +
                           std::to_string(lineNodes) + " nodes added)");

    const auto files = SaveTinDirectory(*built, tinDir.string());
    // Frees the built TIN; from here on each step works on the one opened from disk.
    built.reset();
    step.Done("save", tinDir.string() + "/ (" + std::to_string(files.size()) + " files)");

    tessaron::Tin tin = OpenTinDirectory(tinDir.string(), OpenPurpose::Query);
    step.Done("open", tinDir.string() + "/");

    {
      AtomicFile file(infoFile);
      WriteInfo(tin, tinDir.string(), true, file.Stream());
      file.Commit();
    }
    step.Done("info", infoFile.string());

    const tessaron::ContourLevels levels = MakeContourLevels(c_contourInterval, 0.0, {});
    {
      AtomicFile file(contourFile);
      const ContourStats cs = WriteContourGeoJson(tin, levels, std::nullopt, file.Stream());
      file.Commit();
      step.Done("contours", contourFile.string() + " (" + std::to_string(cs.lines) + " lines at " +
                                std::to_string(cs.levels) + " levels)");
    }

    std::size_t rows = 0;
    {
      AtomicFile file(profileFile);
      rows = WriteProfileCsv(tin, c_profileLine, file.Stream());
      file.Commit();
    }
    step.Done("profile", profileFile.string() + " (" + std::to_string(rows) + " places)");

    const std::vector<GeoPosition3> flow = TraceFlowPath(tin, c_flowStart[0], c_flowStart[1]);
    {
      AtomicFile file(flowFile);
      GeoJsonWriter json(file.Stream());
      // A LineString needs two positions. A shorter path leaves a collection without features, but
      // the file is still written.
      if (flow.size() >= 2) json.WriteLineString(std::span<const GeoPosition3>(flow), {});
      json.Finish();
      file.Commit();
    }
    // A path of n positions has n - 1 steps. The test for empty keeps the unsigned size from
    // wrapping round at 0 - 1.
    step.Done("flow", flowFile.string() + " (" + std::to_string(flow.empty() ? 0 : flow.size() - 1) + " steps)");

    RenderOptions options;
    options.width = c_pictureSize;
    options.height = c_pictureSize;
    options.interval = c_contourInterval;
    options.quiet = ctx.quiet;
    Overlay profile;
    // Overlays take plain x and y, so the profile corners are copied over as they are, and the
    // flow path below loses its heights.
    for (const auto& v : c_profileLine) profile.line.push_back({v[0], v[1]});
    profile.style = LineStyle{{200, 30, 30}, 0.9, true};
    options.overlays.push_back(profile);
    Overlay water;
    for (const auto& p : flow) water.line.push_back({p.x, p.y});
    water.style = LineStyle{{20, 60, 220}, 0.95, true};
    options.overlays.push_back(water);
    RgbImage image = RenderTin(tin, options);
    for (int r = 0; r < image.Height(); ++r) {
      std::uint8_t* row = image.Row(r);
      // Three bytes per pixel. Each value moves to the middle of its step of 8: 77 / 8 is 9, times
      // 8 is 72, plus 4 is 76. The ends 0 and 255 become 4 and 252, so the result always fits a
      // byte.
      for (int i = 0; i < 3 * image.Width(); ++i)
        row[i] = static_cast<std::uint8_t>(row[i] / c_posterizeStep * c_posterizeStep + c_posterizeStep / 2);
    }
    WritePngFile(pictureFile, image, 9);
    step.Done("render", pictureFile.string() + " (" + std::to_string(image.Width()) + "x" +
                            std::to_string(image.Height()) + ")");

    // The total is that of the printed steps, so it agrees with the lines above it.
    ctx.out << "done in " << FormatSeconds(step.Total()) << ". Try: tin info " << tinDir.string() << "\n";
    return c_exitSuccess;
  });
}

}  // namespace tin
