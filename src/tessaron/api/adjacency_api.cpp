#include "tessaron/api/adjacency_api.h"

#include "tessaron/core/tessaron.h"

TriangleSide TIN_NextCWEdge(Tessaron* engine, TriangleSide* side) {
  const TriangleSide nb = engine->GetNeighborEdge(*side);
  if (nb.triangle == 0) return TriangleSide{0, 0};
  return TriangleSide{nb.triangle, TIN_PreviousSide(nb.side)};
}

TriangleSide TIN_NextCCWEdge(Tessaron* engine, TriangleSide* side) {
  const TriangleSide nb = engine->GetNeighborEdge(*side);
  if (nb.triangle == 0) return TriangleSide{0, 0};
  return TriangleSide{nb.triangle, TIN_NextSide(nb.side)};
}

namespace {

// Rotates about the shared node from the side after (or before) the given
// one until a side without neighbour comes up. Around an interior node the
// rotation comes back to its first candidate, which ends it; the step bound
// ends it on inconsistent adjacency.
TriangleSide WalkHull(Tessaron* engine, const TriangleSide& from, bool clockwise) {
  if (from.triangle == 0) return TriangleSide{0, 0};
  auto turn = [clockwise](int s) { return clockwise ? TIN_NextSide(s) : TIN_PreviousSide(s); };
  const TriangleSide first{from.triangle, turn(from.side)};
  TriangleSide candidate = first;
  const long long limit = 3LL * engine->m_triangleCount + 3;
  for (long long steps = 0; steps <= limit; ++steps) {
    const TriangleSide nb = engine->GetNeighborEdge(candidate);
    if (nb.triangle == 0) return candidate;
    if (nb.triangle < 0 || nb.triangle > engine->m_triangleCount || nb.side < 1 || nb.side > 3) break;
    candidate = TriangleSide{nb.triangle, turn(nb.side)};
    if (candidate == first) break;
  }
  return TriangleSide{0, 0};
}

}  // namespace

TriangleSide TIN_NextCWhullEdge(Tessaron* engine, TriangleSide* side) { return WalkHull(engine, *side, true); }

TriangleSide TIN_NextCCWhullEdge(Tessaron* engine, TriangleSide* side) { return WalkHull(engine, *side, false); }
