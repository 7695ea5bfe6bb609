// Edge cursors: the sides of the TIN that must be looked at again after an
// edit, queued on the engine's edge-cursor list. General and breakline
// insertion append them; CheckEdges takes them from the tail (the side
// appended last first), asks the engine's Delaunay hook, and swaps the sides
// it rejects with Tessaron::SwapEdge, which keeps edge attributes and tags,
// respects the border of the data area and retargets queued cursors whose
// side numbers it changes.
//
// Loading comes in two stages (EdgeCursorLoadingType): the triangle stage
// reads what the Delaunay test needs (both triangles' nodes and coordinates,
// the side's own record); the edge stage adds A's edge records and whether
// the side is a boundary of the data area. SwapEdge completes the rest.
//
// Invalidation: a cursor is only as fresh as its last load. Every swap that
// touches its triangles sets `needsLoad`; a cursor taken off the list must
// be loaded before its fields are read. Cursors are recycled through the
// engine's free list and never freed while the engine lives; the engine
// must outlive every cursor it handed out.
#pragma once

#include <cstdint>

#include "tessaron/core/adjacency.h"
#include "tessaron/core/geometry.h"
#include "tessaron/core/records.h"
#include "tessaron/export.h"
#include "tessaron/triangulation/simple_edge_cursor.h"

class Tessaron;

struct EdgeCursor_ {
  EdgeCursor_* prev = nullptr;  // also the link of the free list
  EdgeCursor_* next = nullptr;
  TriangleSide side{0, 0};  // triangle A and its 1-based side k
  // Coordinates of edgeNode1, edgeNode2, apexA, apexB; elevations only where
  // a load reads them.
  DDDpoint p1{}, p2{}, pA{}, pB{};
  Tessaron* engine = nullptr;
  int32_t triangleA = 0;
  int32_t triangleB = 0;  // across the side; 0 on the hull
  int32_t outerA = 0;     // A's neighbour across A's next side
  int32_t outerB = 0;     // B's neighbour across B's next side
  int32_t edgeNode1 = 0;  // A's node k: end of the side
  int32_t edgeNode2 = 0;  // A's node k-1: its start
  int32_t apexA = 0;      // A's node k+1
  int32_t apexB = 0;      // B's node opposite the side
  TriNodes nodesA{}, nodesB{};
  TriEdges edgesA{}, edgesB{};
  int32_t sideA0 = 0, nextA0 = 0, prevA0 = 0;  // k-1, k mod 3, (k+1) mod 3
  int32_t sideB0 = 0, nextB0 = 0, prevB0 = 0;  // the same for B's shared side j
  int32_t outerSideA0 = 0, outerSideB0 = 0;    // sides of outerA / outerB facing A / B
  EdgeInfo info{};                             // the side as seen from A
  EdgeInfo edgeANext{}, edgeAPrev{};
  EdgeInfo edgeBSide{}, edgeBNext{}, edgeBPrev{};
  EdgeInfo outerAInfo{}, outerBInfo{};
  uint32_t flags = 0;  // bit 0 cleared by every edge-stage load
  bool convex = false;      // A and B form a strictly convex quadrilateral
  bool insideA = false;     // outside-mask bits clear
  bool insideB = false;
  bool isBoundary = false;  // special, on the hull, or between inside and outside
  bool isDelaunay = false;  // result of the last Delaunay check
  bool needsLoad = true;
};

// 1 when the side may stay, 0 when it must be swapped: the engine's default
// Delaunay hook (Tessaron::CheckSideDelaunay). The insertion code compares a
// hook with it to know it may test sides itself.
TESSARON_API unsigned char TIN_CheckDelaunay(EdgeCursor_* cursor);

// Internal to the editing code: unlinks a cursor from a list.
void TIN_UnlinkEdgeCursor(EdgeCursor_*& head, EdgeCursor_*& tail, EdgeCursor_* c);
