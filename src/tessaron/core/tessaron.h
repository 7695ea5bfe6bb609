// Tessaron: the engine. One object holds one TIN: its thirteen channels, its
// counts, extent and elevation range, the numerical tolerances, the Z factor,
// the hooks through which it searches and interpolates, the bookkeeping of
// its current use (cursors, selection, modified area) and the last error.
//
// The class is declared here once; each subsystem implements its group of
// methods in its own folder (the banners below name them). There is no global
// state: separate engines may be used from separate threads, one engine by
// one thread at a time (even reads move the channels and the cursors).
//
// Elevations have a stored form (what `tnz` holds) and an output form (stored
// times the Z factor; nodata and a factor of exactly 1 pass through). Readers
// hand out the output form; writers store what they are given.
//
// Copying an engine is not supported.
#pragma once

#include <cstdint>

#include "tessaron/triangulation/breakline.h"
#include "tessaron/triangulation/simple_edge_cursor.h"
#include "tessaron/core/adjacency.h"
#include "tessaron/core/edit_error_log.h"
#include "tessaron/core/errors.h"
#include "tessaron/core/geometry.h"
#include "tessaron/core/profile_records.h"
#include "tessaron/core/records.h"
#include "tessaron/export.h"
#include "tessaron/io/environment_record.h"
#include "tessaron/io/file_names.h"
#include "tessaron/io/tin_arguments.h"
#include "tessaron/io/value_description.h"
#include "tessaron/search/search_type.h"
#include "tessaron/search/triangle_cursor.h"
#include "tessaron/search/walking_cursor.h"
#include "tessaron/storage/bitmap.h"
#include "tessaron/storage/paged_array.h"
#include "tessaron/storage/simple_array.h"
#include "tessaron/storage/stack.h"
#include "tessaron/surface/interpolation_type.h"

class Tessaron;
struct TinCursor;
struct TinBattery;
struct EdgeCursor_;
struct PointCursor_;
struct SelectionRec;

// Locates a point for insertion and queries; returns the cursor that found it.
using TinSearchHook = TinCursor* (*)(Tessaron* engine, const DDpoint* point);
// Reads the elevation at a located cursor.
using TinInterpolatorHook = float (*)(TinCursor* cursor);
// 0 when the side of the cursor must be swapped, nonzero when it may stay.
using TinDelaunayHook = unsigned char (*)(EdgeCursor_* cursor);

// Keys of GetEnvironment / PutEnvironment; the value's type depends on the key.
enum Tin_Environment : int {
  TinEnv_NodeCount = 0,               // int
  TinEnv_TriangleCount = 1,           // int
  TinEnv_Int2 = 2,                    // int
  TinEnv_Extent = 3,                  // XYbox
  TinEnv_Real4 = 4,                   // double
  TinEnv_ZFactor = 5,                 // get: double, put: float
  TinEnv_Real6 = 6,                   // double
  TinEnv_ZRange = 7,                  // float[2] {min, max}, output units
  TinEnv_Version = 8,                 // int
  TinEnv_Int9 = 9,                    // int
  TinEnv_DataTriangleCount = 10,      // int
  TinEnv_DataNodeCount = 11,          // int
  TinEnv_SelectedTriangleCount = 13,  // int, get only
  TinEnv_NodeValueDescCount = 14,     // int, get only
  TinEnv_EdgeValueDescCount = 15,     // int, get only
  TinEnv_TriangleValueDescCount = 16, // int, get only
};

// A snapping tolerance with its derived values.
struct TinTolerance {
  double tol;
  double tol2;     // tol squared
  double tol2x100; // 100 tol squared
};

class TESSARON_API Tessaron {
 public:
  // ======================================================================
  // ENGINE OBJECT (core/engine.cpp)
  // ======================================================================

  // The log, when given, receives edit errors; it is not owned. Throws
  // TinFdsOutOfMemory when a channel cannot be created.
  explicit Tessaron(TinEditErrorLog* log = nullptr);
  ~Tessaron();
  Tessaron(const Tessaron&) = delete;
  Tessaron& operator=(const Tessaron&) = delete;

  // Every member back to its default; releases what the engine owns first.
  void SetDefaults();
  // The default interpolator and Delaunay check. Their functions belong to
  // layers above this one, so they are wired in the one place that may see
  // every layer, api/default_hooks.cpp.
  void InstallDefaultHooks();
  TinErr FreeMemory();
  // Releases the channels (all but `tnodinfo`) and the outside mask.
  void CloseChannels();
  // Frees the profile the engine holds (m_profile), if any.
  void ReleaseProfile();

  // Tolerances. The snapping tolerance follows from the data extent and is
  // capped at 0.001; the triangle-zero and edge tolerances are 100 and 200
  // times it.
  void DefineTolerances(const XYbox* box);
  // The snapping tolerance for data of this extent (null: none), the one
  // rule for the engine's snapping and the bulk builder's merging.
  static double SnappingToleranceOf(const XYbox* box);
  double SetSnappingTolerance(double t);
  void UseDefaultSnappingTolerance();
  void UseBreaklineSnappingTolerance();
  double GetDefaultSnappingTolerance() const { return m_defaultSnapping.tol; }
  double GetBreaklineSnappingTolerance() const { return m_breaklineSnapping.tol; }
  double GetTriangleZero() const { return m_triangleZero; }
  double GetInterpolationTolerance() const { return m_interpolationTolerance; }
  bool IsWithinTolerance(const DDpoint& a, const DDpoint& b) const;

  // Elevations.
  float GetZFactor() const { return m_zFactor; }
  // Invalidates the cursors that cache elevations when the factor changes.
  float SetZFactor(float f);
  void UndoZFactor(float& z) const;
  void UndoZFactor(double& z) const;
  bool IsNodataZ(float z) const { return z == m_nodataZ; }
  float GetNodataValue() const { return m_nodataZ; }

  // Other state.
  TinSearchType GetSearchType() const { return m_searchType; }
  TinSearchType SetSearchType(TinSearchType t);
  void SetClientData(void* data) { m_clientData = data; }
  void* GetClientData() const { return m_clientData; }
  bool GetUseNewZIfSnapped() const { return m_useNewZIfSnapped; }
  void SetUseNewZIfSnapped(bool on) { m_useNewZIfSnapped = on; }
  // Threads BuildFromPoints may run on: 0 (the default) for every hardware
  // thread, 1 for the caller's thread alone. Where the Delaunay
  // triangulation is unique the TIN does not depend on it.
  int GetBuildThreadCount() const { return m_buildThreadCount; }
  void SetBuildThreadCount(int n) { m_buildThreadCount = n < 0 ? 0 : n; }
  bool GetUseSurfaceForDensifiedZ() const { return m_useSurfaceForDensifiedZ; }
  void SetUseSurfaceForDensifiedZ(bool on) { m_useSurfaceForDensifiedZ = on; }
  void SetBeingEdited(bool on) { m_beingEdited = on; }
  bool IsEditable() const;
  bool IsWritable() const;
  Tin_Version GetVersion() const { return m_version; }
  const TinFileNames* GetFileNamse() const { return &m_fileNames; }
  void SetEditErrorLog(TinEditErrorLog* log) { m_editErrorLog = log; }
  TinEditErrorLog* GetEditErrorLog() const { return m_editErrorLog; }
  const TinErrorInfo* GetErrorInfo() const { return &m_errorInfo; }
  TinErr SetErrorInfo(const wchar_t* description, const wchar_t* process, TinErr code);
  // 2 when there is no log; the bool has no effect.
  TinErr AddEditError(TinProcess process, TinErr error, const DDDpoint* point1, const DDDpoint* point2,
                      bool unused = false);

  // Environment keys (see Tin_Environment): 1, or -3 for a key the
  // operation does not accept (nothing is read or written then).
  TinErr GetEnvironment(Tin_Environment key, void* value);
  TinErr PutEnvironment(Tin_Environment key, void* value);

  // Modified-area tracking: while on, every edit grows the area by what it
  // touched.
  void StartTrackingModifiedArea();
  void StopTrackingModifiedArea();
  bool IsTrackingModifiedAreaEnabled() const { return m_trackModifiedArea; }
  Extent2D GetModifiedArea() const { return m_modifiedArea; }
  void TrackModifiedArea(const TriNodes& nodes);
  void TrackModifiedArea(const Extent2D& box);
  // By the three nodes cached in the cursor (search/walking_cursor.cpp).
  void TrackModifiedArea(TinCursor* cursor);

  // ======================================================================
  // NODE AND TRIANGLE RECORDS (core/node_records.cpp, core/triangle_records.cpp;
  // the hot accessors inline in core/record_access.h)
  // ======================================================================

  void GetNodeXY(int n, DDpoint* p);
  void PutNodeXY(int n, const DDpoint* p);
  float GetNodeZ(int n);  // output form
  void PutNodeZ(int n, float z);
  void ReplaceNodeZ(int n, float z);
  void GetNodeXYZ(int n, DDDpoint* p);
  void PutNodeXYZ(int n, const DDDpoint* p);
  // Copies stored Z and XY (not the edit word, not the tag).
  void MoveNodeRecord(int from, int to);

  void GetTriangleNodes(int t, TriNodes* nodes);
  void PutTriangleNodes(int t, const TriNodes* nodes);
  void PutTriangleNodes(const TriNodes& nodes, int t);
  void QueryTriangleXYs(int t, DDpoint& p1, DDpoint& p2, DDpoint& p3);
  TinErr GetTriangleNodeZs(int t, float* z1, float* z2, float* z3);
  bool IsZLessTriangle(int t);
  bool HasOutsideMask(int t);
  TinErr SetTriangleOutside(int t, int outside);
  // New triangles keep the mask bit and the tag of the one they were cut from.
  void InhertTriangleProperties(int from, int to);
  void InhertTriangleTagValue(int from, int to);
  TinErr GetHullIndex(int i, int* value);
  TinErr PutHullIndex(int i, const int* value);

  unsigned short GetNodeEditInfo(int n);
  TinErr SetNodeEditInfo(int n, unsigned short info);
  TinErr UpdateNodeSource(int n, NodeSource s);
  NodeSource GetNodeSource(int n);
  // Counts of the categories 4, 2, 8, 32 and 1, cached unless `recount`.
  TinErr GetNodeSourceCounts(long* source4, long* source2, long* source8, long* source32, long* source1,
                             bool recount);
  // The node's bit in the data-node set, which is built first when missing
  // (with MarkDataNodes, in triangulation/topology_maintenance.cpp).
  bool IsNodeInsideDataArea(int n);

  // ======================================================================
  // EDGE RECORDS AND ADJACENCY (core/adjacency.cpp, core/edge_statistics.cpp)
  // The encoding and the moves are described in core/adjacency.h.
  // ======================================================================

  TinErr GetTriangleEdges(int t, TriEdges* e);
  TinErr PutTriangleEdges(int t, const TriEdges* e);
  TinErr GetTriangleEdgesV7(int t, TriEdges* e);
  TinErr PutTriangleEdgesV7(int t, const TriEdges* e);
  // Plain edge codes; only for triangles without special or tagged sides.
  TinErr GetRegularTriangleEdges(int t, TriNeighbor* n);
  TinErr PutRegularTriangleEdges(int t, const TriNeighbor* n);
  void EmptyTriangleEdgesRecord(int t);
  void MoveTriangleEdgesRecord(int from, int to);

  void GetEdgeInfo(int t, int side0, EdgeInfo* e);
  void GetEdgeInfo(int code, EdgeInfo* e);
  void GetEdgeInfo(const TriangleSide& s, EdgeInfo* e);
  int GetEdgeType(const TriangleSide& s);
  TriangleSide GetNeighborEdge(const TriangleSide& s);
  bool IsSurfaceBreakEdge(const EdgeInfo* e);
  void UpdateEdgeNeighbor(int t, int side0, int nbTriangle, int nbSide);
  void UpdateRegularEdgeNeighbor(int t, int side0, int nbTriangle, int nbSide);
  void UpdateEdgeInfo(int t, int side0, int nbTriangle, int nbSide, int attribute, int tagValue);
  // Both sides of the edge; a null pointer keeps that field.
  void UpdateEdgeInfo(int code, const int* attribute, const int* tagValue);
  void UpdateEdgeInfoV7(int t, int side0, int nbTriangle, int nbSide, int attribute);
  int GetNextEdgeRecord();
  void EmptyEdgeRecord(int index);
  void EmptyEdgeInfoContainer();

  void QueryNextEdgeInTriangle(const TriangleSide& s, TriangleSide& out) const;
  void QueryPreviousEdgeInTriangle(const TriangleSide& s, TriangleSide& out) const;
  void QueryNextClockwiseEdge(const TriangleSide& s, TriangleSide& out);
  void QueryNextCClockwiseEdge(const TriangleSide& s, TriangleSide& out);
  // The edges leaving the first node of `start`; -17 on inconsistent
  // adjacency or more than 9000 edges.
  TinErr QueryEdgeFan(const TriangleSide& start, bool excludeHullEdge, TinSimpleArray<TriangleSide>& fan);

  // The walks of the flat TIN_NextCWEdge family. The next edge clockwise
  // around the second node of the side, directed towards it, or
  // counter-clockwise around its first node; (0, 0) at the hull.
  TriangleSide NextCWEdge(const TriangleSide& side);
  TriangleSide NextCCWEdge(const TriangleSide& side);
  // Given a hull side, the next hull side clockwise (the one that starts
  // where it ends) or counter-clockwise (the one that ends where it starts).
  // A side that is not on the hull, or whose node is interior, yields (0, 0).
  TriangleSide NextCWHullEdge(const TriangleSide& side);
  TriangleSide NextCCWHullEdge(const TriangleSide& side);

  // The full consistency check of the records (core/topology_check.cpp):
  // finite nodes and an extent that fits them; triangles over distinct existing nodes, clockwise (flat
  // allowed); every neighbour in range, pointing back over the same two
  // nodes; the hull one convex chain; Euler's relation of a disc; the
  // triangle areas summing to the hull's. 1, or -17 with the first fault in
  // the error record. Linear in time and memory; reads every record (a
  // channel that cannot load throws TinFdsException).
  TinErr CheckTopology();
  // Whether m_extent lies within the nodes' box grown by the box's size.
  bool ExtentFitsNodes();

  bool HasBreaklines();
  bool HasEdgeType(int type);
  TinErr GetSpecialEdgeCounts(bool recompute, long* type4, long* type2, long* tagged);
  TinErr GetEdgeCounts(bool recompute, long* regular, long* type4, long* type2, long* tagged,
                       long* outsideArea);

  // ======================================================================
  // PERSISTENCE (io/)
  // A stored TIN is a directory with one file per channel and an environment
  // file; opening binds the channels and reads only the environment record,
  // every channel loading its file on first access.
  // ======================================================================

  // The directory (io/tin_directory.cpp). Both return the file-set version
  // (60000 old names, 60100 current names, 90001 no directory read) or -1.
  Tin_Version DefineTypeAndFileNames(TinFileNames& names);
  Tin_Version CheckAccess();
  // Closes the channels, records the error and returns `code`.
  TinErr BasicOpenTinError(const wchar_t* description, const wchar_t* process, TinErr code);

  // The environment record (io/environment.cpp). UpdateEnvironment rebuilds
  // element 1 of `tdenv` from the engine; GetEnvironment copies it out (the
  // record last read or stored, not the live values) with its raw version
  // word.
  TinErr UpdateEnvironment();
  TinErr GetEnvironment(TIN_Environment* record, int* version);
  // Sets the node or triangle count and lowers the channel counts to it
  // (never raises them, frees no page); -3 for another type.
  TinErr SetElementCount(Tin_ElementType type, int n);

  // Tag values and value descriptions (io/tag_values.cpp). Edges are
  // addressed by side code and tagged on both sides together. -3 for an
  // element type other than 0, 1, 2; -18 for a tag other than 0 on a hull
  // side, which cannot keep one.
  TinErr GetTagValue(Tin_ElementType type, int element, int* value);
  TinErr PutTagValue(Tin_ElementType type, int element, int value);
  bool HasTagValues(Tin_ElementType type);
  TinErr DestroyTagValues(Tin_ElementType type);
  TinErr RemoveEdgeTagValues();
  // 1 when descriptions were made, 2 when no value other than 0 exists.
  TinErr UpdateValueDescription(Tin_ElementType type);
  // Description i (1-based; out of range throws TinFdsBadIndex); all zero
  // for another type.
  TinValDesc GetValueDescription(Tin_ElementType type, int i);

  // The mask record file (io/mask_file.cpp).
  // 1 written (or nothing to write: the file is deleted); -10 when no
  // triangle is outside while nodes without elevation exist; -1 when the
  // file cannot be created; -4 out of memory.
  TinErr UpdateMaskFile(const wchar_t* path);
  // Sets the bits of m_outsideMask from the file (bits already set stay).
  // 1, also for a file without a second record; -11 when the file cannot be
  // opened or its second record cannot be read; -4 out of memory.
  TinErr OpenMaskFile(const wchar_t* path);

  // Opening (io/open.cpp). SetArguments: 2 for count < 1; -3 at the first
  // rejected key (the records before it stay applied); else 1.
  TinErr SetArguments(const TinArg* args, int count);
  // The open proper: 1, or -1 (access), -4 (node limit), -11 (a file cannot
  // be opened), -17 (counts contradict the files, triangle records without
  // a triangle count, or an extent the battery cannot trust: see
  // PrepareSearch). An empty or vanished environment file throws
  // TinFdsException.
  TinErr BasicOpenTin(long nodeLimit);
  TinErr AttachTin();
  TinErr DetachTin();
  TinErr RefreshTin();
  // Older per-side edge coding -> edge records; always 1.
  TinErr ConvertTriangleEdgesToNewVersion();

  // Saving (io/save.cpp): 1, or -3 (path too long), -9 (mask), -12 (a
  // channel); the argument records do not change the result.
  TinErr BasicSaveTin(const wchar_t* path, Tin_Version version, const TinArg* args, int argCount,
                      TinFileNames& names);
  // Moves the edge records in use to the lowest slots and empties the free list.
  void CompressEdgeChannel();
  TinErr SaveTriangleEdgesAsOldVersion(const wchar_t* path, ChannelState state, bool sameTin);

  // ======================================================================
  // POINT LOCATION (search/)
  // ======================================================================

  // Makes a TIN that was built in memory or filled through the record
  // accessors ready for queries, exactly as opening a stored TIN does: the
  // search and line cursors, the battery when m_batterySize asks for one
  // (negative: sized from the node count), and the search hook. 1, or -17
  // when a battery is asked for and the extent contradicts the nodes (it
  // reaches beyond their box by more than the box's size): the battery's
  // cells are computed from it.
  TinErr PrepareSearch();
  // Loads every channel a walk, an interpolation or a profile reads (`tnod`,
  // `tedg`, `teval`, `tnxy`, `tnz`), so that from then on queries only read
  // the engine (search/locator.h says when threads may share it).
  void LoadSearchChannels();

  // The cursor life cycle (search/cursor_life_cycle.cpp); the flat
  // TIN_CreateCursor family forwards here. A new cursor has the defaults of
  // TinCursor: its first walk starts at the centroid of triangle 1. The
  // engine owns its search and line cursors and its battery's cursors; a
  // cursor made by CreateCursor is the caller's, freed with DestroyCursor.
  TinCursor* CreateCursor();
  static void DestroyCursor(TinCursor* cursor);
  // Stores `from` as the line cursor's startPoint and walks it to `to`.
  TinCursor* FollowLine(const DDpoint* from, const DDpoint* to);
  // Locates the cursor's startPoint through the search hook and copies the
  // located state into it.
  void SetLineCursor(TinCursor* cursor);
  TinCursor* SetCursorDiving(TinDiveHook start, TinDiveStepHook step, TinDiveHook end);
  // Hands out the line cursor's hooks and clears them.
  TinCursor* GetCursorDiving(TinDiveHook* start, TinDiveStepHook* step, TinDiveHook* end);
  void InvalAllCursors();
  // After an edit of triangles t1 and t2 inside `box`: invalidates the
  // cursors standing on them (the battery only in the cells the box covers).
  void InvalidCursor(const XYbox* box, int t1, int t2);
  // Whether node k (1..3) of the cursor's triangle touches the data area.
  bool NodeInside(TinCursor* cursor, int k);

  // The walk (search/walking_cursor.cpp). 0 when the point was located
  // (inside, on a side, on a node, or beyond the hull with exitSide set); 1
  // when the bounce guard stopped a walk whose last step crossed no side; -k
  // (k the side last crossed) when the step limit stopped it; a diveStep hook
  // may store any other value.
  int MoveCursor(TinCursor* cursor, const DDpoint* point);
  // The same walk under the given search type instead of m_searchType. It
  // writes nothing but the cursor, so threads may walk cursors of their own
  // at once while no one edits the TIN and its channels are loaded.
  int MoveCursor(TinCursor* cursor, const DDpoint* point, TinSearchType type);
  // Reads the node elevations (output form) and re-checks the window.
  void CompleteCursorZ(TinCursor* cursor);
  // Node snapping of a located cursor without node hit (data-node rule, then
  // the snapping circle); on a hit the outputs get the node's weights and
  // flag becomes 0.
  void CheckNodeHit(TinCursor* cursor, double& r, double& s, double& t, int& flag);
  void CheckNodeHit(TinCursor* cursor, double& r, double& s, double& t, int& flag, TinSearchType type);
  void SetNodeHitStatus(int k, TinCursor* cursor, double& r, double& s, double& t, int& flag);
  // Position (1..3) of the node p coincides with or lies within the snapping
  // circle of, else 0.
  int CheckNodeHit(TinCursor* cursor, DDpoint& p);
  // The end of the side nearest to p when within the snapping tolerance.
  int CheckNodeHit(TinCursor* cursor, int side, DDpoint& p);
  // Under m_searchType, or under the type given.
  void CheckEdgeHit(TinCursor* cursor);
  void CheckEdgeHit(TinCursor* cursor, TinSearchType type);
  void CheckEdgeHitByRST(TinCursor* cursor);
  void CheckEdgeHitByRST(TinCursor* cursor, TinSearchType type);
  // edgeHit = k and the weight of side k becomes 0.
  void SetEdgeHit(TinCursor* cursor, int k);
  // Projects `point` onto the hit side: 0 inside it, or the position of the
  // end it was clamped to.
  int QueryEdgeHitPoint(TinCursor* cursor, DDpoint& out);
  // Node index of the hit node, or 0.
  int GetNodeHit(TinCursor* cursor);

  // Fast search (search/fast_search.cpp). True when c now describes the
  // triangle holding p (nodeHit / edgeHit set on a node or side); false when p
  // lies outside the TIN or there are no triangles. c.triangle 0 starts from
  // the last triangle; otherwise c's nodes must belong to c.triangle.
  bool SearchTriangle(const DDpoint& p, TriangleCursor& c);
  // The triangle holding p by exact predicates alone, without
  // tolerances, walking from `start`
  // (0: p lies outside the TIN or there are no triangles). `where`: 0 strictly
  // inside, k (1..3) on side k, -k on node position k.
  int LocateExactly(const DDpoint& p, int start, int& where);
  // Whether c.target lies strictly beyond a hull side of c's triangle.
  bool IsBeyondHullSide(const TriangleCursor& c);
  // LocateExactly for c.target into c (nodeHit, edgeHit set); false outside.
  bool LocateTriangleCursorExactly(TriangleCursor& c, int start);
  // Exhaustive scan for c.target, from the last triangle down.
  bool SearchTriangleByLooping(TriangleCursor& c);
  // Of two 1-based sides the target lies beyond, the one to cross.
  void DetermineEntryEdge(int sideA, int sideB, const TriangleCursor& c, EdgeInfo& out);
  // Reads c.triangle's nodes and coordinates; the status is not touched.
  void LoadTriangleCursor(TriangleCursor& c);
  void GetTriangleCenter(int triangle, DDpoint& out);
  bool IsDataTriangle(int triangle);
  void ResetTriangleCursors();
  void QueryTriangleCursor(TriangleCursor& out);
  // The smallest power of two not below n; 0 for n < 1.
  static long CalculateRandStep(long n);

  // ======================================================================
  // BUILDING AND EDITING (triangulation/)
  // ======================================================================

  // Fast insertion (triangulation/fast_insertion.cpp). Results: the new node (> 0),
  // minus the node the point snapped to (< 0), or 0 when the point lies
  // outside the TIN (nothing changed). Every edge must be regular.
  int AddPointFast(DDDpoint& p);
  // Inserts p into the triangle c describes as SearchTriangle left it; node
  // 0 creates a node, else names one whose coordinates are already stored.
  int AddToCursorFast(DDDpoint& p, TriangleCursor& c, int node);
  // Flags `node` (edit bits `flag`), takes p.z under m_useNewZIfSnapped.
  int SnapToNode(DDDpoint& p, int node, unsigned short flag);
  int InsertPointFast(DDDpoint& p, TriangleCursor& c, int node);
  int AddEdgeHitFast(DDDpoint& p, TriangleCursor& c, int side, int node);
  // Whether splitting 1-based side k of c's triangle at c.target keeps every
  // new triangle clockwise and the hull convex; `inside`: the target lies
  // strictly inside c's triangle.
  bool IsSideSplitSound(const TriangleCursor& c, int k, bool& inside);
  // Empties the pending-swap stack; returns the number of swaps.
  int SwapEdges();
  bool NeedSwap(SimpleEdgeCursor& c);
  bool SwapEdge(SimpleEdgeCursor& c, bool push);
  void LoadSimpleEdgeCursor(SimpleEdgeCursor& c, EdgeCursorLoadingType type);

  // Sides failing the fast Delaunay test, interior ones counted from both
  // triangles (triangulation/delaunay_check.cpp).
  long CheckDelaunay();

  // Bulk build of an empty engine (triangulation/bulk_build.cpp); the contract is
  // that of TIN_BuildFromPoints in triangulation/bulk_build.h.
  TinErr BuildFromPoints(const DDDpoint* points, int count);
  // The same with nodes numbered along a Hilbert curve and the map from
  // input point to node (triangulation/spatial_build.h).
  TinErr BuildFromPointsSpatial(const DDDpoint* points, int count, int* nodeOfPoint);
  // Points merged into earlier nodes by the last BuildFromPoints.
  int GetMergedPointCount() const;
  // Puts every triangle at a node without elevation outside the data area,
  // repairs the edge attributes along it and recounts the data area.
  void ExcludeZlessTriangles();

  // General insertion (triangulation/point_insertion.cpp). Every form returns
  // a node index: the node created (above the node count before the call),
  // the existing node the point merged with, or the given node for AddNode;
  // 0 when the located walk stopped at its step limit; -1 when the point is
  // refused (non-finite or beyond 1e60, nothing to insert into, a node that
  // does not exist; recorded in the error information) and, for the forms
  // below that say so, when its place is unusable. Nothing changes then.
  // The sides the insertion makes are swapped until Delaunay (CheckEdges),
  // then the pending points are inserted. Cursors standing on rewritten
  // triangles are marked for reloading; a battery keeps the others.
  int AddPoint(DDDpoint* p);
  // Elevation from the surface; -1 beyond the hull, in a triangle outside
  // the data area or with a node without elevation.
  int AddPoint(DDpoint* p);
  // -1 beyond the hull or in a triangle outside the data area.
  int AddPointToDataArea(DDDpoint* p);
  // Links an existing, not yet triangulated node record in at its place.
  int AddNode(int node);
  // Inserts p at the place c has located (c is moved back to p afterwards);
  // node 0 creates a node, otherwise that node is linked in. `flags` go into
  // the node's edit word; keepEdgeFlag suppresses the bit for a special side.
  int AddPointToCursor(TinCursor* c, DDDpoint* p, unsigned short flags, bool keepEdgeFlag, int node);
  // The pending-point list (triangulation/point_insertion.h): a copy of the
  // point linked at the head (inserted after everything queued before) or
  // the tail (inserted next); null when memory is exhausted.
  PointCursor_* PushPointCursor(const DDDpoint& p);
  PointCursor_* AppendPointCursor(const DDDpoint& p);
  PointCursor_* MakePointCursor();
  void RecyclePointCursor(PointCursor_* c);
  // Unlinks and returns the cursor at the tail, or null.
  PointCursor_* TakePendingPoint();

  // Edge cursors and the general swap (triangulation/edge_cursor.cpp).
  // A recycled or new cursor for the side, marked for loading, linked at the
  // head or the tail of the queue (CheckEdges takes the tail first); null
  // when memory is exhausted.
  EdgeCursor_* PushEdgeCursor(const TriangleSide& side);
  EdgeCursor_* AppendEdgeCursor(const TriangleSide& side);
  EdgeCursor_* MakeEdgeCursor();
  void RecycleEdgeCursor(EdgeCursor_* c);
  // Always 0.
  int LoadEdgeCursor(EdgeCursor_* c, EdgeCursorLoadingType type);
  // 1 when the quadrilateral is not convex (nothing done); 0 otherwise
  // (swapped, or a border side kept and a point queued on it). `queue`
  // appends the new pair's outer sides.
  int SwapEdge(EdgeCursor_* c, unsigned char queue);
  // Move a data-area border or special line off the side about to be
  // swapped, onto the other sides of A (13And15) or of B (24And26).
  void MergeEdge12Into13And15(EdgeCursor_* c);
  void MergeEdge12Into24And26(EdgeCursor_* c);
  // A special side with a tag, or any special side when tagValue is 0,
  // keeps its own; otherwise e takes the attribute (hull bit added) and tag.
  void DetermineEdgeAttribute(EdgeInfo* e, int attribute, int tagValue);
  // By the four points cached in the edge cursor.
  void TrackModifiedArea(EdgeCursor_* c);
  // The default Delaunay hook: 1 when the side may stay, 0 when it must be
  // swapped (recorded in isDelaunay). The in-circle test, exact where the
  // plain value is within rounding of zero, so co-circular sides stay; a
  // pair that is not strictly convex stays too.
  unsigned char CheckSideDelaunay(EdgeCursor_* c);
  // 1 when the side's two triangles form a strictly convex quadrilateral
  // (exact); recorded in `convex` unless the side is on the hull.
  unsigned char CheckSideConvex(EdgeCursor_* c);

  // Delaunay restoration (triangulation/delaunay_check.cpp). CheckEdges
  // empties the edge-cursor queue from the tail, swapping every side the
  // Delaunay hook rejects; 1 when one was rejected. CheckPoints inserts the
  // pending points; the number of insertions that gave a node.
  int CheckEdges(unsigned char queue);
  int CheckPoints();

  // Breaklines (triangulation/breakline.cpp; the model in
  // triangulation/breakline.h). AddLineZ inserts the line from p1 to p2
  // (elevations in output form; their XY may move onto the nodes they
  // resolve to) and updates f->node1 and f->node2: 1 on success, 0 when it
  // failed or an edit error was logged on the way. What was inserted and
  // marked before a failure stays in the TIN.
  int AddLineZ(DDDpoint* p1, DDDpoint* p2, TinFeature* f);
  // The same between two existing nodes, without checks of the ends; always
  // 1, a numerical failure being reported in the error information.
  int AddNodeToNodeLine(TinFeature* f, int node1, int node2);
  // Locates one end of a line and resolves its node (see TinFeature); null
  // when the end cannot be used.
  TinCursor* CheckLineData(DDDpoint* p, int& node);
  LineEditData* GetLineEditData() { return &m_lineEditData; }

  // Placing a query point in the data area (triangulation/point_examination.cpp).
  // Locates p; returns the located cursor when p, or `out` (p moved across
  // the border into an inside triangle, or nudged off a side of one), can be
  // used, null when it cannot (beyond the hull, deep in the outside area,
  // no inside triangle across the nearest side). `keepBreaks`: a point on a
  // surface-breaking side stays on it. `forceMove`: a point strictly inside
  // an outside triangle is moved in too.
  TinCursor* ExamInputPoint(DDpoint& p, bool keepBreaks, bool forceMove, DDpoint& out);
  // Moves p straight towards the triangle's centroid by at most 0.001.
  void Offset(long triangle, DDpoint& p);
  // The centroid, bit-identical with GetTriangleCenter.
  void GeTriangleCenter(long triangle, DDpoint& out);
  // Outside-mask bit clear and, while the TIN is being edited, every node
  // with an elevation.
  bool IsTriangleInsideDataArea(long triangle);

  // Topology maintenance (triangulation/topology_maintenance.cpp); all return 1.
  // Edge attributes along the outside mask: outside-outside edges regular,
  // the boundary of the data area special.
  TinErr ReconnectTopology();
  // Every node index in `tnod` made positive.
  TinErr CleanNodes();
  // Extent and elevation range from the nodes with elevation of the
  // triangles inside the data area.
  TinErr UpdateMBB();
  // The nodes whose stored elevation is nodata, rebuilt at every call.
  TinSimpleArray<long>* GetZlessNodes();
  // Builds m_dataNodes when missing: the nodes with elevation of the
  // triangles inside the data area.
  bool MarkDataNodes();
  void RefreshDataNodes();

  // ======================================================================
  // SURFACE QUERIES (surface/)
  // ======================================================================

  // Elevations at many points on several threads (surface/batch_interpolation.cpp);
  // the contract is that of TIN_InterpolateBatch in surface/batch_interpolation.h.
  TinErr InterpolateBatch(const DDpoint* points, int64_t count, float* z, InterpolationType kind, int threads);

  // surface/linear_interpolation.cpp. Stored unchanged; returns the previous.
  double SetInterpolationTolerance(double tolerance);
  double SetDefaultInterpolationTolerance();
  // Discards (writes -1 into) at most one of two squared distances that lie
  // within 100 snapping tolerances squared; true when it did.
  bool AdjustH(double& a, double& b);

  // Upward normals (surface/normals.cpp), not normalised: length twice the
  // triangle's area in space, z twice its area in the plane, the horizontal
  // part pointing down the slope. The zero vector for triangle 0, and for a
  // point outside the data area or without a planar value.
  Vector3D GetTriangleNormal(int triangle);
  DDvector GetTriangleAspect(int triangle);
  Vector3D FindNormal(DDpoint* point);

  // Natural neighbours (surface/natural_neighbor.cpp; the surface they give
  // is described in surface/natural_neighbor.h). Results: 1 success; 2 the
  // point cannot be used (beyond the hull, not finite, outside the data
  // area without `allowOutside`, no elevation); -5 the weights sum to zero;
  // -18 refused while m_triangulationMode is set (the conflation values
  // except Nearest); -1 a conflation type outside 2..6.
  //
  // The Sibson elevation at (x, y); z is written only on success.
  TinErr GetNaturalNeighborZ(double x, double y, bool allowOutside, double& z);
  // The natural neighbours of (x, y) with their unnormalised Sibson weights
  // (nodes[i] has weights[i]; totalWeight is their sum). A point on a node
  // gets that node with weight 1; with `honourBreaklines` a point on a
  // surface-breaking side gets its two ends with the planar weights, and no
  // cavity crosses such a side or the border of the data area.
  TinErr QueryNeighborsAndWeights(double x, double y, bool honourBreaklines, bool allowOutside,
                                  double& totalWeight, TinSimpleArray<int32_t>& nodes,
                                  TinSimpleArray<double>& weights);
  // The value of `type` (2..6) at (point.x, point.y), into point.z (nodata
  // when none can be formed).
  TinErr GetNaturalNeighborConflationZ(DDDpoint& point, bool allowOutside, InterpolationType type);
  // The cavity of (x, y) from `triangle`, which must contain the point, in
  // discovery order (`triangle` first).
  void QueryTriangleNeighborhood(double x, double y, int32_t triangle, bool honourBreaklines,
                                 TinSimpleArray<int32_t>& triangles);

  // Profile reading (surface/profile_reading.cpp; the readers are described
  // in surface/profile_reading.h). The record at the profile's iterator,
  // which moves on; null without a profile or past the last record.
  TinProfileData_* GetNextProfileData();
  // The next place with an elevation of `type`: Linear gives every record's
  // linear value; the others keep it at nodes and surface-breaking
  // crossings and interpolate elsewhere, nodata where a place or a record's
  // location lies outside the data area unless `ignoreOutside`, and
  // wherever the interpolation finds no value. `thinCrossings` skips plain
  // crossings between two inside places. False without a profile or past
  // the last record.
  bool QueryNextProfileData(bool ignoreOutside, InterpolationType type, bool thinCrossings, int& segmentInside,
                            int& pointInside, Tin_ProfilePointType& kind, DDDpoint& point);
  // For a point the cursor has located outside the data area (or, without
  // `useDataArea`, in a triangle with a node lacking elevation): the nearest
  // usable triangle and the point moved onto it. `triangle` 0 and
  // `adjusted` = `point` when nothing usable is near.
  void AdjustProfilePoint(TinCursor* cursor, const DDpoint& point, bool useDataArea, DDpoint& adjusted,
                          int32_t& triangle);

  // ======================================================================
  // DERIVED PRODUCTS (products/)
  // ======================================================================

  // The engine's triangle selection (products/selection.cpp). GetSelection
  // hands out a selection over a copy of it (destroy with
  // TIN_DestroySelection); SelectInsideTriangles adds every triangle inside
  // the data area whose nodes all carry elevations, counting the ones it
  // added in m_selectedTriangleCount, and returns 1.
  SelectionRec* GetSelection();
  TinErr SelectInsideTriangles();
  void ClearTriangleSelection();

  // ======================================================================
  // STATE
  // Public so that the flat TIN_ functions and the companion classes reach
  // it without a layer of accessors; hosts use the methods above.
  // ======================================================================

  wchar_t* m_tinPath = nullptr;  // owned; the TIN directory
  TinSearchHook m_searchHook = nullptr;
  TinCursor* m_searchCursor = nullptr;
  TinCursor* m_lineCursor = nullptr;
  TinProfile* m_profile = nullptr;  // the one profile (surface/profile.h)
  TinBattery* m_battery = nullptr;
  BreaklineWork* m_breaklineWork = nullptr;  // owned; only while a line is inserted
  TinInterpolatorHook m_interpolator = nullptr;
  PointCursor_* m_pointCursorHead = nullptr;
  PointCursor_* m_pointCursorTail = nullptr;
  EdgeCursor_* m_edgeCursorHead = nullptr;
  EdgeCursor_* m_edgeCursorTail = nullptr;
  void* m_clientData = nullptr;
  XYbox m_extent{};
  float m_nodataZ = 0.0f;
  float m_zFactor = 1.0f;
  float m_envReal6 = 0.0f;
  float m_zMin = 0.0f;
  float m_zMax = 0.0f;
  int m_nodeCount = 0;
  int m_triangleCount = 0;
  int m_edgeRecordCount = 0;  // highest `teval` slot ever handed out
  int m_dataNodeCount = 0;
  int m_dataTriangleCount = 0;
  int m_envInt9 = 0;
  int m_envInt2 = 0;
  int m_batterySize = 1;  // negative: sized automatically
  int m_selectedTriangleCount = 0;
  int m_valueDescCount[3] = {0, 0, 0};
  int m_fileSetVersion = TinVersion90001;
  TinDelaunayHook m_delaunayCheck = nullptr;
  int m_triangulationMode = 0;
  float m_savedReal = 0.0f;
  float m_envReal4 = 0.0f;
  int m_accessMode = 10;
  bool m_insertingInside = false;
  bool m_lineSwapMode = false;
  Tin_Version m_version = TinVersion90001;
  TinFileNames m_fileNames;
  TinBitmap* m_dataNodes = nullptr;  // owned; built on demand
  TinBitmap* m_selection = nullptr;  // owned; made by SelectInsideTriangles
  TinSearchType m_searchType = SearchDefault;
  // Caches of the counting queries: edge counts -1 until counted.
  long m_cachedType4Edges = -1;
  long m_cachedType2Edges = -1;
  long m_cachedTaggedEdges = -1;
  long m_cachedRegularEdges = -1;
  long m_cachedOutsideAreaEdges = -1;
  long m_cachedNodeSourceCounts[5] = {0, 0, 0, 0, 0};  // categories 4, 2, 8, 32, 1
  bool m_useNewZIfSnapped = false;
  int m_buildThreadCount = 0;
  bool m_useSurfaceForDensifiedZ = false;
  bool m_beingEdited = false;
  TriangleCursor m_triangleCursor;
  TinStack<long> m_swapStack;

  // The channels, one per file stem.
  TinArray<TIN_Environment> m_tdenv;
  TinArray<TriangleEdgesRecord> m_tedg;
  TinArray<TriNodes> m_tnod;
  TinArray<DDpoint> m_tnxy;
  TinArray<float> m_tnz;
  TinArray<unsigned short> m_tnodinfo;
  TinArraySparse<int> m_tnval;
  TinArray<TinValDesc> m_tndsc;
  TinArray<EdgeRecord> m_teval;
  TinArray<TinValDesc> m_tedsc;
  TinArraySparse<int> m_ttval;
  TinArray<TinValDesc> m_ttdsc;
  TinArray<int32_t> m_thul;

  TinSimpleArray<long> m_zlessNodes;
  TinBitmap m_outsideMask;  // one bit per triangle outside the data area
  int m_freeEdgeRecord = 0;  // head of the free `teval` slots
  TinTolerance m_defaultSnapping{};
  TinTolerance m_breaklineSnapping{};
  TinTolerance m_snapping{};  // the one in force
  double m_interpolationTolerance = 1e-10;
  double m_triangleZero = 0.0;
  double m_edgeTolerance = 0.0;
  EdgeCursor_* m_freeEdgeCursors = nullptr;
  PointCursor_* m_freePointCursors = nullptr;
  bool m_trackModifiedArea = false;
  Extent2D m_modifiedArea{};
  TinEditErrorLog* m_editErrorLog = nullptr;
  TinErrorInfo m_errorInfo;
  int m_mergedPointCount = 0;  // points merged by the last BuildFromPoints
  LineEditData m_lineEditData;

  // Natural-neighbour scratch, created on first use and reused, so that a
  // warm engine answers queries without allocating: the conflation values'
  // triangles and nodes, the weight query's triangles, the nodes and weights
  // of GetNaturalNeighborZ, and the cavity search's pending triangles.
  TinSimpleArray<int32_t> m_nnConflationTriangles;
  TinSimpleArray<int32_t> m_nnConflationNodes;
  TinSimpleArray<int32_t> m_nnWeightTriangles;
  TinSimpleArray<int32_t> m_nnNodes;
  TinSimpleArray<double> m_nnWeights;
  TinStack<int32_t> m_nnPending;

 private:
  // Frees the cursors, battery and profile the search subsystem created.
  void ReleaseSearchState();
  // Marks every cursor that caches elevations for reloading.
  void InvalidateCachedCursors();
  // Frees the queued and recycled edge and point cursors.
  void ReleaseEditingState();
  PointCursor_* NewPointCursor(const DDDpoint& p, bool atHead);
  // The insertion proper and its cases (triangulation/point_insertion.cpp).
  int AddToCursor(TinCursor* c, DDDpoint* p, unsigned short flags, bool keepEdgeFlag, int node);
  bool ReadyToInsert(const DDpoint& p, const wchar_t* process);
  // Inserts the pending points from the tail, each followed by CheckEdges
  // when it made a node; counts the insertions that gave a node. False when
  // a search stopped at its step limit (the rest stay queued).
  bool InsertPendingPoints(int* inserted);
  void RefineEdgeHit(TinCursor* c);
  bool IsWithinNeighbour(int triangle, const DDpoint& q);
  // Whether splitting 1-based side k of t at q keeps every new triangle
  // strictly clockwise and the hull convex (exact).
  bool IsSplitSound(int t, int k, const DDpoint& q);
  // Inserts p into t by the exact orientation of p against t's sides.
  int PlaceExactly(TinCursor* c, int t, DDDpoint& p, unsigned short flags, bool keepEdgeFlag, int node, int depth);
  int MergeIntoNode(int n, DDDpoint& p, unsigned short flags, bool exact);
  int LinkNode(const DDDpoint& p, unsigned short flags, int node, bool moved);
  void WidenZRange(float z);
  void QueueSide(int t, int k);
  // Counts a node that now belongs to an inside triangle (unless it has no
  // elevation) and adds it to m_dataNodes.
  void NoteDataNode(int node);
  int SplitTriangle(TinCursor* c, int t, DDDpoint& p, unsigned short flags, int node);
  int SplitSide(TinCursor* c, int t, int k, const DDpoint& q, DDDpoint& p, unsigned short flags, bool keepEdgeFlag,
                int node);
  int ExtendHull(TinCursor* c, int t0, int k, DDDpoint& p, unsigned short flags, int node);
  EdgeCursor_* NewEdgeCursor(const TriangleSide& side, bool atHead);
  // Gives t the outside-mask bit of the side it joins in a merge.
  void MoveToDataSide(int t, bool inside);
  // Queues the point that splits a border side the swap must keep.
  void QueueSplitPoint(EdgeCursor_* c);
  // One step of the cavity search: the qualifying neighbours of `triangle`
  // are appended to `triangles` and pushed on `pending`.
  void GetQualifiedNeighbors(double x, double y, int32_t triangle, bool honourBreaklines, TinStack<int32_t>& pending,
                             TinSimpleArray<int32_t>& triangles);
  // The segment loop of a line insertion from the prepared m_lineEditData
  // to `node2`; `fromNodes` selects the error reporting of
  // AddNodeToNodeLine. 1, or 0 after a failure or a logged merge error.
  int RunLineSegments(const DDDpoint& p1, const DDDpoint& p2, int node2, bool fromNodes);
  // Forces the piece from s to r into the TIN (constrained mode), marks it
  // and restores the Delaunay property around it; 1, or -1 on failure.
  int EnforceSegment(const DDDpoint& s, const DDDpoint& r);
  // Returns every queued edge cursor to the free list.
  void DropQueuedEdges();
  // Swaps the queued edges crossing the piece away; 0 when none is left, 1
  // when the queue must be collected again, -1 at the step limit.
  int S_SwapAwayEdges();
};

#include "tessaron/core/record_access.h"
