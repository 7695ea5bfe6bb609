// TriangleWalker: the triangles a straight segment crosses, one by one, from
// the triangle where the segment starts (or enters the TIN) to the one where
// it ends (or leaves the TIN).
//
//   TriangleWalker walker(&engine);
//   if (walker.SetLine(from, to))
//     for (int32_t t = walker.GetNextTriangle(); t != 0; t = walker.GetNextTriangle()) Use(t);
//
// The walker keeps triangle numbers and a loaded triangle cursor: any edit of
// the TIN invalidates a walk in progress (call SetLine again afterwards).
// SetLine moves the engine's search cursor, so no other operation may use the
// engine while a line is being set. The walker owns nothing; the engine must
// outlive it.
#pragma once

#include <cstdint>

#include "tessaron/core/adjacency.h"
#include "tessaron/core/geometry.h"
#include "tessaron/export.h"
#include "tessaron/search/triangle_cursor.h"

class Tessaron;
struct TinCursor;

class TESSARON_API TriangleWalker {
 public:
  // The cursor starts as a copy of the engine's triangle cursor, so that it
  // carries the engine's snapping and edge tolerances.
  explicit TriangleWalker(Tessaron* engine);

  // Prepares a walk from `from` to `to`. False when there is nothing to walk:
  // no engine or no search prepared, a non-finite coordinate, a segment
  // wholly beyond one side of the extent, a start or end that cannot be
  // located, a start outside the hull whose segment never enters it. After a
  // false result GetNextTriangle returns 0.
  bool SetLine(const DDpoint& from, const DDpoint& to);

  // The next triangle along the segment, 0 when the walk is over. A walk
  // that comes back to its first triangle, or takes more steps than there
  // are triangles, ends.
  int32_t GetNextTriangle();

  Tessaron* engine;
  TriangleCursor cursor;  // target: the segment's end; entrySide: side entered by
  DDpoint from;
  DDpoint to;
  XYbox extent;           // the engine's extent when the line was set
  int32_t startTriangle;  // 0: no walk
  int32_t endTriangle;    // triangle holding `to` when it lies inside the hull, else 0
  int32_t nextTriangle;   // what the next GetNextTriangle returns; 0 when over

 private:
  void Reset();
  // For a start beyond the hull: the point where the segment enters it. On
  // success `located` is the search cursor that located the crossing.
  bool FindHullCrossingPoint(TinCursor*& located, DDpoint& crossing);
  // Of two sides beyond which `to` lies, the one the segment leaves through.
  void DetermineEntryEdge(int first, int second, EdgeInfo& info);
};
