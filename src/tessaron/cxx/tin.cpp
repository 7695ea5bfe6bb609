// The owning handle over the specified API. Every public operation runs
// inside Guarded(), which turns the storage exceptions the engine may throw
// into tessaron::Error naming the TIN's path, so that nothing but
// std::exception types leaves the layer.
#include "tessaron/cxx/tin.h"

#include <cmath>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <new>
#include <system_error>

#include "tessaron/api/open_internal.h"
#include "tessaron/api/open_save_api.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/cxx/directory_replace_internal.h"
#include "tessaron/cxx/tin_checks_internal.h"
#include "tessaron/io/file_name_rules.h"
#include "tessaron/io/tin_arguments.h"
#include "tessaron/io/tin_directory.h"
#include "tessaron/products/flow.h"
#include "tessaron/search/battery.h"
#include "tessaron/search/walking_cursor.h"
#include "tessaron/storage/path_codec.h"
#include "tessaron/surface/batch_interpolation.h"
#include "tessaron/surface/linear_interpolation.h"
#include "tessaron/surface/natural_neighbor.h"
#include "tessaron/surface/profile_reading.h"
#include "tessaron/triangulation/breakline.h"
#include "tessaron/triangulation/bulk_build.h"
#include "tessaron/triangulation/spatial_build.h"

namespace tessaron {

namespace fs = std::filesystem;

namespace {

// "out/" names the directory "out": the leftovers' names and the replace
// need the last component.
fs::path Normalised(const fs::path& dir) {
  // The loop ends at the root because the parent of "/" is "/" again; without that test a path of
  // only the root would loop forever.
  fs::path p = dir;
  while (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

// The engine takes wide strings, and the native bytes are read as UTF-8 to make them. Bytes that
// are not UTF-8 are refused here, before Open or Save has touched the disk.
std::wstring Wide(const fs::path& path) {
  std::optional<std::wstring> wide = WidePathFromUtf8(path.native());
  if (!wide) throw Error(path, "the path is not valid UTF-8", TinInvalidArgument);
  return *std::move(wide);
}

// The library keeps a TIN's paths in fixed arrays: a directory path beyond
// them is refused by name. `extra` is what a save's temporary sibling adds.
void CheckPathLength(const fs::path& shownAs, const std::wstring& wide, std::size_t extra = 0) {
  using internal::c_maxTinPathLength;
  // The message subtracts the same extra, so it states the limit the caller can really use: with
  // an extra of 10, a path may have 10 characters fewer than the array limit.
  if (wide.size() + extra > c_maxTinPathLength)
    throw Error(shownAs,
                "path too long: " + std::to_string(wide.size()) + " characters, at most " +
                    std::to_string(c_maxTinPathLength - extra),
                TinInvalidArgument);
}

// Only the storage exception is caught. An Error thrown inside f passes through unchanged, keeping
// its own code and detail, so callers can throw complete messages from within. A converted storage
// failure carries the default code TinFailed, with `what` as the start of its text.
template <class F>
auto Guarded(const fs::path& path, const char* what, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (TinFdsException e) {
    throw Error(path, std::string(what) + DescribeStorageFailure(e));
  }
}

void CheckFactor(float factor) {
  // Written as a negated comparison so that zero and negative factors both fail; NaN and the
  // infinities are stopped by isfinite.
  if (!std::isfinite(factor) || !(factor > 0.0f))
    throw Error(fs::path(), "the Z factor must be a finite positive number, not " + std::to_string(factor),
                TinInvalidArgument);
}

// The value starts at 0, which reads as a factor of 1. The upper bound keeps the narrowing
// defined: 1e300 is finite as a double but has no float, so it gives 1 as well.
float StoredZFactor(Tessaron& engine) {
  double value = 0.0;
  engine.GetEnvironment(TinEnv_Real6, &value);
  return std::isfinite(value) && value > 0.0 && value <= std::numeric_limits<float>::max()
             ? static_cast<float>(value)
             : 1.0f;
}

// A factor of 1 is written as 0, the same value a host that sets no factor leaves, and
// StoredZFactor maps it back to 1. Any other float converts to double exactly, so 2.5 comes back
// as 2.5.
void StoreZFactor(Tessaron& engine) {
  double value = engine.GetZFactor() == 1.0f ? 0.0 : static_cast<double>(engine.GetZFactor());
  engine.PutEnvironment(TinEnv_Real6, &value);
}

// A channel still bound to an unread file would read it after the save has
// replaced (and removed) the directory it came from.
void LoadEveryChannel(Tessaron& e) {
  // Save calls this before it writes the temporary directory. A channel that is added to the
  // engine and can be bound to a file has to be added to this list too.
  e.m_tdenv.EnsureLoaded();
  e.m_tedg.EnsureLoaded();
  e.m_tnod.EnsureLoaded();
  e.m_tnxy.EnsureLoaded();
  e.m_tnz.EnsureLoaded();
  e.m_tnodinfo.EnsureLoaded();
  e.m_tnval.EnsureLoaded();
  e.m_tndsc.EnsureLoaded();
  e.m_teval.EnsureLoaded();
  e.m_tedsc.EnsureLoaded();
  e.m_ttval.EnsureLoaded();
  e.m_ttdsc.EnsureLoaded();
  e.m_thul.EnsureLoaded();
}

// The open's own causes, named before the library is asked.
void CheckTinDirectory(const fs::path& dir) {
  // The error_code form reports through ec instead of throwing a filesystem exception. fs::status
  // follows links, so a link to a TIN directory can be opened, while Save looks at the link
  // itself.
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  // Tested first because a status that could not be read does not count as existing, and the next
  // line would then report "no such directory".
  if (ec == std::errc::filename_too_long) throw Error(dir, "path too long (beyond the system's limit)", TinOpenFailed);
  if (!fs::exists(status)) throw Error(dir, "no such directory", TinOpenFailed);
  if (!fs::is_directory(status)) throw Error(dir, "not a directory", TinOpenFailed);
  if (!TIN_Exists(Wide(dir).c_str())) throw Error(dir, "not a TIN directory (no environment file)", TinOpenFailed);
}

}  // namespace

// unique_ptr calls this only for a non-null engine, so destroying a moved-from Tin closes nothing.
void Tin::Closer::operator()(Tessaron* engine) const { TIN_CloseTin(engine); }

Tin::Tin(Tessaron* engine) : m_engine(engine) {}
// A moved-from Tin holds no engine: it may be destroyed or assigned to, but its queries would go
// through a null pointer.
Tin::Tin(Tin&&) noexcept = default;
Tin& Tin::operator=(Tin&&) noexcept = default;
Tin::~Tin() = default;

// Arguments are checked before any engine exists. Then a memory-only engine is opened, wrapped in
// a Tin, configured and filled; the merge count and the Z factor come last. A built TIN has an
// empty m_path, so errors from its later operations name no file.
Tin Tin::Build(std::span<const DDDpoint> points, const BuildOptions& options) {
  CheckFactor(options.zFactor);
  if (options.threads < 0)
    throw Error(fs::path(), "a negative thread count (" + std::to_string(options.threads) + ")", TinInvalidArgument);
  // The builders take the count as an int, so this bound is what makes the cast of points.size()
  // below lossless.
  if (points.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw Error(fs::path(), "too many points for one TIN (" + std::to_string(points.size()) + ")",
                TinInvalidArgument);
  return Guarded(fs::path(), "cannot build a TIN: ", [&] {
    TinArg args[1];
    args[0].Init(TinArg_AccessMode, 0);  // memory only
    Tessaron* engine = nullptr;
    const TinErr opened = TIN_OpenTin(nullptr, args, 1, 0, &engine);
    if (opened < 0 || engine == nullptr)
      throw Error(fs::path(), "cannot create an engine: " + DescribeResult(opened, nullptr), opened);
    // The Tin takes ownership as soon as the engine exists, so that any later throw in this
    // function closes it.
    Tin tin(engine);
    if (options.battery) {
      TinArg battery[1];
      battery[0].Init(TinArg_BatterySize, -1);  // sized from the node count
      engine->SetArguments(battery, 1);
    }
    engine->SetBuildThreadCount(options.threads);
    const int count = static_cast<int>(points.size());
    const TinErr r = options.spatialOrder ? TIN_BuildFromPointsSpatial(engine, points.data(), count, nullptr)
                                          : TIN_BuildFromPoints(engine, points.data(), count);
    if (r < 0) {
      const wchar_t* d = engine->GetErrorInfo()->GetDescription();
      std::string detail = d != nullptr ? Utf8FromWidePath(d).value_or(std::string()) : std::string();
      std::string why;
      if (r == TinInvalidArgument) {
        // The builder says which rule the points broke (too few distinct
        // points, all on one line, coordinates out of range).
        why = detail.empty() ? "the points do not span a surface" : detail;
        // The text continues a sentence after a colon, so "Too few points" becomes "too few
        // points". Only an ASCII capital is changed, `why` is not empty here because of the
        // fallback above, and `detail` keeps the engine's own spelling.
        if (why[0] >= 'A' && why[0] <= 'Z') why[0] = static_cast<char>(why[0] - 'A' + 'a');
      } else {
        why = DescribeResult(r, engine);
      }
      throw Error(fs::path(), "cannot build a TIN: " + why, r, detail);
    }
    tin.m_merged = engine->GetMergedPointCount();
    if (options.zFactor != 1.0f) engine->SetZFactor(options.zFactor);
    return tin;
  });
}

Tin Tin::Open(const fs::path& path, const OpenOptions& options) {
  // The normalised form is for the recovery, which needs the directory's last component. The
  // messages and the engine get the path as the caller wrote it.
  const fs::path dir = Normalised(path);
  if (options.zFactor) CheckFactor(*options.zFactor);
  const std::wstring wide = Wide(path);
  CheckPathLength(path, wide);
  // Recovery runs before the directory check, so that the check and the open both see the
  // directory in the state recovery leaves it in.
  internal::RecoverLeftovers(dir);
  CheckTinDirectory(path);
  // Opened without battery first: the battery parks its cursors by walking
  // the TIN, which must not happen before the records are known to be sound.
  TinArg args[1];
  args[0].Init(TinArg_OpenMode, 1);  // read only
  std::unique_ptr<Tessaron> opened;
  const TinErr r = Guarded(path, "cannot open the TIN: ",
                           [&] { return internal::OpenEngine(wide.c_str(), args, 1, 0, opened); });
  // A failed open may still hand back an engine. It is kept in `opened` until the throw, because
  // its error record is the source of the detail text.
  if (r < 0 || !opened) {
    // The engine's error record names the file that failed, when one did.
    const TinErrorInfo* info = opened ? opened->GetErrorInfo() : nullptr;
    // The record is quoted only when its code is the one just returned; otherwise its text could
    // describe some other error.
    const wchar_t* d = info != nullptr && info->GetCode() == r ? info->GetDescription() : nullptr;
    throw Error(path, "cannot open the TIN: " + DescribeResult(r, opened.get()), r,
                d != nullptr ? Utf8FromWidePath(d).value_or(std::string()) : std::string());
  }
  // Ownership moves from a plain unique_ptr to the Tin, whose Closer ends the engine with
  // TIN_CloseTin instead of delete. The checks below can then throw without leaking it.
  Tessaron* engine = opened.release();
  Tin tin(engine);
  Guarded(path, "cannot open the TIN: ", [&] {
    internal::CheckOpenedTin(*engine, path);
    if (options.battery) {
      TinArg battery[1];
      battery[0].Init(TinArg_BatterySize, -1);  // sized from the node count
      engine->SetArguments(battery, 1);
      // The battery's cells come from the stored extent, which the
      // preparation refuses when it contradicts the nodes.
      if (engine->PrepareSearch() < 0)
        throw Error(path, "the TIN's files are damaged (the stored extent does not fit the nodes)", TinInconsistent);
    }
  });
  // The caller's factor wins over the stored one, which is not even read then. With 2 stored and 3
  // given the TIN opens at 3; with 0 stored and none given it is 1 and the engine is not called.
  const float factor = options.zFactor ? *options.zFactor : StoredZFactor(*engine);
  if (factor != 1.0f) engine->SetZFactor(factor);
  // Set once here and not changed by Save, so errors go on naming the directory the TIN was opened
  // from even after it was saved elsewhere.
  tin.m_path = path;
  return tin;
}

namespace {

// Whether a file name belongs to the TIN's own file set (any slot, any
// naming scheme, any case): such files are what the save writes anew.
bool IsChannelFileName(const fs::path& name) {
  // The name is lowered but the stems are not, so the stems must be in lower case to match. Only
  // the start of the name is compared; whatever follows the stem is ignored.
  std::wstring n = name.wstring();
  for (wchar_t& c : n) c = static_cast<wchar_t>(std::towlower(c));
  for (const wchar_t* stem : internal::c_slotStems)
    if (n.compare(0, std::wcslen(stem), stem) == 0) return true;
  return false;
}

// A replace puts a new directory in place of the old one; files that hosts
// keep beside the channels (a coordinate system, notes) would be lost with
// the old directory. They are copied into the new one before the switch.
void CarryOverHostFiles(const fs::path& target, const fs::path& temporary, const fs::path& shownAs) {
  std::error_code ec;
  // Nothing is carried over when the target is absent or is an empty directory that is no TIN: in
  // both cases no old TIN is being replaced.
  if (!fs::is_directory(target, ec) || !TIN_Exists(Wide(target).c_str())) return;
  for (const fs::directory_entry& entry : fs::directory_iterator(target, ec)) {
    // Only regular files directly in the directory are kept. is_regular_file follows links, so a
    // link to a file needs the second test to be left out; subdirectories are skipped too.
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    const fs::path name = entry.path().filename();
    // A file already present in the new directory wins over the old one of the same name.
    if (IsChannelFileName(name) || fs::exists(temporary / name, ec)) continue;
    // Failing here stops the save before the switch, so the old directory with its files stays
    // where it is.
    if (!fs::copy_file(entry.path(), temporary / name, ec))
      throw Error(shownAs, "cannot keep " + name.string() + " of the replaced TIN: " + ec.message());
  }
}

}  // namespace

// The new TIN is written to a temporary sibling, completed with the host's files, synced, and only
// then switched into place. All refusals come before the first write, and an error on the way
// leaves the target as it was, since only the switch touches it.
std::vector<fs::path> Tin::Save(const fs::path& path, SaveMode mode) {
  const fs::path target = Normalised(path);
  const std::wstring wide = Wide(path);
  CheckPathLength(path, wide);
  internal::RecoverLeftovers(target);
  std::error_code ec;
  // The link itself is examined, not its target. This needs the normalised path: on POSIX systems
  // a trailing slash, as in "out/", would resolve the link first.
  const fs::file_status status = fs::symlink_status(target, ec);
  if (fs::exists(status)) {
    // A link is not followed: replacing it would leave what it points to.
    if (fs::is_symlink(status)) throw Error(path, "is a symbolic link (not replaced)", TinDirectoryExists);
    if (!fs::is_directory(status)) throw Error(path, "exists and is not a directory", TinDirectoryExists);
    const bool isTin = TIN_Exists(Wide(target).c_str());
    // An empty directory is accepted in both modes; one with other content is refused in both.
    // Only for an existing TIN directory does the mode decide.
    if (!isTin && !fs::is_empty(target, ec))
      throw Error(path, "exists and is not a TIN directory (not replaced)", TinDirectoryExists);
    if (isTin && mode == SaveMode::Refuse)
      throw Error(path, "a TIN directory exists there (not replaced)", TinDirectoryExists);
  }
  const fs::path temporary = internal::TemporarySibling(target);
  // Runs on every way out, by return or by exception. After a successful switch it removes
  // whatever is left under the temporary name; a missing directory is no error, and the error_code
  // form keeps the destructor from throwing.
  struct Cleanup {
    const fs::path& dir;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } cleanup{temporary};
  // The save writes its temporary sibling first, longer by its suffix.
  const std::wstring wideTemporary = Wide(temporary);
  // The second length check adds what the temporary name is longer by: 20 characters against 30
  // gives an extra of 10. The comparison guards the unsigned subtraction, because a path with many
  // trailing slashes can be longer than the sibling made from its normalised form.
  CheckPathLength(path, wide, wideTemporary.size() > wide.size() ? wideTemporary.size() - wide.size() : 0);

  std::vector<fs::path> files;
  Guarded(path, "cannot save the TIN: ", [&] {
    LoadEveryChannel(*m_engine);
    // The factor must be in the environment before TIN_SaveTin writes it out, or the directory
    // would keep the previous value.
    StoreZFactor(*m_engine);
    auto names = std::make_unique<TinFileNames>();
    names->Clear();
    const TinErr r = TIN_SaveTin(m_engine.get(), wideTemporary.c_str(), TinVersion90001, nullptr, 0, names.get());
    if (r < 0) {
      const wchar_t* d = m_engine->GetErrorInfo()->GetDescription();
      throw Error(path, "cannot save the TIN: " + DescribeResult(r, m_engine.get()), r,
                  d != nullptr ? Utf8FromWidePath(d).value_or(std::string()) : std::string());
    }
    for (const auto& written : names->path) {
      // The names were cleared before the save, so a slot whose first character is still 0 was not
      // used.
      if (written[0] == 0) continue;
      const fs::path file = Utf8FromWidePath(written).value_or(std::string());
      // The engine reports names inside the temporary directory, which is gone once Save returns.
      // Each is given back under the caller's path instead, and only if the file really exists.
      // Host files carried over later are not in the list.
      if (fs::exists(file, ec)) files.push_back(path / file.filename());
    }
  });
  // The order matters: host files are copied before the sync so that they reach the disk with the
  // rest, and the sync comes before the switch so that the path does not name a directory whose
  // contents are still unwritten.
  CarryOverHostFiles(target, temporary, path);
  internal::SyncTree(temporary, path);
  internal::SwitchInto(temporary, target, path);
  return files;
}

int Tin::NodeCount() const { return m_engine->m_nodeCount; }
int Tin::TriangleCount() const { return m_engine->m_triangleCount; }
int Tin::DataNodeCount() const { return m_engine->m_dataNodeCount; }
int Tin::DataTriangleCount() const { return m_engine->m_dataTriangleCount; }
XYbox Tin::Extent() const { return m_engine->m_extent; }
float Tin::ZFactor() const { return m_engine->GetZFactor(); }

std::optional<ElevationRange> Tin::Elevations() const {
  float range[2];
  m_engine->GetEnvironment(TinEnv_ZRange, range);
  // A range with its minimum above its maximum means no elevation, and the negated test treats NaN
  // bounds the same way. A flat surface at 5 gives 5 to 5 and is a valid result.
  if (!(range[0] <= range[1])) return std::nullopt;  // no elevation yet
  return ElevationRange{range[0], range[1]};
}

void Tin::SetZFactor(float factor) {
  CheckFactor(factor);
  // This changes only the engine. The environment key that persists the factor is brought up to
  // date by Save.
  m_engine->SetZFactor(factor);
}

Tin::Inserted Tin::Insert(DDDpoint point) {
  return Guarded(m_path, "", [&]() -> Inserted {
    const int before = m_engine->m_nodeCount;
    const int r = m_engine->AddPoint(&point);
    if (r <= 0) {
      // 0: the search gave up at its step limit; -1: refused, with the
      // reason in the engine's error record.
      const TinErr code = r == 0 ? TinNumericalProblem : m_engine->GetErrorInfo()->GetCode();
      const wchar_t* d = m_engine->GetErrorInfo()->GetDescription();
      std::string detail = d != nullptr ? Utf8FromWidePath(d).value_or(std::string()) : std::string();
      throw Error(m_path, "cannot insert the point: " + (detail.empty() ? DescribeResult(code, m_engine.get()) : detail),
                  code, detail);
    }
    // A new node is numbered past the old count, a merged one keeps its number: with 100 nodes
    // before, 101 means created and 57 means the point fell on node 57.
    return Inserted{r, r > before};
  });
}

int Tin::InsertBreakline(std::span<const DDDpoint> vertices, const BreaklineOptions& options) {
  return Guarded(m_path, "", [&]() -> int {
    Tessaron& e = *m_engine;
    // All vertices are checked before the first piece goes in, so a bad coordinate leaves the TIN
    // unchanged. NaN is allowed for z alone, where it asks for the surface's elevation; an
    // infinite z is refused.
    for (const DDDpoint& v : vertices)
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || std::isinf(v.z))
        throw Error(m_path, "a breakline vertex has a non-finite coordinate", TinInvalidArgument);
    if (vertices.size() < 2) throw Error(m_path, "a breakline needs at least two vertices", TinInvalidArgument);
    // Edit errors are read back from a log of the call's own when the
    // engine has none.
    TinEditErrorLog local;
    TinEditErrorLog* saved = e.GetEditErrorLog();
    TinEditErrorLog* log = saved != nullptr ? saved : &local;
    e.SetEditErrorLog(log);
    // Puts the caller's log pointer back, null included, on return and on exceptions. It is
    // declared after `local` and so destroyed before it, which keeps the engine from holding a
    // pointer to a dead log.
    struct Restore {
      Tessaron& engine;
      TinEditErrorLog* log;
      ~Restore() { engine.SetEditErrorLog(log); }
    } restore{e, saved};
    const int before = e.m_nodeCount;
    TinFeature f;
    f.tagValue = options.tag;
    f.flags = options.breaks ? TinFeatureBreaksSurface : 0u;
    bool fromSurface = false;
    // One vertex without an elevation sets the flag for the whole line, so it applies to all its
    // pieces, including those between vertices that have a z.
    for (const DDDpoint& v : vertices) fromSurface = fromSurface || std::isnan(v.z);
    if (fromSurface) f.flags |= TinFeatureZFromSurface;
    // Called for each vertex just before its piece is inserted, so it reads the surface as the
    // earlier pieces have left it. A missing elevation at the third vertex is thus reported after
    // the first piece has gone in.
    auto elevation = [&](const DDDpoint& v) {
      if (!std::isnan(v.z)) return v.z;
      const DDpoint xy{v.x, v.y};
      const float z = TIN_Interpolate(&e, &xy);
      if (z == e.GetNodataValue())
        throw Error(m_path, "breakline vertex (" + std::to_string(v.x) + ", " + std::to_string(v.y) +
                                ") has no elevation and the surface none there",
                    TinInvalidZ);
      return z;
    };
    // The first piece finds its start node from the point. Each later piece is given the end node
    // of the one before it, through f.node2, so consecutive pieces meet in the same node.
    int node = c_featureNodeAtPoint;
    DDDpoint a = vertices[0];
    a.z = elevation(a);
    for (std::size_t i = 1; i < vertices.size(); ++i) {
      DDDpoint b = vertices[i];
      b.z = elevation(b);
      f.node1 = node;
      f.node2 = c_featureNodeAtPoint;
      // The log may be the host's own and hold older entries. With 3 entries before the call and 5
      // after it, entry 4 is read: the first error of this piece.
      const long logged = log->GetErrorCount();
      if (e.AddLineZ(&a, &b, &f) != 1) {
        std::string why = "the line cannot be completed";
        EditError err{};
        // The log is preferred, then the engine's error record, then the general phrase. A new
        // entry whose code cannot be translated keeps the general phrase.
        if (log->GetErrorCount() > logged && log->QueryError(logged + 1, &err) == TinOk) {
          char text[TinEditErrorLog::c_maxStringLength];
          if (log->TranslateCode(err.error, text) == TinOk) why = text;
        } else if (const wchar_t* d = e.GetErrorInfo()->GetDescription()) {
          why = Utf8FromWidePath(d).value_or(why);
        }
        // Vertices are numbered from 1 in the message: i = 1 is the piece between vertices 1 and
        // 2.
        throw Error(m_path, "cannot insert the breakline between vertices " + std::to_string(i) + " and " +
                                std::to_string(i + 1) + ": " + why,
                    TinNumericalProblem);
      }
      node = f.node2;
      a = b;
    }
    return e.m_nodeCount - before;
  });
}

bool Tin::Constrained() const { return m_engine->m_triangulationMode != 0; }

// Only the mode changes here, no triangle does. Any nonzero mode reads back as constrained.
void Tin::SetConstrained(bool on) { m_engine->m_triangulationMode = on ? 1 : 0; }

Tin::SpecialEdgeCounts Tin::SpecialEdges() const {
  return Guarded(m_path, "", [&] {
    SpecialEdgeCounts c{0, 0, 0};
    m_engine->GetSpecialEdgeCounts(true, &c.breaking, &c.nonBreaking, &c.tagged);
    return c;
  });
}

std::optional<float> Tin::Interpolate(DDpoint point) {
  return Guarded(m_path, "", [&]() -> std::optional<float> {
    const float z = TIN_Interpolate(m_engine.get(), &point);
    // The engine reports a missing value as its nodata number; it is turned into an empty optional
    // here so that hosts cannot take it for an elevation.
    if (z == m_engine->GetNodataValue()) return std::nullopt;
    return z;
  });
}

std::optional<float> Tin::Interpolate(DDpoint point, InterpolationType kind) {
  return Guarded(m_path, "", [&]() -> std::optional<float> {
    const float z = TIN_InterpolateByType(m_engine.get(), &point, kind);
    if (z == m_engine->GetNodataValue()) return std::nullopt;
    return z;
  });
}

std::vector<float> Tin::InterpolateMany(std::span<const DDpoint> points, int threads, InterpolationType kind) {
  if (threads < 0) throw Error(m_path, "the thread count must not be negative");
  return Guarded(m_path, "", [&] {
    std::vector<float> z(points.size());
    if (kind == Linear) {
      TIN_InterpolateBatch(m_engine.get(), points.data(), static_cast<int64_t>(points.size()), z.data(), Linear,
                           threads);
    } else {
      // The other kinds work in the engine's own scratch space: one thread.
      for (std::size_t i = 0; i < points.size(); ++i) z[i] = TIN_InterpolateByType(m_engine.get(), &points[i], kind);
    }
    // Both branches leave the nodata number where there is no value, so this one pass serves them
    // both. An empty input gives an empty vector.
    const float nodata = m_engine->GetNodataValue();
    for (float& v : z)
      if (v == nodata) v = std::numeric_limits<float>::quiet_NaN();
    return z;
  });
}

std::optional<Location> Tin::Locate(DDpoint point) {
  return Guarded(m_path, "", [&]() -> std::optional<Location> {
    if (m_engine->m_triangleCount < 1 || m_engine->m_searchHook == nullptr) return std::nullopt;
    const TinCursor* c = TIN_Search(m_engine.get(), &point);
    if (c == nullptr || c->triangle < 1 || c->triangle > m_engine->m_triangleCount) return std::nullopt;
    Location at;
    at.triangle = c->triangle;
    // The cursor's weights for nodes 1, 2 and 3 are r, t and s, in that order; sorting them by
    // letter would swap the last two nodes.
    at.weights = {c->r, c->t, c->s};
    // The tests run from the strongest statement down. A node comes before a side because a point
    // on a node also lies on two sides. With nodeHit 2 the index is the TIN's own number of the
    // second corner, while the side cases give a position 1 to 3. If none applies, the defaults
    // Inside and 0 stand.
    if (c->exitSide != 0) {
      at.kind = LocationKind::BeyondHull;
      at.index = c->exitSide;
    } else if (c->nodeHit >= 1 && c->nodeHit <= 3) {
      at.kind = LocationKind::OnNode;
      at.index = c->nodes[c->nodeHit - 1];
    } else if (c->edgeHit >= 1 && c->edgeHit <= 3) {
      at.kind = LocationKind::OnSide;
      at.index = c->edgeHit;
    }
    return at;
  });
}

TriangleRange Tin::Triangles(TriangleScope scope) const {
  // The count is fixed when the range is made, so triangles added later would not be visited.
  return TriangleRange(m_engine.get(), scope, m_engine->m_triangleCount);
}

TriangleRange::iterator::iterator(const TriangleRange* range, int triangle) : m_range(range), m_triangle(triangle) {
  // Makes begin() land on the first data triangle even when the lowest indices are masked.
  SkipOutside();
}

void TriangleRange::iterator::SkipOutside() {
  // The bound is tested before the mask, so no triangle past the count is asked about. With 5
  // triangles of which 4 and 5 are masked, stepping on from 3 stops at 6, which equals end().
  if (m_range->m_scope != TriangleScope::DataArea) return;
  while (m_triangle <= m_range->m_count && m_range->m_engine->HasOutsideMask(m_triangle)) ++m_triangle;
}

TriangleRef TriangleRange::iterator::operator*() const {
  TriangleRef ref{m_triangle, {}};
  m_range->m_engine->GetTriangleNodes(m_triangle, &ref.nodes);
  return ref;
}

TriangleRange::iterator& TriangleRange::iterator::operator++() {
  ++m_triangle;
  SkipOutside();
  return *this;
}

TriangleRange::iterator TriangleRange::begin() const { return iterator(this, 1); }
TriangleRange::iterator TriangleRange::end() const {
  // The end iterator has no range, only an index one past the last. That is enough because
  // equality compares indices alone, but it must not be dereferenced or advanced. Without
  // triangles, begin() is at 1 as well and the loop does not run.
  iterator it;
  it.m_triangle = m_count + 1;
  return it;
}

std::vector<DDDpoint> Tin::FlowPath(DDpoint start, std::size_t maxSteps) {
  return Guarded(m_path, "", [&] {
    std::vector<DDDpoint> path;
    DDDpoint from{start.x, start.y, 0.0f};
    // Not a number until a step writes it: a step that ends the path at a
    // pit writes nothing, one that leaves over the hull writes the crossing.
    const double none = std::numeric_limits<double>::quiet_NaN();
    DDDpoint at{none, none, 0.0f};
    int hit = 0;
    double param = 0.0;
    TriangleSide side = TIN_FirstFlowEdge(m_engine.get(), &from, &hit, &param, &at);
    // The first step also fills in the start's elevation; nodata there means there is no surface
    // to descend, and the path stays empty.
    if (from.z == m_engine->GetNodataValue()) return path;
    path.push_back(from);
    // With 100 triangles the default limit is 216 steps, which ends a path that circles on level
    // ground.
    const std::size_t limit =
        maxSteps != 0 ? maxSteps : 2 * static_cast<std::size_t>(m_engine->m_triangleCount) + 16;
    // Drops a point that was not written (NaN) and one at the same x and y as the last. The second
    // case covers a later step that ends in a pit and leaves `at` at the previous point. The start
    // is already in the path, so back() is valid.
    auto add = [&path](const DDDpoint& p) {
      if (!std::isnan(p.x) && (p.x != path.back().x || p.y != path.back().y)) path.push_back(p);
    };
    std::size_t step = 0;
    // Each round records where the previous step ended and then takes the next. When the limit
    // stops the loop, the last step taken is not recorded: with maxSteps 1 the path has the start
    // and at most one more point.
    for (; side.triangle != 0 && step < limit; ++step) {
      add(at);
      side = TIN_NextFlowEdge(m_engine.get(), side, &hit, &param, &at);
    }
    // The step that ended the path over the hull still went somewhere.
    if (side.triangle == 0 && step < limit) add(at);
    return path;
  });
}

std::vector<ProfilePlace> Tin::Profile(std::span<const DDpoint> vertices) { return Profile(vertices, Linear); }

std::vector<ProfilePlace> Tin::Profile(std::span<const DDpoint> vertices, InterpolationType kind, bool thin) {
  return Guarded(m_path, "", [&] {
    Tessaron* engine = m_engine.get();
    TIN_CreateProfile(engine);
    // The profile is state of the engine, so it is destroyed on every way out. The places are
    // copies and do not refer to its records.
    struct ProfileGuard {
      Tessaron* engine;
      ~ProfileGuard() { TIN_DestroyProfile(engine); }
    } guard{engine};
    for (const DDpoint& v : vertices) TIN_AddProfilePoint(engine, &v);
    const float nodata = engine->GetNodataValue();
    std::vector<ProfilePlace> places;
    for (TinProfileData_* r = engine->m_profile ? engine->m_profile->head : nullptr; r; r = r->next) {
      if (thin && TIN_IsThinnableCrossing(r)) continue;
      ProfilePlace place;
      // With no weight on the second point, the first is taken as it is, free of rounding.
      // Otherwise the place is the weighted mean: (0, 0) and (10, 4) with weights 0.75 and 0.25
      // give (2.5, 1).
      place.point = r->weightB == 0.0 ? r->pointA
                                      : DDpoint{r->pointA.x * r->weightA + r->pointB.x * r->weightB,
                                                r->pointA.y * r->weightA + r->pointB.y * r->weightB};
      // A place outside the data area (a vertex beyond the hull) carries the
      // plane of the nearest triangle extended: not a value of the surface.
      float z = nodata;
      if (r->pointInside > 0) {
        if (kind == Linear) {
          z = TIN_ProfileRecordZ(engine, r);
        } else {
          // The library's reader at this one record.
          engine->m_profile->iterator = r;
          int segmentInside, pointInside;
          Tin_ProfilePointType k;
          DDDpoint at;
          // The reader is set to this record through the profile's iterator, while the loop
          // advances by r->next and is not disturbed by it. If the reader gives nothing, z stays
          // nodata and the place has no value.
          if (engine->QueryNextProfileData(false, kind, false, segmentInside, pointInside, k, at)) z = at.z;
        }
      }
      if (z != nodata) place.z = z;
      place.kind = r->kind;
      // A negative mark means that no stretch ends here, as on the first place, and leaves the
      // field empty; 0 gives false and a positive mark true.
      if (r->segmentInside >= 0) place.segmentInside = r->segmentInside > 0;
      place.pointInside = r->pointInside > 0;
      places.push_back(place);
    }
    return places;
  });
}

}  // namespace tessaron
