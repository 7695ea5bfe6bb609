// The tin subcommands: what each one takes, already checked and typed.
//
// commands.cpp declares every subcommand's options, turns its arguments into
// one of the requests below (throwing UsageError for what is wrong), and
// calls Execute. The Execute functions hold the work against the library;
// they return an exit code and report failures themselves on ctx.err as
// "tin: WHERE: what is wrong".
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "build_input.h"
#include "line_reader.h"
#include "raster.h"
#include "raster_writer.h"
#include "tessaron/cxx/tin.h"

class Tessaron;

namespace tin {

struct Context {
  std::ostream& out;
  std::ostream& err;
  bool quiet;
};

struct ColumnChoice {
  std::string x, y, z;  // header name or 1-based index; empty for the default
};

struct BuildRequest {
  std::string points;  // "-" for standard input; a LAS file; an OGR source (FILE[:LAYER])
  std::string output;  // TIN directory
  double zFactor = 1.0;
  // How the points are read; its crs is --crs (EPSG:n, WKT or PROJJSON;
  // empty: the input's own). Execute adds the progress callback.
  BuildInputOptions input;
  bool spatialOrder = false;  // nodes numbered along a Hilbert curve
  std::string breaklines;    // GeoJSON lines, none when empty
  bool constrained = false;  // constrained rather than conforming lines
  LineFields lineFields;     // the attributes giving break type and tag
  int threads = 0;           // 0: every hardware thread
};

struct AddRequest {
  std::string dir;     // the TIN directory, rewritten in place
  std::string points;      // as for BuildRequest; none when empty
  std::string breaklines;  // GeoJSON lines, none when empty
  LineFields lineFields;
  // How the points are read, as for build; reproject moves input in another
  // system into the TIN's, and Execute sets crs to the TIN's own.
  BuildInputOptions input;
};

struct InfoRequest {
  std::string dir;
  bool json = false;
};

struct InterpolateRequest {
  std::string dir;
  InterpolationType method = Linear;
  std::string points = "-";  // x y per line
  std::string output;        // empty: standard output
  std::optional<double> zFactor;  // overrides the TIN's own
  ColumnChoice columns;
  int threads = 0;  // 0: every hardware thread
};

struct ProfileRequest {
  std::string dir;
  InterpolationType method = Linear;  // nodes and breaking crossings keep the linear value
  bool thin = false;                  // leave out plain crossings between inside places
  std::vector<std::array<double, 2>> vertices;  // at least two
  std::string output;                           // empty: standard output
  std::optional<double> zFactor;
  std::optional<double> step;  // > 0: samples every step along the line instead of the records
  int threads = 0;
};

struct ContourRequest {
  std::string dir;
  std::optional<double> interval;  // > 0; set unless levels are given
  double base = 0.0;
  std::vector<double> levels;      // explicit levels, ascending, instead of interval
  std::optional<std::array<double, 4>> box;  // xmin, ymin, xmax, ymax
  std::string output;
  std::string format;  // OGR driver; empty: from the output's extension
  int threads = 0;
};

struct ThiessenRequest {
  std::string dir;
  std::string output;
  std::string format;
};

struct FlowRequest {
  std::string dir;
  double x = 0.0;
  double y = 0.0;
  std::string output;
  std::string format;
};

struct RenderRequest {
  std::string dir;
  InterpolationType method = Linear;  // the surface shaded
  std::string output;
  int width = 1200;
  std::optional<int> height;       // default: keeps the TIN's aspect
  std::optional<double> interval;  // contour interval; absent: chosen from the range; 0: none
  bool edges = false;              // draw triangle edges (small TINs)
  ShadeOptions shade;
  int threads = 0;
};

struct RasterizeRequest {
  std::string dir;
  std::string output;
  double cell = 1.0;
  std::optional<std::array<double, 4>> extent;  // xmin, ymin, xmax, ymax; default the TIN's
  std::optional<double> maxEdge;
  InterpolationType method = Linear;  // elevations (and the hillshade of them)
  std::string value = "elevation";  // elevation, slope, aspect, hillshade
  std::string format;               // GDAL driver; empty: from the extension
  bool cog = false;
  RasterCompression compression = RasterCompression::Deflate;  // GeoTIFF
  ShadeOptions shade;
  int threads = 0;
};

struct ExportRequest {
  std::string dir;
  std::string output;
  bool triangles = true;  // false: the nodes
  std::string format;
};

struct DemoRequest {
  std::string dir = "tin-demo";
  std::uint64_t points = 300000;
};

int Execute(const BuildRequest& request, const Context& ctx);
int Execute(const AddRequest& request, const Context& ctx);
int Execute(const InfoRequest& request, const Context& ctx);
int Execute(const InterpolateRequest& request, const Context& ctx);
int Execute(const ProfileRequest& request, const Context& ctx);
int Execute(const ContourRequest& request, const Context& ctx);
int Execute(const ThiessenRequest& request, const Context& ctx);
int Execute(const FlowRequest& request, const Context& ctx);
int Execute(const RenderRequest& request, const Context& ctx);
int Execute(const RasterizeRequest& request, const Context& ctx);
int Execute(const ExportRequest& request, const Context& ctx);
int Execute(const DemoRequest& request, const Context& ctx);

// Pieces of the subcommands that tin demo runs as well.
// The text or JSON of tin info.
void WriteInfo(tessaron::Tin& tin, const std::string& dir, bool json, std::ostream& out);
// The CSV of tin profile; returns the number of rows after the header.
std::size_t WriteProfileCsv(tessaron::Tin& tin, const std::vector<std::array<double, 2>>& vertices,
                            std::ostream& out, InterpolationType method = Linear, bool thin = false);
// The CSV of tin profile --step: the surface every `step` along the line
// and at every vertex, read with the batch query on `threads` threads
// (linear; the other kinds one point after another).
std::size_t WriteSampledProfileCsv(tessaron::Tin& tin, const std::vector<std::array<double, 2>>& vertices,
                                   double step, int threads, std::ostream& out, InterpolationType method = Linear);

// Runs `tin ARGS...` (args excludes the program name); returns the exit code.
int RunTool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// tin tiles ARGS...: runs python3 -m tessaron.tiles ARGS... with the package
// on its path and returns its exit code.
int RunTiles(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tin
