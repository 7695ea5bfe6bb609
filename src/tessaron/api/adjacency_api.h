// Flat walks around a node and along the hull, and the consistency check of
// the topology.
#pragma once

#include "tessaron/core/adjacency.h"
#include "tessaron/core/errors.h"
#include "tessaron/export.h"

class Tessaron;

// The next edge clockwise around the second node of the side, directed
// towards it; (0, 0) at the hull.
TESSARON_API TriangleSide TIN_NextCWEdge(Tessaron* engine, TriangleSide* side);
// The next edge counter-clockwise around the first node of the side;
// (0, 0) at the hull.
TESSARON_API TriangleSide TIN_NextCCWEdge(Tessaron* engine, TriangleSide* side);
// Given a hull side, the next hull side clockwise (the one that starts where
// it ends) or counter-clockwise (the one that ends where it starts). A side
// that is not on the hull, or whose node is interior, yields (0, 0).
TESSARON_API TriangleSide TIN_NextCWhullEdge(Tessaron* engine, TriangleSide* side);
TESSARON_API TriangleSide TIN_NextCCWhullEdge(Tessaron* engine, TriangleSide* side);

// The full consistency check of the engine's records (Tessaron::CheckTopology):
// 1, or -17 with the first fault in the engine's error record; -2 for a null
// engine.
TESSARON_API TinErr TIN_CheckTopology(Tessaron* engine);
