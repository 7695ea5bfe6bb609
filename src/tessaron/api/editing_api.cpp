/*
 * Null-checked access to the engine's queues of edge cursors and pending points. Sides and points
 * arrive by pointer and go on by reference, so null has to be stopped here; a destroyed cursor
 * returns to the engine it names.
 */
#include "tessaron/api/editing_api.h"

#include "tessaron/core/tessaron.h"

EdgeCursor_* TIN_PushEdgeCursor(Tessaron* engine, TriangleSide* side) {
  return engine != nullptr && side != nullptr ? engine->PushEdgeCursor(*side) : nullptr;
}

EdgeCursor_* TIN_AppendEdgeCursor(Tessaron* engine, TriangleSide* side) {
  return engine != nullptr && side != nullptr ? engine->AppendEdgeCursor(*side) : nullptr;
}

void TIN_DestroyEdgeCursor(EdgeCursor_* cursor) {
  // A cursor without an engine is left untouched, as there is no free list to return it to.
  if (cursor != nullptr && cursor->engine != nullptr) cursor->engine->RecycleEdgeCursor(cursor);
}


unsigned char TIN_CheckConvex(EdgeCursor_* cursor) { return cursor->engine->CheckSideConvex(cursor); }

PointCursor_* TIN_PushPointCursor(Tessaron* engine, DDDpoint* point) {
  return engine != nullptr && point != nullptr ? engine->PushPointCursor(*point) : nullptr;
}

PointCursor_* TIN_AppendPointCursor(Tessaron* engine, DDDpoint* point) {
  return engine != nullptr && point != nullptr ? engine->AppendPointCursor(*point) : nullptr;
}

void TIN_DestroyPointCursor(PointCursor_* cursor) {
  if (cursor != nullptr && cursor->engine != nullptr) cursor->engine->RecyclePointCursor(cursor);
}
