// The engine's search state: the cursors, the battery and the profile that
// the point-location subsystem creates. Nothing is created yet in this build
// stage, so there is nothing to free or invalidate.
#include "tessaron/core/tessaron.h"

void Tessaron::ReleaseSearchState() {}

void Tessaron::InvalidateCachedCursors() {}

TinErr Tessaron::PrepareSearch() { return TinOk; }
