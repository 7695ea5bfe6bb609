// Locating points from a thread of one's own.
//
// A TinLocator owns its walking cursor and walks it with an explicit search
// type, so it writes nothing but that cursor: any number of locators may
// walk one engine at once, each used by one thread at a time, under these
// conditions (the caller's to keep):
//  1. the channels a walk reads are loaded before the threads start
//     (Tessaron::LoadSearchChannels; constructing a locator does it too, so
//     the first one must be made before other threads read);
//  2. nobody edits the TIN, changes its Z factor or tolerances, opens,
//     saves or closes it while locators walk;
//  3. the engine outlives every locator made from it.
// The engine's own cursors, battery and search hook are not used.
//
// A TinStartGrid is a grid of start triangles over a box, shared read-only
// by the locators of a batch: when a point lies farther from the previous
// one than a cell or so, the walk starts from the triangle of the point's
// cell instead of from the previous answer.
#pragma once

#include <cstdint>
#include <vector>

#include "tessaron/core/geometry.h"
#include "tessaron/export.h"
#include "tessaron/search/search_type.h"
#include "tessaron/search/walking_cursor.h"

class Tessaron;

struct TESSARON_API TinStartGrid {
  double originX = 0.0;
  double originY = 0.0;
  double cellsPerX = 0.0;  // columns per unit of x
  double cellsPerY = 0.0;
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<int32_t> triangles;  // cell (c, r) at c * rows + r; 0: none

  // An empty grid: every walk starts from the previous answer.
  bool IsEmpty() const { return triangles.empty(); }
  // Column and row of a point, clamped to the grid. REQUIRES: !IsEmpty().
  void CellOf(const DDpoint& p, int32_t& column, int32_t& row) const;
};

// About `cells` cells over `box`, shaped to its aspect ratio, each holding
// the triangle where a walk to its centre ends (serpentine order, each walk
// starting from the previous cell's), parked on up to `threads` threads.
// Empty when the box has no area, the engine no triangles or `cells` < 1.
// Reads the engine only.
TESSARON_API TinStartGrid TIN_BuildStartGrid(Tessaron* engine, const XYbox& box, int cells, int threads = 1);

class TESSARON_API TinLocator {
 public:
  // The grid, when given, is not owned and must outlive the locator.
  explicit TinLocator(Tessaron* engine, const TinStartGrid* grid = nullptr);
  TinLocator(const TinLocator&) = delete;
  TinLocator& operator=(const TinLocator&) = delete;

  // Moves the cursor to the point under the search type and returns it; the
  // cursor holds what Tessaron::MoveCursor leaves in it.
  TinCursor* Locate(const DDpoint& point, TinSearchType type);
  TinCursor* Cursor() { return &m_cursor; }
  Tessaron* Engine() const { return m_engine; }

 private:
  Tessaron* m_engine;
  const TinStartGrid* m_grid;
  TinCursor m_cursor;
  int32_t m_column = -2;  // cell of the previous point; -2: none yet
  int32_t m_row = -2;
};
