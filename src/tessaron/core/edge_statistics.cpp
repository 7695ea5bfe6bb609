// Edge statistics: whether special or tagged edges exist, and the numbers of
// edges by kind. An interior edge is seen from both of its sides, so counts
// over sides are halved for edges whose two triangles both count; the
// results are cached until a caller asks for a recount.
#include "tessaron/core/tessaron.h"

namespace {
// A freed record has 0 in both codes, so one non-zero code is enough to mark a slot as live.
bool InUse(const EdgeRecord& r) { return r.neighbourCode != 0 || r.ownCode != 0; }
}  // namespace

// Looks for a live record, since freed slots stay inside m_edgeRecordCount and the count alone
// would give a false yes. A tagged regular edge also owns a record and so returns true as well.
bool Tessaron::HasBreaklines() {
  const int n = m_edgeRecordCount < m_teval.GetCount() ? m_edgeRecordCount : m_teval.GetCount();
  for (int i = 1; i <= n; ++i)
    if (InUse(m_teval.GetElement(i))) return true;
  return false;
}

bool Tessaron::HasEdgeType(int type) {
  if (type == c_edgeRegular) {
    for (int t = 1; t <= m_triangleCount; ++t) {
      const TriangleEdgesRecord& r = m_tedg.GetElement(t);
      // A value of 0 or more is a side without a record, and a hull side (0) counts too. If every
      // side points at a record, the loop below still finds a tagged regular edge.
      if (r.side[0] >= 0 || r.side[1] >= 0 || r.side[2] >= 0) return true;
    }
  }
  const int n = m_edgeRecordCount < m_teval.GetCount() ? m_edgeRecordCount : m_teval.GetCount();
  for (int i = 1; i <= n; ++i) {
    const EdgeRecord& r = m_teval.GetElement(i);
    if (!InUse(r)) continue;
    if (type == c_edgeRegular ? (r.attribute & c_edgeRegular) != 0 : r.attribute == type) return true;
  }
  return false;
}

TinErr Tessaron::GetSpecialEdgeCounts(bool recompute, long* type4, long* type2, long* tagged) {
  // The type 4 count stands for all three, which are filled together; a negative value means not
  // yet counted.
  if (recompute || m_cachedType4Edges < 0) {
    long once4 = 0, twice4 = 0, once2 = 0, twice2 = 0, onceTag = 0, twiceTag = 0;
    const int n = m_edgeRecordCount < m_teval.GetCount() ? m_edgeRecordCount : m_teval.GetCount();
    for (int i = 1; i <= n; ++i) {
      const EdgeRecord r = m_teval.GetElement(i);
      if (!InUse(r)) continue;
      const int a = TIN_DecodeEdge(r.ownCode).triangle;
      if (a < 1 || a > m_triangleCount) continue;
      if (HasOutsideMask(a) || IsZLessTriangle(a)) continue;
      const int b = TIN_DecodeEdge(r.neighbourCode).triangle;
      const bool bInside = b >= 1 && b <= m_triangleCount && !HasOutsideMask(b) && !IsZLessTriangle(b);
      // The record's own triangle is inside here; the partner record is counted in its own turn
      // only if its triangle is inside too. Two type 4 edges, one of them bordering an outside
      // triangle, give twice4 = 2 and once4 = 1, so 1 + 2 * 0.5 = 2.
      if (r.tagValue != 0) ++(bInside ? twiceTag : onceTag);
      if (r.attribute == c_edgeSurfaceBreak) ++(bInside ? twice4 : once4);
      if (r.attribute == c_edgeSpecial) ++(bInside ? twice2 : once2);
    }
    m_cachedType4Edges = static_cast<long>(once4 + twice4 * 0.5);
    m_cachedType2Edges = static_cast<long>(once2 + twice2 * 0.5);
    m_cachedTaggedEdges = static_cast<long>(onceTag + twiceTag * 0.5);
  }
  if (type4 != nullptr) *type4 = m_cachedType4Edges;
  if (type2 != nullptr) *type2 = m_cachedType2Edges;
  if (tagged != nullptr) *tagged = m_cachedTaggedEdges;
  return TinOk;
}

TinErr Tessaron::GetEdgeCounts(bool recompute, long* regular, long* type4, long* type2, long* tagged,
                               long* outsideArea) {
  GetSpecialEdgeCounts(recompute, type4, type2, tagged);
  if (recompute || m_cachedRegularEdges < 0) {
    long onceRegular = 0, twiceRegular = 0, onceOutside = 0, twiceOutside = 0;
    for (int a = 1; a <= m_triangleCount; ++a) {
      if (IsZLessTriangle(a)) continue;
      const bool aOutside = HasOutsideMask(a);
      for (int k = 0; k < 3; ++k) {
        EdgeInfo e;
        GetEdgeInfo(a, k, &e);
        const int b = e.triangle;
        const bool bValid = b >= 1 && b <= m_triangleCount;
        if (aOutside) {
          // An edge between an outside and an inside triangle is left out here; its inside side
          // counts it below if it is regular.
          if (b == 0 || (bValid && IsZLessTriangle(b)))
            ++onceOutside;
          else if (bValid && HasOutsideMask(b))
            ++twiceOutside;
        } else if (e.attribute == c_edgeRegular) {
          // Hull sides read as 9 and fail the test for 1, so they do not get here.
          if (bValid && !HasOutsideMask(b))
            ++twiceRegular;
          else
            ++onceRegular;
        }
      }
    }
    m_cachedRegularEdges = static_cast<long>(onceRegular + twiceRegular * 0.5);
    m_cachedOutsideAreaEdges = static_cast<long>(onceOutside + twiceOutside * 0.5);
  }
  if (regular != nullptr) *regular = m_cachedRegularEdges;
  if (outsideArea != nullptr) *outsideArea = m_cachedOutsideAreaEdges;
  return TinOk;
}
