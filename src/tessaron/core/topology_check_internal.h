// Internal: not part of the public API, hosts call Tessaron::CheckTopology.
//
// The topology check with its sharing of the work made explicit, so that
// tests can hold an answer found on many threads against the one-thread one.
#pragma once

#include "tessaron/core/tessaron.h"

namespace tessaron::internal {

// Triangles one thread checks at a time (and four times as many nodes): a
// TIN of one such run is checked on the caller's thread alone.
inline constexpr int c_topologyRunTriangles = 1 << 16;

// Tessaron::CheckTopology on up to `threads` threads (0: every hardware
// thread), the work cut into runs of `runTriangles` triangles. Whatever the
// two, the result, the fault reported and its message are the same.
// REQUIRES: threads >= 0, runTriangles >= 1.
TinErr CheckTopology(Tessaron& engine, int threads, int runTriangles = c_topologyRunTriangles);

}  // namespace tessaron::internal
