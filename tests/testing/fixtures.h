// Small TINs written through the record accessors, for tests that need
// adjacency without the building code.
#pragma once

#include <vector>

#include "tessaron/core/tessaron.h"

namespace tessaron::testing {

// Writes the nodes and the (clockwise) triangles into an empty engine and
// derives the adjacency from shared sides; sets the node and triangle counts,
// the extent with its tolerances, the elevation range and the data counts.
// Every node gets edit word 1.
void BuildTin(Tessaron& engine, const std::vector<DDDpoint>& nodes, const std::vector<TriNodes>& triangles);

// Two triangles over the unit square (0,0) (1,0) (1,1) (0,1), split along
// the diagonal from (0,0) to (1,1). Triangle 1 = nodes (1, 3, 2) below the
// diagonal, triangle 2 = (1, 4, 3) above it; z = x + 2y.
void BuildTwoTriangles(Tessaron& engine);

// Six triangles around node 1 at the origin, its ring a regular hexagon of
// radius 1 (nodes 2..7 counter-clockwise from angle 0); z = x + 2y.
void BuildSixAroundNode(Tessaron& engine);

// An n x n grid of unit cells, each split along the same diagonal, with
// z = a*x + b*y + c.
void BuildGrid(Tessaron& engine, int n, double a = 0.5, double b = -0.25, double c = 10.0);

// Every kind of side and triangle an edit may meet, on a TIN over about
// [0, 1000]^2: side 1 of every `stride`-th triangle special (attribute 2 or
// 4, some tagged), with `taggedRegular` also a tag on side 2 of every third
// triangle (edge records the Delaunay test does not exempt); triangles with
// their centre below x 250 and y 600 outside the data area, above y 700
// tagged 3. The data counts are set to match.
void AddEditAttributes(Tessaron& engine, int stride, bool taggedRegular);

}  // namespace tessaron::testing
