// Search batteries: building the grid of cursors, parking them, choosing the
// cursor for a point, and the two search hooks.
//
// The cursor for a point is found by two subtractions and two truncations;
// points outside the grid go to one of the eight outer cursors. Parking
// visits the cells in serpentine order (up column 0, down column 1, ...),
// each walk starting from the previous cell's triangle, so that parking costs
// about one short walk per cell.
#include "tessaron/search/battery.h"

#include <cmath>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/search_internal.h"

namespace {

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
  for (int i = 0; i < count; ++i) b->cursors[i] = engine->CreateCursor();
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

void TIN_IniBattery(Tessaron* engine) {
  TinBattery* b = engine->m_battery;
  if (b == nullptr) return;
  const DDpoint centre{b->originX + 0.5 * b->gridWidth, b->originY + 0.5 * b->gridHeight};
  int previous = engine->m_searchHook(engine, &centre)->triangle;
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
  TinCursor* c = TIN_WhichCursor(engine->m_battery, point);
  engine->MoveCursor(c, point);
  return c;
}

TinCursor* TIN_WhichCursor(TinBattery* battery, const DDpoint* point) {
  return battery->cursors[CursorIndex(battery, point)];
}

int TIN_DestroyBattery(TinBattery* battery) {
  if (battery == nullptr) return 0;
  if (battery->cursors != nullptr) {
    const int count = CursorCount(battery);
    for (int i = 0; i < count; ++i) Tessaron::DestroyCursor(battery->cursors[i]);
    delete[] battery->cursors;
  }
  delete battery;
  return 0;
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
  if (TinBattery* b = engine->m_battery; b != nullptr && b->cursors != nullptr) {
    const int count = CursorCount(b);
    for (int i = 0; i < count; ++i)
      if (b->cursors[i] != nullptr) f(b->cursors[i]);
  }
  if (engine->m_searchCursor != nullptr) f(engine->m_searchCursor);
  if (engine->m_lineCursor != nullptr) f(engine->m_lineCursor);
}

void TIN_InvalidBatteryCells(TinBattery* b, const XYbox& box, int t1, int t2) {
  auto hit = [t1, t2](TinCursor* c) {
    if (c->triangle == t1 || c->triangle == t2) c->invalid = true;
  };
  const double farX = b->originX + b->gridWidth, farY = b->originY + b->gridHeight;
  if (box.xmax > b->originX && box.ymax > b->originY && box.xmin < farX && box.ymin < farY) {
    auto range = [](double lo, double hi, double origin, double perUnit, int last, int& from, int& to) {
      // In double up to the clamp: a box far beyond the grid overflows int.
      from = lo < origin ? 0 : static_cast<int>(std::fmin((lo - origin) * perUnit, last));
      to = static_cast<int>(std::fmin(std::ceil((hi - origin) * perUnit), last));
    };
    int c0, c1, r0, r1;
    range(box.xmin, box.xmax, b->originX, b->cellsPerX, b->columns - 1, c0, c1);
    range(box.ymin, box.ymax, b->originY, b->cellsPerY, b->rows - 1, r0, r1);
    for (int c = c0; c <= c1; ++c)
      for (int r = r0; r <= r1; ++r) hit(b->cursors[c * b->rows + r]);
  }
  for (int i = 0; i < 8; ++i) hit(b->cursors[b->outer[i]]);
}
