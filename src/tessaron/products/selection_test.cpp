/*
 * Checks the selection records end to end: each test builds a small TIN, has a factory make a
 * record, runs its first and next pointers to the end and compares the triangles returned. The
 * acceptance tests and the segment test are also called directly on hand-picked shapes. On these
 * grids of n x n cells each cell holds two triangles, which gives the expected counts. Every
 * record a test obtains from a factory or from the engine goes back through TIN_DestroySelection
 * while its engine still lives.
 */
#include "tessaron/products/selection.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "testing/fixtures.h"
#include "tessaron/core/tessaron.h"

namespace {

using tessaron::testing::BuildGrid;

// Follows the protocol of first once, then next until 0. The cap of 100000 lies far above these
// TINs, so an enumeration that never ends fails its comparison instead of hanging the run.
std::vector<int> Enumerate(SelectionRec* sel) {
  std::vector<int> out;
  for (int t = sel->first(sel); t != 0 && out.size() < 100000; t = sel->next(sel)) out.push_back(t);
  return out;
}

int RejectAll(SelectionRec*, const TriangleSide*, const TriangleSide*) { return 0; }
int AcceptAllTest(SelectionRec*, const TriangleSide*, const TriangleSide*) { return 1; }

TEST(SelectionFlood, RejectingEverythingReturnsOnlyTheStart) {
  Tessaron e;
  BuildGrid(e, 4);
  // A null box is allowed here because an acceptance test is given. The start triangle is returned
  // without being put to that test, so 7 comes out although everything is rejected.
  SelectionRec* sel = TIN_CreateBoxSelection(&e, nullptr, nullptr, 7, RejectAll);
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(Enumerate(sel), std::vector<int>{7});
  TIN_DestroySelection(sel);
}

TEST(SelectionFlood, AcceptingEverythingVisitsEachTriangleOnceAndRestarts) {
  Tessaron e;
  BuildGrid(e, 6);
  SelectionRec* sel = TIN_CreateBoxSelection(&e, nullptr, nullptr, 0, AcceptAllTest);
  // The second round calls first on a record already run to its end; it must forget the visited
  // triangles, or the flood would stop at once. 6 x 6 cells of two triangles make 72, and start
  // triangle 0 falls back to 1.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::vector<int> got = Enumerate(sel);
    EXPECT_EQ(got.size(), 72u);
    EXPECT_EQ(std::set<int>(got.begin(), got.end()).size(), 72u);
    EXPECT_EQ(got.front(), 1);
  }
  TIN_DestroySelection(sel);
}

TEST(SelectionBox, CoverInsideTheBoxSelectsEveryTriangleIgnoringTheTest) {
  Tessaron e;
  BuildGrid(e, 3);
  // The cover 0..3 lies within the box -1..4 on both axes, which switches from the flood to index
  // order. RejectAll proves the switch: a flood would have stopped after its start triangle.
  XYbox box{-1, -1, 4, 4}, cover{0, 0, 3, 3};
  SelectionRec* sel = TIN_CreateBoxSelection(&e, &box, &cover, 0, RejectAll);
  std::vector<int> expected;
  for (int t = 1; t <= 18; ++t) expected.push_back(t);
  EXPECT_EQ(Enumerate(sel), expected);
  EXPECT_EQ(sel->next(sel), 0);
  TIN_DestroySelection(sel);
}

// Compares the flood with a brute-force pass of IsTriangleInBox over every triangle. The second
// box is centred at x = 9.75, beyond the grid's edge at x = 8, so no triangle lies under its
// centre to start from.
TEST(SelectionBox, FloodsOverTheOverlappingTriangles) {
  struct Case {
    const char* what;
    XYbox box;
  } cases[] = {
      {"inside the TIN", {2.5, 3.5, 4.5, 4.5}},
      {"centre beyond the hull", {7.5, 1.2, 12, 2.9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tessaron e;
    BuildGrid(e, 8);
    e.PrepareSearch();
    XYbox box = c.box;
    SelectionRec* sel = TIN_CreateBoxSelection(&e, &box, nullptr, 0, nullptr);
    ASSERT_NE(sel, nullptr);
    const std::vector<int> got = Enumerate(sel);
    std::set<int> expected;
    for (int t = 1; t <= e.m_triangleCount; ++t) {
      const TriangleSide side{t, 1};
      if (IsTriangleInBox(sel, &side, &side)) expected.insert(t);
    }
    EXPECT_EQ(std::set<int>(got.begin(), got.end()), expected);
    // Equal sets alone would hide a triangle returned twice; equal sizes as well rule that out.
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_GE(expected.size(), 4u);
    TIN_DestroySelection(sel);
    // With neither box nor acceptance test the default test would have no box to read, so creation
    // is refused.
    EXPECT_EQ(TIN_CreateBoxSelection(&e, nullptr, nullptr, 0, nullptr), nullptr);
  }
}

TEST(IsTriangleInBox, Cases) {
  Tessaron e;
  // One clockwise triangle (0,0) (0,10) (10,0).
  tessaron::testing::BuildTin(e, {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}}, {{{1, 2, 3}}});
  // Touching counts as outside. The hypotenuse is x + y = 10, so the box from (6, 6) has its
  // nearest corner at 12 and misses the triangle, though it lies within the triangle's bounding
  // box.
  struct Case {
    XYbox box;
    int expected;
    const char* what;
  } cases[] = {
      {{1, 1, 2, 2}, 1, "box inside the triangle"},
      {{-5, -5, 20, 20}, 1, "triangle inside the box"},
      {{10, 0, 12, 5}, 0, "touching the bounding box along x = 10"},
      {{-3, 2, 0, 4}, 0, "touching along the side x = 0"},
      {{6, 6, 9, 9}, 0, "beyond the hypotenuse"},
      {{4, 4, 9, 9}, 1, "crossing the hypotenuse, no node or corner inside"},
      {{-1, 4, 1, 5}, 1, "crossing a side"},
      {{9, -1, 11, 0.5}, 1, "around a node"},
  };
  SelectionRec sel{};
  sel.engine = &e;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XYbox b = c.box;
    sel.box = &b;
    const TriangleSide t{1, 1};
    EXPECT_EQ(IsTriangleInBox(&sel, &t, &t), c.expected);
  }
}

TEST(IsSegmentInBox, Cases) {
  const XYbox box{0, 0, 1, 1};
  EXPECT_EQ(IsSegmentInBox({-1, 0.5}, {2, 0.5}, box), 1);
  EXPECT_EQ(IsSegmentInBox({0.5, -1}, {0.5, 2}, box), 1);
  EXPECT_EQ(IsSegmentInBox({-1, 2}, {2, 2}, box), 0);
  EXPECT_EQ(IsSegmentInBox({1, -1}, {1, 2}, box), 0) << "along the right edge: touching";
  // At x = 0 the segment stands at y = 1, so it meets the box in the corner (0, 1) alone; that is
  // expected to count, unlike the run along the right edge.
  EXPECT_EQ(IsSegmentInBox({-0.5, -1}, {0.5, 3}, box), 1);
  // At x = 0 this one has reached y = -0.5 + 3.5 / 1.5, about 1.83, and so passes above the
  // corner.
  EXPECT_EQ(IsSegmentInBox({-1, -0.5}, {0.5, 3}, box), 0) << "passes the corner (0, 1) outside";
}

TEST(SelectionSimple, EnumeratesInIndexOrder) {
  Tessaron e;
  BuildGrid(e, 2);
  SelectionRec* sel = TIN_CreateSimpleSelection(&e);
  EXPECT_EQ(Enumerate(sel), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  e.SetTriangleOutside(3, 1);
  const TriangleSide c{3, 1}, d{4, 1};
  EXPECT_EQ(sel->accept(sel, &c, &c), 0);
  EXPECT_NE(sel->accept(sel, &d, &d), 0);
  TIN_DestroySelection(sel);
  TIN_DestroySelection(nullptr);
}

TEST(EngineSelection, InsideTrianglesCopiesAndClear) {
  Tessaron e;
  BuildGrid(e, 2);
  // With nothing selected the engine still hands out a record, which enumerates nothing and has to
  // be destroyed like any other.
  SelectionRec* empty = e.GetSelection();
  EXPECT_EQ(empty->first(empty), 0);
  TIN_DestroySelection(empty);

  e.SetTriangleOutside(2, 1);
  e.PutNodeZ(9, e.GetNodataValue());  // node 9 (2, 2): its triangles have no full elevation
  EXPECT_EQ(e.SelectInsideTriangles(), TinOk);
  EXPECT_EQ(e.m_selectedTriangleCount, 5);  // 7 and 8 hold node 9, 2 is outside
  EXPECT_EQ(e.SelectInsideTriangles(), TinOk);
  EXPECT_EQ(e.m_selectedTriangleCount, 0) << "counts what this call added";
  SelectionRec* sel = e.GetSelection();
  e.ClearTriangleSelection();  // the copy is independent
  EXPECT_EQ(e.m_selection, nullptr);
  EXPECT_EQ(Enumerate(sel), (std::vector<int>{1, 3, 4, 5, 6}));
  TIN_DestroySelection(sel);
  e.SelectInsideTriangles();  // freed with the engine
}

TEST(SelectionPoint, NeedsAnAcceptanceTest) {
  Tessaron e;
  BuildGrid(e, 2);
  const DDpoint p{0.5, 0.2};
  EXPECT_EQ(TIN_CreatePtSelection(&e, &p, nullptr), nullptr);
  // The search is prepared before the record is made, because the flood starts from the triangle
  // located under the point.
  e.PrepareSearch();
  SelectionRec* sel = TIN_CreatePtSelection(&e, &p, RejectAll);
  ASSERT_NE(sel, nullptr);
  const std::vector<int> got = Enumerate(sel);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], 1) << "the triangle under the point";
  TIN_DestroySelection(sel);
}

}  // namespace
