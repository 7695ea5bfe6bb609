// tessaron::Tin: the front door for C++ hosts. One object owns one engine
// (on the heap: the engine is far too large for a stack), opens, builds and
// saves TIN directories, and answers the usual questions with typed values,
// optional results and ranges. Failures are tessaron::Error exceptions
// (cxx/error.h); a missing value is an empty std::optional, never the
// nodata sentinel. Everything the specified API offers stays reachable
// through engine().
//
//   auto tin = tessaron::Tin::Build(points);
//   tin.Set<tessaron::key::ZFactor>(2.0f);
//   tin.Save("site.tin", tessaron::SaveMode::Replace);
//   auto opened = tessaron::Tin::Open("site.tin");
//   if (std::optional<float> z = opened.Interpolate({x, y})) ...
//   for (const tessaron::ContourLine& line : opened.Contours(tessaron::ContourLevels::Every(5.0))) ...
//
// The Z factor kept with a TIN: the directory has no field of its own for
// it, so the layer keeps it in environment key 6 (TinEnv_Real6, a value the
// library stores and persists for its host without reading it). Save writes
// the factor in force there (0 for a factor of 1); Open applies a stored
// value that is finite and positive, and takes anything else (0 above all,
// what other hosts leave) as 1. The tin tool keeps the factor this way, and
// every other host of the library (the Python module among them) must too.
//
// A Tin and everything made from it are used by one thread at a time (even
// queries move the engine's cursors).
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tessaron/core/geometry.h"
#include "tessaron/core/records.h"
#include "tessaron/cxx/error.h"
#include "tessaron/export.h"
#include "tessaron/surface/interpolation_type.h"
#include "tessaron/surface/profile.h"

class Tessaron;
class TinContourGroups;

namespace tessaron {

struct ElevationRange {
  float min;
  float max;
};

// The typed settings of a Tin, one tag type per key, each fixing its value
// type: tin.Get<key::NodeCount>() is an int, and tin.Set<key::ZFactor>(v)
// compiles only for a float v (not a double, not an int): the value is never
// reinterpreted. Only keys marked c_writable can be set.
namespace key {
struct NodeCount { using Value = int; };
struct TriangleCount { using Value = int; };
struct DataNodeCount { using Value = int; };      // nodes inside the data area
struct DataTriangleCount { using Value = int; };  // triangles inside the data area
struct Extent { using Value = XYbox; };
// Output form (Z factor applied); empty while no node has an elevation.
struct Elevations { using Value = std::optional<ElevationRange>; };
struct ZFactor { using Value = float; static constexpr bool c_writable = true; };
// The series Contours() traces without arguments: levels base + k interval.
struct ContourInterval { using Value = double; static constexpr bool c_writable = true; };
struct ContourBase { using Value = double; static constexpr bool c_writable = true; };
}  // namespace key

template <class K>
concept Key = requires { typename K::Value; };
template <class K>
concept WritableKey = Key<K> && requires { requires K::c_writable; };

struct BuildOptions {
  float zFactor = 1.0f;  // finite and positive
  // The search battery, as OpenOptions::battery: a built TIN answers queries
  // in any order as quickly as an opened one.
  bool battery = true;
  // Numbers the nodes (and the triangles) along a Hilbert curve instead of
  // in input order, so that queries read neighbouring records from
  // neighbouring memory (markedly faster on large TINs); node k is then not
  // input point k.
  bool spatialOrder = false;
  // Threads the build may run on: 0 for every hardware thread, 1 for the
  // caller's alone (negative is an error). Where the Delaunay triangulation
  // is unique the TIN does not depend on it.
  int threads = 0;
};

struct OpenOptions {
  // Builds the search battery (sized from the node count) so that queries in
  // any order walk a short way; without it one cursor serves every query,
  // which suits reading records and tracing contours.
  bool battery = true;
  // Replaces the stored Z factor (finite and positive).
  std::optional<float> zFactor;
};

enum class SaveMode {
  Refuse,   // an existing TIN directory at the path is an error, left alone
  Replace,  // an existing TIN directory is replaced atomically
};

enum class LocationKind { Inside, OnSide, OnNode, BeyondHull };

// Where a point lies. weights are those of the triangle's nodes 1, 2, 3 in
// that order (they sum to 1; beyond the hull they extrapolate). index:
// OnNode, the node (1-based); OnSide, the side 1..3 of the triangle the
// point lies on; BeyondHull, the hull side 1..3 the point lies beyond;
// Inside, 0.
struct Location {
  int triangle = 0;
  LocationKind kind = LocationKind::Inside;
  int index = 0;
  std::array<double, 3> weights{};
};

struct TriangleRef {
  int index;
  TriNodes nodes;
};

enum class TriangleScope { All, DataArea };

// The triangles in index order. Invalidated by any edit of the TIN; the Tin
// must outlive the range.
class TESSARON_API TriangleRange {
 public:
  class iterator {
   public:
    using value_type = TriangleRef;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    TriangleRef operator*() const;
    iterator& operator++();
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& other) const { return m_triangle == other.m_triangle; }

   private:
    friend class TriangleRange;
    iterator(const TriangleRange* range, int triangle);
    void SkipOutside();
    const TriangleRange* m_range = nullptr;
    int m_triangle = 0;
  };

  iterator begin() const;
  iterator end() const;

 private:
  friend class Tin;
  TriangleRange(Tessaron* engine, TriangleScope scope, int count)
      : m_engine(engine), m_scope(scope), m_count(count) {}
  Tessaron* m_engine;
  TriangleScope m_scope;
  int m_count;
};

// Either a regular series (levels base + k interval, k any integer) or the
// given levels (any order; they are traced ascending). Levels win when both
// are given; neither gives no line.
struct ContourLevels {
  double interval = 0.0;
  double base = 0.0;
  std::vector<double> levels;

  static ContourLevels Every(double interval, double base = 0.0) { return {interval, base, {}}; }
  static ContourLevels At(std::vector<double> levels) { return {0.0, 0.0, std::move(levels)}; }
};

struct ContourLine {
  double level;
  std::span<const DDpoint> vertices;  // at least two
  bool closed;                        // the last vertex repeats the first
};

// The contour lines, level by level, traced as the range is walked (an
// input range: walk it once). A line's vertices are valid until the
// iterator advances. Invalidated by any edit of the TIN; the Tin must
// outlive the range.
class TESSARON_API ContourRange {
 public:
  ContourRange(ContourRange&&) noexcept;
  ContourRange& operator=(ContourRange&&) noexcept;
  ~ContourRange();

  class iterator {
   public:
    using value_type = ContourLine;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    const ContourLine& operator*() const;
    const ContourLine* operator->() const { return &**this; }
    iterator& operator++();
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const;

   private:
    friend class ContourRange;
    explicit iterator(ContourRange* range) : m_range(range) {}
    ContourRange* m_range = nullptr;
  };

  iterator begin();
  std::default_sentinel_t end() const { return {}; }

 private:
  friend class Tin;
  struct State;
  explicit ContourRange(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

// One place of a profile: a vertex of the polyline, a side crossed or a
// node passed, in order along the line. z is empty where the surface has no
// value (outside the data area, no elevation). segmentInside: whether the
// stretch ending here lies in the data area (empty on the first place).
struct ProfilePlace {
  DDpoint point;
  std::optional<float> z;
  Tin_ProfilePointType kind;
  std::optional<bool> segmentInside;
  bool pointInside;
};

// How Tin::InsertBreakline marks a line.
struct BreaklineOptions {
  bool breaks = false;  // the surface breaks along it (attribute 4, else 2)
  int tag = 0;          // written on both sides of every piece
};

class TESSARON_API Tin {
 public:
  // The Delaunay TIN of the points (bulk builder; points within the
  // snapping tolerance of an earlier one are merged, see MergedPointCount).
  static Tin Build(std::span<const DDDpoint> points, const BuildOptions& options = {});
  // Opens a TIN directory read only, after checking that its records are
  // sound (finite coordinates, triangles naming existing nodes, clockwise,
  // neighbours pointing back); a damaged TIN is an Error naming the path.
  // Leftovers of an interrupted Save into the path are recovered first.
  static Tin Open(const std::filesystem::path& dir, const OpenOptions& options = {});

  // Saves as a TIN directory (current format) that appears at `dir` only
  // once complete and synced to disk. A directory that exists and is not a
  // TIN directory (nor empty) is never replaced. With Replace, the new TIN
  // takes the old one's place in one step: at every moment, even after a
  // crash, the path holds the old TIN or the new one, complete; a failed
  // save leaves the old one. Returns the paths of the files written.
  std::vector<std::filesystem::path> Save(const std::filesystem::path& dir, SaveMode mode = SaveMode::Refuse);

  Tin(Tin&&) noexcept;
  Tin& operator=(Tin&&) noexcept;
  ~Tin();

  // The engine, for everything the specified API offers.
  Tessaron& engine() { return *m_engine; }
  const Tessaron& engine() const { return *m_engine; }

  int NodeCount() const;
  int TriangleCount() const;
  int DataNodeCount() const;
  int DataTriangleCount() const;
  XYbox Extent() const;
  std::optional<ElevationRange> Elevations() const;
  float ZFactor() const;
  void SetZFactor(float factor);  // finite and positive, else an Error
  // Points merged into earlier nodes by Build.
  int MergedPointCount() const { return m_merged; }

  template <Key K>
  typename K::Value Get() const;
  template <WritableKey K, class V>
    requires std::same_as<V, typename K::Value>
  void Set(V value);

  // Inserts one point into the TIN, keeping it Delaunay (special edges,
  // tags and the outside mask carried along; a point beyond the hull
  // extends it). Returns the node's index, and whether it is new (false: the
  // point fell on an existing node and merged with it). A point the engine
  // refuses (non-finite, beyond 1e60) is an Error; nothing changes then.
  struct Inserted {
    int node;
    bool created;
  };
  Inserted Insert(DDDpoint point);

  // Inserts a breakline along the polyline: every piece becomes a chain of
  // edges marked special (attribute 4 with `breaks`, else 2) with the tag.
  // A vertex whose z is NaN takes the surface's elevation there, and so do
  // the vertices the line adds then; with elevations the line's own are
  // used, linear along each piece. Constrained TINs force each piece in by
  // swaps; conforming ones (the default) add vertices on the line until
  // every piece is a Delaunay edge. Returns the number of nodes the line
  // added. A line the engine refuses or cannot complete is an Error; what
  // was inserted before stays.
  int InsertBreakline(std::span<const DDDpoint> vertices, const BreaklineOptions& options = {});
  // Conforming (false, the default of a new TIN) or constrained (true);
  // kept with the TIN by Save.
  bool Constrained() const;
  void SetConstrained(bool on);
  // Edges marked by breaklines, by attribute.
  struct SpecialEdgeCounts {
    long breaking;     // attribute 4
    long nonBreaking;  // attribute 2
    long tagged;
  };
  SpecialEdgeCounts SpecialEdges() const;

  // The elevation of the surface at the point (linear interpolation); empty
  // beyond the hull, outside the data area, where a node has no elevation.
  std::optional<float> Interpolate(DDpoint point);
  // The elevation of the kind at the point (surface/interpolation_type.h):
  // Linear as above; NaturalNeighbor the Sibson value; the others the
  // conflation values over the point's natural neighbours. Empty wherever
  // the kind has no value (beyond the hull, outside the data area, an
  // unknown kind).
  std::optional<float> Interpolate(DDpoint point, InterpolationType kind);
  // The values of the kind at many points, in their order, NaN where
  // Interpolate is empty; each exactly what Interpolate gives. Linear runs
  // on `threads` threads (0: every hardware thread; 1: this one), which only
  // read the engine; the other kinds one point after another on this one.
  std::vector<float> InterpolateMany(std::span<const DDpoint> points, int threads = 0,
                                     InterpolationType kind = Linear);
  // Empty only for a TIN without triangles.
  std::optional<Location> Locate(DDpoint point);

  TriangleRange Triangles(TriangleScope scope = TriangleScope::All) const;
  // Lines of the levels; with a box, cut exactly at the box (the pieces
  // inside). No level within the surface: an empty range.
  ContourRange Contours(const ContourLevels& levels, std::optional<XYbox> box = std::nullopt);
  // The series of the ContourInterval and ContourBase settings.
  ContourRange Contours();
  // The lines of group `group` of levels sorted together with others
  // (TinContourGroups over this TIN's engine, sorted for every group):
  // exactly those of Contours(ContourLevels::At(the group's levels), box),
  // without a pass over the triangles of its own. Groups of another engine
  // are refused.
  ContourRange Contours(const TinContourGroups& groups, std::size_t group, std::optional<XYbox> box = std::nullopt);
  // The steepest-descent path from the start: the start with its elevation,
  // then the end of every step. Empty when the start has no elevation. Paths
  // over level ground may circle: at most maxSteps steps (0: twice the
  // triangle count and a few). A copy: edits of the TIN do not touch it.
  std::vector<DDDpoint> FlowPath(DDpoint start, std::size_t maxSteps = 0);
  // The section along the polyline. A copy, as FlowPath's.
  std::vector<ProfilePlace> Profile(std::span<const DDpoint> vertices);
  // The same with the elevation of the kind at each place, except at nodes
  // and crossings of surface-breaking edges, which keep the exact section's
  // value. `thin` leaves out the plain crossings between two inside places.
  std::vector<ProfilePlace> Profile(std::span<const DDpoint> vertices, InterpolationType kind, bool thin = false);

 private:
  struct Closer {
    void operator()(Tessaron* engine) const;
  };
  explicit Tin(Tessaron* engine);

  std::unique_ptr<Tessaron, Closer> m_engine;
  std::filesystem::path m_path;  // where it was opened from: named in errors
  int m_merged = 0;
  double m_contourInterval = 0.0;
  double m_contourBase = 0.0;
};

template <Key K>
typename K::Value Tin::Get() const {
  if constexpr (std::same_as<K, key::NodeCount>) return NodeCount();
  else if constexpr (std::same_as<K, key::TriangleCount>) return TriangleCount();
  else if constexpr (std::same_as<K, key::DataNodeCount>) return DataNodeCount();
  else if constexpr (std::same_as<K, key::DataTriangleCount>) return DataTriangleCount();
  else if constexpr (std::same_as<K, key::Extent>) return Extent();
  else if constexpr (std::same_as<K, key::Elevations>) return Elevations();
  else if constexpr (std::same_as<K, key::ZFactor>) return ZFactor();
  else if constexpr (std::same_as<K, key::ContourInterval>) return m_contourInterval;
  else if constexpr (std::same_as<K, key::ContourBase>) return m_contourBase;
  else static_assert(!sizeof(K), "not a key of tessaron::Tin");
}

template <WritableKey K, class V>
  requires std::same_as<V, typename K::Value>
void Tin::Set(V value) {
  if constexpr (std::same_as<K, key::ZFactor>) SetZFactor(value);
  else if constexpr (std::same_as<K, key::ContourInterval>) m_contourInterval = value;
  else if constexpr (std::same_as<K, key::ContourBase>) m_contourBase = value;
  else static_assert(!sizeof(K), "not a writable key of tessaron::Tin");
}

}  // namespace tessaron
