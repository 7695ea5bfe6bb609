// Internal header, not installed.
//
// The lean path of the batch call: linear values of ordered queries on one
// thread without a cursor, for the points where the single query's answer
// is plain arithmetic on the triangle that holds the point.
//
// AnswerPlainLinear walks several streams of the ordered queries at once,
// each from its own previous answer, so that the memory loads of one
// stream's step overlap the others' work. A point is answered here only
// when it lies inside its triangle by a safe margin and none of the single
// query's special rules can apply (snapping onto a node, a side hit, a
// triangle outside the data area, a node without elevation, a non-default
// interpolator, a value equal to nodata); the value is then computed with
// the single query's own operations, in its order, so it is the same to the
// bit. Every other point is handed back for the full query.
#pragma once

#include <cstdint>
#include <vector>

#include "tessaron/core/geometry.h"

class Tessaron;
struct TinStartGrid;

namespace tessaron::internal {

// Whether the lean path can answer any point of the engine: the default
// interpolator installed, triangles present, a finite extent.
bool PlainLinearApplies(Tessaron* engine);

// Writes z[order[j]] for each plain point among points[order[0 .. count)],
// and appends every other index order[j] to `rest` (the streams' points
// interleaved, each stream's in order). Reads the
// engine only. REQUIRES: PlainLinearApplies(engine), the search channels
// loaded, every points[order[j]] finite.
void AnswerPlainLinear(Tessaron* engine, const TinStartGrid& grid, const DDpoint* points, const uint32_t* order,
                       int64_t count, float* z, std::vector<uint32_t>& rest);

}  // namespace tessaron::internal
