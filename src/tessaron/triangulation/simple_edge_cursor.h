// SimpleEdgeCursor: one side of the TIN with the two triangles that share it,
// as the fast swap reads and rewrites them. Loaded by
// Tessaron::LoadSimpleEdgeCursor from `side`; edited in place and written
// back by Tessaron::SwapEdge. It is a temporary: any rewrite of a triangle it
// read makes it stale. The side numbering is that of core/adjacency.h.
#pragma once

#include <cstdint>

#include "tessaron/core/adjacency.h"
#include "tessaron/core/geometry.h"
#include "tessaron/core/records.h"

// What a load of an edge cursor reads.
enum EdgeCursorLoadingType : int {
  LoadTriangles = 0,  // A's nodes, coordinates and neighbours; B's identity, nodes and apex
  LoadEdges = 1,      // B's neighbours and the outer neighbours only
  LoadAll = 2,
};

struct SimpleEdgeCursor {
  TriangleSide side{0, 0};  // triangle A and its 1-based side k
  int32_t triangleA = 0;
  int32_t triangleB = 0;  // across the side; 0 on the hull
  int32_t outerA = 0;     // A's neighbour across A's side k+1
  int32_t outerB = 0;     // B's neighbour across the side after the shared one
  int32_t edgeNode1 = 0;  // A's node k
  int32_t edgeNode2 = 0;  // A's node k-1
  int32_t apexA = 0;      // A's node k+1
  int32_t apexB = 0;      // B's node opposite the shared side
  DDpoint edgeNode1XY{}, edgeNode2XY{}, apexAXY{}, apexBXY{};
  TriNodes nodesA{}, nodesB{};
  TriNeighbor edgesA[3]{}, edgesB[3]{};
  int32_t sideA0 = 0, nextA0 = 0, prevA0 = 0;  // 0-based: A's side k and the two after it
  int32_t sideB0 = 0, nextB0 = 0, prevB0 = 0;  // the same for B from its shared side
  int32_t outerSideA0 = 0, outerSideB0 = 0;    // sides of outerA / outerB facing A / B
  TriNeighbor edgeA[3]{};  // edgesA at sideA0, nextA0, prevA0
  TriNeighbor edgeB[3]{};  // edgesB at sideB0, nextB0, prevB0

  void Init(const TriangleSide& s) { side = s; }
};
