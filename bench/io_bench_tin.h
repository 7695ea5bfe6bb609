// A large TIN for the persistence benchmarks, written straight through the
// record accessors: an n x n grid of unit cells, interior nodes jittered by
// up to 0.2 (a fixed seed), each cell split along the same diagonal. The
// adjacency is known in closed form, so 2 million triangles take well under
// a second to write.
#pragma once

#include <random>

#include "tessaron/core/tessaron.h"

namespace tessaron::bench {

inline void BuildJitteredGrid(Tessaron& e, int n, unsigned seed = 5) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  auto id = [n](int i, int j) { return j * (n + 1) + i + 1; };
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const bool interior = i > 0 && j > 0 && i < n && j < n;
      DDDpoint p{i + (interior ? jitter(rng) : 0.0), j + (interior ? jitter(rng) : 0.0), 0.0f};
      p.z = static_cast<float>(100.0 + 0.3 * p.x - 0.2 * p.y);
      e.PutNodeXYZ(id(i, j), &p);
      e.SetNodeEditInfo(id(i, j), 1);
    }
  // Cell (i, j) holds triangle 2c + 1 below its diagonal and 2c + 2 above.
  auto lower = [n](int i, int j) { return 2 * (j * n + i) + 1; };
  auto upper = [n](int i, int j) { return 2 * (j * n + i) + 2; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const TriNodes a{{id(i, j), id(i + 1, j + 1), id(i + 1, j)}};
      const TriNodes b{{id(i, j), id(i, j + 1), id(i + 1, j + 1)}};
      e.PutTriangleNodes(lower(i, j), &a);
      e.PutTriangleNodes(upper(i, j), &b);
      const TriNeighbor na[3] = {j > 0 ? TriNeighbor{upper(i, j - 1), 3} : TriNeighbor{0, 0},
                                 TriNeighbor{upper(i, j), 1},
                                 i + 1 < n ? TriNeighbor{upper(i + 1, j), 2} : TriNeighbor{0, 0}};
      const TriNeighbor nb[3] = {TriNeighbor{lower(i, j), 2},
                                 i > 0 ? TriNeighbor{lower(i - 1, j), 3} : TriNeighbor{0, 0},
                                 j + 1 < n ? TriNeighbor{lower(i, j + 1), 1} : TriNeighbor{0, 0}};
      e.PutRegularTriangleEdges(lower(i, j), na);
      e.PutRegularTriangleEdges(upper(i, j), nb);
    }
  int nodes = (n + 1) * (n + 1), triangles = 2 * n * n;
  e.PutEnvironment(TinEnv_NodeCount, &nodes);
  e.PutEnvironment(TinEnv_TriangleCount, &triangles);
  e.PutEnvironment(TinEnv_DataNodeCount, &nodes);
  e.PutEnvironment(TinEnv_DataTriangleCount, &triangles);
  XYbox box{0, 0, double(n), double(n)};
  e.PutEnvironment(TinEnv_Extent, &box);
  e.DefineTolerances(&box);
  for (int t = 1; t <= triangles; t += 997) e.SetTriangleOutside(t, 1);
  for (int k = 1; k <= nodes; k += 13) e.PutTagValue(TinElementNode, k, k % 7);
  e.UpdateValueDescription(TinElementNode);
}

}  // namespace tessaron::bench
