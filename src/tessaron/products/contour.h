// Contour lines, level by level.
//
// Use:
//   TinContour c(&engine);
//   double interval = 1.0;
//   c.SetEnvironment(TINCNT_Interval, &interval);
//   if (c.PreContouring(0, base, box)) {           // or PreContouringElevList
//     for (double level = c.GetCurrentLevel(); level != FLT_MAX; level = c.PrepareNextElevation())
//       for (int32_t t = c.FindStartTriangle(0); t != 0; t = c.FindStartTriangle(1)) {
//         const int n = c.FollowContour(t, level);
//         if (n > 0) { std::vector<DDpoint> v(n); c.GetContourVertices(v.data(), nullptr); ... }
//       }
//     c.PostContouring();
//   }
//
// Properties:
//  1. Each level's line is traced at a working elevation w = level + eps (or
//     level - eps when the start triangle only spans that), so no node lies
//     on it; the vertices are placed at the level itself, and a level exactly
//     at a node's elevation yields the node's own position.
//  2. A line runs from one end through the start vertex to the other end; a
//     closed line repeats its first vertex exactly as its last.
//  3. Within a level no triangle is crossed twice; tracing stops at the hull,
//     at triangles outside the data area or outside the box, and where a
//     triangle offers no exit (a side without elevation, or a node exactly at
//     w). No input makes it loop.
//
// The generator reads the engine's records and must not be used while the
// TIN is edited. Copying is not supported (the tree, the bit sets and the
// vertex records are owned).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tessaron/core/adjacency.h"
#include "tessaron/core/geometry.h"
#include "tessaron/export.h"
#include "tessaron/storage/bitmap.h"
#include "tessaron/storage/paged_array.h"

class Tessaron;
class TinContourGroups;

enum TINCNT_EnvType : int {
  TINCNT_KeepTree = 0,    // int32
  TINCNT_Interval = 2,    // double
  TINCNT_FirstLevel = 3,  // double
  TINCNT_Ignored = 4,     // accepted, nothing stored
  TINCNT_LevelCount = 5,  // int32
};

// One level of the elevation tree: the triangles that span it and that no
// contour of the level has crossed yet (the list is made when first needed).
struct TriElev {
  int32_t count;
  double elevation;
  TinArray<int32_t>* triangles;
};

class TESSARON_API TinContour {
 public:
  // Most levels a preparation makes: beyond it the tree alone would need
  // gigabytes (an interval far below the elevation range).
  static constexpr int32_t c_maxLevels = 1000000;

  explicit TinContour(Tessaron* engine);
  ~TinContour();
  TinContour(const TinContour&) = delete;
  TinContour& operator=(const TinContour&) = delete;

  // 1, or 0 for a rejected key or a null value. Key 5 accepts only counts
  // the tree holds.
  int SetEnvironment(TINCNT_EnvType key, void* value);
  int GetEnvironment(TINCNT_EnvType key, void* value);

  // A regular series from `base` at the interval of key 2; the first
  // argument is not read. 0 without engine, without a valid interval or when
  // no level falls within the surface.
  int PreContouring(double unused, double base, XYbox* box);
  // The levels PreContouring(0, base, nullptr) would step through, without
  // sorting the triangles into them: empty where it would return 0
  // (GetLevelsAsked then says why). Discards any preparation, a kept tree
  // included.
  std::vector<double> SeriesLevels(double base);
  // Explicit levels, sorted ascending in the caller's array. 0 when the list
  // is empty, holds a non-finite level or lies entirely outside the surface.
  int PreContouringElevList(int count, double* levels);
  // The levels of group `group` of `groups` (sorted for every group): the
  // tree PreContouringElevList would grow from those levels alone, branch
  // for branch in the same order, without its pass over the triangles.
  // 0 where it would return 0.
  int PreContouringGroup(const TinContourGroups& groups, std::size_t group);
  // Finishes the current level; the next level, or FLT_MAX after the last.
  double PrepareNextElevation();
  // A triangle of the current level not yet crossed, or 0. resume = 0
  // restarts at the level's first triangle; otherwise the search continues
  // after the triangle returned last.
  int32_t FindStartTriangle(int resume);
  // Traces the line of `level` through `triangle`: its vertex count, 0 when
  // nothing was traced.
  int FollowContour(int32_t triangle, double level);
  // The traced line into `out` (room for FollowContour's count) and, when
  // `z` is given, the level into as many entries of `z`.
  void GetContourVertices(DDpoint* out, double* z);
  void PostContouring();
  int IsFlatTriangle(int32_t triangle);

  double GetCurrentLevel() const { return currentLevel; }
  // The number of levels the last preparation needed (0 before it counted
  // them); above c_maxLevels it refused, for that reason.
  double GetLevelsAsked() const { return levelsAsked; }
  double GetElevationEpsilon() const { return elevationEpsilon; }

  // Helpers (nothing in the library calls them).
  int CanCreateContours(double base, double interval);
  // base stepped up by the interval until it reaches range[0] - eps.
  double GetNextBaseAboveZmin(double base, const double range[2]);
  int32_t ZtoElevIndex(double z, int up);
  int32_t QueryNumTrianglesInElevBranch(double level);
  // Copies the branch of `level` into `out` (room for its count); its count.
  int32_t GetTriangleFromElevBranch(double level, int32_t* out);
  // The same for the branch at 0-based index `index`.
  int32_t GetTrisFromTree(int32_t index, int32_t* out);
  // Bits 1, 2, 4: node 1, 2, 3 exactly at e; bit 8: e above some node.
  int IsElevHitsTriNodes(int32_t triangle, double e);
  // The triangle under `point` (engine search), 0 when none.
  int32_t FindTriByPoint(const DDpoint* point);
  void DestroyContours();

 private:
  friend class TinContourGroups;
  struct Range {
    float lo, hi;
  };
  Range ElevationRange() const;
  void ComputeEpsilon();
  int CheckBase(double base);
  int CreateElevationTree(double base);
  int MakeElevationTree(int count);
  void PutTrisIntoTree();
  void GrowElevationTreeFromList(const double* levels);
  int StartLevelList(int count, const double* levels);
  int32_t TriangleToElevIdx(int32_t t);
  bool MinMaxTriElev(int32_t t, float* minZ, float* maxZ);
  int IsTriSpanElev(int32_t t, double e);
  bool ElevInEdge(float zA, float zB, double e) const;
  DDpoint InterpolateOnEdge(int nodeA, int nodeB, double w);
  void InterpolateCntPoint(const TriangleSide& side, double w);
  int FindNextTriSide(const TriangleSide& side, TriangleSide& next);
  void GetSegments(TriangleSide start, double w, int mask);
  int GetOneSegment(const TriangleSide& start, double w, TriangleSide& cur, TriangleSide& next, int status,
                    bool& secondPart);
  int PrepareToDoSecondPart(const TriangleSide& start, TriangleSide& cur, TriangleSide& next);
  void RollTriOverToNextElevation(int32_t t);
  void AppendToBranch(int32_t index, int32_t t);
  void DestroyElevationTree();
  void DestroyElevationBranch(int32_t index);
  void CreateTrianglesBit(bool withBox);
  void DestroyTrianglesBit();
  void SetTriUsed(int32_t t);
  bool IsTriUsed(int32_t t) const;
  bool IsQualifiedTriangle(int32_t t);
  void MarkTriangle(int32_t t);
  void AppendVertex(const DDpoint& p);
  int32_t BranchOf(double level) const;

  Tessaron* engine;
  double elevationEpsilon;
  double firstLevel;
  double interval;
  int16_t vertexArrayReady;
  int32_t levelCount;
  int32_t partCount;
  int32_t firstPartCount;
  int32_t open;
  int32_t triangleCount;
  int32_t keepTree;
  int32_t rolled;
  int32_t headerIndex;
  int32_t lastIndex;
  int32_t levelIndex;
  double currentLevel;
  TriElev* tree;
  TinArray<DDpoint> vertices;
  TinBitmap* used;
  TinBitmap* qualified;
  DDpoint lastVertex;
  int32_t branchPosition;
  int32_t treeCapacity;  // entries allocated in `tree`
  bool handedOut;        // branchPosition is on a triangle FindStartTriangle returned
  double levelsAsked;    // see GetLevelsAsked
};

// The trees of several generators over one engine, each tracing a group of
// consecutive levels of one sorted list, sorted in one pass over the
// triangles' elevations rather than one pass per generator: what makes many
// small groups (many threads) cost no more than a few. Each triangle's place
// among the levels is found once; a group then takes the triangles whose
// place meets its levels, in triangle order.
//
// Use:
//   TinContourGroups groups(&engine, levels);             // sorted, distinct
//   for (int32_t p = 0; p < groups.PartCount(); ++p) groups.Measure(p);
//   groups.Split(starts);                                  // from TrianglesPerLevel()
//   for (int32_t p = 0; p < groups.PartCount(); ++p) groups.Sort(p);
//   TinContour c(&engine);
//   if (c.PreContouringGroup(groups, g)) ... as after PreContouringElevList
//
// Measure and Sort may run for different parts on different threads at
// once, and the groups' generators likewise once every part is sorted; the
// steps themselves follow one another. Like the generators, they only read
// the engine, which must not be edited until the groups' lines are traced.
class TESSARON_API TinContourGroups {
 public:
  // Triangles of one part.
  static constexpr int32_t c_partTriangles = 1 << 16;

  // Levels ascending without repeats (the caller's to ensure). A group of
  // more levels than a generator takes is refused by PreContouringGroup as
  // PreContouringElevList refuses them.
  TinContourGroups(Tessaron* engine, std::vector<double> levels);
  ~TinContourGroups();
  TinContourGroups(const TinContourGroups&) = delete;
  TinContourGroups& operator=(const TinContourGroups&) = delete;

  Tessaron* Engine() const { return m_engine; }
  int32_t PartCount() const { return m_parts; }
  const std::vector<double>& Levels() const { return m_levels; }

  // Places the triangles of part `part` among the levels.
  void Measure(int32_t part);
  // Once every part is measured: per level, the triangles with elevations
  // (two nodes at least) whose range [min z, max z] holds it.
  std::vector<uint64_t> TrianglesPerLevel() const;
  // The groups: group g holds levels [starts[g], starts[g + 1]); the first
  // start 0, ascending, the last the level count. False (nothing changed)
  // for any other list.
  bool Split(std::vector<std::size_t> starts);
  std::size_t GroupCount() const { return m_starts.empty() ? 0 : m_starts.size() - 1; }
  // Once split: hands the triangles of part `part` to the groups.
  void Sort(int32_t part);

 private:
  friend class TinContour;
  // A triangle's place among all levels: its first level i with
  // levels[i] + eps >= min z, the first beyond with levels[i] + eps > max z,
  // the first with levels[i] >= min z; `regular` when every level between
  // the first two is spanned (always, with finite elevations).
  struct Place {
    int32_t first;
    int32_t end;
    int32_t low;
    int32_t regular;
  };
  // A triangle as it enters a group's tree: the branch (0-based level of the
  // whole list) and the triangle.
  struct Entry {
    int32_t level;
    int32_t triangle;
  };

  Tessaron* m_engine;
  double m_epsilon;  // the generators' own
  std::vector<double> m_levels;
  int32_t m_triangles;
  int32_t m_parts;
  std::unique_ptr<Place[]> m_places;               // per triangle - 1, each written by Measure
  std::vector<std::vector<int64_t>> m_steps;       // per part: +1 / -1 per level, for TrianglesPerLevel
  std::vector<std::size_t> m_starts;
  std::vector<std::size_t> m_groupOf;              // per level
  std::vector<std::vector<std::vector<Entry>>> m_entries;  // per part, per group
};
