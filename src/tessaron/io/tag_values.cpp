// Tag values and their value descriptions.
//
// Node and triangle tags live in sparse channels (unset values read 0 and
// cost no memory); an edge tag is word 3 of the side's edge record and is
// always set on both sides of an interior edge. Descriptions summarise the
// values in use, one per distinct value in ascending order with the number
// of elements carrying it; they are rebuilt only by UpdateValueDescription.
#include <map>

#include "tessaron/core/tessaron.h"

namespace {

bool IsValidType(Tin_ElementType type) { return type >= TinElementNode && type <= TinElementTriangle; }

}  // namespace

TinErr Tessaron::GetTagValue(Tin_ElementType type, int element, int* value) {
  switch (type) {
    case TinElementNode: *value = m_tnval.GetElement(element); return TinOk;
    case TinElementTriangle: *value = m_ttval.GetElement(element); return TinOk;
    case TinElementEdge: {
      EdgeInfo e;
      GetEdgeInfo(element, &e);
      *value = e.tagValue;
      return TinOk;
    }
  }
  return TinInvalidArgument;
}

TinErr Tessaron::PutTagValue(Tin_ElementType type, int element, int value) {
  switch (type) {
    case TinElementNode:
    case TinElementTriangle: {
      TinArraySparse<int>& channel = type == TinElementNode ? m_tnval : m_ttval;
      if (value == 0 && channel.GetElement(element) == 0) return TinOk;
      channel.PutElement(value, element);
      return TinOk;
    }
    case TinElementEdge: {
      // A hull side is stored as 0 and keeps no record, so no tag: refused
      // rather than dropped.
      EdgeInfo side;
      GetEdgeInfo(element, &side);
      if (side.triangle == 0 && value != 0)
        return SetErrorInfo(L"A hull side cannot carry a tag", L"PutTagValue", TinNotSupported);
      UpdateEdgeInfo(element, nullptr, &value);
      return TinOk;
    }
  }
  return TinInvalidArgument;
}

bool Tessaron::HasTagValues(Tin_ElementType type) {
  switch (type) {
    case TinElementNode: return m_tnval.GetCount() != 0;
    case TinElementTriangle: return m_ttval.GetCount() != 0;
    case TinElementEdge: {
      for (int i = 1; i <= m_valueDescCount[1] && i <= m_tedsc.GetCount(); ++i)
        if (m_tedsc.GetElement(i).value != 0) return true;
      for (int i = 1; i <= m_teval.GetCount(); ++i) {
        const EdgeRecord& r = m_teval.GetElement(i);
        if ((r.neighbourCode != 0 || r.ownCode != 0) && r.tagValue != 0) return true;
      }
      return false;
    }
  }
  return false;
}

TinErr Tessaron::DestroyTagValues(Tin_ElementType type) {
  if (type == TinElementEdge) return RemoveEdgeTagValues();
  if (!IsValidType(type)) return TinInvalidArgument;
  TinArraySparse<int>& values = type == TinElementNode ? m_tnval : m_ttval;
  TinArray<TinValDesc>& descriptions = type == TinElementNode ? m_tndsc : m_ttdsc;
  values.Release();
  values.ResetPageTable();
  descriptions.Release();
  descriptions.ResetPageTable();
  m_valueDescCount[type] = 0;
  return TinOk;
}

TinErr Tessaron::RemoveEdgeTagValues() {
  const int zero = 0;
  for (int i = 1; i <= m_edgeRecordCount && i <= m_teval.GetCount(); ++i) {
    const EdgeRecord r = m_teval.GetElement(i);
    if (r.neighbourCode == 0 && r.ownCode == 0) continue;
    if (r.tagValue == 0) continue;  // nothing to clear; also keeps plain records untouched
    UpdateEdgeInfo(r.ownCode, nullptr, &zero);
  }
  m_tedsc.Release();
  m_tedsc.ResetPageTable();
  m_valueDescCount[1] = 0;
  return TinOk;
}

TinErr Tessaron::UpdateValueDescription(Tin_ElementType type) {
  if (!IsValidType(type)) return TinInvalidArgument;
  if (type == TinElementEdge) CompressEdgeChannel();
  // An ordered map gives the ascending order directly and costs memory only
  // per distinct value.
  std::map<int, long long> tally;
  long long zeros = 0;
  long long tallied = 0;
  auto add = [&](int v) {
    ++tallied;
    if (v == 0)
      ++zeros;
    else
      ++tally[v];
  };
  switch (type) {
    case TinElementNode:
    case TinElementTriangle: {
      TinArraySparse<int>& channel = type == TinElementNode ? m_tnval : m_ttval;
      const int n = channel.GetCount();
      for (int i = 1; i <= n; ++i) add(channel.GetElement(i));
      if (n > 0) zeros += (type == TinElementNode ? m_nodeCount : m_triangleCount) - static_cast<long long>(n);
      break;
    }
    case TinElementEdge: {
      const int n = m_teval.GetCount();
      for (int i = 1; i <= n; ++i) {
        const EdgeRecord& r = m_teval.GetElement(i);
        if (r.ownCode != 0) add(r.tagValue);
      }
      if (n > 0) zeros += 3LL * m_triangleCount - n;
      break;
    }
  }
  TinArray<TinValDesc>& descriptions =
      type == TinElementNode ? m_tndsc : (type == TinElementEdge ? m_tedsc : m_ttdsc);
  m_valueDescCount[type] = 0;
  descriptions.Release();
  descriptions.ResetPageTable();
  if (tallied == 0 || tally.empty()) return TinNothingDone;
  auto append = [&](int value, long long count) {
    const int ordinal = ++m_valueDescCount[type];
    descriptions.PutElement(TinValDesc{ordinal, value, 0, static_cast<int32_t>(count), 0.0}, ordinal);
  };
  auto it = tally.begin();
  for (; it != tally.end() && it->first < 0; ++it) append(it->first, it->second);
  if (zeros != 0) append(0, zeros);
  for (; it != tally.end(); ++it) append(it->first, it->second);
  return TinOk;
}

TinValDesc Tessaron::GetValueDescription(Tin_ElementType type, int i) {
  switch (type) {
    case TinElementNode: return m_tndsc.GetElement(i);
    case TinElementEdge: return m_tedsc.GetElement(i);
    case TinElementTriangle: return m_ttdsc.GetElement(i);
  }
  return TinValDesc{0, 0, 0, 0, 0.0};
}
