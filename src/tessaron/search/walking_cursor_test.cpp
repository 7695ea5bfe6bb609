/*
 * Exercises the walking cursor on small hand-built TINs: node and side snapping, leaving the hull,
 * search types, outside masks, cache invalidation and the guards that end a walk. A typical test
 * builds a mesh, calls PrepareSearch so that the engine's search and line cursors can be used,
 * moves a cursor and compares its hit fields and weights with hand-computed geometry. Because a
 * cursor remembers where its last walk ended, the order of moves within a test is part of its
 * setup. Step hooks are plain functions, so they report through namespace-level variables that the
 * test sets before the walk.
 */
#include "tessaron/search/walking_cursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tessaron/api/cursor_api.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/search/battery.h"
#include "tessaron/surface/linear_interpolation.h"
#include "testing/fixtures.h"
#include "testing/random.h"
#include "testing/tin_validator.h"

namespace {

using tessaron::testing::BuildGrid;
using tessaron::testing::BuildSixAroundNode;
using tessaron::testing::BuildTin;
using tessaron::testing::BuildTwoTriangles;

// The walk position expressed back in coordinates.
DDpoint Position(const TinCursor* c) {
  // The middle term pairs t0 with the second node and s0 with the third, following the r, t, s
  // node order. The 0-suffixed weights are used because after a walk past the hull they describe
  // the exit, not the requested point.
  return DDpoint{c->r0 * c->nodeXY[0].x + c->t0 * c->nodeXY[1].x + c->s0 * c->nodeXY[2].x,
                 c->r0 * c->nodeXY[0].y + c->t0 * c->nodeXY[1].y + c->s0 * c->nodeXY[2].y};
}

// Picks the weight that vanishes on the given side, so zero means the position is exactly on that
// side's line.
double SideWeight(const TinCursor* c, int side) { return side == 1 ? c->t : (side == 2 ? c->s : c->r); }

struct StepRecord {
  int status, startNode, endNode;
};
// Target of RecordStep, which cannot capture a local vector. Null turns recording off; a test must
// reset it before its vector goes out of scope.
std::vector<StepRecord>* g_steps = nullptr;
int RecordStep(TinCursor*, int* status, double, double, double, int startNode, int endNode) {
  // Copies the status and leaves *status alone: storing a value >= 0 there would end the walk
  // early.
  if (g_steps != nullptr) g_steps->push_back({*status, startNode, endNode});
  return 1;
}

TEST(MoveCursor, ExactNodeHitKeepsTheNode) {
  Tessaron e;
  BuildTwoTriangles(e);
  e.PrepareSearch();
  TinCursor* c = e.m_searchCursor;
  const DDpoint corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    DDpoint p = corners[n - 1];
    EXPECT_EQ(e.MoveCursor(c, &p), 0);
    // GetNodeHit yields the engine's node index, while the field nodeHit is a position 1..3 in the
    // triangle, hence the subtraction when it indexes nodeZ below.
    EXPECT_EQ(e.GetNodeHit(c), n);
    EXPECT_EQ(c->edgeHit, 0);
    EXPECT_EQ(c->point.x, p.x);
    EXPECT_EQ(c->point.y, p.y);
    EXPECT_EQ(c->nodeZ[c->nodeHit - 1], e.GetNodeZ(n));
  }
}

TEST(MoveCursor, SnappingCircle) {
  Tessaron e;
  BuildTin(e, {{0, 0, 1}, {0, 1, 2}, {0.0015, 0, 3}}, {{{1, 2, 3}}});
  e.PrepareSearch();
  // The tolerance exceeds half of the 0.0015 side between nodes 1 and 3, so their circles overlap.
  // The point (0.0006, 0.0001) is about 0.00061 from node 1 and 0.00091 from node 3: both qualify
  // and the distance decides.
  e.SetSnappingTolerance(0.001);
  TinCursor* c = e.m_searchCursor;
  struct Case {
    DDpoint p;
    int node;  // expected node index, 0 for none
  } cases[] = {
      {{0.0006, 0.0001}, 1},  // within the circles of nodes 1 and 3: the nearer
      {{0.0009, 0.0001}, 3},
      {{0.0003, 0.5}, 0},     // near a side, far from every node
      {{0.0, 0.9995}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.p.x);
    DDpoint p = k.p;
    e.MoveCursor(c, &p);
    EXPECT_EQ(e.GetNodeHit(c), k.node);
    if (k.node != 0) {
      DDpoint n;
      e.GetNodeXY(k.node, &n);
      EXPECT_EQ(c->point.x, n.x);
      EXPECT_EQ(c->point.y, n.y);
    }
  }
}

TEST(MoveCursor, SideHitZeroesTheSideWeight) {
  Tessaron e;
  BuildGrid(e, 4);
  e.PrepareSearch();
  TinCursor* c = e.m_searchCursor;
  // Covers cell diagonals, an interior horizontal and vertical side, and two hull sides, none at a
  // node.
  const DDpoint points[] = {{0.5, 0.5}, {1.5, 1.0}, {2.0, 2.5}, {3.25, 3.25}, {0.5, 0.0}, {4.0, 1.5}};
  for (const DDpoint& q : points) {
    SCOPED_TRACE(q.x * 10 + q.y);
    DDpoint p = q;
    EXPECT_EQ(e.MoveCursor(c, &p), 0);
    ASSERT_NE(c->edgeHit, 0);
    EXPECT_EQ(c->nodeHit, 0);
    // Compared exactly: a side hit must store a true zero, not a small remainder, and the weights
    // must still sum to 1 afterwards.
    EXPECT_EQ(SideWeight(c, c->edgeHit), 0.0);
    EXPECT_EQ(c->entrySide, c->edgeHit);
    EXPECT_NEAR(c->r + c->s + c->t, 1.0, 1e-12);
    DDpoint foot;
    EXPECT_EQ(e.QueryEdgeHitPoint(c, foot), 0);
    EXPECT_NEAR(foot.x, q.x, 1e-12);
    EXPECT_NEAR(foot.y, q.y, 1e-12);
  }
}

TEST(MoveCursor, CrossingThroughANodeSnapsOntoIt) {
  Tessaron e;
  BuildSixAroundNode(e);
  e.PrepareSearch();
  TinCursor* line = e.m_lineCursor;
  // The segment runs from 210 degrees to the opposite point, (-0.433, -0.25) to (0.433, 0.25), so
  // its midpoint is the origin, where it meets a node instead of a side.
  const double a = 210.0 * M_PI / 180.0;
  line->startPoint = DDpoint{0.5 * std::cos(a), 0.5 * std::sin(a)};
  ASSERT_EQ(TIN_SetLineCursor(line), 0);
  std::vector<StepRecord> steps;
  g_steps = &steps;
  TIN_SetCursorDiving(&e, nullptr, RecordStep, nullptr);
  const DDpoint from = line->startPoint;
  const DDpoint to{-from.x, -from.y};
  TIN_FollowLine(&e, &from, &to);
  g_steps = nullptr;
  // Reading the hooks also removes them from the engine, so this call with null outputs serves as
  // cleanup.
  TIN_GetCursorDiving(&e, nullptr, nullptr, nullptr);
  bool reached = false, leftFromNode = false;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].endNode != 0) reached = true;
    // Tested after `reached` is updated, so a departure from a node counts only once some step,
    // this one included, has ended at a node.
    if (reached && steps[i].startNode != 0) leftFromNode = true;
  }
  EXPECT_TRUE(reached);
  EXPECT_TRUE(leftFromNode);
  EXPECT_EQ(steps.back().status, 0);
  EXPECT_NEAR(line->point.x, to.x, 1e-15);
  EXPECT_EQ(line->nodeHit, 0);
}

TEST(MoveCursor, BeyondTheHullParksAtTheExit) {
  Tessaron e;
  BuildTwoTriangles(e);
  e.PrepareSearch();
  TinCursor* c = e.m_searchCursor;
  struct Case {
    DDpoint p;
    bool onSide;
  } cases[] = {{{3.0, 0.25}, false}, {{1.0 + 1e-10, 0.75}, true}, {{0.5, -2.0}, false}, {{-0.5, 0.5}, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.p.x + k.p.y);
    // Each case walks from the same interior point; otherwise the exit would depend on where the
    // previous case parked the cursor.
    DDpoint start{0.6, 0.5};
    e.MoveCursor(c, &start);
    DDpoint p = k.p;
    EXPECT_EQ(e.MoveCursor(c, &p), 0);
    EXPECT_TRUE(c->outsideDataArea);
    ASSERT_NE(c->exitSide, 0);
    // The second case is only 1e-10 beyond x = 1, within the 1e-8 weight tolerance, so it counts
    // as lying on the exit side although it is still reported outside.
    EXPECT_EQ(c->edgeHit, k.onSide ? c->exitSide : 0);
    // The cursor stands where the segment from (0.6, 0.5) leaves the square.
    const DDpoint at = Position(c);
    // Fraction of the segment at which it meets the square. For (3, 0.25) it is 0.4 / 2.4 = 1/6,
    // giving the exit (1, 0.4583); for (0.5, -2) it is 0.5 / 2.5 = 0.2, giving (0.58, 0).
    const double u = p.x > 1 ? (1 - 0.6) / (p.x - 0.6) : (p.x < 0 ? (0 - 0.6) / (p.x - 0.6) : (0 - 0.5) / (p.y - 0.5));
    EXPECT_NEAR(at.x, 0.6 + u * (p.x - 0.6), 1e-9);
    EXPECT_NEAR(at.y, 0.5 + u * (p.y - 0.5), 1e-9);
    EXPECT_EQ(TIN_Linear(c), e.GetNodataValue());
  }
}

TEST(MoveCursor, SearchTypes) {
  const float N = -3.4028235e38f;
  // Triangle 1 = (1, 3, 2) is (0,0) (1,1) (1,0); node 1 at the origin lacks
  // an elevation in the data-node case.
  struct Case {
    TinSearchType type;
    DDpoint p;
    bool originNodata;
    int nodeHit, edgeHit;
  } cases[] = {
      {SearchForceEdge, {0.7, 0.2}, false, 0, 1},          // nearest side: y = 0
      {SearchDefault, {0.7, 0.2}, false, 0, 0},
      {SearchDataNodes, {0.9, 0.5}, true, 0, 0},            // two data nodes: no snap
      {SearchDefault, {1 - 2e-12, 0.5e-12}, true, 0, 3},    // prefers the side with elevations
      {SearchForInterpolation, {1 - 2e-12, 0.5e-12}, true, 0, 1},  // weights only
  };
  // In the last two cases the point is 0.5e-12 from side 1 (y = 0) and 2e-12 from side 3 (x = 1).
  // Side 1 is nearer but ends at the origin, which has no elevation, so SearchDefault takes side 3
  // while SearchForInterpolation keeps side 1.
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.type));
    Tessaron e;
    BuildTin(e, {{0, 0, k.originNodata ? N : 0.f}, {1, 0, 1}, {1, 1, 3}, {0, 1, 2}}, {{{1, 3, 2}}, {{1, 4, 3}}});
    e.PrepareSearch();
    e.SetSearchType(k.type);
    DDpoint p = k.p;
    e.MoveCursor(e.m_searchCursor, &p);
    EXPECT_EQ(e.m_searchCursor->triangle, 1);
    EXPECT_EQ(e.m_searchCursor->nodeHit, k.nodeHit);
    EXPECT_EQ(e.m_searchCursor->edgeHit, k.edgeHit);
  }
  // Only node 2 of triangle 1 (index 3) carries an elevation: every point
  // inside snaps to it.
  Tessaron e;
  BuildTin(e, {{0, 0, N}, {1, 0, N}, {1, 1, 3}, {0, 1, N}}, {{{1, 3, 2}}, {{1, 4, 3}}});
  e.PrepareSearch();
  e.SetSearchType(SearchDataNodes);
  // Distance does not matter here: (0.2, 0.1) is about 1.2 from node 3 and much closer to node 1,
  // yet it must snap to node 3.
  for (const DDpoint& q : {DDpoint{0.7, 0.2}, DDpoint{0.2, 0.1}, DDpoint{0.95, 0.9}}) {
    DDpoint p = q;
    e.MoveCursor(e.m_searchCursor, &p);
    EXPECT_EQ(e.GetNodeHit(e.m_searchCursor), 3);
    EXPECT_EQ(e.m_searchCursor->point.x, 1.0);
    EXPECT_EQ(e.m_searchCursor->point.y, 1.0);
  }
}

// Two triangles that both claim the point lies beyond their shared side
// (broken geometry): the walk bounces and the guard settles it.
void BuildBouncingPair(Tessaron& e) {
  // Both triangles have the diagonal from (0, 0) to (1, 1) as side 2 and their third node below
  // it, so they overlap instead of lying on opposite sides.
  BuildTin(e, {{0, 0, 0}, {1, 0, 1}, {1, 1, 3}, {0.9, 0.2, 1}}, {{{1, 3, 2}}, {{1, 3, 4}}});
  // Entry 1 of each array describes side 2: each triangle names the other's side 2 as neighbour,
  // and the remaining sides are hull.
  TriNeighbor a[3] = {{0, 0}, {2, 2}, {0, 0}}, b[3] = {{0, 0}, {1, 2}, {0, 0}};
  e.PutRegularTriangleEdges(1, a);
  e.PutRegularTriangleEdges(2, b);
}

TEST(MoveCursor, BounceGuardSettles) {
  for (bool outside : {false, true}) {
    SCOPED_TRACE(outside);
    Tessaron e;
    BuildBouncingPair(e);
    if (outside) e.SetTriangleOutside(2, 1);
    e.PrepareSearch();
    TinCursor* c = e.m_searchCursor;
    // Above the diagonal, hence beyond side 2 of both triangles.
    DDpoint p{0.2, 0.8};
    EXPECT_EQ(e.MoveCursor(c, &p), 0);
    EXPECT_EQ(c->edgeHit, 2);
    EXPECT_EQ(c->nodeHit, 0);
    EXPECT_EQ(c->nextTriangle, 0);
    // The bounce is settled by its own rule, well before the general step limit that sets this
    // flag.
    EXPECT_FALSE(c->loopGuardHit);
    // The walk starts in triangle 1 and settles at the third return, in
    // triangle 2; when that one is outside the data area it takes one more.
    EXPECT_EQ(c->triangle, outside ? 1 : 2);
  }
}

TEST(MoveCursor, EmptyEngineReportsOutside) {
  Tessaron e;
  e.PrepareSearch();
  DDpoint p{1, 2};
  EXPECT_EQ(e.MoveCursor(e.m_searchCursor, &p), 0);
  EXPECT_TRUE(e.m_searchCursor->outsideDataArea);
}

TEST(MoveCursor, SideBetweenOutsideAndInsideIsInside) {
  for (int outsideTriangle : {1, 2}) {
    SCOPED_TRACE(outsideTriangle);
    Tessaron e;
    BuildTwoTriangles(e);
    e.SetTriangleOutside(outsideTriangle, 1);
    e.PrepareSearch();
    // Both points lie on the shared diagonal, so the result must not depend on which of the two
    // triangles is masked.
    for (const DDpoint& q : {DDpoint{0.5, 0.5}, DDpoint{0.25, 0.25}}) {
      DDpoint p = q;
      e.MoveCursor(e.m_searchCursor, &p);
      ASSERT_NE(e.m_searchCursor->edgeHit, 0);
      EXPECT_FALSE(e.m_searchCursor->outsideDataArea);
    }
    // An interior point of the masked triangle: x = 0.8 is below the diagonal in triangle 1, x =
    // 0.2 above it in triangle 2.
    DDpoint in{outsideTriangle == 1 ? 0.8 : 0.2, 0.5};
    e.MoveCursor(e.m_searchCursor, &in);
    EXPECT_TRUE(e.m_searchCursor->outsideDataArea);
  }
}

TEST(TinCursor, InvalidationByZFactorAndEdits) {
  Tessaron e;
  BuildTwoTriangles(e);
  // Set before PrepareSearch, which creates the battery.
  e.m_batterySize = 4;
  e.PrepareSearch();
  ASSERT_NE(e.m_battery, nullptr);
  TinCursor* s = e.m_searchCursor;
  TinCursor* line = e.m_lineCursor;
  DDpoint below{0.8, 0.2}, above{0.2, 0.8};
  e.MoveCursor(s, &below);
  e.MoveCursor(line, &above);
  ASSERT_EQ(s->triangle, 1);
  ASSERT_EQ(line->triangle, 2);
  EXPECT_FALSE(s->invalid);
  const float z = TIN_LinearInterpolation(s);

  // Cached node elevations already include the Z factor, so changing it makes every cursor's copy
  // stale.
  e.SetZFactor(2.0f);
  EXPECT_TRUE(s->invalid);
  EXPECT_TRUE(line->invalid);
  TinBattery* b = e.m_battery;
  // The array holds eight more cursors than there are cells, and these must be invalidated too.
  for (int i = 0; i < b->columns * b->rows + 8; ++i) EXPECT_TRUE(b->cursors[i]->invalid);
  e.MoveCursor(s, &below);
  EXPECT_FALSE(s->invalid);
  EXPECT_FLOAT_EQ(TIN_LinearInterpolation(s), 2 * z);
  // Reloads the line cursor as well, so that the flag checked after the next call reflects that
  // call alone.
  e.MoveCursor(line, &above);

  // Only the cursors on the named triangles.
  const XYbox box{0, 0, 1, 1};
  TIN_InvalidCursor(&e, &box, 1, 0);
  EXPECT_TRUE(s->invalid);
  EXPECT_FALSE(line->invalid);
  e.MoveCursor(s, &below);
  TIN_InvalidCursor(&e, &box, 2, 5);
  EXPECT_FALSE(s->invalid);
  // The line cursor was reloaded at its own point at once, hooks kept.
  EXPECT_FALSE(line->invalid);
  EXPECT_EQ(line->triangle, 2);
  EXPECT_NEAR(Position(line).x, 0.2, 1e-12);
  EXPECT_NEAR(Position(line).y, 0.8, 1e-12);

  // Battery cells: a box away from a cell leaves its cursor alone.
  for (int i = 0; i < b->columns * b->rows + 8; ++i) b->cursors[i]->invalid = false;
  TinCursor* far = TIN_WhichCursor(b, &above);
  // Both boxes below are passed with this same triangle, so only the box can explain the different
  // outcomes: the first is far from (0.2, 0.8), the second contains it.
  const int t = far->triangle;
  const XYbox corner{0.9, 0.0, 1.0, 0.05};
  TIN_InvalidCursor(&e, &corner, t, 0);
  EXPECT_FALSE(far->invalid);
  const XYbox over{0.1, 0.7, 0.3, 0.9};
  TIN_InvalidCursor(&e, &over, t, 0);
  EXPECT_TRUE(far->invalid);
  EXPECT_TRUE(tessaron::testing::ValidateTin(e));
}

TEST(TinCursor, FlatFunctions) {
  Tessaron e;
  BuildSixAroundNode(e);
  e.PrepareSearch();
  EXPECT_EQ(TIN_SetLineCursor(nullptr), -1);
  TIN_SetCursorDiving(&e, nullptr, RecordStep, nullptr);
  TinDiveHook start = nullptr, end = nullptr;
  TinDiveStepHook step = nullptr;
  TIN_GetCursorDiving(&e, &start, &step, &end);
  EXPECT_EQ(step, RecordStep);
  // The first read handed the hooks over and cleared them, so the second finds none.
  TIN_GetCursorDiving(&e, &start, &step, &end);
  EXPECT_EQ(step, nullptr);
  EXPECT_EQ(start, nullptr);
  EXPECT_EQ(end, nullptr);

  TinCursor* c = TIN_CreateCursor(&e);
  EXPECT_EQ(c->nextTriangle, 1);
  EXPECT_EQ(c->triangle, c_cursorNeverLoaded);
  EXPECT_DOUBLE_EQ(c->r0, 1.0 / 3.0);
  DDpoint p{0.3, 0.1};
  e.MoveCursor(c, &p);
  EXPECT_EQ(e.GetNodeHit(c), 0);
  DDpoint onNode{c->nodeXY[0].x + 1e-13, c->nodeXY[0].y};
  EXPECT_EQ(e.CheckNodeHit(c, onNode), 1);
  DDpoint away{0.3, 0.1};
  EXPECT_EQ(e.CheckNodeHit(c, away), 0);
  // Side 2 runs from node 1 to node 2.
  DDpoint nearEnd{c->nodeXY[1].x - 1e-13, c->nodeXY[1].y};
  // With a side given, the result is still a node position in the triangle: 2, the end that the
  // point is 1e-13 away from.
  EXPECT_EQ(e.CheckNodeHit(c, 2, nearEnd), 2);
  EXPECT_EQ(e.CheckNodeHit(c, 3, away), 0);

  e.StartTrackingModifiedArea();
  e.TrackModifiedArea(c);
  const Extent2D area = e.GetModifiedArea();
  EXPECT_EQ(area.xmin, std::fmin(std::fmin(c->nodeXY[0].x, c->nodeXY[1].x), c->nodeXY[2].x));
  EXPECT_EQ(area.ymax, std::fmax(std::fmax(c->nodeXY[0].y, c->nodeXY[1].y), c->nodeXY[2].y));

  // The centre node touches the data area while one triangle around it is inside.
  for (int t = 1; t <= 6; ++t) e.SetTriangleOutside(t, t == 4 ? 0 : 1);
  // The cursor caches the mask state of its triangle, so it is refreshed by hand after the masks
  // change without a new walk.
  c->triangleOutside = e.HasOutsideMask(c->triangle);
  ASSERT_TRUE(c->triangleOutside);
  EXPECT_TRUE(TIN_NodeInside(c, 1));
  // Masks the last inside triangle around the node, after which nothing connects it to the data
  // area.
  e.SetTriangleOutside(4, 1);
  EXPECT_FALSE(TIN_NodeInside(c, 1));
  EXPECT_EQ(TIN_DestroyCursor(c), 0);
  EXPECT_EQ(TIN_DestroyCursor(nullptr), 0);
  EXPECT_EQ(TIN_InvalAllCursors(&e), 0);
  EXPECT_TRUE(e.m_searchCursor->invalid);
}

TEST(MoveCursor, LocatesLikeBruteForce) {
  Tessaron e;
  BuildGrid(e, 12);
  e.PrepareSearch();
  // A fixed seed keeps the 2000 points the same on each run.
  tessaron::testing::TestRandom rng(12345);
  for (int i = 0; i < 2000; ++i) {
    DDpoint p{rng.Next() * 12, rng.Next() * 12};
    TinCursor* c = TIN_Search(&e, &p);
    ASSERT_EQ(c->exitSide, 0);
    // The located triangle holds the point within rounding.
    DDpoint a, b, d;
    e.QueryTriangleXYs(c->triangle, a, b, d);
    // Cross product of the side and the point, negative to the right of u to v. Nodes run
    // clockwise, so an inside point gives values <= 0 on all three sides; 1e-12 allows for points
    // on a side.
    auto side = [&p](const DDpoint& u, const DDpoint& v) {
      return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x);
    };
    EXPECT_LE(side(a, b), 1e-12);
    EXPECT_LE(side(b, d), 1e-12);
    EXPECT_LE(side(d, a), 1e-12);
  }
}

}  // namespace

namespace {

// Counts hook calls across walks, so it is reset just before the walk being measured.
long g_crossings = 0;
int CountCrossing(TinCursor*, int*, double, double, double, int, int) {
  ++g_crossings;
  return 1;
}

// Records each in range that lead in circles (every triangle a copy of the
// first, every side leading on to the next triangle): a walk that is never checked must still end
// after a few times the triangle count, not after millions of steps.
TEST(MoveCursor, AWalkOverDamagedTopologyEndsWithinTheTriangleCount) {
  Tessaron e;
  BuildGrid(e, 20);
  e.PrepareSearch();
  const TriNodes first = e.m_tnod.GetElement(1);
  const int n = e.m_triangleCount;
  for (int t = 1; t <= n; ++t) {
    e.m_tnod.PutElement(first, t);
    // Chains the triangles into a ring: t leads to t + 1 and the last one back to 1.
    const int next = t % n + 1;
    // Written straight into the records as one-way links: the next triangle leads onward, not
    // back, so the walk circles instead of bouncing between two triangles.
    e.m_tedg.PutElement(TriangleEdgesRecord{{TIN_EdgeCode(next, 2), TIN_EdgeCode(next, 3), TIN_EdgeCode(next, 1)}}, t);
  }
  TinCursor* c = TIN_CreateCursor(&e);
  c->diveStep = CountCrossing;
  const DDpoint far{15.5, 17.25};
  g_crossings = 0;
  e.MoveCursor(c, &far);
  EXPECT_TRUE(c->loopGuardHit);
  // The limit must grow with the mesh: 100 triangles would allow 464 steps.
  EXPECT_LE(g_crossings, 4L * e.m_triangleCount + 64);
  TIN_DestroyCursor(c);
}

}  // namespace
