// Search batteries: building the grid of cursors, parking them, choosing the
// cursor for a point, and the two search hooks.
//
// The cursor for a point is found by two subtractions and two truncations;
// points outside the grid go to one of the eight outer cursors. Parking
// visits the cells in serpentine order (up column 0, down column 1, ...),
// each walk starting from the previous cell's triangle, so that parking costs
// about one short walk per cell.
#include "tessaron/search/battery.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/search_internal.h"

namespace {

// The hint cell of a point, or -1 beyond the grid (and for NaN).
int HintIndex(const TinBattery* b, const DDpoint* p) {
  const double dx = p->x - b->originX, dy = p->y - b->originY;
  if (!(dx >= 0.0 && dy >= 0.0 && dx <= b->gridWidth && dy <= b->gridHeight)) return -1;
  const double column = std::fmin(dx * b->hintsPerX, b->hintColumns - 1);
  const double row = std::fmin(dy * b->hintsPerY, b->hintRows - 1);
  return static_cast<int>(column) * b->hintRows + static_cast<int>(row);
}

// The triangle becomes its cell's hint, and the hint of the eight cells
// around that have none yet: the grid fills long before every cell has
// seen a point of its own.
void NoteHint(TinBattery* b, int index, int32_t t) {
  const int column = index / b->hintRows, row = index % b->hintRows;
  for (int cc = std::max(column - 1, 0); cc <= std::min(column + 1, b->hintColumns - 1); ++cc) {
    int32_t* line = b->startHints + static_cast<long long>(cc) * b->hintRows;
    for (int rr = std::max(row - 1, 0); rr <= std::min(row + 1, b->hintRows - 1); ++rr)
      if (line[rr] == 0) line[rr] = t;
  }
  b->startHints[index] = t;
}

int CursorCount(const TinBattery* b) { return b->columns * b->rows + 8; }

int CursorIndex(const TinBattery* b, const DDpoint* p) {
  const double dx = p->x - b->originX, dy = p->y - b->originY;
  auto vertical = [&](int below, int middle, int above) {
    return dy < 0.0 ? below : (dy > b->gridHeight ? above : middle);
  };
  if (dx < 0.0) return vertical(b->outer[0], b->outer[1], b->outer[2]);
  if (dx > b->gridWidth) return vertical(b->outer[5], b->outer[6], b->outer[7]);
  if (dy < 0.0) return b->outer[3];
  if (dy > b->gridHeight) return b->outer[4];
  // A point that is no point (NaN) fails every comparison above; it gets an
  // outer cursor rather than an index computed from NaN.
  if (!(dx >= 0.0) || !(dy >= 0.0)) return b->outer[0];
  // Clamped in double: the product of a huge offset would not fit an int.
  const double column = std::fmin(dx * b->cellsPerX, b->columns - 1);
  const double row = std::fmin(dy * b->cellsPerY, b->rows - 1);
  return static_cast<int>(column) * b->rows + static_cast<int>(row);
}

}  // namespace

int TIN_CreateBattery(Tessaron* engine) {
  const XYbox& x = engine->m_extent;
  const double w = x.xmax - x.xmin, h = x.ymax - x.ymin;
  if (!(w > 0.0) || !(h > 0.0)) return engine->m_triangleCount > 0 ? -2 : 0;
  TIN_DestroyBattery(engine->m_battery);
  engine->m_battery = nullptr;
  int n = engine->m_batterySize;
  if (n < 1) n = engine->m_batterySize = 9;
  int columns, rows;
  // Clamped in double before the conversion: a sliver of an extent makes
  // the square root far larger than any int.
  if (w >= h) {
    columns = static_cast<int>(std::fmin(std::sqrt(w / h * n) + 0.5, n));
    if (columns < 1) columns = 1;
    rows = static_cast<int>(static_cast<double>(n) / columns + 0.5);
  } else {
    rows = static_cast<int>(std::fmin(std::sqrt(h / w * n) + 0.5, n));
    if (rows < 1) rows = 1;
    columns = static_cast<int>(static_cast<double>(n) / rows + 0.5);
  }
  // A very flat extent can round the other count to 0; one cell keeps the
  // index arithmetic sound.
  if (rows < 1) rows = 1;
  if (columns < 1) columns = 1;
  TinBattery* b = new TinBattery;
  b->rows = rows;
  b->columns = columns;
  const int count = CursorCount(b);
  b->cursors = new TinCursor*[count]();
  // One block for all cursors: a battery of many cells costs two
  // allocations, not one per cell.
  b->cursorBlock = new TinCursor[count];
  for (int i = 0; i < count; ++i) {
    b->cursorBlock[i].engine = engine;
    b->cursors[i] = &b->cursorBlock[i];
  }
  for (int i = 0; i < 8; ++i) b->outer[i] = columns * rows + i;
  b->originX = x.xmin - 0.05 * w;
  b->gridWidth = 1.1 * w;
  b->originY = x.ymin - 0.05 * h;
  b->gridHeight = 1.1 * h;
  b->cellsPerX = columns / (1.1 * w);
  b->cellsPerY = rows / (1.1 * h);
  engine->m_battery = b;
  engine->m_searchHook = TIN_SearchBattery;
  return 0;
}

namespace {

// Every grid cursor gets its cell as window (edges by repeated addition of
// the cell size) and a cleared `invalid` flag.
void SetCellWindows(TinBattery* b) {
  const double cellW = 1.0 / b->cellsPerX, cellH = 1.0 / b->cellsPerY;
  double x0 = b->originX;
  for (int c = 0; c < b->columns; ++c) {
    double y0 = b->originY;
    for (int r = 0; r < b->rows; ++r) {
      TinCursor* k = b->cursors[c * b->rows + r];
      k->invalid = false;
      k->windowMinX = x0, k->windowMaxX = x0 + cellW;
      k->windowMinY = y0, k->windowMaxY = y0 + cellH;
      y0 += cellH;
    }
    x0 += cellW;
  }
  b->parked = true;
}

}  // namespace

void TIN_IniBattery(Tessaron* engine) {
  TinBattery* b = engine->m_battery;
  if (b == nullptr) return;
  const DDpoint centre{b->originX + 0.5 * b->gridWidth, b->originY + 0.5 * b->gridHeight};
  int previous = engine->m_searchHook(engine, &centre)->triangle;
  const double cellW = 1.0 / b->cellsPerX, cellH = 1.0 / b->cellsPerY;
  SetCellWindows(b);
  for (int c = 0; c < b->columns; ++c) {
    for (int i = 0; i < b->rows; ++i) {
      const int r = c % 2 == 0 ? i : b->rows - 1 - i;
      TinCursor* k = b->cursors[c * b->rows + r];
      if (previous >= 1) k->nextTriangle = previous;
      const DDpoint p{b->originX + (c + 0.5) * cellW, b->originY + (r + 0.5) * cellH};
      previous = engine->m_searchHook(engine, &p)->triangle;
    }
  }
}

TinCursor* TIN_SearchBattery(Tessaron* engine, const DDpoint* point) {
  TinBattery* b = engine->m_battery;
  TinCursor* c = TIN_WhichCursor(b, point);
  // Where the walk would start without a hint, for the hint rule below.
  const DDpoint* from = c->triangle >= 1 ? &c->point : nullptr;
  // The walk starts from the latest search's triangle when that search
  // stood nearer to the point than this cursor does (or this cursor has
  // never walked, as in a battery re-sized while editing): points arriving
  // in spatial order walk on from their predecessor across cell borders.
  // Where a walk starts changes where it ends only for a point on a side,
  // which either triangle holds.
  if (const TinCursor* last = b->latest; last != nullptr && last != c && !last->loopGuardHit &&
                                         last->triangle >= 1 && last->triangle <= engine->m_triangleCount) {
    auto distance2 = [point](const DDpoint& q) {
      const double dx = q.x - point->x, dy = q.y - point->y;
      return dx * dx + dy * dy;
    };
    const bool near = std::fabs(last->point.x - point->x) * b->cellsPerX <= 1.0 &&
                      std::fabs(last->point.y - point->y) * b->cellsPerY <= 1.0;
    if (near && (c->triangle < 1 || distance2(last->point) < distance2(c->point))) {
      c->nextTriangle = last->triangle;
      c->r0 = c->s0 = c->t0 = 1.0 / 3.0;
      c->nodeHit = 0;
      c->entrySide = 0;
      from = &last->point;
    }
  }
  // A hint names a triangle within about a hint cell of the point (the
  // triangle of a point in the same cell, or in a cell next to it): it
  // replaces a start more than two hint cells away. In random order that is
  // nearly every search, and the walk shrinks from crossing half a battery
  // cell to crossing about one hint cell. A search that starts that close
  // anyway (points in spatial order, walking on from their predecessor)
  // neither reads nor writes hints: the hint cells along its way would cost
  // cache misses for nothing.
  const bool close = from != nullptr && std::fabs(from->x - point->x) * b->hintsPerX <= 2.0 &&
                     std::fabs(from->y - point->y) * b->hintsPerY <= 2.0;
  const int hint = b->startHints != nullptr && !close ? HintIndex(b, point) : -1;
  const bool hinted = hint >= 0;
  if (hinted) {
    const int t = b->startHints[hint];
    if (t >= 1 && t <= engine->m_triangleCount) {
      c->nextTriangle = t;
      c->r0 = c->s0 = c->t0 = 1.0 / 3.0;
      c->nodeHit = 0;
      c->entrySide = 0;
    }
  }
  b->latest = c;
  engine->MoveCursor(c, point);
  if (hinted && !c->loopGuardHit && c->triangle >= 1) NoteHint(b, hint, c->triangle);
  return c;
}

TinCursor* TIN_WhichCursor(TinBattery* battery, const DDpoint* point) {
  return battery->cursors[CursorIndex(battery, point)];
}

namespace {

// The edit path's battery: a point insertion reads and rewrites the
// triangles around the point, and on a large TIN each cell crossed by its
// walk costs cache misses, so editing wants cells far smaller than a query
// battery sized for a light walk (hundreds of nodes per cell). A battery
// sparser than c_editSparseNodesPerCell is re-sized to c_editNodesPerCell,
// at most c_maxEditCells cells (the cursors cost memory: a few hundred bytes
// each); TINs below c_editMinNodes keep theirs, their walks are short anyway.
constexpr int c_editNodesPerCell = 64;
constexpr int c_editSparseNodesPerCell = 256;
constexpr int c_editMinNodes = 65536;
constexpr int c_maxEditCells = 1 << 17;

// Hint cells: about c_nodesPerHint nodes each, a whole number of them to a
// battery cell's side, c_maxHints at most (four bytes each, so a 1M-node
// TIN spends 1 MB on them, against 6 MB for the cursors of its cells).
constexpr int c_nodesPerHint = 4;
constexpr long long c_maxHints = 1 << 22;

// Attached once per battery; without memory for them the battery works on
// without hints.
void AttachStartHints(TinBattery* b, int nodes) {
  const long long cells = static_cast<long long>(b->rows) * b->columns;
  int f = static_cast<int>(std::sqrt(static_cast<double>(nodes) / c_nodesPerHint / cells));
  while (f > 1 && cells * f * f > c_maxHints) --f;
  if (f < 2) return;
  int32_t* hints = new (std::nothrow) int32_t[static_cast<size_t>(cells * f * f)]();
  if (hints == nullptr) return;
  b->startHints = hints;
  b->hintColumns = b->columns * f;
  b->hintRows = b->rows * f;
  b->hintsPerX = b->hintColumns / b->gridWidth;
  b->hintsPerY = b->hintRows / b->gridHeight;
}

}  // namespace

void TIN_FitBatteryToEditing(Tessaron* engine) {
  TinBattery* old = engine->m_battery;
  const int nodes = engine->m_nodeCount;
  if (old == nullptr || nodes < c_editMinNodes) return;
  const long long cells = static_cast<long long>(old->rows) * old->columns;
  if (cells >= c_maxEditCells || cells * c_editSparseNodesPerCell >= nodes) {
    if (!old->hintsTried) {
      old->hintsTried = true;
      AttachStartHints(old, nodes);
    }
    return;
  }
  const int before = engine->m_batterySize;
  engine->m_batterySize = std::min(nodes / c_editNodesPerCell, c_maxEditCells);
  // The old battery is held aside, not destroyed: its cursors tell each new
  // cell where to start.
  engine->m_battery = nullptr;
  int created;
  try {
    created = TIN_CreateBattery(engine);
  } catch (...) {
    // Out of memory for the cursors: the old battery stays in service.
    engine->m_battery = old;
    engine->m_batterySize = before;
    throw;
  }
  if (created != 0 || engine->m_battery == nullptr) {
    engine->m_battery = old;
    engine->m_batterySize = before;
    return;
  }
  // Parked lazily: parking every cell at once would walk the whole TIN.
  // Each new cursor starts its first walk from the triangle the old
  // battery's cursor of its centre stands on, a walk within an old cell.
  TinBattery* b = engine->m_battery;
  SetCellWindows(b);
  const double cellW = 1.0 / b->cellsPerX, cellH = 1.0 / b->cellsPerY;
  for (int c = 0; c < b->columns; ++c) {
    for (int r = 0; r < b->rows; ++r) {
      const DDpoint centre{b->originX + (c + 0.5) * cellW, b->originY + (r + 0.5) * cellH};
      const int t = TIN_WhichCursor(old, &centre)->triangle;
      if (t >= 1 && t <= engine->m_triangleCount) b->cursors[c * b->rows + r]->nextTriangle = t;
    }
  }
  b->retired = old;
  b->hintsTried = true;
  AttachStartHints(b, nodes);
}

int TIN_DestroyBattery(TinBattery* battery) {
  if (battery == nullptr) return 0;
  if (battery->cursors != nullptr) {
    if (battery->cursorBlock == nullptr) {
      const int count = CursorCount(battery);
      for (int i = 0; i < count; ++i) Tessaron::DestroyCursor(battery->cursors[i]);
    }
    delete[] battery->cursors;
  }
  delete[] battery->cursorBlock;
  delete[] battery->startHints;
  TinBattery* retired = battery->retired;
  delete battery;
  // Retired batteries chain at most a few deep (each re-size quarters the
  // nodes per cell at least), so the recursion is shallow.
  return TIN_DestroyBattery(retired);
}

TinCursor* TIN_Search(Tessaron* engine, const DDpoint* point) { return engine->m_searchHook(engine, point); }

TinCursor* TIN_SearchSingle(Tessaron* engine, const DDpoint* point) {
  engine->MoveCursor(engine->m_searchCursor, point);
  return engine->m_searchCursor;
}

int SEARCH_SingleStep(void*, int* out) {
  if (out != nullptr) *out = 0;
  return 0;
}

void TIN_ForEachCursor(Tessaron* engine, void (*f)(TinCursor*)) {
  for (TinBattery* b = engine->m_battery; b != nullptr; b = b->retired) {
    if (b->cursors == nullptr) continue;
    const int count = CursorCount(b);
    for (int i = 0; i < count; ++i)
      if (b->cursors[i] != nullptr) f(b->cursors[i]);
  }
  if (engine->m_searchCursor != nullptr) f(engine->m_searchCursor);
  if (engine->m_lineCursor != nullptr) f(engine->m_lineCursor);
}

namespace {

// The cells [c0, c1] x [r0, r1] the box reaches, or false when it misses the
// grid. `tight` takes the cells whose window meets the box, widened by a
// millionth of a cell for the rounding of the windows' edges (they are sums
// of cell sizes); otherwise the end index is rounded up.
bool CoveredCells(const TinBattery* b, const XYbox& box, bool tight, int& c0, int& c1, int& r0, int& r1) {
  const double farX = b->originX + b->gridWidth, farY = b->originY + b->gridHeight;
  if (!(box.xmax > b->originX && box.ymax > b->originY && box.xmin < farX && box.ymin < farY)) return false;
  auto range = [tight](double lo, double hi, double origin, double perUnit, int last, int& from, int& to) {
    constexpr double c_windowSlack = 1e-6;
    double a = (lo - origin) * perUnit, z = (hi - origin) * perUnit;
    if (tight) a -= c_windowSlack, z += c_windowSlack;
    // Compared in double before any conversion: a box far beyond the grid
    // overflows int. Both are positive there, so truncation is the floor.
    from = !(a > 0.0) ? 0 : (a < last ? static_cast<int>(a) : last);
    if (!(z < last)) {
      to = last;
    } else {
      to = z > 0.0 ? static_cast<int>(z) : 0;
      if (!tight && to < z) ++to;  // rounded up
    }
  };
  range(box.xmin, box.xmax, b->originX, b->cellsPerX, b->columns - 1, c0, c1);
  range(box.ymin, box.ymax, b->originY, b->cellsPerY, b->rows - 1, r0, r1);
  return true;
}

void InvalidCells(TinBattery* b, const XYbox& box, int t1, int t2, bool tight) {
  auto hit = [t1, t2](TinCursor* c) {
    if (c->triangle == t1 || c->triangle == t2) c->invalid = true;
  };
  int c0, c1, r0, r1;
  if (CoveredCells(b, box, tight, c0, c1, r0, r1))
    for (int c = c0; c <= c1; ++c)
      for (int r = r0; r <= r1; ++r) hit(b->cursors[c * b->rows + r]);
  for (int i = 0; i < 8; ++i) hit(b->cursors[b->outer[i]]);
}

}  // namespace

void TIN_InvalidBatteryCells(TinBattery* b, const XYbox& box, int t1, int t2) {
  for (; b != nullptr; b = b->retired) InvalidCells(b, box, t1, t2, false);
}

void TIN_InvalidEditedCells(TinBattery* b, const XYbox& box, int t1, int t2) {
  for (; b != nullptr; b = b->retired) InvalidCells(b, box, t1, t2, b->parked);
}
