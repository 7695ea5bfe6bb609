// The tool's door into the library: opening, saving and describing TIN
// directories through the public API only (what any host can do), with the
// library's result codes and storage exceptions turned into the tool's
// "PATH: what is wrong" errors.
//
// The Z factor: the TIN directory has no field of its own for it, but its
// environment record persists a value whose meaning belongs to the host
// (environment key 6). tin keeps the Z factor there: `tin build
// --z-factor F` stores F, and every open applies a stored value that is
// positive and finite (0, what other hosts usually leave, means 1).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessaron/tessaron.h"

#include "error.h"
#include "point_reader.h"

namespace tin {

struct TinCloser {
  void operator()(Tessaron* engine) const { TIN_CloseTin(engine); }
};
using TinHandle = std::unique_ptr<Tessaron, TinCloser>;

// UTF-8 path to the library's wide form and back. A path that is not
// valid UTF-8 throws tin::Error.
std::wstring WidePath(const std::filesystem::path& path);
std::string NarrowPath(const wchar_t* path);

enum class OpenPurpose {
  Describe,  // read only, single search cursor: nothing built that info does not need
  Query,     // read only, with the automatically sized search battery
};

// Opens the TIN directory `dir` read only. zFactor, when given, replaces
// the stored one. Throws tin::Error "DIR: what is wrong".
TinHandle OpenTinDirectory(const std::string& dir, OpenPurpose purpose,
                           std::optional<double> zFactor = std::nullopt);

// An empty engine in memory, ready for TIN_BuildFromPoints.
TinHandle NewMemoryTin();

// Builds the Delaunay TIN of the points with the bulk builder into a new
// memory engine; `merged` receives the points merged into earlier nodes.
// name (the input) is used in messages.
TinHandle BuildTin(const std::vector<PointXYZ>& points, const std::string& name, int* merged);

// Saves the engine as the TIN directory `dir` (current version), which
// appears only once complete; an existing TIN directory there is replaced,
// any other non-empty directory is refused. Returns the files written.
std::vector<std::filesystem::path> SaveTinDirectory(Tessaron& engine, const std::string& dir);

// Stores the Z factor where OpenTinDirectory finds it (see above).
void StoreZFactor(Tessaron& engine, double zFactor);
double StoredZFactor(Tessaron& engine);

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
TinSummary Summarize(Tessaron& engine);

// "the channel files ..." for a library result code, with the engine's
// last-error text when it has one.
std::string DescribeResult(TinErr code, const Tessaron* engine);
// The text for a storage exception escaping the library.
std::string DescribeStorageFailure(TinFdsException e);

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
// ctx.err: tin::Error as "tin: MESSAGE", a storage exception or an
// exhausted heap as "tin: WHERE: what". Returns the work's exit code, or 1.
struct Context;
int RunReported(const Context& ctx, const std::string& where, const std::function<int()>& work);

}  // namespace tin
