// Search batteries: a grid of walking cursors over the TIN's extent, each
// parked inside its own cell, so that a search starts from the cursor of the
// cell that holds the point and walks only a short way.
//
// The grid has about m_batterySize cells shaped to the extent's aspect ratio,
// with a 5% margin on every side; eight outer cursors serve the points beyond
// the grid. Cell (column c, row r), 0-based, uses cursor c * rows + r; the
// outer cursors follow the grid cursors in the order of `outer`.
//
// Each grid cursor's validity window is its cell: a walk that ends in a
// triangle reaching outside the cell marks the cursor for reloading. Edits
// invalidate only the cursors of the cells they touch (Tessaron::InvalidCursor).
// Insertion into a large TIN first re-sizes a battery far coarser than
// editing wants (TIN_FitBatteryToEditing, search_internal.h) and gives it
// start hints: a finer grid of triangle indices, each the end of the latest
// search in its cell, from which a search starts when its cursor stands
// farther away (one int per hint cell instead of a cursor per cell). The replaced
// battery is retired, not freed: a host may hold its cursors (TIN_Search,
// TIN_WhichCursor hand them out), so they stay alive and keep receiving the
// invalidations of later edits until the battery is destroyed.
#pragma once

#include <cstdint>

#include "tessaron/core/geometry.h"
#include "tessaron/export.h"
#include "tessaron/search/walking_cursor.h"

class Tessaron;

struct TinBattery {
  double originX = 0.0;     // left edge: xmin - 0.05 width
  double gridWidth = 0.0;   // 1.1 width
  double originY = 0.0;     // bottom edge: ymin - 0.05 height
  double gridHeight = 0.0;  // 1.1 height
  double cellsPerX = 0.0;   // columns per unit of x
  double cellsPerY = 0.0;   // rows per unit of y
  TinCursor** cursors = nullptr;  // grid cursors, then the eight outer ones
  int32_t rows = 0;
  int32_t columns = 0;
  // Outer cursors: left-below, left-middle, left-above, middle-below,
  // middle-above, right-below, right-middle, right-above.
  int32_t outer[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // Set once the grid cursors have their cells as windows: from then on a
  // valid grid cursor stands on a triangle inside its own cell.
  bool parked = false;
  // The cursor of the latest search (one of `cursors`, not owned).
  TinCursor* latest = nullptr;
  // The cursors' storage when TIN_CreateBattery made them in one block;
  // null when `cursors` holds cursors made one by one.
  TinCursor* cursorBlock = nullptr;
  // The battery this one replaced while editing (owned; its own `retired`
  // chains on), or null.
  TinBattery* retired = nullptr;
  // Walk starts for editing (owned; null without): a grid over the cells'
  // area, f x f hint cells to a battery cell, column-major like the cells,
  // each holding the triangle the latest search of a point in it ended on,
  // or in a cell next to it while it had none (0: none yet). An index, not
  // a place: the triangle may have been rewritten since, and any triangle
  // that exists is a sound start.
  int32_t* startHints = nullptr;
  int32_t hintColumns = 0;
  int32_t hintRows = 0;
  double hintsPerX = 0.0;  // hint columns per unit of x
  double hintsPerY = 0.0;  // hint rows per unit of y
  bool hintsTried = false;  // hints attached, or refused, once
};

// Builds (or rebuilds) the battery from m_extent and m_batterySize and
// installs TIN_SearchBattery as the search hook. 0 on success; an extent
// without area gives 0 for an engine without triangles and -2 otherwise, and
// leaves the previous battery and hook in place.
TESSARON_API int TIN_CreateBattery(Tessaron* engine);
// Gives each grid cursor its cell as window and parks it at the cell centre.
TESSARON_API void TIN_IniBattery(Tessaron* engine);
// The battery search hook: moves the responsible cursor to the point.
TESSARON_API TinCursor* TIN_SearchBattery(Tessaron* engine, const DDpoint* point);
// The cursor responsible for a point, not moved.
TESSARON_API TinCursor* TIN_WhichCursor(TinBattery* battery, const DDpoint* point);
// Frees a battery that is no longer installed in an engine; null accepted. 0.
TESSARON_API int TIN_DestroyBattery(TinBattery* battery);
// Calls the engine's current search hook.
TESSARON_API TinCursor* TIN_Search(Tessaron* engine, const DDpoint* point);
// The single-cursor search hook: moves m_searchCursor to the point.
TESSARON_API TinCursor* TIN_SearchSingle(Tessaron* engine, const DDpoint* point);
// A step function that never advances: *out = 0, returns 0.
TESSARON_API int SEARCH_SingleStep(void* unused, int* out);
