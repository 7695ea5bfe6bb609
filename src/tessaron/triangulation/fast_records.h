// Internal header, not installed.
//
// FastRecords: unchecked access to the node coordinates and the triangle
// records for the inner loops of the bulk build. The builder owns the engine
// while it builds and allocates every page beforehand, so that each index
// these loops meet (stored nodes, triangles up to twice the node count) is
// valid; the checked accessors would only repeat that proof on every read.
// The element counts of the channels are not maintained here: the owner sets
// them (SyncCounts) before any checked accessor runs again.
#pragma once

#include "tessaron/core/tessaron.h"

struct FastRecords {
  Tessaron& e;

  // REQUIRES: 1 <= n <= nodes allocated.
  const DDpoint& XY(int n) const { return e.m_tnxy.ElementAt(n); }
  // REQUIRES: 1 <= t <= triangles allocated.
  TriNodes& Nodes(int t) const { return e.m_tnod.ElementAt(t); }
  // The raw side codes; regular edges only (no `teval` records while
  // building), so a code is the neighbour's edge code or 0 on the hull.
  TriangleEdgesRecord& Edges(int t) const { return e.m_tedg.ElementAt(t); }

  // The triangle channels' counts, as the checked writes would have left
  // them: triangles are only added, so the count is the highest index.
  void SyncCounts() const {
    e.m_tnod.SetCountDirect(e.m_triangleCount);
    e.m_tedg.SetCountDirect(e.m_triangleCount);
  }
};
