// Edge records and adjacency: reading and writing the sides of triangles in
// both encodings, the free list of edge records, and the walks around a node
// and along the hull. The encoding is described in adjacency.h.
//
// Invariants kept here: a regular, untagged side costs one int in `tedg`; a
// special or tagged side with a neighbour owns exactly one `teval` record
// whose ownCode names it; a hull side is stored as 0. Walks that follow
// neighbour codes check each code against the triangle count and are bounded,
// so inconsistent data end a walk instead of running it away.
#include <cstdint>

#include "tessaron/core/tessaron.h"

namespace {

constexpr int c_maxFanEdges = 9000;

// Old-generation coding of one side.
constexpr int32_t c_v7Special = 0x40000000;

bool IsSpecial(int attribute, int tagValue) { return (attribute & c_edgeRegular) == 0 || tagValue != 0; }

int32_t EncodeV7(int code, int attribute) {
  if (attribute == c_edgeSurfaceBreak) return -code;
  if (attribute == c_edgeSpecial) return -code - c_v7Special;
  return code;
}

void DecodeV7(int32_t v, EdgeInfo* e) {
  int code;
  if (v >= 0) {
    e->attribute = c_edgeRegular;
    code = v;
  } else if (v > -c_v7Special) {
    if (v == -0x3FFFFFFF) {
      e->attribute = c_edgeSpecial;
      code = 0;
    } else {
      e->attribute = c_edgeSurfaceBreak;
      code = -v;
    }
  } else if (v <= -0x7FFFFFFF) {
    e->attribute = c_edgeSurfaceBreak;
    code = 0;
  } else {
    e->attribute = c_edgeSpecial;
    code = -c_v7Special - v;
  }
  const TriangleSide nb = TIN_DecodeEdge(code);
  e->triangle = nb.triangle;
  e->side = nb.side;
  e->tagValue = 0;
}

// The edge record a negative `tedg` value names. Values come from files, so
// minus INT32_MIN (not representable) and records beyond the channel are
// rejected here, before a store could grow the channel to a garbage index.
int RecordIndex(int32_t v, int recordCount) {
  if (v == INT32_MIN || -v > recordCount) tessaron::internal::ThrowFds(TinFdsBadIndex);
  return -v;
}

void MarkHull(EdgeInfo* e) {
  if (e->triangle == 0)
    e->attribute |= c_edgeHullBit;
  else
    e->attribute &= ~c_edgeHullBit;
}

}  // namespace

// ---------------------------------------------------------------- sides, current generation

void Tessaron::GetEdgeInfo(int t, int side0, EdgeInfo* e) {
  const int32_t v = m_tedg.GetElement(t).side[side0];
  int code;
  if (v >= 0) {
    e->attribute = c_edgeRegular;
    e->tagValue = 0;
    code = v;
  } else {
    const EdgeRecord& r = m_teval.GetElement(RecordIndex(v, m_teval.GetCount()));
    e->attribute = r.attribute;
    e->tagValue = r.tagValue;
    code = r.neighbourCode;
  }
  const TriangleSide nb = TIN_DecodeEdge(code);
  e->triangle = nb.triangle;
  e->side = nb.side;
  MarkHull(e);
}

void Tessaron::GetEdgeInfo(int code, EdgeInfo* e) {
  const TriangleSide s = TIN_DecodeEdge(code);
  GetEdgeInfo(s.triangle, s.side - 1, e);
}

void Tessaron::GetEdgeInfo(const TriangleSide& s, EdgeInfo* e) { GetEdgeInfo(s.triangle, s.side - 1, e); }

int Tessaron::GetEdgeType(const TriangleSide& s) {
  EdgeInfo e;
  GetEdgeInfo(s, &e);
  return e.attribute;
}

TriangleSide Tessaron::GetNeighborEdge(const TriangleSide& s) {
  const int32_t v = m_tedg.GetElement(s.triangle).side[s.side - 1];
  return TIN_DecodeEdge(v >= 0 ? v : m_teval.GetElement(RecordIndex(v, m_teval.GetCount())).neighbourCode);
}

bool Tessaron::IsSurfaceBreakEdge(const EdgeInfo* e) {
  if (e->attribute & (c_edgeSurfaceBreak | c_edgeHullBit)) return true;
  return e->triangle != 0 && HasOutsideMask(e->triangle);
}

TinErr Tessaron::GetTriangleEdges(int t, TriEdges* e) {
  for (int k = 0; k < 3; ++k) GetEdgeInfo(t, k, &e->edge[k]);
  return TinOk;
}

TinErr Tessaron::PutTriangleEdges(int t, const TriEdges* e) {
  TriangleEdgesRecord record;
  const bool hasOld = t <= m_tedg.GetCount();
  const TriangleEdgesRecord old = hasOld ? m_tedg.GetElement(t) : TriangleEdgesRecord{{0, 0, 0}};
  for (int k = 0; k < 3; ++k) {
    const EdgeInfo& x = e->edge[k];
    const int32_t was = old.side[k];
    const int code = TIN_EdgeCode(x.triangle, x.side);
    if (x.triangle != 0 && IsSpecial(x.attribute, x.tagValue)) {
      const int index = was < 0 ? RecordIndex(was, m_teval.GetCount()) : GetNextEdgeRecord();
      m_teval.PutElement(EdgeRecord{code, TIN_EdgeCode(t, k + 1), x.attribute & ~c_edgeHullBit, x.tagValue},
                         index);
      record.side[k] = -index;
    } else {
      record.side[k] = code;
      if (was < 0) EmptyEdgeRecord(RecordIndex(was, m_teval.GetCount()));
    }
  }
  m_tedg.PutElement(record, t);
  return TinOk;
}

void Tessaron::UpdateEdgeNeighbor(int t, int side0, int nbTriangle, int nbSide) {
  int32_t& v = m_tedg.GetElement(t).side[side0];
  const int code = TIN_EdgeCode(nbTriangle, nbSide);
  if (v >= 0) {
    v = code;
  } else if (nbTriangle == 0) {
    // A hull side cannot keep an attribute or a tag: its record goes.
    EmptyEdgeRecord(RecordIndex(v, m_teval.GetCount()));
    v = 0;
  } else {
    m_teval.GetElement(RecordIndex(v, m_teval.GetCount())).neighbourCode = code;
  }
}

void Tessaron::UpdateEdgeInfo(int t, int side0, int nbTriangle, int nbSide, int attribute, int tagValue) {
  int32_t cur = m_tedg.GetElement(t).side[side0];
  const int code = TIN_EdgeCode(nbTriangle, nbSide);
  if (nbTriangle != 0 && IsSpecial(attribute, tagValue)) {
    const int stripped = attribute & ~c_edgeHullBit;
    if (cur < 0) {
      EdgeRecord& r = m_teval.GetElement(RecordIndex(cur, m_teval.GetCount()));
      r = EdgeRecord{code, r.ownCode, stripped, tagValue};
    } else {
      const int slot = GetNextEdgeRecord();
      m_tedg.GetElement(t).side[side0] = -slot;
      m_teval.PutElement(EdgeRecord{code, TIN_EdgeCode(t, side0 + 1), stripped, tagValue}, slot);
    }
  } else {
    if (cur < 0) EmptyEdgeRecord(RecordIndex(cur, m_teval.GetCount()));
    m_tedg.GetElement(t).side[side0] = code;
  }
}

void Tessaron::UpdateEdgeInfo(int code, const int* attribute, const int* tagValue) {
  const TriangleSide s = TIN_DecodeEdge(code);
  EdgeInfo e;
  GetEdgeInfo(s.triangle, s.side - 1, &e);
  const int a = attribute != nullptr ? *attribute : (e.attribute & ~c_edgeHullBit);
  const int tag = tagValue != nullptr ? *tagValue : e.tagValue;
  UpdateEdgeInfo(s.triangle, s.side - 1, e.triangle, e.side, a, tag);
  if (e.triangle != 0) UpdateEdgeInfo(e.triangle, e.side - 1, s.triangle, s.side, a, tag);
}

// ---------------------------------------------------------------- the free list

int Tessaron::GetNextEdgeRecord() {
  if (m_freeEdgeRecord != 0) {
    const int index = m_freeEdgeRecord;
    m_freeEdgeRecord = m_teval.GetElement(index).attribute;
    return index;
  }
  return ++m_edgeRecordCount;
}

void Tessaron::EmptyEdgeRecord(int index) {
  m_teval.PutElement(EdgeRecord{0, 0, m_freeEdgeRecord, 0}, index);
  m_freeEdgeRecord = index;
}

void Tessaron::EmptyEdgeInfoContainer() {
  m_teval.Release();
  m_teval.ResetPageTable();
  m_freeEdgeRecord = 0;
}

void Tessaron::EmptyTriangleEdgesRecord(int t) {
  const TriangleEdgesRecord r = m_tedg.GetElement(t);
  for (int k = 0; k < 3; ++k)
    if (r.side[k] < 0) EmptyEdgeRecord(RecordIndex(r.side[k], m_teval.GetCount()));
}

void Tessaron::MoveTriangleEdgesRecord(int from, int to) {
  const TriNodes nodes = m_tnod.GetElement(from);
  const TriangleEdgesRecord edges = m_tedg.GetElement(from);
  m_tnod.PutElement(nodes, to);
  m_tedg.PutElement(edges, to);
  for (int k = 0; k < 3; ++k)
    if (edges.side[k] < 0) m_teval.GetElement(RecordIndex(edges.side[k], m_teval.GetCount())).ownCode = TIN_EdgeCode(to, k + 1);
  TriEdges mine;
  GetTriangleEdges(to, &mine);
  for (int k = 0; k < 3; ++k) {
    const EdgeInfo& x = mine.edge[k];
    if (x.triangle == 0) continue;
    TriEdges theirs;
    GetTriangleEdges(x.triangle, &theirs);
    theirs.edge[x.side - 1].triangle = to;
    theirs.edge[x.side - 1].side = k + 1;
    PutTriangleEdges(x.triangle, &theirs);
  }
}

// ---------------------------------------------------------------- old generation

TinErr Tessaron::GetTriangleEdgesV7(int t, TriEdges* e) {
  const TriangleEdgesRecord& r = m_tedg.GetElement(t);
  for (int k = 0; k < 3; ++k) {
    DecodeV7(r.side[k], &e->edge[k]);
    MarkHull(&e->edge[k]);
  }
  return TinOk;
}

TinErr Tessaron::PutTriangleEdgesV7(int t, const TriEdges* e) {
  TriangleEdgesRecord r;
  for (int k = 0; k < 3; ++k) {
    const EdgeInfo& x = e->edge[k];
    r.side[k] = EncodeV7(TIN_EdgeCode(x.triangle, x.side), x.attribute & ~c_edgeHullBit);
  }
  m_tedg.PutElement(r, t);
  return TinOk;
}

void Tessaron::UpdateEdgeInfoV7(int t, int side0, int nbTriangle, int nbSide, int attribute) {
  m_tedg.GetElement(t).side[side0] = EncodeV7(TIN_EdgeCode(nbTriangle, nbSide), attribute & ~c_edgeHullBit);
}

// ---------------------------------------------------------------- navigation

void Tessaron::QueryNextEdgeInTriangle(const TriangleSide& s, TriangleSide& out) const {
  out = TriangleSide{s.triangle, TIN_NextSide(s.side)};
}

void Tessaron::QueryPreviousEdgeInTriangle(const TriangleSide& s, TriangleSide& out) const {
  out = TriangleSide{s.triangle, TIN_PreviousSide(s.side)};
}

void Tessaron::QueryNextClockwiseEdge(const TriangleSide& s, TriangleSide& out) {
  out = GetNeighborEdge(TriangleSide{s.triangle, TIN_PreviousSide(s.side)});
}

void Tessaron::QueryNextCClockwiseEdge(const TriangleSide& s, TriangleSide& out) {
  const TriangleSide nb = GetNeighborEdge(s);
  out.triangle = nb.triangle;
  if (nb.triangle != 0) out.side = TIN_NextSide(nb.side);
}

TriangleSide Tessaron::NextCWEdge(const TriangleSide& side) {
  const TriangleSide nb = GetNeighborEdge(side);
  if (nb.triangle == 0) return TriangleSide{0, 0};
  return TriangleSide{nb.triangle, TIN_PreviousSide(nb.side)};
}

TriangleSide Tessaron::NextCCWEdge(const TriangleSide& side) {
  const TriangleSide nb = GetNeighborEdge(side);
  if (nb.triangle == 0) return TriangleSide{0, 0};
  return TriangleSide{nb.triangle, TIN_NextSide(nb.side)};
}

namespace {

// Rotates about the shared node from the side after (or before) the given
// one until a side without neighbour comes up. Around an interior node the
// rotation comes back to its first candidate, which ends it; the step bound
// ends it on inconsistent adjacency.
TriangleSide WalkHull(Tessaron* engine, const TriangleSide& from, bool clockwise) {
  if (from.triangle == 0) return TriangleSide{0, 0};
  auto turn = [clockwise](int s) { return clockwise ? TIN_NextSide(s) : TIN_PreviousSide(s); };
  const TriangleSide first{from.triangle, turn(from.side)};
  TriangleSide candidate = first;
  const long long limit = 3LL * engine->m_triangleCount + 3;
  for (long long steps = 0; steps <= limit; ++steps) {
    const TriangleSide nb = engine->GetNeighborEdge(candidate);
    if (nb.triangle == 0) return candidate;
    if (nb.triangle < 0 || nb.triangle > engine->m_triangleCount || nb.side < 1 || nb.side > 3) break;
    candidate = TriangleSide{nb.triangle, turn(nb.side)};
    if (candidate == first) break;
  }
  return TriangleSide{0, 0};
}

}  // namespace

TriangleSide Tessaron::NextCWHullEdge(const TriangleSide& side) { return WalkHull(this, side, true); }

TriangleSide Tessaron::NextCCWHullEdge(const TriangleSide& side) { return WalkHull(this, side, false); }

TinErr Tessaron::QueryEdgeFan(const TriangleSide& start, bool excludeHullEdge, TinSimpleArray<TriangleSide>& fan) {
  if (!fan.HasStorage()) fan.Init(16, 16);
  fan.SetCount(0);
  fan.Append(start);
  int steps = 0;
  auto inRange = [this](const TriangleSide& s) { return s.triangle >= 0 && s.triangle <= m_triangleCount; };

  // Clockwise from start up to the hull, or all the way round.
  TriangleSide cur = start;
  for (;;) {
    TriangleSide next;
    QueryNextClockwiseEdge(cur, next);
    if (!inRange(next)) return TinInconsistent;
    if (next.triangle == 0) break;
    if (next == start) return TinOk;
    if (++steps > c_maxFanEdges) return TinInconsistent;
    fan.Append(next);
    cur = next;
  }
  if (!excludeHullEdge) fan.Append(TriangleSide{cur.triangle, -TIN_PreviousSide(cur.side)});

  // Counter-clockwise from start up to the other hull edge.
  cur = start;
  for (;;) {
    const TriangleSide nb = GetNeighborEdge(cur);
    if (nb.triangle == 0) return TinOk;
    if (!inRange(nb)) return TinInconsistent;
    const TriangleSide next{nb.triangle, TIN_NextSide(nb.side)};
    if (next == start) return TinOk;
    if (++steps > c_maxFanEdges) return TinInconsistent;
    fan.Append(next);
    cur = next;
  }
}
