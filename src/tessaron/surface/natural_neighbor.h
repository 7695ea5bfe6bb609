// Natural-neighbour (Sibson) interpolation and the conflation values
// (the kinds 1 to 6 of surface/interpolation_type.h).
//
// Every value here starts from the cavity of the query point: the triangles
// connected to the point's triangle whose circumcircle strictly contains the
// point, exactly those that inserting the point would destroy. The Sibson
// weight of a cavity node is the area the point's would-be Voronoi cell
// takes from that node's cell; the weights sum to the cell's area, reproduce
// the point as the weighted mean of the nodes (linear precision), and so
// reproduce any plane exactly up to rounding. At a node the value is the
// node's elevation; the surface is continuous everywhere and smooth away
// from the nodes.
//
// The operations are Tessaron members (core/tessaron.h, SURFACE QUERIES):
// GetNaturalNeighborZ, QueryNeighborsAndWeights,
// GetNaturalNeighborConflationZ, QueryTriangleNeighborhood. They move the
// engine's search cursor and reuse scratch lists the engine owns, so calls on
// one engine must not overlap, and the TIN must not be edited during a call.
#pragma once

#include "tessaron/core/geometry.h"
#include "tessaron/export.h"
#include "tessaron/surface/interpolation_type.h"

class Tessaron;

// The elevation of the given kind at one point, or nodata: Linear is
// TIN_Interpolate; NaturalNeighbor is Tessaron::GetNaturalNeighborZ and the
// others Tessaron::GetNaturalNeighborConflationZ, both restricted to the data
// area. A type outside 0..6, a null engine or point, and a point where no
// value can be formed all give nodata (the most negative finite float).
TESSARON_API float TIN_InterpolateByType(Tessaron* engine, const DDpoint* point, InterpolationType type);
