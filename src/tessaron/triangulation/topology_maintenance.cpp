// Topology maintenance run while a TIN is opened and offered to editors:
// repairing node indexes and the edge attributes along the outside mask,
// recomputing the extent and elevation range from the data area, and the two
// derived node sets (nodes without elevation, nodes inside the data area).
//
// ReconnectTopology leaves every edge between two outside triangles regular
// and makes the boundary of the data area special: a regular boundary edge
// becomes non-breaking (2) on both sides, a special one breaking (4) on the
// inside triangle's side. The node sets are derived data: m_dataNodes stays
// until RefreshDataNodes, m_zlessNodes is rebuilt at every request so that
// the mask writer always sees the current list.
#include <cstdint>
#include <memory>

#include "tessaron/core/tessaron.h"

namespace {
constexpr float c_largestFloat = 3.4028235e38f;
constexpr double c_largestFloatAsDouble = 3.4028234663852886e38;
}  // namespace

TinErr Tessaron::ReconnectTopology() {
  for (long t = m_outsideMask.GetNextSetBit(0); t > 0 && t <= m_triangleCount; t = m_outsideMask.GetNextSetBit(t)) {
    const int tri = static_cast<int>(t);
    for (int k = 0; k < 3; ++k) {
      TriEdges mine;
      GetTriangleEdges(tri, &mine);
      EdgeInfo& side = mine.edge[k];
      if (side.triangle == 0) continue;
      const int n = side.triangle;
      const int j = side.side;
      const int own = side.attribute & ~c_edgeHullBit;
      int a;
      bool changedMine = false;
      if (HasOutsideMask(n)) {
        a = c_edgeRegular;
        if (own != c_edgeRegular) {
          side.attribute = c_edgeRegular;
          changedMine = true;
        }
      } else if (own == c_edgeRegular) {
        a = c_edgeSpecial;
        side.attribute = c_edgeSpecial;
        changedMine = true;
      } else {
        a = c_edgeSurfaceBreak;
      }
      if (changedMine) PutTriangleEdges(tri, &mine);
      TriEdges theirs;
      GetTriangleEdges(n, &theirs);
      EdgeInfo& back = theirs.edge[j - 1];
      if ((back.attribute & ~c_edgeHullBit) != a || back.triangle != tri || back.side != k + 1 || back.tagValue != 0) {
        back.SetNeighbor(tri, k + 1, a, 0);
        PutTriangleEdges(n, &theirs);
      }
    }
  }
  return TinOk;
}

TinErr Tessaron::CleanNodes() {
  for (int t = 1; t <= m_triangleCount; ++t) {
    TriNodes n = m_tnod.GetElement(t);
    bool changed = false;
    for (int32_t& v : n.node)
      if (v < 0 && v != INT32_MIN) {  // INT32_MIN has no positive; it stays out of range
        v = -v;
        changed = true;
      }
    if (changed) m_tnod.PutElement(n, t);
  }
  return TinOk;
}

TinErr Tessaron::UpdateMBB() {
  m_extent = XYbox{c_largestFloatAsDouble, c_largestFloatAsDouble, -c_largestFloatAsDouble, -c_largestFloatAsDouble};
  m_zMin = c_largestFloat;
  m_zMax = -c_largestFloat;
  for (int t = 1; t <= m_triangleCount; ++t) {
    if (HasOutsideMask(t)) continue;
    const TriNodes n = m_tnod.GetElement(t);
    for (int node : n.node) {
      const float z = m_tnz.GetElement(node);
      if (z == m_nodataZ) continue;
      if (z < m_zMin) m_zMin = z;
      if (z > m_zMax) m_zMax = z;
      const DDpoint& p = m_tnxy.GetElement(node);
      if (p.x < m_extent.xmin) m_extent.xmin = p.x;
      if (p.x > m_extent.xmax) m_extent.xmax = p.x;
      if (p.y < m_extent.ymin) m_extent.ymin = p.y;
      if (p.y > m_extent.ymax) m_extent.ymax = p.y;
    }
  }
  return TinOk;
}

TinSimpleArray<long>* Tessaron::GetZlessNodes() {
  if (!m_zlessNodes.HasStorage()) m_zlessNodes.Init(4, 2);
  m_zlessNodes.SetCount(0);
  for (int n = 1; n <= m_nodeCount; ++n) {
    if (m_tnz.GetElement(n) != m_nodataZ) continue;
    try {
      m_zlessNodes.Append(n);
    } catch (TinFdsException) {
      break;  // the nodes found so far
    }
  }
  return &m_zlessNodes;
}

bool Tessaron::MarkDataNodes() {
  if (m_dataNodes != nullptr) return true;
  // Built aside, so that a channel exception leaves no half-built set.
  auto nodes = std::make_unique<TinBitmap>();
  for (int t = 1; t <= m_triangleCount; ++t) {
    if (HasOutsideMask(t)) continue;
    const TriNodes n = m_tnod.GetElement(t);
    for (int node : n.node)
      if (m_tnz.GetElement(node) != m_nodataZ) nodes->SetBit(node);
  }
  m_dataNodes = nodes.release();
  return true;
}

void Tessaron::RefreshDataNodes() {
  if (m_dataNodes == nullptr) return;
  m_dataNodes->Close();
  delete m_dataNodes;
  m_dataNodes = nullptr;
}

bool Tessaron::IsNodeInsideDataArea(int n) {
  if (m_dataNodes == nullptr) MarkDataNodes();
  return m_dataNodes->GetBit(n) != 0;
}
