// The life cycle of walking cursors: making and freeing them, positioning the
// line cursor, its step hooks, and invalidation after edits.
//
// Invalidation keeps every cursor's cached triangle honest: a cursor standing
// on a rewritten triangle is marked invalid and reloads that triangle on its
// next walk. The line cursor is walked back to its point at once, with its
// hooks held aside, so that a profile or line insertion in progress sees it
// where it was.
#include "tessaron/core/tessaron.h"
#include "tessaron/search/battery.h"
#include "tessaron/search/search_internal.h"

TinCursor* Tessaron::CreateCursor() {
  TinCursor* c = new TinCursor;
  c->engine = this;
  return c;
}

void Tessaron::DestroyCursor(TinCursor* cursor) { delete cursor; }

TinCursor* Tessaron::FollowLine(const DDpoint* from, const DDpoint* to) {
  TinCursor* c = m_lineCursor;
  c->startPoint = *from;
  MoveCursor(c, to);
  return c;
}

void TIN_CopyLocation(TinCursor* cursor, const TinCursor* f) {
  if (f != cursor) {
    cursor->triangle = f->triangle;
    cursor->nextTriangle = f->nextTriangle;
    cursor->doubleArea = f->doubleArea;
    for (int k = 0; k < 3; ++k) {
      cursor->nodeXY[k] = f->nodeXY[k];
      cursor->nodeZ[k] = f->nodeZ[k];
      cursor->nodes[k] = f->nodes[k];
    }
    cursor->coefS = f->coefS, cursor->coefR = f->coefR, cursor->coefT = f->coefT;
    cursor->r = f->r, cursor->s = f->s, cursor->t = f->t;
    cursor->r0 = f->r0, cursor->s0 = f->s0, cursor->t0 = f->t0;
    cursor->exitSide = f->exitSide;
    cursor->nodeHit = f->nodeHit;
    cursor->edgeHit = f->edgeHit;
    cursor->entrySide = f->entrySide;
    cursor->triangleOutside = f->triangleOutside;
    cursor->outsideDataArea = f->outsideDataArea;
    cursor->hasNodataZ = f->hasNodataZ;
  }
  cursor->zDirty = false;
  cursor->invalid = false;
}

void Tessaron::SetLineCursor(TinCursor* cursor) {
  const DDpoint start = cursor->startPoint;
  TIN_CopyLocation(cursor, m_searchHook(this, &start));
}

TinCursor* Tessaron::SetCursorDiving(TinDiveHook start, TinDiveStepHook step, TinDiveHook end) {
  TinCursor* c = m_lineCursor;
  c->diveStart = start, c->diveStep = step, c->diveEnd = end;
  return c;
}

TinCursor* Tessaron::GetCursorDiving(TinDiveHook* start, TinDiveStepHook* step, TinDiveHook* end) {
  TinCursor* c = m_lineCursor;
  if (start != nullptr) *start = c->diveStart;
  if (step != nullptr) *step = c->diveStep;
  if (end != nullptr) *end = c->diveEnd;
  c->diveStart = nullptr, c->diveStep = nullptr, c->diveEnd = nullptr;
  return c;
}

void Tessaron::InvalAllCursors() { TIN_ForEachCursor(this, [](TinCursor* c) { c->invalid = true; }); }

void Tessaron::InvalidCursor(const XYbox* box, int t1, int t2) {
  TriangleCursor& tc = m_triangleCursor;
  tc.triangle = 0;
  tc.sideChecked[0] = tc.sideChecked[1] = tc.sideChecked[2] = false;
  tc.nodeHit = 0;
  tc.edgeHit = 0;
  auto on = [t1, t2](const TinCursor* c) { return c != nullptr && (c->triangle == t1 || c->triangle == t2); };
  if (m_battery != nullptr && box != nullptr) TIN_InvalidBatteryCells(m_battery, *box, t1, t2);
  if (on(m_searchCursor)) m_searchCursor->invalid = true;
  TinCursor* line = m_lineCursor;
  if (on(line)) {
    line->invalid = true;
    line->r0 = line->s0 = line->t0 = 1.0 / 3.0;
    const TinDiveHook start = line->diveStart, end = line->diveEnd;
    const TinDiveStepHook step = line->diveStep;
    line->diveStart = nullptr, line->diveStep = nullptr, line->diveEnd = nullptr;
    const DDpoint p = line->point;
    MoveCursor(line, &p);
    line->diveStart = start, line->diveStep = step, line->diveEnd = end;
  }
}

bool Tessaron::NodeInside(TinCursor* cursor, int k) {
  if (!cursor->triangleOutside) return true;
  const int start = cursor->triangle;
  // Bounded by the triangle count so that broken adjacency cannot loop.
  const long limit = static_cast<long>(m_triangleCount) + 1;
  // Clockwise: sides ending at node k; side k of the start triangle ends there.
  TriangleSide s{start, k};
  bool hull = false;
  for (long n = 0; n < limit; ++n) {
    s = NextCWEdge(s);
    if (s.triangle == 0) {
      hull = true;
      break;
    }
    if (s.triangle == start) break;
    if (!HasOutsideMask(s.triangle)) return true;
  }
  if (!hull) return false;
  // The other way: sides starting at node k; side k+1 starts there.
  s = TriangleSide{start, TIN_NextSide(k)};
  for (long n = 0; n < limit; ++n) {
    s = NextCCWEdge(s);
    if (s.triangle == 0 || s.triangle == start) break;
    if (!HasOutsideMask(s.triangle)) return true;
  }
  return false;
}
