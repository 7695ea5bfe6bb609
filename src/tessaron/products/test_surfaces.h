// Test-only (compiled into the test binary, not the library): surfaces for
// the derived-product tests.
#pragma once

#include <functional>

#include "tessaron/core/tessaron.h"

namespace tessaron::testing {

// A (jittered) n x n grid over [0, n]^2, border nodes kept on the square,
// each cell split along the diagonal that keeps it Delaunay, z = f(x, y).
void BuildSurface(Tessaron& engine, int n, const std::function<double(double, double)>& f, double jitter = 0,
                  unsigned seed = 1);

// The side of a triangle that runs from node `from` to node `to`; (0, 0)
// when there is none.
TriangleSide FindSide(Tessaron& engine, int from, int to);

}  // namespace tessaron::testing
