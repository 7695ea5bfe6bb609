/*
 * Flat building entries that test the engine for null and hand the other arguments on unchecked.
 */
#include "tessaron/api/build_api.h"

#include "tessaron/core/tessaron.h"

TinErr TIN_BuildFromPoints(Tessaron* engine, const DDDpoint* points, int count) {
  if (engine == nullptr) return TinNullArgument;
  return engine->BuildFromPoints(points, count);
}

int TIN_AddNodeToNodeLine(Tessaron* engine, TinFeature* feature, int node1, int node2) {
  // The same 1 as for a call that ran.
  if (engine == nullptr) return 1;
  return engine->AddNodeToNodeLine(feature, node1, node2);
}
