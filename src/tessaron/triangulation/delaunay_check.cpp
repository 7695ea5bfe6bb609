// Delaunay restoration and checking.
//
// CheckEdges empties the engine's edge-cursor queue from the tail: the
// Delaunay hook (CheckSideDelaunay unless the host installed another) tests
// each side and SwapEdge replaces every side it rejects, appending the sides
// the swap exposes. With the exact in-circle and convexity signs a swap
// strictly raises the smallest angle of the pair, so the loop cannot cycle
// on rounding; the bound on the number of cursors processed (a multiple of
// the triangle count, far above the degree of any node) guards against a
// host's hook that never settles.
//
// CheckDelaunay counts, over the whole TIN, the sides that fail the fast
// swap test (the in-circle sign, exact within rounding): every side of
// every triangle is tested, so a failing interior side counts from both of
// its triangles and hull sides never count. Nothing is allocated or
// changed.
#include "tessaron/core/predicates.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/search/walking_cursor.h"
#include "tessaron/triangulation/edge_cursor.h"
#include "tessaron/triangulation/editing_internal.h"
#include "tessaron/triangulation/point_insertion.h"

namespace {

// Cursors CheckEdges may process per triangle before it gives up.
constexpr long long c_cursorsPerTriangle = 16;
constexpr long long c_cursorsMinimum = 4096;

}  // namespace

long Tessaron::CheckDelaunay() {
  long failing = 0;
  for (int t = 1; t <= m_triangleCount; ++t) {
    const TriNodes n = m_tnod.GetElement(t);
    for (int k = 1; k <= 3; ++k) {
      // The neighbour through the edge records, so that special and tagged
      // sides are counted like any other.
      EdgeInfo across;
      GetEdgeInfo(t, k - 1, &across);
      if (across.triangle == 0) continue;
      const TriNodes& b = m_tnod.GetElement(across.triangle);
      const DDpoint p1 = m_tnxy.GetElement(n.node[k - 1]);
      const DDpoint p2 = m_tnxy.GetElement(n.node[(k + 1) % 3]);
      const DDpoint qa = m_tnxy.GetElement(n.node[k % 3]);
      const DDpoint qb = m_tnxy.GetElement(b.node[across.side % 3]);
      if (TIN_IsSwapNeeded(p1, p2, qa, qb)) ++failing;
    }
  }
  return failing;
}

int Tessaron::CheckEdges(unsigned char queue) {
  const TinDelaunayHook hook = m_delaunayCheck;
  const long long limit = c_cursorsPerTriangle * m_triangleCount + c_cursorsMinimum;
  long long processed = 0;
  // The common case first; whatever it leaves is still queued.
  int rejected = TIN_LeanCheckEdges(this, queue, limit, processed);
  while (EdgeCursor_* c = m_edgeCursorTail) {
    TIN_UnlinkEdgeCursor(m_edgeCursorHead, m_edgeCursorTail, c);
    if (++processed > limit) {
      RecycleEdgeCursor(c);
      while (EdgeCursor_* rest = m_edgeCursorTail) {
        TIN_UnlinkEdgeCursor(m_edgeCursorHead, m_edgeCursorTail, rest);
        RecycleEdgeCursor(rest);
      }
      SetErrorInfo(L"Swapping did not settle within its bound", L"CheckEdges", TinNumericalProblem);
      break;
    }
    if ((hook != nullptr ? hook(c) : CheckSideDelaunay(c)) == 0) {
      rejected = 1;
      // A host's hook need not load the cursor nor test convexity; the
      // swap relies on both.
      if (c->needsLoad) LoadEdgeCursor(c, LoadAll);
      else if ((c->flags & 1u) != 0) LoadEdgeCursor(c, LoadEdges);
      CheckSideConvex(c);
      SwapEdge(c, queue);
    }
    RecycleEdgeCursor(c);
  }
  return rejected;
}

int Tessaron::CheckPoints() {
  const TinSearchType saved = m_searchType;
  m_searchType = SearchForceEdge;
  int count = 0;
  InsertPendingPoints(&count);
  m_searchType = saved;
  return count;
}

unsigned char TIN_CheckDelaunay(EdgeCursor_* cursor) { return cursor->engine->CheckSideDelaunay(cursor); }
