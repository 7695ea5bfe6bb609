/*
 * Flat calls that reach the walking cursor either through an explicit engine or through the engine
 * pointer the cursor carries. Calls with nothing to report return a constant 0.
 */
#include "tessaron/api/cursor_api.h"

#include "tessaron/core/tessaron.h"

TinCursor* TIN_CreateCursor(Tessaron* engine) { return engine->CreateCursor(); }

int TIN_DestroyCursor(TinCursor* cursor) {
  // A static call: no engine is passed, and the cursor's engine pointer is not read here.
  Tessaron::DestroyCursor(cursor);
  return 0;
}

TinCursor* TIN_FollowLine(Tessaron* engine, const DDpoint* from, const DDpoint* to) {
  return engine->FollowLine(from, to);
}

int TIN_SetLineCursor(TinCursor* cursor) {
  // Checked first because the engine is taken from the cursor itself.
  if (cursor == nullptr) return -1;
  cursor->engine->SetLineCursor(cursor);
  return 0;
}

TinCursor* TIN_SetCursorDiving(Tessaron* engine, TinDiveHook start, TinDiveStepHook step, TinDiveHook end) {
  return engine->SetCursorDiving(start, step, end);
}

TinCursor* TIN_GetCursorDiving(Tessaron* engine, TinDiveHook* start, TinDiveStepHook* step, TinDiveHook* end) {
  return engine->GetCursorDiving(start, step, end);
}

int TIN_InvalAllCursors(Tessaron* engine) {
  engine->InvalAllCursors();
  return 0;
}

int TIN_InvalidCursor(Tessaron* engine, const XYbox* box, int t1, int t2) {
  engine->InvalidCursor(box, t1, t2);
  return 0;
}

// Needs a non-null cursor whose engine is set.
bool TIN_NodeInside(TinCursor* cursor, int k) { return cursor->engine->NodeInside(cursor, k); }

int TIN_PrepareSearch(Tessaron* engine) { return engine->PrepareSearch(); }
