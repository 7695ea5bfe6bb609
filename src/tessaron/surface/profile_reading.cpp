// Profile readers and the adjustment of a profile vertex.
//
// The readers only unlink or follow records; the elevation of a place is its
// record's linear value unless a natural-neighbour or conflation value is
// asked for. Nodes and crossings of surface-breaking edges keep the linear
// value in every case: the section is exact there, and a smoother value
// would round off a break the surface has on purpose.
//
// The iterator of the non-destructive readers points into the list; the
// destructive reader moves it to the next record when it frees the one the
// iterator stands on, so the iterator never dangles.
//
// AdjustProfilePoint looks for the usable triangle nearest to a point that
// fell outside the data area, in widening steps: around the node it is on,
// across the side it is on, across the nearest side of its triangle, then
// along every edge around the triangle's nodes within the breakline
// snapping tolerance.
#include "tessaron/surface/profile_reading.h"

#include "tessaron/core/tessaron.h"
#include "tessaron/search/walking_cursor.h"
#include "tessaron/surface/natural_neighbor.h"
#include "tessaron/surface/profile.h"

namespace {

DDDpoint Place(const Tessaron* e, const TinProfileData_* d) {
  return DDDpoint{d->pointB.x * d->weightB + d->pointA.x * d->weightA,
                  d->pointB.y * d->weightB + d->pointA.y * d->weightA, TIN_ProfileRecordZ(e, d)};
}

void Deliver(const Tessaron* e, const TinProfileData_* d, int* segmentInside, int* pointInside, int* kind,
             DDDpoint* point) {
  if (segmentInside != nullptr) *segmentInside = d->segmentInside;
  if (pointInside != nullptr) *pointInside = d->pointInside;
  if (kind != nullptr) *kind = d->kind;
  if (point != nullptr) *point = Place(e, d);
}

// The projection of p onto the segment a -> b, clamped to it.
DDpoint ProjectOntoSegment(const DDpoint& p, const DDpoint& a, const DDpoint& b) {
  const double ex = b.x - a.x, ey = b.y - a.y;
  const double len2 = ex * ex + ey * ey;
  if (len2 == 0.0) return a;
  const double u = ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2;
  if (u <= 0.0) return a;
  if (u >= 1.0) return b;
  return DDpoint{a.x * (1.0 - u) + b.x * u, a.y * (1.0 - u) + b.y * u};
}

double Distance2(const DDpoint& a, const DDpoint& b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

}  // namespace

bool TIN_IsThinnableCrossing(const TinProfileData_* d) {
  return d != nullptr && (d->kind == OnEdge || d->kind == OnNonBreakingEdge) && d->edgeHitSide == 0 &&
         d->previous != nullptr && d->next != nullptr && d->previous->pointInside != 0 && d->next->pointInside != 0;
}

int TIN_GetNextProfileData(Tessaron* engine, int* segmentInside, int* pointInside, int* kind, DDDpoint* point) {
  if (engine == nullptr || engine->m_profile == nullptr) return -1;
  TinProfile* prof = engine->m_profile;
  if (prof->count == 0 || prof->head == nullptr) return -1;
  if (prof->count < 0) prof->count = -prof->count;
  TinProfileData_* d = prof->head;
  prof->head = d->next;
  if (prof->head != nullptr)
    prof->head->previous = nullptr;
  else
    prof->tail = nullptr;
  if (prof->iterator == d) prof->iterator = d->next;
  --prof->count;
  Deliver(engine, d, segmentInside, pointInside, kind, point);
  delete d;
  return prof->count;
}

int TIN_QueryNextProfileData(Tessaron* engine, int* segmentInside, int* pointInside, int* kind, DDDpoint* point) {
  if (engine == nullptr || engine->m_profile == nullptr) return -1;
  TinProfile* prof = engine->m_profile;
  if (prof->count == 0 || prof->head == nullptr) return -1;
  if (prof->iterator == nullptr) {
    prof->iterator = prof->head;
    return 0;
  }
  const TinProfileData_* d = prof->iterator;
  Deliver(engine, d, segmentInside, pointInside, kind, point);
  prof->iterator = d->next;
  return 1;
}

TinProfileData_* Tessaron::GetNextProfileData() {
  if (m_profile == nullptr || m_profile->iterator == nullptr) return nullptr;
  TinProfileData_* d = m_profile->iterator;
  m_profile->iterator = d->next;
  return d;
}

bool Tessaron::QueryNextProfileData(bool ignoreOutside, InterpolationType type, bool thinCrossings,
                                    int& segmentInside, int& pointInside, Tin_ProfilePointType& kind,
                                    DDDpoint& point) {
  if (m_profile == nullptr) return false;
  for (;;) {
    TinProfileData_* d = m_profile->iterator;
    if (d == nullptr) return false;
    m_profile->iterator = d->next;
    segmentInside = d->segmentInside;
    pointInside = d->pointInside;
    kind = d->kind;
    point = Place(this, d);
    if (type == Linear) return true;
    if (thinCrossings && TIN_IsThinnableCrossing(d)) continue;
    if (d->kind == OnNode || d->kind == OnBreakingEdge) return true;
    if (!ignoreOutside && (d->pointInside == 0 || d->zA == m_nodataZ || d->zB == m_nodataZ)) {
      point.z = m_nodataZ;
      return true;
    }
    if (type == NaturalNeighbor) {
      double z;
      point.z = GetNaturalNeighborZ(point.x, point.y, true, z) == TinOk ? static_cast<float>(z) : m_nodataZ;
    } else {
      GetNaturalNeighborConflationZ(point, true, type);
    }
    return true;
  }
}

void Tessaron::AdjustProfilePoint(TinCursor* cursor, const DDpoint& point, bool useDataArea, DDpoint& adjusted,
                                  int32_t& triangle) {
  adjusted = point;
  triangle = 0;
  if (cursor == nullptr || !cursor->outsideDataArea || cursor->exitSide != 0 || cursor->triangle <= 0) return;
  const int32_t t = cursor->triangle;
  if (!useDataArea && !IsZLessTriangle(t)) return;
  auto usable = [this, useDataArea](int32_t u) {
    return u > 0 && (useDataArea ? IsTriangleInsideDataArea(u) : !IsZLessTriangle(u));
  };
  TinSimpleArray<TriangleSide> fan;

  if (cursor->nodeHit >= 1 && cursor->nodeHit <= 3) {
    const int k = cursor->nodeHit;
    QueryEdgeFan(TriangleSide{t, TIN_NextSide(k)}, false, fan);
    for (int i = fan.GetCount(); i >= 1; --i) {
      const int32_t u = fan.Get(i).triangle;
      if (usable(u)) {
        triangle = u;
        adjusted = cursor->point;
        return;
      }
    }
  }

  if (cursor->edgeHit >= 1 && cursor->edgeHit <= 3) {
    EdgeInfo across;
    GetEdgeInfo(t, cursor->edgeHit - 1, &across);
    if (across.triangle != 0 && usable(across.triangle)) {
      triangle = across.triangle;
      const DDpoint* xy = cursor->nodeXY;
      adjusted = DDpoint{xy[0].x * cursor->r + xy[1].x * cursor->t + xy[2].x * cursor->s,
                         xy[0].y * cursor->r + xy[1].y * cursor->t + xy[2].y * cursor->s};
      return;
    }
  }

  // The nearest side with a usable triangle across: the distance to side j's
  // line is the weight of the node opposite it over that weight's gradient.
  {
    const double w[3] = {cursor->t, cursor->s, cursor->r};
    const DDvector g[3] = {cursor->coefT, cursor->coefS, cursor->coefR};
    int best = 0;
    double bestD = 0.0;
    for (int j = 1; j <= 3; ++j) {
      EdgeInfo across;
      GetEdgeInfo(t, j - 1, &across);
      if (across.triangle == 0 || !usable(across.triangle)) continue;
      const double g2 = g[j - 1].x * g[j - 1].x + g[j - 1].y * g[j - 1].y;
      if (!(g2 > 0.0)) continue;
      const double d = w[j - 1] * w[j - 1] / g2;
      if (best == 0 || d < bestD) best = j, bestD = d, triangle = across.triangle;
    }
    if (best != 0) {
      const DDpoint* xy = cursor->nodeXY;
      adjusted = ProjectOntoSegment(point, xy[(best + 1) % 3], xy[best - 1]);
      return;
    }
  }

  // Wider: every edge around the triangle's nodes, within the breakline
  // snapping tolerance; ties go to the entry examined last.
  double bestD = m_breaklineSnapping.tol2;
  for (int k = 1; k <= 3; ++k) {
    if (QueryEdgeFan(TriangleSide{t, TIN_NextSide(k)}, false, fan) != TinOk) continue;
    for (int i = fan.GetCount(); i >= 1; --i) {
      const TriangleSide entry{fan.Get(i).triangle, fan.Get(i).side < 0 ? -fan.Get(i).side : fan.Get(i).side};
      if (entry.triangle <= 0 || entry.side < 1 || entry.side > 3) continue;
      int32_t candidate = 0;
      if (usable(entry.triangle)) {
        candidate = entry.triangle;
      } else {
        EdgeInfo across;
        GetEdgeInfo(entry.triangle, entry.side - 1, &across);
        if (across.triangle != 0 && usable(across.triangle)) candidate = across.triangle;
      }
      if (candidate == 0) continue;
      const TriNodes& n = m_tnod.GetElement(entry.triangle);
      const DDpoint& a = m_tnxy.GetElement(n.node[(entry.side + 1) % 3]);
      const DDpoint& b = m_tnxy.GetElement(n.node[entry.side - 1]);
      const DDpoint foot = ProjectOntoSegment(point, a, b);
      const double d = Distance2(point, foot);
      if (d <= bestD) bestD = d, adjusted = foot, triangle = candidate;
    }
  }
}
