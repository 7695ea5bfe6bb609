// Internal header, not installed. Helpers shared by the search subsystem's
// flat functions.
#pragma once

#include "tessaron/core/adjacency.h"
#include "tessaron/core/geometry.h"

class Tessaron;
struct TinBattery;
struct TinCursor;

// Calls f on every battery cursor, the search cursor and the line cursor
// (those that exist).
void TIN_ForEachCursor(Tessaron* engine, void (*f)(TinCursor*));
// Invalidates the battery cursors standing on t1 or t2 in the cells the box
// covers, and such outer cursors.
void TIN_InvalidBatteryCells(TinBattery* battery, const XYbox& box, int t1, int t2);
// The same after an edit whose box holds the rewritten triangles as they
// were: once the battery is parked, a valid grid cursor on one of them stands
// in a cell whose window holds that triangle, so only the cells the box
// meets are read, not the further row and column the rounding up adds.
void TIN_InvalidEditedCells(TinBattery* battery, const XYbox& box, int t1, int t2);

// Before an insertion: re-sizes a battery far too coarse for editing a large
// TIN (rebuilt and parked, with a new m_batterySize); otherwise nothing. The
// old battery's cursors stay valid objects (retired, still invalidated by
// edits), so a cursor a host holds across the call is never left dangling.
void TIN_FitBatteryToEditing(Tessaron* engine);

// The located state of `from` (triangle, nodes, coordinates, elevations,
// weights, walk position, hits and data-area flags) copied into `to`, which
// then counts as freshly loaded: how a line cursor takes over a search.
void TIN_CopyLocation(TinCursor* to, const TinCursor* from);

// Kind of a side from its view (crossedEdgeKind): 1 for the hull or a
// regular edge, 4 for attribute 2, 3 for attribute 4; otherwise `previous`.
int TIN_CrossedEdgeKind(const EdgeInfo& e, int previous);
