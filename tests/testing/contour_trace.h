// Every line a prepared contour generator traces, flattened into one array
// (level, vertex count, then the vertices' x and y), for comparing two
// tracings value for value. Header-only, so that the thread tests can use
// it without the testing library.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tessaron/products/contour.h"

namespace tessaron::testing {

// Traces every level left in `c` and finishes it (PostContouring).
inline std::vector<double> TraceFlattened(TinContour& c) {
  std::vector<double> out;
  std::vector<DDpoint> v;
  for (double level = c.GetCurrentLevel(); level != FLT_MAX; level = c.PrepareNextElevation())
    for (int32_t t = c.FindStartTriangle(0); t != 0; t = c.FindStartTriangle(1)) {
      const int n = c.FollowContour(t, level);
      if (n < 2) continue;
      v.resize(static_cast<std::size_t>(n));
      c.GetContourVertices(v.data(), nullptr);
      out.push_back(level);
      out.push_back(n);
      for (const DDpoint& p : v) out.push_back(p.x), out.push_back(p.y);
    }
  c.PostContouring();
  return out;
}

}  // namespace tessaron::testing
