/*
 * Builds the surfaces and looks up the sides that the derived-product tests work on. Nodes are
 * numbered from 1, row by row, and triangles are listed clockwise.
 */
#include "tessaron/products/test_surfaces.h"

#include <random>
#include <vector>

#include "testing/fixtures.h"
#include "testing/tin_validator.h"

namespace tessaron::testing {

// The same seed gives the same surface. The jitter must not be negative, since the distribution
// needs its lower bound no higher than its upper.
void BuildSurface(Tessaron& e, int n, const std::function<double(double, double)>& f, double jitter, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-jitter, jitter);
  std::vector<DDDpoint> nodes;
  auto id = [n](int i, int j) { return j * (n + 1) + i + 1; };
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const bool border = i == 0 || j == 0 || i == n || j == n;
      // Border nodes draw no random number and keep exact whole coordinates, so tests can
      // recognise the hull with ==.
      const double x = i + (border ? 0 : u(rng)), y = j + (border ? 0 : u(rng));
      nodes.push_back({x, y, static_cast<float>(f(x, y))});
    }
  std::vector<TriNodes> tris;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
      const DDDpoint &pa = nodes[a - 1], &pb = nodes[b - 1], &pc = nodes[c - 1], &pd = nodes[d - 1];
      // Without jitter the four corners share one circle, d is not strictly inside, and the cell
      // is split along a-c.
      if (!StrictlyInCircle(pa.x, pa.y, pb.x, pb.y, pc.x, pc.y, pd.x, pd.y)) {
        tris.push_back({{a, c, b}});
        tris.push_back({{a, d, c}});
      } else {
        tris.push_back({{a, d, b}});
        tris.push_back({{b, d, c}});
      }
    }
  BuildTin(e, nodes, tris);
}

// Side k ends at the triangle's k-th node: k = 1 runs from node[2] to node[0]. Swapping the two
// arguments therefore gives the neighbour's side.
TriangleSide FindSide(Tessaron& e, int from, int to) {
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    TriNodes n;
    e.GetTriangleNodes(t, &n);
    for (int k = 1; k <= 3; ++k)
      if (n.node[(k + 1) % 3] == from && n.node[k - 1] == to) return TriangleSide{t, k};
  }
  return TriangleSide{0, 0};
}

}  // namespace tessaron::testing
