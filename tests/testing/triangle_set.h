// A TIN's triangles as a set, for comparing two triangulations of the same
// points whatever their triangle numbering: by node triples (two builds of
// ours) or by corner coordinates (ours against a peer's). Header-only, so
// that benchmarks can check their results with it without linking
// GoogleTest.
#pragma once

#include <algorithm>
#include <array>
#include <utility>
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

// A triangle as its corners' coordinates, x1 y1 x2 y2 x3 y3.
using Corners = std::array<double, 6>;

// Each triangle's corners sorted, then the triangles: equal for two
// triangulations exactly when they hold the same triangles, whatever the
// numbering and the corner each starts at.
inline void NormaliseCorners(std::vector<Corners>& v) {
  for (Corners& c : v) {
    std::array<std::pair<double, double>, 3> p{{{c[0], c[1]}, {c[2], c[3]}, {c[4], c[5]}}};
    std::sort(p.begin(), p.end());
    c = {p[0].first, p[0].second, p[1].first, p[1].second, p[2].first, p[2].second};
  }
  std::sort(v.begin(), v.end());
}

// A TIN's triangles by corner coordinates, normalised.
inline std::vector<Corners> CornerSet(Tessaron& e) {
  std::vector<Corners> set;
  set.reserve(static_cast<size_t>(e.m_triangleCount));
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    DDpoint a, b, c;
    e.QueryTriangleXYs(t, a, b, c);
    set.push_back({a.x, a.y, b.x, b.y, c.x, c.y});
  }
  NormaliseCorners(set);
  return set;
}

// A peer's finite faces by corner coordinates, normalised (any triangulation
// with CGAL's face interface).
template <typename Triangulation>
std::vector<Corners> PeerCornerSet(const Triangulation& t) {
  std::vector<Corners> set;
  for (auto f = t.finite_faces_begin(); f != t.finite_faces_end(); ++f) {
    const auto& a = f->vertex(0)->point();
    const auto& b = f->vertex(1)->point();
    const auto& c = f->vertex(2)->point();
    set.push_back({a.x(), a.y(), b.x(), b.y(), c.x(), c.y()});
  }
  NormaliseCorners(set);
  return set;
}

}  // namespace tessaron::testing
