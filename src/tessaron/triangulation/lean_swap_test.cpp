/*
 * Runs the same edits on two engines, one with the lean swap loop on and one with it off, and
 * demands identical return codes and identical records. The first test reaches the loop through
 * line insertion, the second queues sides by hand and calls the restoration directly. The inputs
 * come from fixed seeds, so both engines see the same points and lines. The on/off switch and the
 * swap counters lie outside the engines, so the switch is turned back on after each run and the
 * counters are read as differences.
 */
#include "tessaron/triangulation/lean_swap.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/triangulation/breakline.h"
#include "tessaron/triangulation/bulk_build.h"
#include "tessaron/triangulation/edge_cursor.h"
#include "tessaron/triangulation/editing_internal.h"
#include "testing/fixtures.h"
#include "testing/records_snapshot.h"
#include "testing/tin_validator.h"

namespace {

using namespace tessaron::testing;

// Nodes and random line ends take their heights from this one plane; at (100, 200) it gives 2 - 2
// + 5 = 5.
float Plane(double x, double y) { return static_cast<float>(0.02 * x - 0.01 * y + 5.0); }

std::vector<DDDpoint> Uniform(int n, uint64_t seed, double lo, double hi) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<DDDpoint> pts(static_cast<size_t>(n));
  for (DDDpoint& p : pts) {
    p.x = u(rng), p.y = u(rng);
    p.z = Plane(p.x, p.y);
  }
  return pts;
}

// Random lines between random places (crossing each other, some from
// existing nodes, some beyond the hull), with every option.
void RandomLines(Tessaron& e, std::vector<int>& results, uint64_t seed, double lo, double hi) {
  // Seeded anew on every call, so the second engine gets the lines the first one got. The node
  // range is fixed here, before the lines can add nodes of their own.
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  std::uniform_int_distribution<int> pick(1, e.m_nodeCount);
  for (int i = 0; i < 60; ++i) {
    // Braced initializers are evaluated left to right, which fixes the coordinate each draw goes
    // to.
    DDDpoint a{u(rng), u(rng), 0}, b{u(rng), u(rng), 0};
    if (i % 4 == 0) {
      DDpoint q;
      e.GetNodeXY(pick(rng), &q);
      a.x = q.x, a.y = q.y;
    }
    a.z = Plane(a.x, a.y), b.z = Plane(b.x, b.y);
    TinFeature f;
    f.tagValue = i + 1;
    f.flags = i % 3 == 0 ? TinFeatureBreaksSurface : (i % 3 == 1 ? 0u : TinFeatureConstantZ);
    f.node1 = f.node2 = c_featureNodeAtPoint;
    results.push_back(e.AddLineZ(&a, &b, &f));
  }
}

// Both functions run once per engine, so they must do the same work each time and carry no state
// from one call to the next.
struct Case {
  std::string name;
  int batterySize;
  std::function<void(Tessaron&)> build;
  std::function<void(Tessaron&, std::vector<int>&)> lines;
  bool validDataCounts;
};

TEST(LeanSwapAwayEdges, WritesExactlyWhatTheGeneralStepsWrite) {
  const std::vector<DDDpoint> base = Uniform(3000, 1, 0, 1000);
  auto uniform = [&](Tessaron& e) {
    ASSERT_EQ(TIN_BuildFromPoints(&e, base.data(), static_cast<int>(base.size())), TinOk);
  };
  const std::vector<Case> cases = {
      {"crossing lines, battery", 200, uniform,
       [](Tessaron& e, std::vector<int>& r) { RandomLines(e, r, 2, 0, 1000); }, true},
      {"crossing lines, one search cursor", 1, uniform,
       [](Tessaron& e, std::vector<int>& r) { RandomLines(e, r, 3, 0, 1000); }, true},
      {"lines partly beyond the hull", 200, uniform,
       [](Tessaron& e, std::vector<int>& r) { RandomLines(e, r, 4, -150, 1150); }, true},
      {"special sides and an outside area", 200,
       [&](Tessaron& e) {
         uniform(e);
         AddEditAttributes(e, 9, true);
         e.StartTrackingModifiedArea();
       },
       [](Tessaron& e, std::vector<int>& r) { RandomLines(e, r, 5, 0, 1000); }, false},
      {"node to node", 200, uniform,
       [](Tessaron& e, std::vector<int>& r) {
         std::mt19937_64 rng(6);
         std::uniform_int_distribution<int> pick(1, e.m_nodeCount);
         for (int i = 0; i < 60; ++i) {
           TinFeature f;
           f.tagValue = i + 1;
           // The two picks may be the same node; whatever code comes back is kept and must match
           // on the other engine.
           r.push_back(e.AddNodeToNodeLine(&f, pick(rng), pick(rng)));
         }
       },
       true},
      {"grid, lines through nodes", 200, [](Tessaron& e) { BuildGrid(e, 40, 1.0, 2.0, 0.0); },
       [](Tessaron& e, std::vector<int>& r) {
         auto line = [&](double x1, double y1, double x2, double y2, int tag) {
           DDDpoint a{x1, y1, static_cast<float>(x1 + 2 * y1)}, b{x2, y2, static_cast<float>(x2 + 2 * y2)};
           TinFeature f;
           f.tagValue = tag;
           f.node1 = f.node2 = c_featureNodeAtPoint;
           r.push_back(e.AddLineZ(&a, &b, &f));
         };
         for (int i = 1; i < 40; i += 5) line(0, i, 39, i, 1);
         // Twelve lines fan out from one start, their far ends rising from y = 17 to 17 + 11 * 1.7
         // = 35.7.
         for (int i = 0; i < 12; ++i) line(0.5, 0.25, 38.5, 17 + i * 1.7, 2);
         // Eight nearly coincident lines: the far ends differ by 1e-9 in x, 7e-9 between the first
         // and the last.
         for (int i = 0; i < 8; ++i) line(3.3, 37.1, 36.6 - i * 1e-9, 2.2, 3);
         line(0, 39, 39, 0, 4);
       },
       true},
  };
  const LeanSwapCounts before = TIN_LeanSwapCounts();
  long long handOvers = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tessaron lean, general;
    std::vector<int> leanResults, generalResults;
    for (Tessaron* e : {&lean, &general}) {
      e->m_batterySize = k.batterySize;
      k.build(*e);
      ASSERT_EQ(e->PrepareSearch(), TinOk);
      e->m_triangulationMode = 1;
      const LeanSwapCounts start = TIN_LeanSwapCounts();
      // Set only around the lines, so that both engines are built under the same setting.
      TIN_SetLeanSwap(e == &lean);
      k.lines(*e, e == &lean ? leanResults : generalResults);
      TIN_SetLeanSwap(true);
      // Taken from the lean engine's run alone, so nothing the general run adds can help the check
      // at the end pass.
      if (e == &lean) handOvers += TIN_LeanSwapCounts().handOvers - start.handOvers;
    }
    // Lines may fail, as long as they fail with the same code on both engines.
    EXPECT_EQ(leanResults, generalResults);
    ExpectSameRecords(SnapshotRecords(lean), SnapshotRecords(general));
    ValidateOptions o;
    o.dataCounts = k.validDataCounts;
    // Equal records could still be equally wrong, so one of the two TINs is validated as well.
    EXPECT_TRUE(ValidateTin(lean, o));
  }
  // Both ways through the loop were taken.
  EXPECT_GT(TIN_LeanSwapCounts().swaps - before.swaps, 1000);
  // Without these minimums, summed over the cases, the comparison would also pass if the lean loop
  // were never entered.
  EXPECT_GT(TIN_LeanSwapCounts().restorationSwaps - before.restorationSwaps, 300);
  EXPECT_GT(handOvers, 10);
}

}  // namespace

// Sides made to fail the Delaunay test by a swap, then given an edge
// record: the restoration that closes a constrained piece swaps the tagged
// regular ones back, with their records, and keeps the special ones.
TEST(LeanRestoreAroundPiece, SwapsTaggedSidesAndKeepsSpecialOnesAsTheGeneralLoop) {
  const std::vector<DDDpoint> base = Uniform(2000, 7, 0, 1000);
  Tessaron lean, general;
  std::vector<TriangleSide> forced;
  for (Tessaron* e : {&lean, &general}) {
    ASSERT_EQ(TIN_BuildFromPoints(e, base.data(), static_cast<int>(base.size())), TinOk);
    ASSERT_EQ(e->PrepareSearch(), TinOk);
    e->m_triangulationMode = 1;
    // Refilled for each engine, since the sides belong to that engine's own triangles.
    forced.clear();
    for (int t = 5, i = 0; t <= e->m_triangleCount && forced.size() < 40; t += 37, ++i) {
      EdgeCursor_* c = e->AppendEdgeCursor(TriangleSide{t, 1 + i % 3});
      ASSERT_NE(c, nullptr);
      // Off the engine's queue at once: the cursor is used by hand here, and the queue is left for
      // the forced sides appended below.
      TIN_UnlinkEdgeCursor(e->m_edgeCursorHead, e->m_edgeCursorTail, c);
      e->LoadEdgeCursor(c, LoadAll);
      if (e->CheckSideConvex(c) != 0 && !c->isBoundary && e->SwapEdge(c, 0) == 0) {
        // Attribute and tag cycle together over six sides: i = 3 is special with tag 3, i = 4 a
        // surface break without tag, i = 5 regular with tag 5, and i = 2 regular without tag,
        // which gets no record.
        const int attribute = i % 3 == 0 ? c_edgeSpecial : (i % 3 == 1 ? c_edgeSurfaceBreak : c_edgeRegular);
        const int tag = i % 2 == 0 ? 0 : i;
        if (attribute != c_edgeRegular || tag != 0) e->UpdateEdgeInfo(TIN_EdgeCode(c->side.triangle, c->side.side), &attribute, &tag);
        forced.push_back(c->side);
      }
      e->RecycleEdgeCursor(c);
    }
    // Appended without loading, because the lean restoration runs only with unloaded cursors.
    for (const TriangleSide& s : forced) e->AppendEdgeCursor(s);
    TIN_SetLeanSwap(e == &lean);
    e->m_lineSwapMode = true;
    const LeanSwapCounts start = TIN_LeanSwapCounts();
    TIN_LeanRestoreAroundPiece(e);
    // Finishes what the lean pass left queued; with the switch off, the whole restoration falls to
    // this call.
    e->CheckEdges(1);
    e->m_lineSwapMode = false;
    TIN_SetLeanSwap(true);
    if (e == &lean) {
      EXPECT_GT(TIN_LeanSwapCounts().restorationSwaps - start.restorationSwaps, 5);
    }
  }
  ASSERT_GT(forced.size(), 20u);
  ExpectSameRecords(SnapshotRecords(lean), SnapshotRecords(general));
  EXPECT_TRUE(ValidateTin(lean));
  // Only the special sides still fail the test.
  long special = 0, type4 = 0, type2 = 0, tagged = 0;
  lean.GetSpecialEdgeCounts(true, &type4, &type2, &tagged);
  special = type4 + type2;
  // With no special side left, the limit below would be zero and the keeping of such sides
  // untested.
  EXPECT_GT(special, 0);
  EXPECT_LE(lean.CheckDelaunay(), 2 * special);
}
