#include "tessaron/api/build_api.h"

#include "tessaron/core/tessaron.h"

TinErr TIN_BuildFromPoints(Tessaron* engine, const DDDpoint* points, int count) {
  if (engine == nullptr) return TinNullArgument;
  return engine->BuildFromPoints(points, count);
}
