// Triangle records: the clockwise node triple in `tnod`, the outside-mask
// bit, the tag in `ttval` and the caller's hull value in `thul`. The
// adjacency in `tedg` is handled in adjacency.cpp.
#include "tessaron/core/tessaron.h"

TinErr Tessaron::GetTriangleNodeZs(int t, float* z1, float* z2, float* z3) {
  const TriNodes& n = m_tnod.GetElement(t);
  *z1 = GetNodeZ(n.node[0]);
  *z2 = GetNodeZ(n.node[1]);
  *z3 = GetNodeZ(n.node[2]);
  return TinOk;
}

bool Tessaron::IsZLessTriangle(int t) {
  const TriNodes& n = m_tnod.GetElement(t);
  for (int k = 0; k < 3; ++k)
    if (m_tnz.GetElement(n.node[k]) == m_nodataZ) return true;
  return false;
}

TinErr Tessaron::SetTriangleOutside(int t, int outside) {
  if (outside != 0)
    m_outsideMask.SetBit(t);
  else
    m_outsideMask.ResetBit(t);
  return TinOk;
}

void Tessaron::InhertTriangleProperties(int from, int to) {
  SetTriangleOutside(to, HasOutsideMask(from) ? 1 : 0);
  InhertTriangleTagValue(from, to);
}

void Tessaron::InhertTriangleTagValue(int from, int to) {
  const int tagFrom = m_ttval.GetElement(from);
  const int tagTo = m_ttval.GetElement(to);
  // Both default: writing would only create a sparse page.
  if (tagFrom != 0 || tagTo != 0) m_ttval.PutElement(tagFrom, to);
}

TinErr Tessaron::GetHullIndex(int i, int* value) {
  *value = m_thul.GetElement(i);
  return TinOk;
}

TinErr Tessaron::PutHullIndex(int i, const int* value) {
  m_thul.PutElement(*value, i);
  return TinOk;
}
