// A TIN's triangles as a set of node triples, for comparing two builds of
// the same points whatever their triangle numbering. Header-only, so that
// benchmarks can check their results with it without linking GoogleTest.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "tessaron/core/tessaron.h"

namespace tessaron::testing {

using NodeTriangles = std::vector<std::array<int, 3>>;

// Each triangle turned to start at its smallest node (keeping the clockwise
// order), the whole sorted: equal for two TINs exactly when they hold the
// same triangles over the same node numbers.
inline NodeTriangles NodeTriangleSet(Tessaron& e) {
  NodeTriangles set;
  set.reserve(static_cast<size_t>(e.m_triangleCount));
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    const TriNodes& n = e.m_tnod.GetElement(t);
    const int k = n.node[0] < n.node[1] ? (n.node[0] < n.node[2] ? 0 : 2) : (n.node[1] < n.node[2] ? 1 : 2);
    set.push_back({n.node[k], n.node[(k + 1) % 3], n.node[(k + 2) % 3]});
  }
  std::sort(set.begin(), set.end());
  return set;
}

}  // namespace tessaron::testing
