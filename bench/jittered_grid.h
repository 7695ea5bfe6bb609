// A benchmark TIN without the building code: a jittered grid of n x n nodes
// whose cells are split along one diagonal, written straight through the
// record accessors with the adjacency computed from the grid indices (no
// maps). Interior nodes move by less than half a cell, which keeps every
// cell convex and every triangle clockwise; boundary nodes stay, so the hull
// is the rectangle. The default surface is z = 0.5 x - 0.25 y + 10.
#pragma once

#include <cstdint>
#include <random>

#include "tessaron/core/tessaron.h"

namespace tessaron::bench {

inline double JitteredGridZ(double x, double y) { return 0.5 * x - 0.25 * y + 10.0; }

// n x n nodes; interior coordinates jittered by up to `jitter` (below 0.5
// keeps every cell convex); z = elevation(x, y).
template <typename Elevation>
void BuildJitteredGrid(Tessaron& e, int n, uint32_t seed, double jitter, Elevation elevation) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> offset(-jitter, jitter);
  auto id = [n](int i, int j) { return j * n + i + 1; };
  float zmin = 3.4028235e38f, zmax = -3.4028235e38f;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      double x = i, y = j;
      const double jx = offset(rng), jy = offset(rng);
      if (i > 0 && i < n - 1) x += jx;
      if (j > 0 && j < n - 1) y += jy;
      const DDDpoint p{x, y, static_cast<float>(elevation(x, y))};
      e.PutNodeXYZ(id(i, j), &p);
      e.SetNodeEditInfo(id(i, j), 1);
      if (p.z < zmin) zmin = p.z;
      if (p.z > zmax) zmax = p.z;
    }
  const int cells = n - 1;
  auto lower = [cells](int i, int j) { return 2 * (j * cells + i) + 1; };
  auto upper = [cells](int i, int j) { return 2 * (j * cells + i) + 2; };
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
      const TriNodes lo{{a, c, b}}, up{{a, d, c}};
      e.PutTriangleNodes(lower(i, j), &lo);
      e.PutTriangleNodes(upper(i, j), &up);
      // lower: side 1 bottom, side 2 diagonal, side 3 right edge;
      // upper: side 1 diagonal, side 2 left edge, side 3 top edge.
      const TriNeighbor nl[3] = {j > 0 ? TriNeighbor{upper(i, j - 1), 3} : TriNeighbor{0, 0},
                                 TriNeighbor{upper(i, j), 1},
                                 i + 1 < cells ? TriNeighbor{upper(i + 1, j), 2} : TriNeighbor{0, 0}};
      const TriNeighbor nu[3] = {TriNeighbor{lower(i, j), 2},
                                 i > 0 ? TriNeighbor{lower(i - 1, j), 3} : TriNeighbor{0, 0},
                                 j + 1 < cells ? TriNeighbor{lower(i, j + 1), 1} : TriNeighbor{0, 0}};
      e.PutRegularTriangleEdges(lower(i, j), nl);
      e.PutRegularTriangleEdges(upper(i, j), nu);
    }
  int nodes = n * n, triangles = 2 * cells * cells;
  e.PutEnvironment(TinEnv_NodeCount, &nodes);
  e.PutEnvironment(TinEnv_TriangleCount, &triangles);
  e.PutEnvironment(TinEnv_DataNodeCount, &nodes);
  e.PutEnvironment(TinEnv_DataTriangleCount, &triangles);
  XYbox box{0, 0, double(n - 1), double(n - 1)};
  e.PutEnvironment(TinEnv_Extent, &box);
  float range[2] = {zmin, zmax};
  e.PutEnvironment(TinEnv_ZRange, &range);
  e.DefineTolerances(&box);
}

inline void BuildJitteredGrid(Tessaron& e, int n, uint32_t seed = 1) {
  BuildJitteredGrid(e, n, seed, 0.25, JitteredGridZ);
}

}  // namespace tessaron::bench
