// Flat functions of the walking cursor (search/walking_cursor.h) and the
// engine's search set-up.
#pragma once

#include "tessaron/core/geometry.h"
#include "tessaron/export.h"
#include "tessaron/search/walking_cursor.h"

class Tessaron;

// A cursor with the defaults of TinCursor: its first walk starts at the
// centroid of triangle 1. Free it with TIN_DestroyCursor.
TESSARON_API TinCursor* TIN_CreateCursor(Tessaron* engine);
// 0; null is accepted.
TESSARON_API int TIN_DestroyCursor(TinCursor* cursor);
// Stores `from` as the line cursor's startPoint and walks it to `to`; the
// walk starts wherever the line cursor stands (position it first with
// TIN_SetLineCursor).
TESSARON_API TinCursor* TIN_FollowLine(Tessaron* engine, const DDpoint* from, const DDpoint* to);
// Locates the cursor's startPoint through the engine's search hook and copies
// the located state into it. -1 for a null cursor, else 0.
TESSARON_API int TIN_SetLineCursor(TinCursor* cursor);
// Installs the three hooks on the line cursor and returns it.
TESSARON_API TinCursor* TIN_SetCursorDiving(Tessaron* engine, TinDiveHook start, TinDiveStepHook step,
                                            TinDiveHook end);
// Hands out the line cursor's hooks and clears them.
TESSARON_API TinCursor* TIN_GetCursorDiving(Tessaron* engine, TinDiveHook* start, TinDiveStepHook* step,
                                            TinDiveHook* end);
// Marks every cursor of the engine invalid. 0.
TESSARON_API int TIN_InvalAllCursors(Tessaron* engine);
// After an edit of triangles t1 and t2 inside `box`: invalidates the cursors
// standing on them (the battery only in the cells the box covers). 0.
TESSARON_API int TIN_InvalidCursor(Tessaron* engine, const XYbox* box, int t1, int t2);
// Whether node k (1..3) of the cursor's triangle touches the data area.
TESSARON_API bool TIN_NodeInside(TinCursor* cursor, int k);
// Tessaron::PrepareSearch for hosts that filled an engine through the record
// accessors: search and line cursors, battery, search hook.
TESSARON_API int TIN_PrepareSearch(Tessaron* engine);
