// Opening and saving through the flat entry points. The library reports a
// failed open by a code (the engine that would carry the message is
// destroyed with it) or, for a damaged environment file, by a storage
// exception; the checks made here first give the usual causes (no such
// directory, not a TIN) their own words.
#include "tin_engine.h"

#include <cmath>
#include <limits>
#include <new>
#include <ostream>
#include <system_error>

#include "atomic_file.h"
#include "cli.h"
#include "commands.h"

namespace tin {

namespace fs = std::filesystem;

std::wstring WidePath(const fs::path& path) {
  const std::string& text = path.native();
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    if (c < 0x80) cp = c;
    else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, extra = 1;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, extra = 2;
    else if ((c & 0xF8) == 0xF0) cp = c & 0x07, extra = 3;
    else throw Error(text + ": the path is not valid UTF-8");
    if (i + extra >= text.size() && extra > 0) throw Error(text + ": the path is not valid UTF-8");
    for (int k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) throw Error(text + ": the path is not valid UTF-8");
      cp = (cp << 6) | (d & 0x3F);
    }
    wide.push_back(static_cast<wchar_t>(cp));
    i += 1 + extra;
  }
  return wide;
}

std::string NarrowPath(const wchar_t* path) {
  std::string text;
  for (; path != nullptr && *path != 0; ++path) {
    const auto cp = static_cast<char32_t>(*path);
    if (cp < 0x80) {
      text.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      text.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      text.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return text;
}

std::string DescribeResult(TinErr code, const Tessaron* engine) {
  std::string text;
  switch (code) {
    case TinFailed: text = "cannot be read"; break;
    case TinNoMemory: text = "not enough memory"; break;
    case TinInvalidArgument: text = "invalid argument"; break;
    case TinDirectoryExists: text = "directory already exists"; break;
    case TinCannotCreateDirectory: text = "cannot create the directory"; break;
    case TinMaskSaveFailed: text = "cannot write the mask file"; break;
    case TinOpenFailed: text = "a channel file is missing or cannot be opened"; break;
    case TinChannelSaveFailed: text = "cannot write a channel file"; break;
    case TinInconsistent:
      text = "the channel files hold fewer records than the environment file says";
      break;
    default: text = "failed"; break;
  }
  if (engine != nullptr) {
    const TinErrorInfo* info = engine->GetErrorInfo();
    if (info->GetCode() == code && info->GetDescription() != nullptr)
      text += " (" + NarrowPath(info->GetDescription()) + ")";
  }
  return text + " [code " + std::to_string(static_cast<int>(code)) + "]";
}

std::string DescribeStorageFailure(TinFdsException e) {
  switch (e) {
    case TinFdsOutOfMemory: return "not enough memory";
    case TinFdsBadIndex: return "the TIN's files are damaged (a record index points nowhere)";
    case TinFdsLoadFailure: return "a file of the TIN cannot be read or is damaged";
    default: return "storage error " + std::to_string(static_cast<int>(e));
  }
}

int RunReported(const Context& ctx, const std::string& where, const std::function<int()>& work) {
  try {
    return work();
  } catch (const Error& e) {
    ctx.err << "tin: " << e.what() << "\n";
  } catch (TinFdsException e) {
    ctx.err << "tin: " << where << ": " << DescribeStorageFailure(e) << "\n";
  } catch (const std::bad_alloc&) {
    ctx.err << "tin: " << where << ": not enough memory\n";
  }
  return c_exitFailure;
}

namespace {

// The open's own causes, named before the library is asked.
void CheckTinDirectory(const std::string& dir) {
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  if (!fs::exists(status)) throw Error(dir + ": no such directory");
  if (!fs::is_directory(status)) throw Error(dir + ": not a directory");
  if (!TIN_Exists(WidePath(dir).c_str()))
    throw Error(dir + ": not a TIN directory (no environment file)");
}

// The library reads node and triangle records as they are. A coordinate that
// is not a number sends point location astray (a NaN falls through every
// comparison of the battery's cell choice), and a triangle turned the wrong
// way (or a neighbour that does not point back) makes every walk across it wander until its step limit, so that a
// picture of a damaged TIN would take hours. Both are checked once here
// (a linear pass, small beside any query), so that a damaged file is
// reported instead of queried.
void CheckRecords(Tessaron& engine, const std::string& dir) {
  int nodes = 0;
  engine.GetEnvironment(TinEnv_NodeCount, &nodes);
  const float nodata = engine.GetNodataValue();
  for (int n = 1; n <= nodes; ++n) {
    DDpoint p;
    engine.GetNodeXY(n, &p);
    const float z = engine.GetNodeZ(n);
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      throw Error(dir + ": the TIN's files are damaged (node " + std::to_string(n) +
                  " has a coordinate that is not a finite number)");
    if (!std::isfinite(z) && z != nodata)
      throw Error(dir + ": the TIN's files are damaged (node " + std::to_string(n) +
                  " has an elevation that is not a finite number)");
  }
  int triangles = 0;
  engine.GetEnvironment(TinEnv_TriangleCount, &triangles);
  for (int t = 1; t <= triangles; ++t) {
    TriNodes n;
    engine.GetTriangleNodes(t, &n);
    for (int k = 0; k < 3; ++k)
      if (n.node[k] < 1 || n.node[k] > nodes)
        throw Error(dir + ": the TIN's files are damaged (triangle " + std::to_string(t) +
                    " names a node that does not exist)");
    DDpoint a, b, c;
    engine.QueryTriangleXYs(t, a, b, c);
    // Clockwise: the cross product of the sides from node 1 is negative. A
    // flat triangle (collinear nodes on the hull) is let through.
    const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
    const double cross = bx * cy - by * cx;
    const double scale = (std::fabs(bx) + std::fabs(by)) * (std::fabs(cx) + std::fabs(cy));
    if (cross > 1e-12 * scale)
      throw Error(dir + ": the TIN's files are damaged (triangle " + std::to_string(t) +
                  " is not clockwise)");
    for (int k = 0; k < 3; ++k) {
      EdgeInfo e;
      engine.GetEdgeInfo(t, k, &e);
      if (e.triangle == 0) continue;
      EdgeInfo back{};
      if (e.triangle >= 1 && e.triangle <= triangles && e.side >= 1 && e.side <= 3)
        engine.GetEdgeInfo(e.triangle, e.side - 1, &back);
      if (back.triangle != t || back.side != k + 1)
        throw Error(dir + ": the TIN's files are damaged (the neighbour across side " + std::to_string(k + 1) +
                    " of triangle " + std::to_string(t) + " does not point back)");
    }
  }
}

}  // namespace

TinHandle OpenTinDirectory(const std::string& dir, OpenPurpose purpose, std::optional<double> zFactor) {
  CheckTinDirectory(dir);
  // Opened without battery first: the battery parks its cursors by walking
  // the TIN, which must not happen before the nodes are known to be sound.
  TinArg args[1];
  args[0].Init(TinArg_OpenMode, 1);  // read only
  Tessaron* engine = nullptr;
  TinErr r;
  try {
    r = TIN_OpenTin(WidePath(dir).c_str(), args, 1, 0, &engine);
  } catch (TinFdsException e) {
    throw Error(dir + ": cannot open the TIN: " + DescribeStorageFailure(e));
  }
  if (r < 0 || engine == nullptr) throw Error(dir + ": cannot open the TIN: " + DescribeResult(r, nullptr));
  TinHandle handle(engine);
  try {
    CheckRecords(*engine, dir);
    if (purpose == OpenPurpose::Query) {
      TinArg battery[1];
      battery[0].Init(TinArg_BatterySize, -1);  // sized from the node count
      engine->SetArguments(battery, 1);
      engine->PrepareSearch();
    }
  } catch (TinFdsException e) {
    throw Error(dir + ": cannot open the TIN: " + DescribeStorageFailure(e));
  }
  const double factor = zFactor ? *zFactor : StoredZFactor(*engine);
  if (factor != 1.0) engine->SetZFactor(static_cast<float>(factor));
  return handle;
}

TinHandle NewMemoryTin() {
  TinArg args[1];
  args[0].Init(TinArg_AccessMode, 0);  // memory only
  Tessaron* engine = nullptr;
  const TinErr r = TIN_OpenTin(nullptr, args, 1, 0, &engine);
  if (r < 0 || engine == nullptr) throw Error("cannot create an engine: " + DescribeResult(r, nullptr));
  return TinHandle(engine);
}

void StoreZFactor(Tessaron& engine, double zFactor) {
  double value = zFactor == 1.0 ? 0.0 : zFactor;
  engine.PutEnvironment(TinEnv_Real6, &value);
}

double StoredZFactor(Tessaron& engine) {
  double value = 0.0;
  engine.GetEnvironment(TinEnv_Real6, &value);
  return std::isfinite(value) && value > 0.0 ? value : 1.0;
}

std::vector<fs::path> SaveTinDirectory(Tessaron& engine, const std::string& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec) && !fs::is_empty(dir, ec) && !TIN_Exists(WidePath(dir).c_str()))
    throw Error(dir + ": exists and is not a TIN directory (not replaced)");
  AtomicDirectory out(dir);
  // The save makes its directory itself and refuses an existing one, so the
  // reserved temporary name is handed over empty.
  fs::remove(out.Path(), ec);
  auto names = std::make_unique<TinFileNames>();
  names->Clear();
  const TinErr r = TIN_SaveTin(&engine, WidePath(out.Path()).c_str(), TinVersion90001, nullptr, 0, names.get());
  if (r < 0) throw Error(dir + ": cannot save the TIN: " + DescribeResult(r, &engine));
  std::vector<fs::path> files;
  for (const auto& path : names->path) {
    if (path[0] == 0) continue;
    const fs::path written = NarrowPath(path);
    if (fs::exists(written, ec)) files.push_back(fs::path(dir) / written.filename());
  }
  out.Commit();
  return files;
}

TinSummary Summarize(Tessaron& engine) {
  TinSummary s;
  engine.GetEnvironment(TinEnv_Version, &s.version);
  engine.GetEnvironment(TinEnv_NodeCount, &s.nodes);
  engine.GetEnvironment(TinEnv_TriangleCount, &s.triangles);
  engine.GetEnvironment(TinEnv_DataNodeCount, &s.dataNodes);
  engine.GetEnvironment(TinEnv_DataTriangleCount, &s.dataTriangles);
  engine.GetEnvironment(TinEnv_Extent, &s.extent);
  float range[2] = {0.0f, 0.0f};
  engine.GetEnvironment(TinEnv_ZRange, range);
  s.zmin = range[0];
  s.zmax = range[1];
  engine.GetEnvironment(TinEnv_ZFactor, &s.zFactor);
  return s;
}

}  // namespace tin
