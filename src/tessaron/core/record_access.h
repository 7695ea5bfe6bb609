// The accessors of node and triangle records that the walk and insertion
// loops call millions of times, defined inline so that they compile down to
// the channel's page lookup. Included at the end of tessaron.h.
#pragma once

#include "tessaron/core/tessaron.h"

inline void Tessaron::GetNodeXY(int n, DDpoint* p) { *p = m_tnxy.GetElement(n); }
inline void Tessaron::PutNodeXY(int n, const DDpoint* p) { m_tnxy.PutElement(*p, n); }

inline float Tessaron::GetNodeZ(int n) {
  const float z = m_tnz.GetElement(n);
  if (m_zFactor == 1.0f || z == m_nodataZ) return z;
  return z * m_zFactor;
}
inline void Tessaron::PutNodeZ(int n, float z) { m_tnz.PutElement(z, n); }

inline void Tessaron::GetTriangleNodes(int t, TriNodes* nodes) { *nodes = m_tnod.GetElement(t); }
inline void Tessaron::PutTriangleNodes(int t, const TriNodes* nodes) { m_tnod.PutElement(*nodes, t); }
inline void Tessaron::PutTriangleNodes(const TriNodes& nodes, int t) { m_tnod.PutElement(nodes, t); }

inline void Tessaron::QueryTriangleXYs(int t, DDpoint& p1, DDpoint& p2, DDpoint& p3) {
  const TriNodes& n = m_tnod.GetElement(t);
  p1 = m_tnxy.GetElement(n.node[0]);
  p2 = m_tnxy.GetElement(n.node[1]);
  p3 = m_tnxy.GetElement(n.node[2]);
}

inline bool Tessaron::HasOutsideMask(int t) { return m_outsideMask.GetBit(t) != 0; }

inline TinErr Tessaron::GetRegularTriangleEdges(int t, TriNeighbor* n) {
  const TriangleEdgesRecord& r = m_tedg.GetElement(t);
  for (int k = 0; k < 3; ++k) {
    const TriangleSide s = TIN_DecodeEdge(r.side[k]);
    n[k].triangle = s.triangle;
    n[k].side = s.side;
  }
  return TinOk;
}

inline TinErr Tessaron::PutRegularTriangleEdges(int t, const TriNeighbor* n) {
  TriangleEdgesRecord r;
  for (int k = 0; k < 3; ++k) r.side[k] = TIN_EdgeCode(n[k].triangle, n[k].side);
  m_tedg.PutElement(r, t);
  return TinOk;
}

inline void Tessaron::UpdateRegularEdgeNeighbor(int t, int side0, int nbTriangle, int nbSide) {
  // The record must exist: writing one side of a triangle never creates it.
  m_tedg.GetElement(t).side[side0] = TIN_EdgeCode(nbTriangle, nbSide);
}
