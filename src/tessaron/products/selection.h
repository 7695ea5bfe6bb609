// Selections: enumerations of triangles carried by a small record with its
// own first / next / accept operations.
//
// Four kinds are made here: a flood from the triangle under a point over the
// neighbours an acceptance test admits; a box selection (a flood over the
// triangles overlapping a box, or every triangle when the box covers a given
// extent); every triangle in index order; and a copy of the engine's own
// triangle selection (Tessaron::GetSelection).
//
// Use: t = sel->first(sel); then t = sel->next(sel) until 0. Calling first
// again restarts a flood. Floods apply `accept` themselves; the index-order
// and engine-selection enumerations do not (the test is there for the
// caller).
//
// A selection reads the engine's records and moves its search cursor: it is
// invalidated by any edit of the TIN, and the engine must outlive it.
#pragma once

#include <cstdint>

#include "tessaron/core/adjacency.h"
#include "tessaron/core/geometry.h"
#include "tessaron/export.h"
#include "tessaron/storage/bitmap.h"
#include "tessaron/storage/paged_array.h"

class Tessaron;
struct SelectionRec;

using SelectionStep = int32_t (*)(SelectionRec* sel);
// Non-zero when the triangle of `candidate`, reached from `from` across the
// shared side, is admitted.
using SelectionAccept = int (*)(SelectionRec* sel, const TriangleSide* from, const TriangleSide* candidate);

struct SelectionRec {
  Tessaron* engine;
  XYbox* box;              // box selections; owned by the caller
  SelectionStep first;
  SelectionStep next;
  SelectionAccept accept;
  TinBitmap* visited;      // owned: triangles queued (floods) or the copied selection
  TinArray<TriangleSide>* pending;  // owned: flood entries still to visit
  SelectionRec* linked;    // owned: destroyed together with this one
  int32_t current;         // the start triangle, then the last returned
  int32_t pendingCount;
};

// Flood from the triangle under `point` (triangle 1 when none is found);
// `accept` must be given. Null when it is not or the engine is null.
TESSARON_API SelectionRec* TIN_CreatePtSelection(Tessaron* engine, const DDpoint* point, SelectionAccept accept);
// Box selection; see the cases in selection.cpp. Without `accept`,
// IsTriangleInBox is used and `box` is then required (null otherwise).
TESSARON_API SelectionRec* TIN_CreateBoxSelection(Tessaron* engine, const XYbox* box, const XYbox* cover,
                                                  int32_t startTriangle, SelectionAccept accept);
// Every triangle in index order, accept = IsTriangleInsideMask.
TESSARON_API SelectionRec* TIN_CreateSimpleSelection(Tessaron* engine);
// Null is allowed. Frees `linked` (recursively), `visited`, `pending` and
// the record; never the box.
TESSARON_API void TIN_DestroySelection(SelectionRec* sel);

// The enumerations, usable as `first` / `next` of a hand-made record.
TESSARON_API int32_t SelectFloodFirst(SelectionRec* sel);
TESSARON_API int32_t SelectFloodNext(SelectionRec* sel);
TESSARON_API int32_t SelectBoxFirst(SelectionRec* sel);
TESSARON_API int32_t SelectAllFirst(SelectionRec* sel);
TESSARON_API int32_t SelectAllNext(SelectionRec* sel);
TESSARON_API int32_t SelectedFirst(SelectionRec* sel);
TESSARON_API int32_t SelectedNext(SelectionRec* sel);

// Acceptance tests.
// Whether the candidate's triangle overlaps sel->box (touching does not).
TESSARON_API int IsTriangleInBox(SelectionRec* sel, const TriangleSide* from, const TriangleSide* candidate);
// Whether the candidate's triangle is inside the data area.
TESSARON_API int IsTriangleInsideMask(SelectionRec* sel, const TriangleSide* from, const TriangleSide* candidate);
// Whether segment p-q crosses the boundary of the box.
TESSARON_API int IsSegmentInBox(const DDpoint& p, const DDpoint& q, const XYbox& box);
