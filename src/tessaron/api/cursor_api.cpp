#include "tessaron/api/cursor_api.h"

#include "tessaron/api/adjacency_api.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/search/battery.h"
#include "tessaron/search/search_internal.h"

TinCursor* TIN_CreateCursor(Tessaron* engine) {
  TinCursor* c = new TinCursor;
  c->engine = engine;
  return c;
}

int TIN_DestroyCursor(TinCursor* cursor) {
  delete cursor;
  return 0;
}

TinCursor* TIN_FollowLine(Tessaron* engine, const DDpoint* from, const DDpoint* to) {
  TinCursor* c = engine->m_lineCursor;
  c->startPoint = *from;
  engine->MoveCursor(c, to);
  return c;
}

int TIN_SetLineCursor(TinCursor* cursor) {
  if (cursor == nullptr) return -1;
  Tessaron* e = cursor->engine;
  const DDpoint start = cursor->startPoint;
  const TinCursor* f = e->m_searchHook(e, &start);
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
  return 0;
}

TinCursor* TIN_SetCursorDiving(Tessaron* engine, TinDiveHook start, TinDiveStepHook step, TinDiveHook end) {
  TinCursor* c = engine->m_lineCursor;
  c->diveStart = start, c->diveStep = step, c->diveEnd = end;
  return c;
}

TinCursor* TIN_GetCursorDiving(Tessaron* engine, TinDiveHook* start, TinDiveStepHook* step, TinDiveHook* end) {
  TinCursor* c = engine->m_lineCursor;
  if (start != nullptr) *start = c->diveStart;
  if (step != nullptr) *step = c->diveStep;
  if (end != nullptr) *end = c->diveEnd;
  c->diveStart = nullptr, c->diveStep = nullptr, c->diveEnd = nullptr;
  return c;
}

int TIN_InvalAllCursors(Tessaron* engine) {
  TIN_ForEachCursor(engine, [](TinCursor* c) { c->invalid = true; });
  return 0;
}

int TIN_InvalidCursor(Tessaron* engine, const XYbox* box, int t1, int t2) {
  TriangleCursor& tc = engine->m_triangleCursor;
  tc.triangle = 0;
  tc.sideChecked[0] = tc.sideChecked[1] = tc.sideChecked[2] = false;
  tc.nodeHit = 0;
  tc.edgeHit = 0;
  auto on = [t1, t2](const TinCursor* c) { return c != nullptr && (c->triangle == t1 || c->triangle == t2); };
  if (engine->m_battery != nullptr && box != nullptr) TIN_InvalidBatteryCells(engine->m_battery, *box, t1, t2);
  if (on(engine->m_searchCursor)) engine->m_searchCursor->invalid = true;
  TinCursor* line = engine->m_lineCursor;
  if (on(line)) {
    line->invalid = true;
    line->r0 = line->s0 = line->t0 = 1.0 / 3.0;
    const TinDiveHook start = line->diveStart, end = line->diveEnd;
    const TinDiveStepHook step = line->diveStep;
    line->diveStart = nullptr, line->diveStep = nullptr, line->diveEnd = nullptr;
    const DDpoint p = line->point;
    engine->MoveCursor(line, &p);
    line->diveStart = start, line->diveStep = step, line->diveEnd = end;
  }
  return 0;
}

bool TIN_NodeInside(TinCursor* cursor, int k) {
  if (!cursor->triangleOutside) return true;
  Tessaron* e = cursor->engine;
  const int start = cursor->triangle;
  // Bounded by the triangle count so that broken adjacency cannot loop.
  const long limit = static_cast<long>(e->m_triangleCount) + 1;
  // Clockwise: sides ending at node k; side k of the start triangle ends there.
  TriangleSide s{start, k};
  bool hull = false;
  for (long n = 0; n < limit; ++n) {
    s = TIN_NextCWEdge(e, &s);
    if (s.triangle == 0) {
      hull = true;
      break;
    }
    if (s.triangle == start) break;
    if (!e->HasOutsideMask(s.triangle)) return true;
  }
  if (!hull) return false;
  // The other way: sides starting at node k; side k+1 starts there.
  s = TriangleSide{start, TIN_NextSide(k)};
  for (long n = 0; n < limit; ++n) {
    s = TIN_NextCCWEdge(e, &s);
    if (s.triangle == 0 || s.triangle == start) break;
    if (!e->HasOutsideMask(s.triangle)) return true;
  }
  return false;
}

int TIN_PrepareSearch(Tessaron* engine) { return engine->PrepareSearch(); }
