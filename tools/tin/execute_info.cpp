// tin info: what a TIN directory holds, read through the engine's
// environment keys and counting queries. Only the edge count and the nodes
// without elevation need channel data (they load the triangle and elevation
// channels); everything else comes from the environment record.
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "crs.h"
#include "geojson_writer.h"
#include "report.h"
#include "tin_engine.h"

namespace tin {

namespace {

namespace fs = std::filesystem;

// Collects all figures into one TinInfo before any output, so the text and JSON writers draw on
// the same numbers and neither asks the engine for anything. Execute opens the directory and
// passes the TIN to WriteInfo, which runs Gather and then one of the two writers. Since nothing
// reaches the stream until Gather has returned, an exception while gathering leaves no partial
// report behind. No state is kept between calls.
struct TinFile {
  std::string name;
  std::uintmax_t bytes;
};

struct TinInfo {
  TinSummary summary;
  long zlessNodes = 0;
  long edges = 0, hullEdges = 0;
  // Filled by GetEdgeCounts, while the totals above come from Gather's own walk over the triangle
  // sides.
  long regularEdges = 0, breakingEdges = 0, nonBreakingEdges = 0, taggedEdges = 0, outsideEdges = 0;
  // Both arrays are indexed node, edge, triangle; the key tables in Gather and the kinds tables of
  // both writers must keep that order.
  bool tags[3] = {false, false, false};
  int descriptions[3] = {0, 0, 0};
  // The engine's files in the order of its path table, then the CRS file; a file whose size cannot
  // be read is absent.
  std::vector<TinFile> files;
  Crs crs;
};

TinInfo Gather(tessaron::Tin& tin, const std::string& dir) {
  Tessaron& engine = tin.engine();
  TinInfo info;
  info.summary = Summarize(tin);
  info.zlessNodes = info.summary.nodes > 0 ? engine.GetZlessNodes()->GetCount() : 0;
  // Every edge once: interior ones are seen from both of their triangles.
  long inner = 0;
  for (int t = 1; t <= info.summary.triangles; ++t) {
    for (int k = 0; k < 3; ++k) {
      EdgeInfo e;
      engine.GetEdgeInfo(t, k, &e);
      // The neighbour across side k; triangle numbers start at 1, so 0 means there is none and the
      // side lies on the hull.
      if (e.triangle == 0) ++info.hullEdges;
      else ++inner;
    }
  }
  // Two triangles sharing one side give six visits: four hull sides and two inner ones, so 4 + 2 /
  // 2 = 5 edges.
  info.edges = info.hullEdges + inner / 2;
  engine.GetEdgeCounts(true, &info.regularEdges, &info.breakingEdges, &info.nonBreakingEdges,
                       &info.taggedEdges, &info.outsideEdges);
  const Tin_ElementType types[3] = {TinElementNode, TinElementEdge, TinElementTriangle};
  const Tin_Environment descKeys[3] = {TinEnv_NodeValueDescCount, TinEnv_EdgeValueDescCount,
                                       TinEnv_TriangleValueDescCount};
  for (int i = 0; i < 3; ++i) {
    info.tags[i] = engine.HasTagValues(types[i]);
    engine.GetEnvironment(descKeys[i], &info.descriptions[i]);
  }
  const TinFileNames* names = engine.GetFileNamse();
  for (const auto& path : names->path) {
    if (path[0] == 0) continue;
    // A path that cannot be converted becomes an empty one, for which file_size reports an error,
    // so the entry drops out below instead of ending the report.
    const fs::path file = tessaron::Utf8FromWidePath(path).value_or(std::string());
    std::error_code ec;
    const auto bytes = fs::file_size(file, ec);
    if (!ec) info.files.push_back({file.filename().string(), bytes});
  }
  info.crs = ReadTinCrs(dir);
  std::error_code ec;
  // The error_code overload does not throw, so a directory without a CRS file simply lists one
  // file fewer.
  const auto crsBytes = fs::file_size(fs::path(dir) / c_crsFileName, ec);
  if (!ec) info.files.push_back({c_crsFileName, crsBytes});
  return info;
}

void WriteText(std::ostream& out, const std::string& dir, const TinInfo& info) {
  const TinSummary& s = info.summary;
  out << "TIN directory  " << dir << "\n"
      << "version        " << s.version << "\n"
      << "nodes          " << s.nodes << " (" << s.dataNodes << " in the data area, "
      << info.zlessNodes << " without elevation)\n"
      << "triangles      " << s.triangles << " (" << s.dataTriangles << " in the data area)\n";
  // A TIN without nodes has no extent or elevation range to show, so both lines are left out; the
  // JSON keeps the keys and writes null.
  if (s.nodes > 0) {
    out << "extent         x " << JsonNumber(s.extent.xmin) << " .. " << JsonNumber(s.extent.xmax)
        << ", y " << JsonNumber(s.extent.ymin) << " .. " << JsonNumber(s.extent.ymax) << "\n"
        << "elevation      " << FloatText(s.zmin) << " .. " << FloatText(s.zmax) << "\n";
  }
  out << "Z factor       " << JsonNumber(s.zFactor) << "\n"
      << "crs            " << info.crs.Describe() << "\n"
      << "edges          " << info.edges << " (" << info.hullEdges << " on the hull)\n"
      << "inner edges    " << info.regularEdges << " regular, " << info.breakingEdges
      << " breaking, " << info.nonBreakingEdges << " special non-breaking, " << info.taggedEdges
      << " tagged, " << info.outsideEdges << " outside the data area\n";
  const char* kinds[3] = {"nodes", "edges", "triangles"};
  // One space shorter than the other 15-character labels, because the first pass of the loop adds
  // the missing space as its separator.
  out << "tags          ";
  for (int i = 0; i < 3; ++i) {
    out << (i ? ", " : " ") << kinds[i] << " " << (info.tags[i] ? "yes" : "no");
    if (info.descriptions[i] > 0) out << " (" << info.descriptions[i] << " values)";
  }
  out << "\nfiles\n";
  for (const auto& f : info.files) {
    // Pads names to a 14-character column: a name of 9 characters gets 5 spaces, one of 14 or more
    // gets a single space so that it never runs into the size.
    out << "  " << f.name << std::string(f.name.size() < 14 ? 14 - f.name.size() : 1, ' ') << f.bytes
        << " bytes\n";
  }
}

// Writes the same set of top-level keys for every TIN, with null where there is no value, so a
// reader need not test whether a key exists.
void WriteJson(std::ostream& out, const std::string& dir, const TinInfo& info) {
  const TinSummary& s = info.summary;
  out << "{\n  \"directory\": " << JsonString(dir) << ",\n  \"version\": " << s.version
      << ",\n  \"nodes\": " << s.nodes << ",\n  \"dataNodes\": " << s.dataNodes
      << ",\n  \"nodesWithoutElevation\": " << info.zlessNodes << ",\n  \"triangles\": " << s.triangles
      << ",\n  \"dataTriangles\": " << s.dataTriangles << ",\n  \"extent\": ";
  if (s.nodes > 0) {
    // Both minima come first, unlike the text form, which goes axis by axis: x 0 to 10 and y 5 to
    // 8 become [0, 5, 10, 8].
    out << "[" << JsonNumber(s.extent.xmin) << ", " << JsonNumber(s.extent.ymin) << ", "
        << JsonNumber(s.extent.xmax) << ", " << JsonNumber(s.extent.ymax) << "]";
    out << ",\n  \"elevationRange\": [" << FloatText(s.zmin) << ", " << FloatText(s.zmax) << "]";
  } else {
    out << "null,\n  \"elevationRange\": null";
  }
  out << ",\n  \"zFactor\": " << JsonNumber(s.zFactor) << ",\n  \"crs\": ";
  if (info.crs.Empty()) {
    out << "null";
  } else {
    // A CRS may have no EPSG code; then only this member is null and the name, units and WKT are
    // still written.
    const auto epsg = info.crs.Epsg();
    out << "{\"name\": " << JsonString(info.crs.Name()) << ", \"epsg\": " << (epsg ? std::to_string(*epsg) : "null")
        << ", \"units\": " << JsonString(info.crs.Units()) << ", \"wkt\": " << JsonString(info.crs.Wkt2()) << "}";
  }
  out << ",\n  \"edges\": {\"total\": " << info.edges
      << ", \"hull\": " << info.hullEdges << ", \"regular\": " << info.regularEdges << ", \"breaking\": " << info.breakingEdges
      << ", \"nonBreaking\": " << info.nonBreakingEdges << ", \"tagged\": " << info.taggedEdges
      << ", \"outsideDataArea\": " << info.outsideEdges << "},\n  \"tags\": {";
  const char* kinds[3] = {"nodes", "edges", "triangles"};
  for (int i = 0; i < 3; ++i) {
    // The count is written even when it is 0, where the text form leaves it out.
    out << (i ? ", " : "") << "\"" << kinds[i] << "\": {\"present\": " << (info.tags[i] ? "true" : "false")
        << ", \"values\": " << info.descriptions[i] << "}";
  }
  out << "},\n  \"files\": [";
  for (std::size_t i = 0; i < info.files.size(); ++i) {
    out << (i ? ", " : "") << "{\"name\": " << JsonString(info.files[i].name)
        << ", \"bytes\": " << info.files[i].bytes << "}";
  }
  out << "]\n}\n";
}

}  // namespace

// The CRS and its file are read from dir, not from the open TIN, so dir must be the directory tin
// was opened from.
void WriteInfo(tessaron::Tin& tin, const std::string& dir, bool json, std::ostream& out) {
  const TinInfo info = Gather(tin, dir);
  if (json) WriteJson(out, dir, info);
  else WriteText(out, dir, info);
}

int Execute(const InfoRequest& request, const Context& ctx) {
  return RunReported(ctx, request.dir, [&] {
    tessaron::Tin tin = OpenTinDirectory(request.dir, OpenPurpose::Describe);
    WriteInfo(tin, request.dir, request.json, ctx.out);
    return c_exitSuccess;
  });
}

}  // namespace tin
