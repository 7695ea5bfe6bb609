/*
 * Connects the tool's subcommands to the library: points and lines are converted to the library's
 * node type, built or inserted, then saved or summarized. Library errors from building and
 * inserting are rethrown as Error with the input's name in front. Those from opening and saving
 * pass through unchanged, for RunReported to turn into one line and an exit code.
 */
#include "tin_engine.h"

#include <cmath>

#include <cfloat>
#include <new>
#include <ostream>

#include "atomic_file.h"
#include "cli.h"
#include "commands.h"
#include "crs.h"

namespace tin {

// Each handler only prints and then falls through to the shared failure return. Exception types
// not listed here go on to the caller.
int RunReported(const Context& ctx, const std::string& where, const std::function<int()>& work) {
  try {
    return work();
  } catch (const Error& e) {
    ctx.err << "tin: " << e.what() << "\n";
  } catch (const tessaron::Error& e) {
    // An error that carries a path is printed without the place, which would otherwise name the
    // location twice.
    ctx.err << "tin: " << (e.path().empty() ? where + ": " : std::string()) << e.what() << "\n";
  } catch (TinFdsException e) {
    ctx.err << "tin: " << where << ": " << tessaron::DescribeStorageFailure(e) << "\n";
  } catch (const std::bad_alloc&) {
    ctx.err << "tin: " << where << ": not enough memory\n";
  }
  return c_exitFailure;
}

tessaron::Tin OpenTinDirectory(const std::string& dir, OpenPurpose purpose, std::optional<double> zFactor) {
  tessaron::OpenOptions options;
  options.battery = purpose == OpenPurpose::Query;
  if (zFactor) options.zFactor = static_cast<float>(*zFactor);
  return tessaron::Tin::Open(dir, options);
}

tessaron::Tin BuildTin(const std::vector<PointXYZ>& points, const std::string& name, bool spatialOrder,
                       int threads) {
  // Only the count is checked here; points the library itself refuses come out of the catch below
  // with the same prefix.
  if (points.size() < 3)
    throw Error(name + ": a TIN needs at least three points, " + std::to_string(points.size()) + " read");
  std::vector<DDDpoint> nodes(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) nodes[i] = {points[i].x, points[i].y, points[i].z};
  try {
    tessaron::BuildOptions options;
    options.spatialOrder = spatialOrder;
    options.threads = threads;
    return tessaron::Tin::Build(nodes, options);
  } catch (const tessaron::Error& e) {
    throw Error(name + ": " + e.what());
  }
}

int InsertLines(tessaron::Tin& tin, const std::vector<InputLine>& lines, const std::string& name) {
  int added = 0;
  // The library takes line elevations in output form.
  const double factor = tin.ZFactor();
  std::vector<DDDpoint> vertices;
  // Lines go in one at a time, so when one is refused the lines before it are already in the TIN.
  for (const InputLine& line : lines) {
    vertices.clear();
    // With a Z factor of 2, a vertex at 10 is passed as 20. NaN marks a vertex without elevation
    // and is passed on as a float NaN.
    for (const LineVertex& v : line.vertices)
      vertices.push_back(DDDpoint{v.x, v.y, std::isnan(v.z) ? std::nanf("") : static_cast<float>(v.z * factor)});
    try {
      added += tin.InsertBreakline(vertices, {.breaks = line.breaks, .tag = line.tag});
    } catch (const tessaron::Error& e) {
      throw Error(name + ": feature " + std::to_string(line.feature) + ": " + e.what());
    }
  }
  return added;
}

std::vector<std::filesystem::path> SaveTinDirectory(tessaron::Tin& tin, const std::string& dir,
                                                    const std::string& crsWkt) {
  // The replace builds a fresh directory, so the CRS file goes in after it:
  // a crash in between leaves a sound TIN that lacks only its CRS.
  std::vector<std::filesystem::path> files = tin.Save(dir, tessaron::SaveMode::Replace);
  // The CRS file joins the returned list only when it is written, after its commit.
  if (!crsWkt.empty()) {
    AtomicFile crs(std::filesystem::path(dir) / c_crsFileName);
    crs.Stream() << crsWkt << "\n";
    crs.Commit();
    files.push_back(std::filesystem::path(dir) / c_crsFileName);
  }
  return files;
}

TinSummary Summarize(const tessaron::Tin& tin) {
  TinSummary s;
  s.version = tin.engine().GetVersion();
  s.nodes = tin.Get<tessaron::key::NodeCount>();
  s.triangles = tin.Get<tessaron::key::TriangleCount>();
  s.dataNodes = tin.Get<tessaron::key::DataNodeCount>();
  s.dataTriangles = tin.Get<tessaron::key::DataTriangleCount>();
  s.extent = tin.Get<tessaron::key::Extent>();
  // Without elevations the range is the empty one the engine keeps.
  const auto range = tin.Get<tessaron::key::Elevations>();
  // This leaves zmin greater than zmax, which no real range does, so callers can recognise a TIN
  // without elevations by that.
  s.zmin = range ? range->min : FLT_MAX;
  s.zmax = range ? range->max : -FLT_MAX;
  s.zFactor = tin.Get<tessaron::key::ZFactor>();
  return s;
}

}  // namespace tin
