/*
 * Checks how a search battery is sized, laid out and parked, and that it finds the same triangles
 * as a lone cursor. The tests build small TINs and set m_batterySize before PrepareSearch or
 * TIN_CreateBattery, because these read it to size the grid and choose the hook that TIN_Search
 * then calls. Cursor indices are column-major, so expected positions are written as column * rows
 * + row, with the eight outer cursors after them.
 */
#include "tessaron/search/battery.h"

#include <gtest/gtest.h>

#include "tessaron/api/cursor_api.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/io/tin_arguments.h"
#include "tessaron/surface/linear_interpolation.h"
#include "testing/fixtures.h"
#include "testing/random.h"

namespace {

using tessaron::testing::BuildGrid;
using tessaron::testing::BuildTin;

// A 2 x 1 grid of unit cells: an extent twice as wide as high.
void BuildWide(Tessaron& e) {
  BuildTin(e, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
           {{{1, 5, 2}}, {{1, 4, 5}}, {{2, 6, 3}}, {{2, 5, 6}}});
}

TEST(TIN_CreateBattery, ShapesTheGridToTheExtent) {
  // The extent is twice as wide as high and the cells come out square, so 8 gives 4 x 2 and 200
  // gives 20 x 10. A requested 0 is replaced by 9, which still yields 4 x 2: m_batterySize need
  // not equal columns * rows.
  struct Case {
    int size, expectedSize, columns, rows;
  } cases[] = {{8, 8, 4, 2}, {0, 9, 4, 2}, {2, 2, 2, 1}, {200, 200, 20, 10}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.size);
    Tessaron e;
    BuildWide(e);
    e.PrepareSearch();
    e.m_batterySize = k.size;
    ASSERT_EQ(TIN_CreateBattery(&e), 0);
    TinBattery* b = e.m_battery;
    EXPECT_EQ(e.m_batterySize, k.expectedSize);
    EXPECT_EQ(b->columns, k.columns);
    EXPECT_EQ(b->rows, k.rows);
    EXPECT_EQ(e.m_searchHook, TIN_SearchBattery);
    // The margin is 5% of each dimension: 0.05 * 2 = 0.1 in x and 0.05 * 1 = 0.05 in y, on both
    // sides.
    EXPECT_DOUBLE_EQ(b->originX, -0.1);
    EXPECT_DOUBLE_EQ(b->gridWidth, 2.2);
    EXPECT_DOUBLE_EQ(b->originY, -0.05);
    EXPECT_DOUBLE_EQ(b->gridHeight, 1.1);
    EXPECT_EQ(b->outer[7], b->columns * b->rows + 7);
  }
}

// The same refusal has two results: 0 while there are no triangles, -2 once there are. In the
// second case the single-cursor hook has to stay installed, so that searches keep working.
TEST(TIN_CreateBattery, ExtentWithoutArea) {
  Tessaron empty;
  EXPECT_EQ(TIN_CreateBattery(&empty), 0);
  EXPECT_EQ(empty.m_battery, nullptr);

  Tessaron e;
  BuildWide(e);
  e.PrepareSearch();
  const XYbox flat{0, 0, 2, 0};
  e.m_extent = flat;
  EXPECT_EQ(TIN_CreateBattery(&e), -2);
  EXPECT_EQ(e.m_battery, nullptr);
  EXPECT_EQ(e.m_searchHook, TIN_SearchSingle);
}

TEST(TIN_WhichCursor, CellsAndOuterCursors) {
  Tessaron e;
  BuildWide(e);
  e.m_batterySize = 8;
  e.PrepareSearch();
  TinBattery* b = e.m_battery;
  ASSERT_NE(b, nullptr);
  const double right = b->originX + b->gridWidth, top = b->originY + b->gridHeight;
  // Cells here are 0.55 wide and high. The point (0.3, 0.7) lies (0.4, 0.75) from the origin,
  // hence column 0, row 1, index 1. Points exactly on the right or top edge belong to the last
  // column or row, not to an outer cursor.
  struct Case {
    DDpoint p;
    int index;
  } cases[] = {
      {{-5, -5}, b->outer[0]},  {{-5, 0.5}, b->outer[1]}, {{-5, 5}, b->outer[2]},
      {{1, -5}, b->outer[3]},   {{1, 5}, b->outer[4]},    {{5, -5}, b->outer[5]},
      {{5, 0.5}, b->outer[6]},  {{5, 5}, b->outer[7]},    {{b->originX, b->originY}, 0},
      {{right, 0.1}, 3 * 2 + 0}, {{right, top}, 3 * 2 + 1}, {{0.3, 0.7}, 0 * 2 + 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.index);
    EXPECT_EQ(TIN_WhichCursor(b, &k.p), b->cursors[k.index]);
  }
}

TEST(TIN_IniBattery, ParksEveryCursorInItsCell) {
  Tessaron e;
  BuildGrid(e, 10);
  e.m_batterySize = 16;
  e.PrepareSearch();
  TinBattery* b = e.m_battery;
  ASSERT_NE(b, nullptr);
  for (int c = 0; c < b->columns; ++c)
    for (int r = 0; r < b->rows; ++r) {
      SCOPED_TRACE(c * 100 + r);
      // The window is the cell, so its middle is where the cursor must have been parked, and its
      // width is the inverse of cellsPerX.
      TinCursor* k = b->cursors[c * b->rows + r];
      const double cx = (k->windowMinX + k->windowMaxX) / 2, cy = (k->windowMinY + k->windowMaxY) / 2;
      EXPECT_NEAR(k->point.x, cx, 1e-12);
      EXPECT_NEAR(k->point.y, cy, 1e-12);
      EXPECT_NEAR(k->windowMaxX - k->windowMinX, 1.0 / b->cellsPerX, 1e-12);
      EXPECT_GE(k->triangle, 1);
    }
  // Outer cursors are not parked.
  EXPECT_EQ(b->cursors[b->outer[0]]->triangle, c_cursorNeverLoaded);
}

TEST(TIN_SearchBattery, AgreesWithTheSingleCursor) {
  Tessaron single, battery;
  BuildGrid(single, 16);
  BuildGrid(battery, 16);
  single.PrepareSearch();
  battery.m_batterySize = 25;
  battery.PrepareSearch();
  ASSERT_EQ(battery.m_searchHook, TIN_SearchBattery);
  ASSERT_EQ(single.m_searchHook, TIN_SearchSingle);
  tessaron::testing::TestRandom rng(99);
  // Coordinates run from -1 to 17 around a grid of 16 whose margin is 0.8, so the points fall in
  // cells, in the margin and beyond it, where the outer cursors answer.
  for (int i = 0; i < 3000; ++i) {
    // Irrational-ish coordinates stay off the sides, so both must agree.
    DDpoint p{rng.Next() * 18 - 1, rng.Next() * 18 - 1};
    TinCursor* a = TIN_Search(&single, &p);
    TinCursor* c = TIN_Search(&battery, &p);
    EXPECT_EQ(a, single.m_searchCursor);
    EXPECT_EQ(c, TIN_WhichCursor(battery.m_battery, &p));
    EXPECT_EQ(a->outsideDataArea, c->outsideDataArea);
    // On a shared side either neighbour is a correct answer and depends on where the walk came
    // from, so triangles are compared only when neither cursor reports an edge hit.
    if (!a->outsideDataArea && a->edgeHit == 0 && c->edgeHit == 0) {
      EXPECT_EQ(a->triangle, c->triangle);
    }
  }
}

TEST(Tessaron, PrepareSearchSizesTheBattery) {
  // A size of -1 derives the size from the node count: 5 cells per side make 36 nodes, and 36 /
  // 500 + 1 = 1. A size of 1, derived or requested, means no battery and the single-cursor hook.
  struct Case {
    int cells, batterySize;  // grid cells per side, requested size
    int expectedSize;
    bool battery;
  } cases[] = {{5, -1, 1, false}, {31, -1, 3, true}, {5, 1, 1, false}, {5, 6, 6, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cells * 100 + k.batterySize);
    Tessaron e;
    BuildGrid(e, k.cells);
    e.m_batterySize = k.batterySize;
    EXPECT_EQ(e.PrepareSearch(), TinOk);
    EXPECT_EQ(e.PrepareSearch(), TinOk);  // again: releases the first set-up (ASan)
    EXPECT_EQ(e.m_batterySize, k.expectedSize);
    EXPECT_EQ(e.m_battery != nullptr, k.battery);
    EXPECT_EQ(e.m_searchHook, k.battery ? TIN_SearchBattery : TIN_SearchSingle);
    EXPECT_NE(e.m_searchCursor, nullptr);
    EXPECT_NE(e.m_lineCursor, nullptr);
  }
}

TEST(Tessaron, HostAsksForABatteryThroughArgumentKey6) {
  Tessaron e;
  TinArg arg;
  arg.Init(TinArg_BatterySize, -1);
  ASSERT_EQ(e.SetArguments(&arg, 1), TinOk);
  BuildGrid(e, 31);  // 1024 nodes: 1024 / 500 + 1 = 3 cells
  e.PrepareSearch();
  EXPECT_EQ(e.m_batterySize, 3);
  ASSERT_NE(e.m_battery, nullptr);
  EXPECT_EQ(e.m_searchHook, TIN_SearchBattery);
  const DDpoint p{12.5, 20.25};
  // The expected height is 6.25 - 5.0625 + 10 = 11.1875, read through the battery hook.
  EXPECT_NEAR(TIN_Interpolate(&e, &p), 0.5 * 12.5 - 0.25 * 20.25 + 10.0, 4e-6);
}

TEST(TIN_SearchSingle, MovesTheSearchCursor) {
  Tessaron e;
  BuildGrid(e, 3);
  e.m_batterySize = 4;
  e.PrepareSearch();
  DDpoint p{1.25, 2.5};
  // A battery is installed here, yet calling this hook directly bypasses it and moves
  // m_searchCursor.
  TinCursor* c = TIN_SearchSingle(&e, &p);
  EXPECT_EQ(c, e.m_searchCursor);
  EXPECT_EQ(c->point.x, 1.25);
  // Starting from 7 shows that the step function really writes its 0.
  int out = 7;
  EXPECT_EQ(SEARCH_SingleStep(nullptr, &out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(TIN_DestroyBattery(nullptr), 0);
}

}  // namespace
