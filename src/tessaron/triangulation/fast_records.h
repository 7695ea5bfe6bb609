// Internal header, not installed.
//
// FastRecords: unchecked access to the node coordinates and the triangle
// records for the inner loops of the bulk build. The builder owns the engine
// while it builds and allocates every page beforehand, so that each index
// these loops meet (stored nodes, triangles up to twice the node count) is
// valid; the checked accessors would only repeat that proof on every read.
// The element counts of the channels are not maintained here: the owner sets
// them (SyncCounts) before any checked accessor runs again.
//
// Below it, the record moves both builders share: the split of a triangle
// at a new node and the Lawson swaps of the pending sides.
#pragma once

#include <cstdint>
#include <vector>

#include "tessaron/core/predicates.h"
#include "tessaron/core/tessaron.h"

class FastRecords {
 public:
  // REQUIRES: every page the loops will reach allocated; the page tables
  // stay as they are while this lives.
  explicit FastRecords(Tessaron& engine)
      : e(engine), m_xy(Pages(engine.m_tnxy)), m_nodes(Pages(engine.m_tnod)), m_edges(Pages(engine.m_tedg)) {}

  Tessaron& e;

  // REQUIRES: 1 <= n <= nodes allocated.
  const DDpoint& XY(int n) const { return At(m_xy, n); }
  // REQUIRES: 1 <= t <= triangles allocated.
  TriNodes& Nodes(int t) const { return At(m_nodes, t); }
  // The raw side codes; regular edges only (no `teval` records while
  // building), so a code is the neighbour's edge code or 0 on the hull.
  TriangleEdgesRecord& Edges(int t) const { return At(m_edges, t); }

  // The triangle channels' counts, as the checked writes would have left
  // them: triangles are only added, so the count is the highest index.
  void SyncCounts() const {
    e.m_tnod.SetCountDirect(e.m_triangleCount);
    e.m_tedg.SetCountDirect(e.m_triangleCount);
  }

 private:
  // The page addresses, copied once: read through the engine, every access
  // would load the table's address again (the compiler cannot tell that
  // the record writes leave it alone).
  template <typename T>
  static std::vector<T*> Pages(TinArrayBase<T>& a) {
    std::vector<T*> pages(static_cast<size_t>(a.GetPageCount()));
    for (size_t p = 0; p < pages.size(); ++p) pages[p] = a.GetPage(static_cast<int>(p));
    return pages;
  }
  template <typename T>
  static T& At(const std::vector<T*>& pages, int i) {
    using Base = TinArrayBase<T>;
    return pages[static_cast<size_t>((i - 1) >> Base::c_pageShift)][(i - 1) & Base::c_pageMask];
  }

  const std::vector<DDpoint*> m_xy;
  const std::vector<TriNodes*> m_nodes;
  const std::vector<TriangleEdgesRecord*> m_edges;
};

namespace tessaron::internal {

// Side arithmetic by table: the modulo by 3 costs more than the rest of a
// swap test's bookkeeping. For a 1-based side k: k % 3 and (k + 1) % 3, the
// 0-based sides after and before it; for a 0-based side: the one before.
inline constexpr int c_after0[4] = {0, 1, 2, 0};
inline constexpr int c_before0[4] = {0, 2, 0, 1};
inline constexpr int c_previous0[3] = {2, 0, 1};

// TIN_DecodeEdge for a code > 0, in unsigned 32-bit arithmetic (the 64-bit
// signed division there serves codes read from anywhere).
inline TriangleSide DecodeSide(int code) {
  const uint32_t u = static_cast<uint32_t>(code);
  const uint32_t t = (u + 2) / 3;
  return TriangleSide{static_cast<int32_t>(t), static_cast<int32_t>(u + 3 - 3 * t)};
}

// The side named by `side` (an edge code) now faces edge code `to`.
inline void SetNeighbor(const FastRecords& r, int side, int to) {
  const TriangleSide s = DecodeSide(side);
  r.Edges(s.triangle).side[s.side - 1] = to;
}

// InsertPointFast's writes: triangle t split at `node` into t, t2 and t3;
// the three sides facing the node go on the stack.
inline void SplitTriangle(const FastRecords& r, int t, int node, int t2, int t3, std::vector<int32_t>& stack) {
  const TriNodes n = r.Nodes(t);
  const TriangleEdgesRecord e = r.Edges(t);
  r.Nodes(t) = TriNodes{{n.node[0], n.node[1], node}};
  r.Nodes(t2) = TriNodes{{n.node[0], node, n.node[2]}};
  r.Nodes(t3) = TriNodes{{node, n.node[1], n.node[2]}};
  r.Edges(t) = TriangleEdgesRecord{{TIN_EdgeCode(t2, 2), e.side[1], TIN_EdgeCode(t3, 2)}};
  r.Edges(t2) = TriangleEdgesRecord{{e.side[0], TIN_EdgeCode(t, 1), TIN_EdgeCode(t3, 1)}};
  r.Edges(t3) = TriangleEdgesRecord{{TIN_EdgeCode(t2, 3), TIN_EdgeCode(t, 3), e.side[2]}};
  if (e.side[0] != 0) SetNeighbor(r, e.side[0], TIN_EdgeCode(t2, 1));
  if (e.side[2] != 0) SetNeighbor(r, e.side[2], TIN_EdgeCode(t3, 3));
  stack.push_back(TIN_EdgeCode(t, 2));
  stack.push_back(TIN_EdgeCode(t2, 1));
  stack.push_back(TIN_EdgeCode(t3, 3));
}

// SwapEdges with LoadSimpleEdgeCursor, NeedSwap and SwapEdge folded in:
// pops sides and swaps each that fails the in-circle test, with the same
// pops, tests and writes in the same order. After an insertion the stacked
// sides face the new node and a swap exposes two sides that do
// (kAllOuterSides false); otherwise all four outer sides of the swapped
// pair go back on the stack. swapBound: TIN_SwapTestStaticBound of a box
// holding every node.
template <bool kAllOuterSides>
void SwapStackedSides(const FastRecords& r, std::vector<int32_t>& stack, double swapBound) {
  while (!stack.empty()) {
    const TriangleSide s = DecodeSide(stack.back());
    stack.pop_back();
    const int a = s.triangle;
    TriNodes na = r.Nodes(a);
    TriangleEdgesRecord ea = r.Edges(a);
    const int sideA0 = s.side - 1, nextA0 = c_after0[s.side], prevA0 = c_before0[s.side];
    if (ea.side[sideA0] == 0) continue;  // a hull side
    const TriangleSide across = DecodeSide(ea.side[sideA0]);
    const int b = across.triangle;
    TriNodes nb = r.Nodes(b);
    const int sideB0 = across.side - 1, nextB0 = c_after0[across.side], prevB0 = c_before0[across.side];
    const int apexA = na.node[nextA0], apexB = nb.node[nextB0];
    if (!TIN_IsSwapNeeded(r.XY(na.node[sideA0]), r.XY(na.node[prevA0]), r.XY(apexA), r.XY(apexB), swapBound))
      continue;
    TriangleEdgesRecord eb = r.Edges(b);
    const int outerA = ea.side[nextA0], outerB = eb.side[nextB0];
    na.node[sideA0] = apexB;
    nb.node[sideB0] = apexA;
    ea.side[sideA0] = outerB;
    ea.side[nextA0] = TIN_EdgeCode(b, nextB0 + 1);
    eb.side[sideB0] = outerA;
    eb.side[nextB0] = TIN_EdgeCode(a, nextA0 + 1);
    r.Nodes(a) = na;
    r.Nodes(b) = nb;
    r.Edges(a) = ea;
    r.Edges(b) = eb;
    if (outerA != 0) SetNeighbor(r, outerA, TIN_EdgeCode(b, sideB0 + 1));
    if (outerB != 0) SetNeighbor(r, outerB, TIN_EdgeCode(a, sideA0 + 1));
    stack.push_back(TIN_EdgeCode(a, sideA0 + 1));
    stack.push_back(TIN_EdgeCode(b, prevB0 + 1));
    if (kAllOuterSides) {
      stack.push_back(TIN_EdgeCode(a, prevA0 + 1));
      stack.push_back(TIN_EdgeCode(b, sideB0 + 1));
    }
  }
}

}  // namespace tessaron::internal
