// Building a TIN whose nodes are numbered in spatial order.
//
// TIN_BuildFromPointsSpatial(engine, points, count, nodeOfPoint) builds the
// same Delaunay TIN as TIN_BuildFromPoints, but hands the points to it
// ordered along a Hilbert curve, so that node k and node k + 1 lie close
// together, and then numbers the triangles along the curve of their
// centroids. A walk then reads neighbouring nodes and triangles from
// neighbouring memory, which makes queries in coherent order (sorted
// batches, rasters, profiles) markedly faster on large TINs. For hosts that
// need not have node k be input point k:
//  1. nodeOfPoint, when not null, receives for every input point i the node
//     it became or was merged into (count entries);
//  2. points within the snapping box of another are merged into the one
//     that comes first along the curve, not first in the input, so the
//     surviving coordinates (and, under the use-new-Z option, elevations)
//     of such duplicates may differ from TIN_BuildFromPoints'; points in
//     general position give the same triangles, numbered differently (and
//     each triangle keeps its nodes' order);
//  3. results and errors are those of TIN_BuildFromPoints; on an error
//     nodeOfPoint is not written.
// The stored files keep their format: the numbering is the only change.
#pragma once

#include "tessaron/core/errors.h"
#include "tessaron/core/geometry.h"
#include "tessaron/export.h"

class Tessaron;

TESSARON_API TinErr TIN_BuildFromPointsSpatial(Tessaron* engine, const DDDpoint* points, int count, int* nodeOfPoint);
