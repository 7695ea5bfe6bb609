#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/battery.h"
#include "tessaron/triangulation/breakline.h"
#include "tessaron/triangulation/bulk_build.h"
#include "tessaron/triangulation/edge_cursor.h"
#include "tessaron/triangulation/editing_internal.h"
#include "testing/fixtures.h"
#include "testing/records_snapshot.h"
#include "testing/tin_validator.h"

namespace {

using namespace tessaron::testing;

std::vector<DDDpoint> Uniform(int n, double x0, double y0, double lo, double hi, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<DDDpoint> pts(static_cast<size_t>(n));
  for (DDDpoint& p : pts) {
    p.x = x0 + u(rng), p.y = y0 + u(rng);
    p.z = static_cast<float>(0.01 * (p.x - x0) + 0.02 * (p.y - y0));
  }
  return pts;
}

std::vector<DDDpoint> Grid(int m, double x0, double y0, double step, double offset) {
  std::vector<DDDpoint> pts;
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i) pts.push_back({x0 + (i + offset) * step, y0 + (j + offset) * step, float(i + j)});
  return pts;
}

// Points along a curve, in its order: the coherent case.
std::vector<DDDpoint> AlongCurve(int n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> g(0.0, 3.0);
  std::vector<DDDpoint> pts;
  for (int i = 0; i < n; ++i) {
    const double s = 1000.0 * i / n;
    pts.push_back({s + g(rng), 500.0 + 350.0 * std::sin(s / 90.0) + g(rng), float(s * 0.1)});
  }
  return pts;
}

// Points exactly on sides and nodes of the TIN as it stands.
std::vector<DDDpoint> OnSidesAndNodes(Tessaron& e, int n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> pick(1, e.m_triangleCount);
  std::vector<DDDpoint> pts;
  for (int i = 0; i < n; ++i) {
    DDpoint q[3];
    e.QueryTriangleXYs(pick(rng), q[0], q[1], q[2]);
    if (i % 3 == 0) pts.push_back({q[0].x, q[0].y, 7.0f});
    else pts.push_back({(q[1].x + q[2].x) / 2, (q[1].y + q[2].y) / 2, 7.0f});
  }
  return pts;
}

struct Case {
  const char* name;
  std::vector<DDDpoint> base;
  std::vector<DDDpoint> extra;
  int batterySize;
  bool attributes;
};

void Build(Tessaron& e, const Case& k) {
  e.m_batterySize = k.batterySize;
  ASSERT_EQ(TIN_BuildFromPoints(&e, k.base.data(), static_cast<int>(k.base.size())), TinOk);
  if (k.attributes) {
    AddEditAttributes(e, 7, false);
    e.StartTrackingModifiedArea();
  }
}

void Insert(Tessaron& e, std::vector<DDDpoint> pts, bool lean) {
  TIN_SetLeanRestoration(lean);
  for (DDDpoint& p : pts) e.AddPoint(&p);
  TIN_SetLeanRestoration(true);
}

TEST(LeanRestoration, WritesExactlyWhatTheGeneralLoopWrites) {
  std::vector<Case> cases = {
      {"uniform", Uniform(4000, 0, 0, 0, 1000, 1), Uniform(3000, 0, 0, -60, 1060, 2), 200, false},
      {"coherent", Uniform(4000, 0, 0, 0, 1000, 3), AlongCurve(3000, 4), 200, false},
      {"utm", Uniform(4000, 500000, 5000000, 0, 1000, 5), Uniform(3000, 500000, 5000000, -60, 1060, 6), 1, false},
      {"grid", Grid(60, 0, 0, 16, 0), Grid(59, 0, 0, 16, 0.5), 200, false},
      {"attributes", Uniform(4000, 0, 0, 0, 1000, 7), Uniform(3000, 0, 0, -60, 1060, 8), 200, true},
  };
  // Points on the sides and nodes of the base, and on the grid's lines.
  for (Case& k : cases) {
    Tessaron probe;
    Build(probe, k);
    const std::vector<DDDpoint> on = OnSidesAndNodes(probe, 600, 9);
    k.extra.insert(k.extra.end(), on.begin(), on.end());
    std::shuffle(k.extra.begin(), k.extra.end(), std::mt19937_64(10));
  }
  for (const DDDpoint& p : Grid(59, 0, 0, 16, 0)) cases[3].extra.push_back({p.x + 8, p.y, 1.0f});
  std::sort(cases[1].extra.begin(), cases[1].extra.end(), [](const DDDpoint& a, const DDDpoint& b) { return a.x < b.x; });

  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tessaron lean, general;
    Build(lean, k);
    Build(general, k);
    const LeanRestorationCounts before = TIN_LeanRestorationCounts();
    Insert(lean, k.extra, true);
    const LeanRestorationCounts mid = TIN_LeanRestorationCounts();
    Insert(general, k.extra, false);
    const LeanRestorationCounts after = TIN_LeanRestorationCounts();
    // Both lean paths taken (on the grid most points split sides, and
    // co-circular cells keep their diagonal).
    EXPECT_GT(mid.swaps - before.swaps, 100);
    EXPECT_GT(mid.splits - before.splits, 100);
    if (k.attributes) {
      EXPECT_GT(mid.handOvers - before.handOvers, 10);
    }
    EXPECT_EQ(after.swaps, mid.swaps);
    EXPECT_EQ(after.splits, mid.splits);
    EXPECT_GT(lean.m_nodeCount, static_cast<int>(k.base.size() + k.extra.size() / 2));
    ExpectSameRecords(SnapshotRecords(lean), SnapshotRecords(general));
    if (k.attributes) {
      // The data-node count adds one per inserted node; a hull fan over the
      // corners of an earlier outside fan makes those corners data nodes
      // uncounted, which a recount sees. The counts have tests of their
      // own: here the two paths are compared and the topology validated.
      ValidateOptions options;
      options.dataCounts = false;
      EXPECT_TRUE(ValidateTin(lean, options));
    } else {
      EXPECT_TRUE(ValidateDelaunayTin(lean));
      EXPECT_EQ(lean.CheckDelaunay(), 0);
    }
  }
}

// Breaklines insert their vertices and swap with the line's own queue
// beside the engine's; in both modes the records come out the same.
TEST(LeanRestoration, BreaklinesWriteWhatTheGeneralLoopWrites) {
  const std::vector<DDDpoint> base = Uniform(3000, 0, 0, 0, 1000, 13);
  const std::vector<DDDpoint> ends = Uniform(80, 0, 0, 20, 980, 14);
  for (const int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Tessaron lean, general;
    const LeanRestorationCounts before = TIN_LeanRestorationCounts();
    for (Tessaron* e : {&lean, &general}) {
      TIN_SetLeanRestoration(e == &lean);
      ASSERT_EQ(TIN_BuildFromPoints(e, base.data(), static_cast<int>(base.size())), TinOk);
      e->m_triangulationMode = mode;
      for (size_t i = 0; i + 1 < ends.size(); i += 2) {
        DDDpoint a = ends[i], b = ends[i + 1];
        TinFeature f;
        f.tagValue = static_cast<int>(i) + 1;
        f.flags = i % 4 == 0 ? TinFeatureBreaksSurface : 0u;
        f.node1 = f.node2 = c_featureNodeAtPoint;
        e->AddLineZ(&a, &b, &f);
      }
    }
    TIN_SetLeanRestoration(true);
    EXPECT_GT(TIN_LeanRestorationCounts().swaps - before.swaps, 100);
    ExpectSameRecords(SnapshotRecords(lean), SnapshotRecords(general));
    EXPECT_TRUE(ValidateTin(lean));
  }
}

unsigned char HostHook(EdgeCursor_* c) { return c->engine->CheckSideDelaunay(c); }

// A host's hook, or a cursor a host loaded itself, keeps the general loop.
TEST(LeanRestoration, HostHookAndLoadedCursorsKeepTheGeneralLoop) {
  const std::vector<DDDpoint> base = Uniform(500, 0, 0, 0, 100, 11);
  std::vector<DDDpoint> extra = Uniform(300, 0, 0, 5, 95, 12);
  Tessaron e;
  ASSERT_EQ(TIN_BuildFromPoints(&e, base.data(), static_cast<int>(base.size())), TinOk);
  e.m_delaunayCheck = HostHook;
  const LeanRestorationCounts before = TIN_LeanRestorationCounts();
  for (DDDpoint& p : extra) e.AddPoint(&p);
  EXPECT_EQ(TIN_LeanRestorationCounts().swaps, before.swaps);
  EXPECT_TRUE(ValidateDelaunayTin(e));

  e.m_delaunayCheck = nullptr;
  EdgeCursor_* c = e.AppendEdgeCursor(TriangleSide{1, 1});
  ASSERT_NE(c, nullptr);
  e.LoadEdgeCursor(c, LoadAll);
  e.CheckEdges(1);
  EXPECT_EQ(TIN_LeanRestorationCounts().swaps, before.swaps);
  EXPECT_EQ(e.m_edgeCursorHead, nullptr);
}

}  // namespace
