#include "tessaron/surface/natural_neighbor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/triangulation/bulk_build.h"
#include "testing/fixtures.h"
#include "testing/tin_validator.h"

namespace {

using tessaron::testing::BuildGrid;
using tessaron::testing::BuildTin;
using tessaron::testing::StrictlyInCircle;

// z = 0.5 x - 0.25 y + 10: exact in float on coordinates that are
// multiples of 1/64 below 128.
double Plane(double x, double y) { return 0.5 * x - 0.25 * y + 10.0; }

std::vector<DDDpoint> RandomPoints(uint64_t seed, int n, bool clustered, bool onPlane) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 100.0);
  std::normal_distribution<double> spread(0.0, 3.0);
  std::vector<DDpoint> centres;
  for (int i = 0; i < 6; ++i) centres.push_back({u(rng), u(rng)});
  std::vector<DDDpoint> pts;
  for (int i = 0; i < n; ++i) {
    double x = u(rng), y = u(rng);
    if (clustered && i % 4 != 0) {
      const DDpoint& c = centres[i % centres.size()];
      x = std::clamp(c.x + spread(rng), 0.0, 100.0);
      y = std::clamp(c.y + spread(rng), 0.0, 100.0);
    }
    if (onPlane) x = std::round(x * 64.0) / 64.0, y = std::round(y * 64.0) / 64.0;
    const float z = onPlane ? static_cast<float>(Plane(x, y)) : static_cast<float>(std::sin(x / 7.0) * 20.0 + y);
    pts.push_back({x, y, z});
  }
  return pts;
}

void Build(Tessaron& e, const std::vector<DDDpoint>& pts) {
  ASSERT_EQ(TIN_BuildFromPoints(&e, pts.data(), static_cast<int>(pts.size())), TinOk);
}

// Area of the Voronoi cell P would get among the nodes, by clipping a large
// box with the bisector of P and every node.
double VoronoiCellArea(Tessaron& e, const DDpoint& P) {
  std::vector<DDpoint> poly{{P.x - 1e4, P.y - 1e4}, {P.x + 1e4, P.y - 1e4}, {P.x + 1e4, P.y + 1e4}, {P.x - 1e4, P.y + 1e4}};
  for (int n = 1; n <= e.m_nodeCount; ++n) {
    DDpoint q;
    e.GetNodeXY(n, &q);
    // Keep x with (q - P).(x - m) <= 0, m the midpoint.
    const double nx = q.x - P.x, ny = q.y - P.y, mx = (q.x + P.x) / 2, my = (q.y + P.y) / 2;
    auto f = [&](const DDpoint& x) { return nx * (x.x - mx) + ny * (x.y - my); };
    std::vector<DDpoint> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const DDpoint& a = poly[i];
      const DDpoint& b = poly[(i + 1) % poly.size()];
      const double fa = f(a), fb = f(b);
      if (fa <= 0) out.push_back(a);
      if ((fa < 0 && fb > 0) || (fa > 0 && fb < 0)) {
        const double t = fa / (fa - fb);
        out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
      }
    }
    poly.swap(out);
  }
  double area = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const DDpoint& a = poly[i];
    const DDpoint& b = poly[(i + 1) % poly.size()];
    area += a.x * b.y - a.y * b.x;
  }
  return std::fabs(area) / 2;
}

// The cavity by brute force: every triangle whose circumcircle strictly
// holds the point (the TIN is Delaunay and has no breaklines).
std::set<int32_t> BruteCavity(Tessaron& e, const DDpoint& p) {
  std::set<int32_t> out;
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    DDpoint a, b, c;
    e.QueryTriangleXYs(t, a, b, c);
    if (StrictlyInCircle(a.x, a.y, b.x, b.y, c.x, c.y, p.x, p.y)) out.insert(t);
  }
  return out;
}

// An n x n grid of cells of the given size, split like BuildGrid's, its
// inner nodes moved at random by up to `jitter` (seeded); node (i, j) has
// index j (n + 1) + i + 1 and elevation i + j.
int GridNode(int n, int i, int j) { return j * (n + 1) + i + 1; }

void ScaledGrid(Tessaron& e, int n, double cell, double jitter, uint64_t seed) {
  auto id = [n](int i, int j) { return GridNode(n, i, j); };
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> move(-jitter, jitter);
  std::vector<DDDpoint> nodes;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const bool inner = i > 0 && i < n && j > 0 && j < n;
      const double dx = inner && jitter > 0 ? move(rng) : 0.0, dy = inner && jitter > 0 ? move(rng) : 0.0;
      nodes.push_back({cell * i + dx, cell * j + dy, static_cast<float>(i + j)});
    }
  std::vector<TriNodes> triangles;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      triangles.push_back({{id(i, j), id(i + 1, j + 1), id(i + 1, j)}});
      triangles.push_back({{id(i, j), id(i, j + 1), id(i + 1, j + 1)}});
    }
  BuildTin(e, nodes, triangles);
}

TEST(QueryNeighborsAndWeights, SibsonWeightsOnRandomAndClusteredPoints) {
  for (bool clustered : {false, true}) {
    SCOPED_TRACE(clustered ? "clustered" : "uniform");
    Tessaron e;
    Build(e, RandomPoints(clustered ? 62 : 61, 300, clustered, true));
    TinSimpleArray<int32_t> nodes;
    TinSimpleArray<double> weights;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(5.0, 95.0);
    int answered = 0;
    for (int i = 0; i < 300; ++i) {
      const DDpoint P{u(rng), u(rng)};
      double W = -1;
      const TinErr r = e.QueryNeighborsAndWeights(P.x, P.y, true, false, W, nodes, weights);
      if (r == TinNothingDone) continue;  // beyond the hull of the clusters
      ASSERT_EQ(r, TinOk);
      ++answered;
      // Positive weights summing to the would-be Voronoi cell, centred on P
      // (linear precision), on exactly the nodes of the cavity.
      double sx = 0, sy = 0, sum = 0;
      std::set<int32_t> cavityNodes;
      for (int32_t t : BruteCavity(e, P)) {
        TriNodes tn;
        e.GetTriangleNodes(t, &tn);
        cavityNodes.insert(tn.node, tn.node + 3);
      }
      std::set<int32_t> got;
      for (int k = 1; k <= nodes.GetCount(); ++k) {
        const double w = weights.Get(k);
        EXPECT_GT(w, 0.0);
        DDpoint q;
        e.GetNodeXY(nodes.Get(k), &q);
        sx += w * q.x, sy += w * q.y, sum += w;
        got.insert(nodes.Get(k));
      }
      EXPECT_EQ(got.size(), static_cast<size_t>(nodes.GetCount())) << "a node listed twice";
      EXPECT_EQ(got, cavityNodes);
      EXPECT_NEAR(sum, W, 1e-12 * W);
      EXPECT_NEAR(W, VoronoiCellArea(e, P), 1e-9 * W);
      EXPECT_NEAR(sx / W, P.x, 1e-9);
      EXPECT_NEAR(sy / W, P.y, 1e-9);
      // The plane comes back.
      double z = 0;
      ASSERT_EQ(e.GetNaturalNeighborZ(P.x, P.y, false, z), TinOk);
      EXPECT_NEAR(z, Plane(P.x, P.y), 1e-9);
    }
    EXPECT_GT(answered, 100);
  }
}

TEST(GetNaturalNeighborZ, NodesExactlyAndContinuousAcrossEdges) {
  Tessaron e;
  Build(e, RandomPoints(5, 200, false, false));
  // Every node gives its own elevation exactly.
  for (int n = 1; n <= e.m_nodeCount; ++n) {
    DDDpoint q;
    e.GetNodeXYZ(n, &q);
    double z = 0;
    ASSERT_EQ(e.GetNaturalNeighborZ(q.x, q.y, false, z), TinOk);
    EXPECT_EQ(z, static_cast<double>(q.z)) << "node " << n;
  }
  // Just either side of the middle of interior sides the values agree:
  // the surface has no crease to step over.
  int sides = 0;
  for (int t = 1; t <= e.m_triangleCount && sides < 100; ++t) {
    for (int k = 0; k < 3; ++k) {
      EdgeInfo info;
      e.GetEdgeInfo(t, k, &info);
      if (info.triangle == 0) continue;
      DDpoint p[3];
      e.QueryTriangleXYs(t, p[0], p[1], p[2]);
      const DDpoint& a = p[(k + 2) % 3];
      const DDpoint& b = p[k];
      const double len = std::hypot(b.x - a.x, b.y - a.y);
      const double nx = (a.y - b.y) / len, ny = (b.x - a.x) / len;
      const DDpoint m{(a.x + b.x) / 2, (a.y + b.y) / 2};
      // z at m + h n for h = -2e-4, -1e-4, -1e-6, 1e-6, 1e-4, 2e-4.
      const double h[6] = {-2e-4, -1e-4, -1e-6, 1e-6, 1e-4, 2e-4};
      double z[6];
      for (int j = 0; j < 6; ++j) ASSERT_EQ(e.GetNaturalNeighborZ(m.x + h[j] * nx, m.y + h[j] * ny, false, z[j]), TinOk);
      EXPECT_NEAR(z[2], z[3], 1e-4) << "triangle " << t << " side " << k + 1;
      // No crease either, unlike the planar surface: the slopes on the two
      // sides agree.
      const double left = (z[1] - z[0]) / 1e-4, right = (z[5] - z[4]) / 1e-4;
      EXPECT_NEAR(left, right, 0.05) << "triangle " << t << " side " << k + 1;
      ++sides;
    }
  }
}

TEST(GetNaturalNeighborZ, FlatSurfaceAndNoValueCases) {
  std::vector<DDDpoint> pts = RandomPoints(9, 100, false, false);
  for (DDDpoint& p : pts) p.z = 0.1f;
  Tessaron e;
  Build(e, pts);
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(10.0, 90.0);
  for (int i = 0; i < 100; ++i) {
    double z = 0;
    ASSERT_EQ(e.GetNaturalNeighborZ(u(rng), u(rng), false, z), TinOk);
    EXPECT_EQ(z, static_cast<double>(0.1f));
  }

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double x, y;
  } cases[] = {{"beyond the hull", -5.0, 50.0}, {"far away", 1e300, -1e300}, {"NaN", nan, 1.0}, {"infinite", 1.0, inf}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double z = 123.0;
    EXPECT_EQ(e.GetNaturalNeighborZ(c.x, c.y, true, z), TinNothingDone);
    EXPECT_EQ(z, 123.0);
    for (InterpolationType type : {Minimum, Maximum, ClosestToMean, Nearest, InverseDistance}) {
      DDDpoint p{c.x, c.y, 5.0f};
      EXPECT_EQ(e.GetNaturalNeighborConflationZ(p, true, type), TinNothingDone);
      EXPECT_EQ(p.z, e.GetNodataValue());
    }
    const DDpoint q{c.x, c.y};
    EXPECT_EQ(TIN_InterpolateByType(&e, &q, NaturalNeighbor), e.GetNodataValue());
  }

  // Refused while the engine is in its constrained mode, but for Nearest.
  e.m_triangulationMode = 1;
  double z = 0;
  EXPECT_EQ(e.GetNaturalNeighborZ(50.0, 50.0, false, z), TinNotSupported);
  DDDpoint p{50.0, 50.0, 0.0f};
  EXPECT_EQ(e.GetNaturalNeighborConflationZ(p, false, Minimum), TinNotSupported);
  EXPECT_EQ(e.GetNaturalNeighborConflationZ(p, false, Nearest), TinOk);
  EXPECT_EQ(p.z, 0.1f);
}

TEST(QueryTriangleNeighborhood, CoCircularNeighbourIsLeftOut) {
  // A grid of 10 x 10 cells: the point (8, 6) lies exactly on the circle of
  // the cell to its right (centre (15, 5), radius^2 50).
  Tessaron e;
  ScaledGrid(e, 3, 10.0, 0.0, 0);
  auto id = [](int i, int j) { return GridNode(3, i, j); };
  ASSERT_EQ(e.PrepareSearch(), TinOk);
  TinSimpleArray<int32_t> cavity;
  e.QueryTriangleNeighborhood(8.0, 6.0, 1, true, cavity);
  std::set<int32_t> got(cavity.Data(), cavity.Data() + cavity.GetCount());
  EXPECT_EQ(got, (std::set<int32_t>{1, 2}));
  EXPECT_EQ(cavity.Get(1), 1);

  TinSimpleArray<int32_t> nn;
  TinSimpleArray<double> w;
  double W = 0;
  ASSERT_EQ(e.QueryNeighborsAndWeights(8.0, 6.0, true, false, W, nn, w), TinOk);
  std::set<int32_t> neighbours(nn.Data(), nn.Data() + nn.GetCount());
  EXPECT_EQ(neighbours, (std::set<int32_t>{id(0, 0), id(1, 0), id(1, 1), id(0, 1)}));
}

TEST(QueryNeighborsAndWeights, BreaklinesAndDataAreaStopTheCavity) {
  // On a 6 x 6 grid, the vertical line x = 3 breaks the surface.
  Tessaron e;
  BuildGrid(e, 6);
  ASSERT_EQ(e.PrepareSearch(), TinOk);
  const int breaking = c_edgeSurfaceBreak;
  auto nodeX = [&e](int32_t node) {
    DDpoint q;
    e.GetNodeXY(node, &q);
    return q.x;
  };
  for (int t = 1; t <= e.m_triangleCount; ++t)
    for (int k = 1; k <= 3; ++k) {
      TriNodes tn;
      e.GetTriangleNodes(t, &tn);
      if (nodeX(tn.node[(k + 1) % 3]) == 3.0 && nodeX(tn.node[k - 1]) == 3.0)
        e.UpdateEdgeInfo(TIN_EdgeCode(t, k), &breaking, nullptr);
    }
  TinSimpleArray<int32_t> nodes;
  TinSimpleArray<double> weights;
  double W = 0;
  // Just left of the line: with breaks honoured nothing beyond it counts.
  ASSERT_EQ(e.QueryNeighborsAndWeights(2.9, 2.3, true, false, W, nodes, weights), TinOk);
  for (int k = 1; k <= nodes.GetCount(); ++k) EXPECT_LE(nodeX(nodes.Get(k)), 3.0);
  ASSERT_EQ(e.QueryNeighborsAndWeights(2.9, 2.3, false, false, W, nodes, weights), TinOk);
  bool beyond = false;
  for (int k = 1; k <= nodes.GetCount(); ++k) beyond |= nodeX(nodes.Get(k)) > 3.0;
  EXPECT_TRUE(beyond);
  // On the line itself with breaks honoured: its two ends, planar weights.
  ASSERT_EQ(e.QueryNeighborsAndWeights(3.0, 2.25, true, false, W, nodes, weights), TinOk);
  ASSERT_EQ(nodes.GetCount(), 2);
  EXPECT_EQ(W, 1.0);
  EXPECT_NEAR(weights.Get(1) + weights.Get(2), 1.0, 1e-12);
  double z = 0;
  ASSERT_EQ(e.GetNaturalNeighborZ(3.0, 2.25, false, z), TinOk);
  EXPECT_NEAR(z, 0.5 * 3.0 - 0.25 * 2.25 + 10.0, 1e-6);

  // The right half outside the data area: nothing is taken from it, and
  // points in it are refused unless allowed.
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    DDpoint p[3];
    e.QueryTriangleXYs(t, p[0], p[1], p[2]);
    if (p[0].x + p[1].x + p[2].x > 9.0) e.SetTriangleOutside(t, 1);
  }
  ASSERT_EQ(e.QueryNeighborsAndWeights(2.9, 4.3, false, false, W, nodes, weights), TinOk);
  for (int k = 1; k <= nodes.GetCount(); ++k) EXPECT_LE(nodeX(nodes.Get(k)), 3.0);
  EXPECT_EQ(e.QueryNeighborsAndWeights(4.5, 4.3, true, false, W, nodes, weights), TinNothingDone);
  DDDpoint p{4.5, 4.3, 0.0f};
  EXPECT_EQ(e.GetNaturalNeighborConflationZ(p, false, Maximum), TinNothingDone);
  // Allowed in, but with every triangle outside no node contributes.
  for (int t = 1; t <= e.m_triangleCount; ++t) e.SetTriangleOutside(t, 1);
  EXPECT_EQ(e.GetNaturalNeighborConflationZ(p, true, InverseDistance), TinNothingDone);
  EXPECT_EQ(p.z, e.GetNodataValue());
  EXPECT_EQ(e.QueryNeighborsAndWeights(4.5, 4.3, true, true, W, nodes, weights), TinNothingDone);
}

TEST(GetNaturalNeighborConflationZ, MatchesBruteForceOverTheCavity) {
  Tessaron e;
  Build(e, RandomPoints(11, 300, true, false));
  ASSERT_TRUE(tessaron::testing::ValidateDelaunayTin(e));
  std::mt19937_64 rng(12);
  std::uniform_real_distribution<double> u(0.0, 100.0);
  int answered = 0;
  for (int i = 0; i < 500; ++i) {
    const DDpoint P{u(rng), u(rng)};
    std::vector<int32_t> cavityNodes;
    for (int32_t t : BruteCavity(e, P)) {
      TriNodes tn;
      e.GetTriangleNodes(t, &tn);
      for (int32_t n : tn.node)
        if (std::find(cavityNodes.begin(), cavityNodes.end(), n) == cavityNodes.end()) cavityNodes.push_back(n);
    }
    DDDpoint probe{P.x, P.y, 0.0f};
    if (e.GetNaturalNeighborConflationZ(probe, false, Minimum) != TinOk) continue;  // beyond the hull
    ++answered;
    float lo = FLT_MAX, hi = -FLT_MAX;
    double sum = 0, sw = 0, swz = 0, nearest = DBL_MAX;
    float nearestZ = 0;
    for (int32_t n : cavityNodes) {
      DDDpoint q;
      e.GetNodeXYZ(n, &q);
      lo = std::min(lo, q.z), hi = std::max(hi, q.z), sum += q.z;
      const double d2 = (q.x - P.x) * (q.x - P.x) + (q.y - P.y) * (q.y - P.y);
      if (d2 < nearest) nearest = d2, nearestZ = q.z;
      sw += 1 / d2, swz += q.z / d2;
    }
    const double mean = sum / cavityNodes.size();
    float closest = 0;
    double bestDiff = DBL_MAX;
    for (int32_t n : cavityNodes) {
      const float z = e.GetNodeZ(n);
      if (std::fabs(z - mean) < bestDiff) bestDiff = std::fabs(z - mean), closest = z;
    }
    struct Want {
      InterpolationType type;
      float z;
      double tolerance;
    } wants[] = {{Minimum, lo, 0}, {Maximum, hi, 0}, {ClosestToMean, closest, 0}, {Nearest, nearestZ, 0},
                 {InverseDistance, static_cast<float>(swz / sw), 1e-5}};
    for (const Want& w : wants) {
      SCOPED_TRACE(w.type);
      DDDpoint p{P.x, P.y, 0.0f};
      ASSERT_EQ(e.GetNaturalNeighborConflationZ(p, false, w.type), TinOk);
      EXPECT_NEAR(p.z, w.z, w.tolerance);
      EXPECT_EQ(TIN_InterpolateByType(&e, &P, w.type), p.z);
    }
    DDDpoint p{P.x, P.y, 0.0f};
    EXPECT_EQ(e.GetNaturalNeighborConflationZ(p, false, static_cast<InterpolationType>(9)), TinFailed);
  }
  EXPECT_GT(answered, 300);
}

TEST(GetNaturalNeighborZ, WarmQueriesKeepTheirScratch) {
  Tessaron e;
  Build(e, RandomPoints(21, 500, true, false));
  std::mt19937_64 rng(22);
  std::uniform_real_distribution<double> u(0.0, 100.0);
  std::vector<DDpoint> queries(2000);
  for (DDpoint& q : queries) q = DDpoint{u(rng), u(rng)};
  auto run = [&] {
    double z;
    for (const DDpoint& q : queries) {
      e.GetNaturalNeighborZ(q.x, q.y, false, z);
      DDDpoint p{q.x, q.y, 0.0f};
      e.GetNaturalNeighborConflationZ(p, false, InverseDistance);
    }
  };
  run();
  auto state = [&e] {
    return std::vector<const void*>{e.m_nnNodes.Data(), e.m_nnWeights.Data(), e.m_nnWeightTriangles.Data(),
                                    e.m_nnConflationNodes.Data(), e.m_nnConflationTriangles.Data(),
                                    reinterpret_cast<const void*>(static_cast<intptr_t>(e.m_nnPending.GetSpareCount()))};
  };
  const auto warm = state();
  run();
  EXPECT_EQ(state(), warm);
}

TEST(QueryNeighborsAndWeights, APointBesideASideKeepsItsPlace) {
  // Cells of 100 units with the snapping tolerance at its cap: points within
  // a thousandth of a unit of a side count as on it. A point strictly
  // inside is still weighed where it is (linear precision at the point
  // itself), not where the nudge off the side would put it.
  Tessaron e;
  ScaledGrid(e, 4, 100.0, 20.0, 31);
  auto id = [](int i, int j) { return GridNode(4, i, j); };
  e.SetSnappingTolerance(1e-3);
  ASSERT_EQ(e.PrepareSearch(), TinOk);
  TinSimpleArray<int32_t> nn;
  TinSimpleArray<double> w;
  for (double offset : {1e-2, 1e-4, -1e-4, -1e-2}) {
    SCOPED_TRACE(offset);
    // Beside the middle of the diagonal of the cell (1, 1).
    DDpoint a, b;
    e.GetNodeXY(id(1, 1), &a);
    e.GetNodeXY(id(2, 2), &b);
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const DDpoint P{(a.x + b.x) / 2 + offset * (a.y - b.y) / len, (a.y + b.y) / 2 + offset * (b.x - a.x) / len};
    double W = 0;
    ASSERT_EQ(e.QueryNeighborsAndWeights(P.x, P.y, true, false, W, nn, w), TinOk);
    ASSERT_GT(nn.GetCount(), 2);
    double sx = 0, sy = 0;
    for (int k = 1; k <= nn.GetCount(); ++k) {
      DDpoint q;
      e.GetNodeXY(nn.Get(k), &q);
      sx += w.Get(k) * q.x, sy += w.Get(k) * q.y;
    }
    EXPECT_NEAR(sx / W, P.x, 1e-8);
    EXPECT_NEAR(sy / W, P.y, 1e-8);
  }
}

}  // namespace
