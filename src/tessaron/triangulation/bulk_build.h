// Building a Delaunay TIN from mass points in one call.
//
// TIN_BuildFromPoints(engine, points, count) fills an empty engine with the
// Delaunay triangulation of the points (the same as Tessaron::BuildFromPoints):
//  1. the hull is the convex hull of the points, with no added nodes;
//  2. node k is the k-th point not merged into an earlier one, every node
//     carrying edit word 4;
//  3. a point within the snapping box of an earlier node is merged into it
//     as the fast insertion merges (edit bit 128 on the node, its elevation
//     replaced under the use-new-Z option); Tessaron::GetMergedPointCount()
//     tells how many were merged by the last build;
//  4. the engine ends as an open of the saved TIN would leave it (counts,
//     extent and tolerances, elevation range, data counts), ready to search;
//  5. points may carry the nodata elevation: they become nodes, and the
//     triangles at them lie outside the data area (with all elevations
//     present no triangle is outside);
//  6. on the engine's build threads (Tessaron::SetBuildThreadCount; by
//     default every hardware thread) many points are built in parts
//     concurrently (triangulation/parallel_build.h). The TIN is the Delaunay
//     triangulation either way, with the same triangles wherever that is
//     unique, and the same records at every thread count above one; only
//     the triangles' numbering, and the choice among co-circular diagonals,
//     differ from the one-thread build. Everything else in 1 to 5 is the
//     same bit for bit.
// Returns 1; -2 for a null engine or point array; -3 for a count below 3,
// a non-finite coordinate or elevation, a coordinate beyond +-1e60 (the
// in-circle arithmetic would overflow), fewer than three distinct points,
// all points collinear, or an engine that already holds nodes or triangles.
// On these errors the TIN is left untouched (the error is recorded in the
// engine's last-error record). -5 would mean that a point inside the hull
// could not be located; the exact predicates rule it out, and it is
// reported rather than hidden.
#pragma once

#include "tessaron/core/errors.h"
#include "tessaron/core/geometry.h"
#include "tessaron/export.h"

class Tessaron;

TESSARON_API TinErr TIN_BuildFromPoints(Tessaron* engine, const DDDpoint* points, int count);
