/*
 * Builds small TINs directly as engine records: nodes, then triangles, then the adjacency found by
 * matching each directed side with its reverse, and last the counts, extent and elevation range.
 * The ready-made shapes just compute node and triangle lists and pass them to that common writer.
 * A separate step marks an already built TIN with side attributes, an outside mask and triangle
 * tags, then recounts the data area so that the engine's counts follow the mask.
 */
#include "testing/fixtures.h"

#include <cmath>
#include <map>
#include <utility>

#include "testing/tin_validator.h"

namespace tessaron::testing {

void BuildTin(Tessaron& engine, const std::vector<DDDpoint>& nodes, const std::vector<TriNodes>& triangles) {
  // The box and the range start inverted so that the first node replaces every bound.
  XYbox box{1e300, 1e300, -1e300, -1e300};
  float zmin = 3.4028235e38f, zmax = -3.4028235e38f;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const DDDpoint& p = nodes[i];
    engine.PutNodeXYZ(static_cast<int>(i + 1), &p);
    engine.SetNodeEditInfo(static_cast<int>(i + 1), 1);
    box.xmin = std::fmin(box.xmin, p.x);
    box.ymin = std::fmin(box.ymin, p.y);
    box.xmax = std::fmax(box.xmax, p.x);
    box.ymax = std::fmax(box.ymax, p.y);
    // A node without elevation still widens the extent but must not pull the elevation range to
    // the nodata value.
    if (p.z != engine.GetNodataValue()) {
      zmin = std::fmin(zmin, p.z);
      zmax = std::fmax(zmax, p.z);
    }
  }
  // Directed side (from, to) -> (triangle, side).
  std::map<std::pair<int, int>, TriangleSide> sides;
  for (size_t t = 0; t < triangles.size(); ++t) {
    const TriNodes& n = triangles[t];
    engine.PutTriangleNodes(static_cast<int>(t + 1), &n);
    for (int k = 1; k <= 3; ++k) {
      // Side k runs from node k-1 to node k: k = 1 takes indexes 2 and 0, so triangle (1, 3, 2)
      // has the sides 2-1, 1-3 and 3-2.
      const int from = n.node[(k + 1) % 3];  // node k-1, cyclically
      const int to = n.node[k - 1];
      sides[{from, to}] = TriangleSide{static_cast<int>(t + 1), k};
    }
  }
  // This needs a second pass, because a neighbour may have a higher number and the map must hold
  // every side first.
  for (size_t t = 0; t < triangles.size(); ++t) {
    const TriNodes& n = triangles[t];
    TriNeighbor nb[3];
    for (int k = 1; k <= 3; ++k) {
      const int from = n.node[(k + 1) % 3];
      const int to = n.node[k - 1];
      // Triangles of equal orientation run their common side in opposite directions. For (1, 3, 2)
      // and (1, 4, 3), side 2 of the first is 1-3 and side 1 of the second is 3-1, so they find
      // each other. A side without a reverse is a hull side and gets {0, 0}.
      auto it = sides.find({to, from});
      nb[k - 1] = it == sides.end() ? TriNeighbor{0, 0} : TriNeighbor{it->second.triangle, it->second.side};
    }
    engine.PutRegularTriangleEdges(static_cast<int>(t + 1), nb);
  }
  int nodeCount = static_cast<int>(nodes.size());
  int triangleCount = static_cast<int>(triangles.size());
  engine.PutEnvironment(TinEnv_NodeCount, &nodeCount);
  engine.PutEnvironment(TinEnv_TriangleCount, &triangleCount);
  engine.PutEnvironment(TinEnv_DataNodeCount, &nodeCount);
  engine.PutEnvironment(TinEnv_DataTriangleCount, &triangleCount);
  engine.PutEnvironment(TinEnv_Extent, &box);
  float range[2] = {zmin, zmax};
  engine.PutEnvironment(TinEnv_ZRange, &range);
  engine.DefineTolerances(&box);
}

void BuildTwoTriangles(Tessaron& engine) {
  BuildTin(engine, {{0, 0, 0}, {1, 0, 1}, {1, 1, 3}, {0, 1, 2}}, {{{1, 3, 2}}, {{1, 4, 3}}});
}

void BuildSixAroundNode(Tessaron& engine) {
  std::vector<DDDpoint> nodes{{0, 0, 0}};
  for (int k = 0; k < 6; ++k) {
    const double a = k * M_PI / 3.0;
    const double x = std::cos(a), y = std::sin(a);
    nodes.push_back({x, y, static_cast<float>(x + 2 * y)});
  }
  // Ring nodes run counter-clockwise, so (centre, next, this) is clockwise.
  std::vector<TriNodes> triangles;
  // The modulus closes the ring: k = 5 gives (1, 2, 7).
  for (int k = 0; k < 6; ++k) triangles.push_back({{1, 2 + (k + 1) % 6, 2 + k}});
  BuildTin(engine, nodes, triangles);
}

void BuildGrid(Tessaron& engine, int n, double a, double b, double c) {
  std::vector<DDDpoint> nodes;
  // Row by row from 1: with n = 2, id(1, 1) = 1 * 3 + 1 + 1 = 5.
  auto id = [n](int i, int j) { return j * (n + 1) + i + 1; };
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) nodes.push_back({double(i), double(j), static_cast<float>(a * i + b * j + c)});
  std::vector<TriNodes> triangles;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      triangles.push_back({{id(i, j), id(i + 1, j + 1), id(i + 1, j)}});
      triangles.push_back({{id(i, j), id(i, j + 1), id(i + 1, j + 1)}});
    }
  BuildTin(engine, nodes, triangles);
}

void AddEditAttributes(Tessaron& e, int stride, bool taggedRegular) {
  for (int t = 1; t <= e.m_triangleCount; t += stride) {
    EdgeInfo across;
    // The index here counts from 0 while TIN_EdgeCode counts from 1, so both mean side 1. Hull
    // sides are skipped.
    e.GetEdgeInfo(t, 0, &across);
    if (across.triangle == 0) continue;
    // Triangle 3 gets special with tag 9, triangle 4 surface break with tag 0, triangle 6 surface
    // break with tag 9.
    const int attribute = t % 2 != 0 ? c_edgeSpecial : c_edgeSurfaceBreak, tag = t % 3 == 0 ? 9 : 0;
    e.UpdateEdgeInfo(TIN_EdgeCode(t, 1), &attribute, &tag);
  }
  if (taggedRegular) {
    for (int t = 2; t <= e.m_triangleCount; t += 3) {
      const int regular = c_edgeRegular, tag = 5;
      e.UpdateEdgeInfo(TIN_EdgeCode(t, 2), &regular, &tag);
    }
  }
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    DDpoint q[3];
    e.QueryTriangleXYs(t, q[0], q[1], q[2]);
    const double cx = (q[0].x + q[1].x + q[2].x) / 3, cy = (q[0].y + q[1].y + q[2].y) / 3;
    if (cx < 250.0 && cy < 600.0) e.SetTriangleOutside(t, 1);
    if (cy > 700.0) e.m_ttval.PutElement(3, t);
  }
  // Masking removes triangles, and nodes used by no other triangle, from the data area, so the
  // counts must be taken after the loop.
  const DataAreaCounts counts = CountDataArea(e);
  e.m_dataNodeCount = counts.nodes;
  e.m_dataTriangleCount = counts.triangles;
}

}  // namespace tessaron::testing
