// Locators: walks that change nothing but their own cursor, and the grid of
// start triangles a batch shares.
//
// A walk costs about as many steps as triangles lie between its start and
// its target. Points handed over in spatial order are each a step or two
// from the previous answer; a point that jumps (the start of a run, a gap
// in the data) starts from its grid cell instead, which bounds the walk by
// the cell size. Where a walk starts does not change where it ends, but for
// a point within rounding of a side, which either triangle may then claim.
#include "tessaron/search/locator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/spatial_order.h"

namespace {
// Parking a part of the grid is worth a thread from this many columns.
constexpr uint32_t c_minColumnsPerThread = 4;
}  // namespace

void TinStartGrid::CellOf(const DDpoint& p, int32_t& column, int32_t& row) const {
  // Clamped in double: an offset far outside the grid would not fit an int.
  // A NaN offset fails both tests and takes the first cell. (Comparisons,
  // not fmin/fmax: those are calls into the maths library, once per query.)
  auto clamp = [](double v, int32_t last) { return v > 0.0 ? (v < last ? v : last) : 0.0; };
  column = static_cast<int32_t>(clamp((p.x - originX) * cellsPerX, columns - 1));
  row = static_cast<int32_t>(clamp((p.y - originY) * cellsPerY, rows - 1));
}

TinStartGrid TIN_BuildStartGrid(Tessaron* engine, const XYbox& box, int cells, int threads) {
  TinStartGrid g;
  const double w = box.xmax - box.xmin, h = box.ymax - box.ymin;
  if (!(w > 0.0) || !(h > 0.0) || engine->m_triangleCount < 1 || cells < 1) return g;
  engine->LoadSearchChannels();
  const double aspect = w / h;
  g.columns = std::clamp(static_cast<int32_t>(std::sqrt(cells * aspect) + 0.5), 1, cells);
  g.rows = std::max(1, static_cast<int32_t>(static_cast<double>(cells) / g.columns + 0.5));
  g.originX = box.xmin;
  g.originY = box.ymin;
  g.cellsPerX = g.columns / w;
  g.cellsPerY = g.rows / h;
  g.triangles.assign(static_cast<size_t>(g.columns) * g.rows, 0);
  // Each part of the columns is parked by a walker of its own, serpentine
  // within the part: the walkers only read the engine and write their own
  // cells.
  struct Park {
    Tessaron* engine;
    TinStartGrid* grid;
    const XYbox* box;
  } park{engine, &g, &box};
  tessaron::internal::ForEachPart(static_cast<uint32_t>(g.columns), threads, [](void* context, uint32_t from,
                                                                               uint32_t to) {
    const Park& k = *static_cast<const Park*>(context);
    TinStartGrid& g = *k.grid;
    const double cellW = (k.box->xmax - k.box->xmin) / g.columns, cellH = (k.box->ymax - k.box->ymin) / g.rows;
    TinLocator walker(k.engine);
    for (uint32_t c = from; c < to; ++c) {
      for (int32_t i = 0; i < g.rows; ++i) {
        const int32_t r = (c - from) % 2 == 0 ? i : g.rows - 1 - i;
        const DDpoint centre{k.box->xmin + (c + 0.5) * cellW, k.box->ymin + (r + 0.5) * cellH};
        const TinCursor* cursor = walker.Locate(centre, SearchDefault);
        g.triangles[static_cast<size_t>(c) * g.rows + r] = cursor->triangle >= 1 ? cursor->triangle : 0;
      }
    }
  }, &park, c_minColumnsPerThread);
  return g;
}

void Tessaron::LoadSearchChannels() {
  m_tnod.EnsureLoaded();
  m_tedg.EnsureLoaded();
  m_teval.EnsureLoaded();
  m_tnxy.EnsureLoaded();
  m_tnz.EnsureLoaded();
}

TinLocator::TinLocator(Tessaron* engine, const TinStartGrid* grid)
    : m_engine(engine), m_grid(grid != nullptr && !grid->IsEmpty() ? grid : nullptr) {
  m_cursor.engine = engine;
  engine->LoadSearchChannels();
}

TinCursor* TinLocator::Locate(const DDpoint& p, TinSearchType type) {
  if (m_grid != nullptr && std::isfinite(p.x) && std::isfinite(p.y)) {
    int32_t column, row;
    m_grid->CellOf(p, column, row);
    if (std::abs(column - m_column) > 1 || std::abs(row - m_row) > 1) {
      const int32_t t = m_grid->triangles[static_cast<size_t>(column) * m_grid->rows + row];
      if (t >= 1 && t <= m_engine->m_triangleCount) {
        m_cursor.nextTriangle = t;
        m_cursor.r0 = m_cursor.s0 = m_cursor.t0 = 1.0 / 3.0;
        m_cursor.nodeHit = 0;
        m_cursor.entrySide = 0;
      }
    }
    m_column = column;
    m_row = row;
  }
  m_engine->MoveCursor(&m_cursor, &p, type);
  return &m_cursor;
}
