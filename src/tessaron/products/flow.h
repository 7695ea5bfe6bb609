// Flow paths: the way water runs downhill from a start point, one step at a
// time. Across a triangle the path follows the triangle's steepest descent
// (the horizontal part of its upward normal); where that points back across
// the side it came in by, it follows the side to its lower end; at a node it
// takes the steepest descending edge or triangle around the node.
//
// Every step ends on a side: `hitType` 0 means inside the side, and the side
// returned is the one through which the next triangle is entered; k (1..3)
// means the path stands on node k of the returned side's triangle. `param` is
// the weight of the side's end node (0 at its start, 1 at its end). The side
// {0, 0} ends the path (no elevation at the start, a flat triangle, the hull,
// a triangle outside the data area or with a node without elevation, a pit).
//
//   DDDpoint p{x, y, 0}, at;
//   int hit; double param;
//   for (TriangleSide s = TIN_FirstFlowEdge(&engine, &p, &hit, &param, &at); s.triangle != 0;
//        s = TIN_NextFlowEdge(&engine, s, &hit, &param, &at)) { ... }
//
// Paths over level ground can circle (a level edge counts as a way on): a
// caller bounds the number of steps. The tracer reads the engine's records
// and moves its search cursor; the TIN must not be edited during a path.
#pragma once

#include "tessaron/core/adjacency.h"
#include "tessaron/core/geometry.h"
#include "tessaron/export.h"

class Tessaron;

// Locates start (x, y), writes its elevation into start->z and makes the
// first step.
TESSARON_API TriangleSide TIN_FirstFlowEdge(Tessaron* engine, DDDpoint* start, int* hitType, double* param,
                                            DDDpoint* exitPoint);
// The next step from the position {side, *hitType, *point} a previous step
// returned; replaces *hitType, *param and *point.
TESSARON_API TriangleSide TIN_NextFlowEdge(Tessaron* engine, TriangleSide side, int* hitType, double* param,
                                           DDDpoint* point);
