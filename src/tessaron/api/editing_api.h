// Flat functions of the editing queues: edge cursors (the sides to look at
// again after an edit, triangulation/edge_cursor.h) and pending points
// (triangulation/point_insertion.h), and the default Delaunay hook.
#pragma once

#include "tessaron/core/adjacency.h"
#include "tessaron/core/geometry.h"
#include "tessaron/export.h"
#include "tessaron/triangulation/edge_cursor.h"
#include "tessaron/triangulation/point_insertion.h"

class Tessaron;

// A recycled or new cursor for the side, marked for loading, linked at the
// head (push) or the tail (append) of the engine's queue; null when memory
// is exhausted or an argument is null. CheckEdges takes the tail first, so
// the side appended last is examined first.
TESSARON_API EdgeCursor_* TIN_PushEdgeCursor(Tessaron* engine, TriangleSide* side);
TESSARON_API EdgeCursor_* TIN_AppendEdgeCursor(Tessaron* engine, TriangleSide* side);
// Puts an unlinked cursor on its engine's free list; null accepted.
TESSARON_API void TIN_DestroyEdgeCursor(EdgeCursor_* cursor);

// TIN_CheckDelaunay, the engine's default Delaunay hook, is declared in
// triangulation/edge_cursor.h.
// 1 when the side's quadrilateral is strictly convex (Tessaron::CheckSideConvex).
TESSARON_API unsigned char TIN_CheckConvex(EdgeCursor_* cursor);

// A recycled or new pending point holding a copy of the point, linked at
// the head (inserted after everything queued before) or the tail (inserted
// next); null when memory is exhausted or an argument is null.
TESSARON_API PointCursor_* TIN_PushPointCursor(Tessaron* engine, DDDpoint* point);
TESSARON_API PointCursor_* TIN_AppendPointCursor(Tessaron* engine, DDDpoint* point);
// Returns an unlinked pending point to its engine's free list; null accepted.
TESSARON_API void TIN_DestroyPointCursor(PointCursor_* cursor);
