// The environment record and the engine: building it from the engine's
// fields, handing it out, the version word in both directions, and the
// element counts.
//
// The record in the `tdenv` channel is what was last read or stored, not the
// live engine values: only UpdateEnvironment (called by every save) brings it
// up to date.
#include <cmath>
#include <cstring>

#include "tessaron/core/tessaron.h"

namespace tessaron::internal {

int32_t EncodeVersionWord(int v) {
  if (v >= TinVersion60200) return v;
  const double sum = v / 10000 + ((v / 100) % 100) * 0.1 + (v % 100) * 0.01;
  const float f = static_cast<float>(sum);
  int32_t word;
  std::memcpy(&word, &f, sizeof word);
  return word;
}

int DecodeVersionWord(int32_t w) {
  if (w >= 60000 && w <= 990000) return w;
  float x;
  std::memcpy(&x, &w, sizeof x);
  // Garbage words decode to nonsense, never to undefined behaviour.
  if (!std::isfinite(x) || std::fabs(x) > 1e4f) return 0;
  const float f = x - std::trunc(x);
  const double y = 10.01 * static_cast<double>(x);
  const double major = std::trunc(static_cast<double>(x));
  const double minor = std::trunc(10.1 * static_cast<double>(f));
  const double patch = std::trunc(10.01 * (y - std::trunc(y)));
  return static_cast<int>((major * 100 + minor) * 100 + patch);
}

}  // namespace tessaron::internal

TinErr Tessaron::UpdateEnvironment() {
  TIN_Environment r;
  std::memset(&r, 0, sizeof r);
  r.nodeCount = m_nodeCount;
  r.triangleCount = m_triangleCount;
  r.envInt2 = m_envInt2;
  r.edgeRecordCount = m_edgeRecordCount;
  r.dataTriangleCount = m_dataTriangleCount;
  r.dataNodeCount = m_dataNodeCount;
  r.envInt9 = m_envInt9;
  r.zMin = m_zMin;
  r.zMax = m_zMax;
  r.triangulationMode = m_triangulationMode;
  r.xmin = m_extent.xmin;
  r.ymin = m_extent.ymin;
  r.xmax = m_extent.xmax;
  r.ymax = m_extent.ymax;
  r.real4 = m_savedReal;
  r.real6 = m_envReal6;
  r.version = tessaron::internal::EncodeVersionWord(m_version);
  for (int k = 0; k < 3; ++k) r.valueDescCount[k] = m_valueDescCount[k];
  m_tdenv.PutElement(r, 1);
  return TinOk;
}

TinErr Tessaron::GetEnvironment(TIN_Environment* record, int* version) {
  const TIN_Environment& r = m_tdenv.GetElement(1);
  if (record != nullptr) *record = r;
  if (version != nullptr) *version = r.version;
  return TinOk;
}

TinErr Tessaron::SetElementCount(Tin_ElementType type, int n) {
  switch (type) {
    case TinElementNode:
      m_nodeCount = n;
      if (n >= 0) {
        if (m_tnz.GetCount() > n) m_tnz.SetCountDirect(n);
        if (m_tnxy.GetCount() > n) m_tnxy.SetCountDirect(n);
        if (m_tnodinfo.GetCount() > n) m_tnodinfo.SetCountDirect(n);
      }
      return TinOk;
    case TinElementTriangle:
      m_triangleCount = n;
      if (n >= 0) {
        if (m_tnod.GetCount() > n) m_tnod.SetCountDirect(n);
        if (m_tedg.GetCount() > n) m_tedg.SetCountDirect(n);
      }
      return TinOk;
    case TinElementEdge:
      return TinOk;
  }
  return TinInvalidArgument;
}
