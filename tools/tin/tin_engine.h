// The tool's door into the library: tessaron::Tin opens, builds and saves
// TIN directories (with the library's checks, messages and atomic replace,
// and the Z factor kept in the TIN as that layer documents); these helpers
// add what only the tool needs: its kinds of open, its summary, and the
// reporting of what escapes a subcommand.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tessaron/tessaron.h"

#include "error.h"
#include "line_reader.h"
#include "point_reader.h"

namespace tin {

enum class OpenPurpose {
  Describe,  // single search cursor: nothing built that info does not need
  Query,     // with the automatically sized search battery
};

// Opens the TIN directory `dir` read only. zFactor, when given, replaces
// the stored one. Throws tessaron::Error "DIR: what is wrong".
tessaron::Tin OpenTinDirectory(const std::string& dir, OpenPurpose purpose,
                               std::optional<double> zFactor = std::nullopt);

// The Delaunay TIN of the points (bulk builder) on `threads` threads (0:
// all). name (the input) is used in messages.
// With spatialOrder the nodes are numbered along a Hilbert curve.
tessaron::Tin BuildTin(const std::vector<PointXYZ>& points, const std::string& name, bool spatialOrder = false,
                       int threads = 0);

// Inserts the breaklines into the TIN (conforming or constrained as the
// TIN is set); a line the library refuses is an Error naming the file and
// the feature. Their elevations are in the units of the points, stored as
// given like theirs. Returns the number of nodes the lines added.
int InsertLines(tessaron::Tin& tin, const std::vector<InputLine>& lines, const std::string& name);

// Saves as the TIN directory `dir`, replacing an existing TIN directory
// there (never any other non-empty directory). Returns the files written.
// crsWkt, when not empty, is written beside the channel files as the TIN's
// coordinate system (crs.h) once the new directory is in place.
std::vector<std::filesystem::path> SaveTinDirectory(tessaron::Tin& tin, const std::string& dir,
                                                    const std::string& crsWkt = "");

// What a TIN holds, as tin info and tin build report it.
struct TinSummary {
  int version = 0;
  int nodes = 0;
  int triangles = 0;
  int dataNodes = 0;
  int dataTriangles = 0;
  XYbox extent{};
  float zmin = 0.0f;
  float zmax = 0.0f;
  double zFactor = 1.0;
};
TinSummary Summarize(const tessaron::Tin& tin);

// Runs f; a tin::Error out of it (from pieces that do not know the place,
// such as the GeoJSON writer or the renderer) gets "where: " in front.
template <class F>
auto AtPlace(const std::string& where, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const Error& e) {
    throw Error(where + ": " + e.what());
  }
}

// Runs a subcommand's work and reports what escapes it as one line on
// ctx.err: tin::Error and tessaron::Error as "tin: MESSAGE", a storage
// exception or an exhausted heap as "tin: WHERE: what". Returns the work's
// exit code, or 1.
struct Context;
int RunReported(const Context& ctx, const std::string& where, const std::function<int()>& work);

}  // namespace tin
