// The common case of Delaunay restoration, without edge cursors.
//
// After an ordinary insertion the queue holds a few regular sides and every
// swap it causes is a plain one: both triangles on the same side of the
// outside mask, no edge record on any side the swap rewrites. For that case
// the general loop's work (a cursor per side, two loading stages, edge
// records decoded and encoded again, the queue walked to retarget) reduces
// to a stack of (triangle, side) pairs and direct reads and writes of the
// raw neighbour codes, which this loop does.
//
// It must write exactly what the general loop writes, swap for swap: the
// sides are taken in the same order (from the top, which is the queue's
// tail), tested with the same predicates in the same form, and a swap
// writes the same nodes, the same neighbour codes, the same modified area
// and the same cursor invalidation, in the same order. A side that is not
// plain (an edge record on it or on a side the swap would rewrite, a border
// of the outside mask, odd adjacency), a stack about to overflow, or the
// cursor bound reached, ends the loop: the side in hand and everything
// below it go back onto the engine's queue as fresh cursors, which is all
// the state the general loop keeps between sides (a queued cursor is always
// unloaded), and the general loop carries on from there with the count of
// cursors already processed.
//
// Eligible only when every queued cursor is unloaded (a host may have
// loaded one and changed its fields) and the hook is the engine's default
// one (or none); a host's hook may do anything, so it gets the general loop.
#include <atomic>
#include <cstdint>

#include "tessaron/core/predicates.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/export.h"
#include "tessaron/triangulation/edge_cursor.h"
#include "tessaron/triangulation/editing_internal.h"

namespace {

std::atomic<bool> g_leanRestoration{true};
thread_local LeanRestorationCounts t_counts;

// Sides held at once. Each swap adds at most four and takes one; a queue
// that would grow beyond this goes to the general loop.
constexpr int c_stackCapacity = 1024;

}  // namespace

void TIN_SetLeanRestoration(bool on) { g_leanRestoration.store(on, std::memory_order_relaxed); }

bool TIN_LeanRestorationEnabled() { return g_leanRestoration.load(std::memory_order_relaxed); }

LeanRestorationCounts TIN_LeanRestorationCounts() { return t_counts; }

void TIN_CountLeanSplit() { ++t_counts.splits; }

namespace {

struct LeanQueue {
  TriangleSide side[c_stackCapacity];
  int count = 0;
};

// The rest of the work back onto the engine's queue, bottom first, so that
// the general loop takes the top first.
void HandOver(Tessaron* e, const LeanQueue& q) {
  for (int i = 0; i < q.count; ++i) e->AppendEdgeCursor(q.side[i]);
}

// Takes the engine's queue into `q`, or leaves it alone and returns false.
bool TakeQueue(Tessaron* e, LeanQueue& q) {
  int n = 0;
  for (const EdgeCursor_* c = e->m_edgeCursorHead; c != nullptr; c = c->next) {
    if (!c->needsLoad || ++n > c_stackCapacity / 2) return false;
  }
  q.count = 0;
  while (EdgeCursor_* c = e->m_edgeCursorHead) {
    q.side[q.count++] = c->side;
    TIN_UnlinkEdgeCursor(e->m_edgeCursorHead, e->m_edgeCursorTail, c);
    e->RecycleEdgeCursor(c);
  }
  return true;
}

// What became of a side: kept (Delaunay, not convex, or on the hull),
// swapped, or left to the general loop with nothing written.
enum class Outcome { Kept, Swapped, General };

// Side k of a, tested and, when it fails and is plain, swapped as
// Tessaron::SwapEdge swaps it, the sides it exposes pushed on `q`.

Outcome TestAndSwap(Tessaron* e, LeanQueue& q, unsigned char queue, int a, int k) {
  TinSwapPair p;
  p.a = a;
  p.ra = e->m_tedg.GetElement(a);
  const TriangleEdgesRecord& ra = p.ra;
  const int32_t v = ra.side[k - 1];
  if (v < 0) return Outcome::General;
  if (v == 0) return Outcome::Kept;  // a hull side
  const TriangleSide across = TIN_DecodeEdge(v);
  const int b = p.b = across.triangle;
  const int sideA0 = p.sideA0 = k - 1, nextA0 = p.nextA0 = k % 3, prevA0 = p.prevA0 = (k + 1) % 3;
  const int sideB0 = p.sideB0 = across.side - 1, nextB0 = p.nextB0 = across.side % 3;
  const int prevB0 = p.prevB0 = (across.side + 1) % 3;
  p.na = e->m_tnod.GetElement(a);
  p.nb = e->m_tnod.GetElement(b);
  p.p1 = e->m_tnxy.GetElement(p.na.node[sideA0]);
  p.p2 = e->m_tnxy.GetElement(p.na.node[prevA0]);
  p.pA = e->m_tnxy.GetElement(p.na.node[nextA0]);
  p.pB = e->m_tnxy.GetElement(p.nb.node[nextB0]);
  const DDpoint &p1 = p.p1, &p2 = p.p2, &pA = p.pA, &pB = p.pB;
  if (!TIN_IsSwapNeeded(p1, p2, pA, pB)) return Outcome::Kept;
  // A non-convex pair cannot be swapped: its side stays.
  if (!(TIN_OrientationSign(pA, p1, pB) > 0 && TIN_OrientationSign(pA, pB, p2) > 0)) return Outcome::Kept;

  // Plain: the same mask bit on both triangles, no edge record on any side
  // of either nor on the two outer sides the swap rewrites, and outer
  // triangles distinct from the pair.
  if (e->HasOutsideMask(a) != e->HasOutsideMask(b)) return Outcome::General;
  const TriangleEdgesRecord rb = e->m_tedg.GetElement(b);
  if ((ra.side[0] | ra.side[1] | ra.side[2] | rb.side[0] | rb.side[1] | rb.side[2]) < 0) return Outcome::General;
  const TriangleSide outerA = TIN_DecodeEdge(ra.side[nextA0]);
  const TriangleSide outerB = TIN_DecodeEdge(rb.side[nextB0]);
  for (const TriangleSide& o : {outerA, outerB}) {
    if (o.triangle == 0) continue;
    if (o.triangle == a || o.triangle == b) return Outcome::General;
    if (e->m_tedg.GetElement(o.triangle).side[o.side - 1] < 0) return Outcome::General;
  }
  if (q.count + 4 > c_stackCapacity) return Outcome::General;
  TIN_WritePlainSwap(e, p, rb, outerA, outerB);

  const TriangleSide fromA{a, nextA0 + 1}, toB{b, sideB0 + 1};
  const TriangleSide fromB{b, nextB0 + 1}, toA{a, sideA0 + 1};
  for (int i = 0; i < q.count; ++i) {
    TriangleSide& s = q.side[i];
    if (s == fromA) s = toB;
    else if (s == fromB) s = toA;
  }
  if (e->m_breaklineWork != nullptr) TIN_RetargetEdgeCursors(e->m_breaklineWork->head, a, b, fromA, toB, fromB, toA);

  if (queue != 0) {
    q.side[q.count++] = TriangleSide{a, sideA0 + 1};
    q.side[q.count++] = TriangleSide{b, prevB0 + 1};
    if (e->m_lineSwapMode) {
      q.side[q.count++] = TriangleSide{a, prevA0 + 1};
      q.side[q.count++] = TriangleSide{b, sideB0 + 1};
    }
  }
  XYbox box = TIN_EmptyBox();
  for (const DDpoint* p : {&p1, &p2, &pA, &pB}) TIN_GrowBox(box, *p);
  TIN_MarkEditedCursors(e, nullptr, box, a, b);
  return Outcome::Swapped;
}

}  // namespace

int TIN_LeanCheckEdges(Tessaron* e, unsigned char queue, long long limit, long long& processed) {
  if (!TIN_LeanRestorationEnabled()) return 0;
  if (e->m_delaunayCheck != nullptr && e->m_delaunayCheck != TIN_CheckDelaunay) return 0;
  if (e->m_edgeCursorHead == nullptr) return 0;
  LeanQueue q;
  if (!TakeQueue(e, q)) return 0;
  int rejected = 0;
  try {
    while (q.count > 0) {
      // At the bound the general loop reports it, for the next side.
      if (processed >= limit) break;
      const TriangleSide s = q.side[--q.count];
      ++processed;
      // A cursor naming no side is a hull side for the general test.
      if (s.triangle < 1 || s.triangle > e->m_triangleCount || s.side < 1 || s.side > 3) continue;
      const Outcome o = TestAndSwap(e, q, queue, s.triangle, s.side);
      if (o == Outcome::Swapped) {
        rejected = 1;
        ++t_counts.swaps;
      } else if (o == Outcome::General) {
        q.side[q.count++] = s;
        --processed;
        ++t_counts.handOvers;
        break;
      }
    }
  } catch (...) {
    // As the general loop leaves it: the cursor in hand gone, the rest queued.
    HandOver(e, q);
    throw;
  }
  HandOver(e, q);
  return rejected;
}

void TIN_WritePlainSwap(Tessaron* e, const TinSwapPair& p, const TriangleEdgesRecord& rb, const TriangleSide& outerA,
                        const TriangleSide& outerB) {
  const int a = p.a, b = p.b;
  TriNodes na = p.na, nb = p.nb;
  na.node[p.sideA0] = p.nb.node[p.nextB0];
  nb.node[p.sideB0] = p.na.node[p.nextA0];
  TriangleEdgesRecord ea = p.ra, eb = rb;
  ea.side[p.sideA0] = rb.side[p.nextB0];
  ea.side[p.nextA0] = TIN_EdgeCode(b, p.nextB0 + 1);
  eb.side[p.sideB0] = p.ra.side[p.nextA0];
  eb.side[p.nextB0] = TIN_EdgeCode(a, p.nextA0 + 1);
  e->PutTriangleNodes(na, a);
  e->PutTriangleNodes(nb, b);
  e->m_tedg.PutElement(ea, a);
  e->m_tedg.PutElement(eb, b);
  if (e->m_trackModifiedArea)
    for (const DDpoint* q : {&p.p1, &p.p2, &p.pA, &p.pB}) e->TrackModifiedArea(Extent2D{q->x, q->y, q->x, q->y});
  if (outerA.triangle != 0) e->m_tedg.GetElement(outerA.triangle).side[outerA.side - 1] = TIN_EdgeCode(b, p.sideB0 + 1);
  if (outerB.triangle != 0) e->m_tedg.GetElement(outerB.triangle).side[outerB.side - 1] = TIN_EdgeCode(a, p.sideA0 + 1);
}
