// Forcing a line piece into the TIN and restoring the Delaunay property
// around it, the common cases without edge cursors.
//
// The general forcing loop (Tessaron::S_SwapAwayEdges) takes the sides
// crossing the piece one by one from the head of the engine's queue: a side
// whose pair is convex is swapped and its new diagonal goes to the back of
// the queue while it still crosses, else to the line's work list; a side
// whose pair is not convex goes to the back to wait for its neighbours. The
// restoration that closes the piece (CheckEdges with the line-swap flag)
// takes sides from the tail, keeps special ones, and swaps those that fail
// the in-circle test, queueing the four outer sides of the new pair. In the
// usual case both triangles of every swap lie on the same side of the
// outside mask, so no border has to be moved off the side first. For that
// case a cursor per side, its two loading stages and the lists walked to
// retarget them reduce to arrays of (triangle, side) pairs and direct reads
// of the raw records, which these loops do.
//
// Between two sides the general loops keep no state but the ordered sides
// of their lists (every cursor in them is unloaded: appended fresh, or
// marked for reloading by the swap that made or moved it) and the step
// count. So these loops take the lists over as arrays, and a step here
// writes what the general step writes, in the same order: the same nodes,
// neighbour codes, modified area, outer sides, renamed queued sides and
// cursor invalidation (the line cursor's standing decides where the piece's
// marks are later stored, so invalidation must match exactly). Where no
// edge record is in play the swap writes raw neighbour codes; beside a
// record it goes through the record calls of the general swap, in its
// order, so that the same record slots are taken and freed. A side they do
// not handle (a border of the outside mask where they would swap, a special
// side to be forced, odd adjacency, an array about to fill) goes back with
// everything else onto the lists, where the general loop takes it next.
#include "tessaron/triangulation/lean_swap.h"

#include <atomic>
#include <cstdint>

#include "tessaron/core/predicates.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/triangulation/breakline.h"
#include "tessaron/triangulation/edge_cursor.h"
#include "tessaron/triangulation/editing_internal.h"

namespace {

std::atomic<bool> g_leanSwap{true};
thread_local LeanSwapCounts t_counts;

// Sides held at once in each list. A piece crosses a handful of sides; a
// list longer than half this at the start goes to the general loop, and so
// does a step that would fill one.
constexpr int c_capacity = 512;

// A queue of sides in a ring, taken from the front (the forcing loop) or
// from the back (the restoration, as CheckEdges takes the engine's queue).
class SideQueue {
 public:
  bool Empty() const { return m_count == 0; }
  bool Full() const { return m_count == c_capacity; }
  int Count() const { return m_count; }
  const TriangleSide& Front() const { return m_side[m_first]; }
  void PopFront() {
    m_first = (m_first + 1) % c_capacity;
    --m_count;
  }
  void PushFront(const TriangleSide& s) {
    m_first = (m_first + c_capacity - 1) % c_capacity;
    m_side[m_first] = s;
    ++m_count;
  }
  void PushBack(const TriangleSide& s) {
    m_side[(m_first + m_count) % c_capacity] = s;
    ++m_count;
  }
  const TriangleSide& Back() const { return m_side[(m_first + m_count - 1) % c_capacity]; }
  void PopBack() { --m_count; }
  TriangleSide& At(int i) { return m_side[(m_first + i) % c_capacity]; }
  // Every side from front to back, the ring taken as its two runs.
  template <typename F>
  void ForEach(F f) {
    const int end = m_first + m_count;
    for (int i = m_first; i < end && i < c_capacity; ++i) f(m_side[i]);
    for (int i = 0; i < end - c_capacity; ++i) f(m_side[i]);
  }

 private:
  TriangleSide m_side[c_capacity];
  int m_first = 0;
  int m_count = 0;
};

// Whether every cursor of a list is unloaded and the list fits.
bool Takeable(const EdgeCursor_* head) {
  int n = 0;
  for (const EdgeCursor_* c = head; c != nullptr; c = c->next)
    if (!c->needsLoad || ++n > c_capacity / 2) return false;
  return true;
}

void Take(Tessaron* e, EdgeCursor_*& head, EdgeCursor_*& tail, SideQueue& q) {
  while (EdgeCursor_* c = head) {
    q.PushBack(c->side);
    TIN_UnlinkEdgeCursor(head, tail, c);
    e->RecycleEdgeCursor(c);
  }
}

// The sides back onto a list as fresh cursors, in order. A cursor that
// cannot be had drops its side, as an append does.
void GiveBack(Tessaron* e, EdgeCursor_*& head, EdgeCursor_*& tail, SideQueue& q) {
  for (int i = 0; i < q.Count(); ++i) {
    EdgeCursor_* c = e->MakeEdgeCursor();
    if (c == nullptr) continue;
    c->engine = e;
    c->side = q.At(i);
    c->needsLoad = true;
    c->flags = 0;
    TIN_LinkAtTail(head, tail, c);
  }
}

// A general swap of the pair renames a queued side that named A's next
// side or B's next side; the lists are renamed alike.
void Rename(SideQueue& q, const TriangleSide& fromA, const TriangleSide& toB, const TriangleSide& fromB,
            const TriangleSide& toA) {
  // fromA and fromB lie on the two triangles of the pair, which differ.
  q.ForEach([&](TriangleSide& s) {
    if (s.triangle == fromA.triangle) {
      if (s.side == fromA.side) s = toB;
    } else if (s.triangle == fromB.triangle) {
      if (s.side == fromB.side) s = toA;
    }
  });
}

// The pair of triangles across side k of triangle a, read from the raw
// records, as a cursor's full load would see it: both node triples, the
// four corners, A's raw edge codes.
using Pair = TinSwapPair;

enum class Side { Hull, Special, Odd, Pair };

Side LoadPair(Tessaron* e, int a, int k, Pair& p) {
  p.a = a;
  p.ra = e->m_tedg.GetElement(a);
  const int32_t v = p.ra.side[k - 1];
  if (v == 0) return Side::Hull;
  TriangleSide across = TIN_DecodeEdge(v);
  if (v < 0) {
    // An edge record: special, or regular with a tag.
    EdgeInfo info;
    e->GetEdgeInfo(a, k - 1, &info);
    if (info.triangle == 0) return Side::Hull;
    if ((info.attribute & c_edgeRegular) == 0) return Side::Special;
    across = TriangleSide{info.triangle, info.side};
  }
  p.b = across.triangle;
  if (p.b < 1 || p.b > e->m_triangleCount || across.side < 1 || across.side > 3) return Side::Odd;
  p.sideA0 = k - 1, p.nextA0 = k % 3, p.prevA0 = (k + 1) % 3;
  p.sideB0 = across.side - 1, p.nextB0 = across.side % 3, p.prevB0 = (across.side + 1) % 3;
  p.na = e->m_tnod.GetElement(a);
  p.nb = e->m_tnod.GetElement(p.b);
  p.p1 = e->m_tnxy.GetElement(p.na.node[p.sideA0]);
  p.p2 = e->m_tnxy.GetElement(p.na.node[p.prevA0]);
  p.pA = e->m_tnxy.GetElement(p.na.node[p.nextA0]);
  p.pB = e->m_tnxy.GetElement(p.nb.node[p.nextB0]);
  return Side::Pair;
}

bool Convex(const Pair& p) { return TIN_OrientationSign(p.pA, p.p1, p.pB) > 0 && TIN_OrientationSign(p.pA, p.pB, p.p2) > 0; }

// Whether the general swap would swap the pair as an interior side, with
// nothing moved off a border first: both triangles on the same side of the
// outside mask, and outer triangles distinct from the pair.
bool Swappable(Tessaron* e, const Pair& p, const TriangleEdgesRecord& rb) {
  if (e->HasOutsideMask(p.a) != e->HasOutsideMask(p.b)) return false;
  for (const int32_t v : {p.ra.side[p.nextA0], rb.side[p.nextB0]}) {
    if (v < 0) continue;  // the record path reads its neighbour
    const int o = TIN_DecodeEdge(v).triangle;
    if (o == p.a || o == p.b) return false;
  }
  return true;
}

// The swap of the pair's diagonal for the other one, written as the general
// swap writes it. Plain (no edge record on
// either triangle nor on the outer sides it rewrites): raw neighbour codes.
// Otherwise the records move through the same record calls, in the same
// order, as in the general swap, so the same record slots are taken and
// freed.
void WriteSwap(Tessaron* e, const Pair& p, const TriangleEdgesRecord& rb) {
  const int a = p.a, b = p.b;
  TriNodes na = p.na, nb = p.nb;
  na.node[p.sideA0] = p.nb.node[p.nextB0];
  nb.node[p.sideB0] = p.na.node[p.nextA0];
  const TriangleEdgesRecord& ra = p.ra;
  bool plain = (ra.side[0] | ra.side[1] | ra.side[2] | rb.side[0] | rb.side[1] | rb.side[2]) >= 0;
  const TriangleSide outerA = TIN_DecodeEdge(ra.side[p.nextA0]);
  const TriangleSide outerB = TIN_DecodeEdge(rb.side[p.nextB0]);
  if (plain) {
    for (const TriangleSide& o : {outerA, outerB})
      if (o.triangle != 0 && e->m_tedg.GetElement(o.triangle).side[o.side - 1] < 0) plain = false;
  }
  if (plain) {
    TIN_WritePlainSwap(e, p, rb, outerA, outerB);
  } else {
    TriEdges ea, eb;
    e->GetTriangleEdges(a, &ea);
    e->GetTriangleEdges(b, &eb);
    const EdgeInfo aNext = ea.edge[p.nextA0], bNext = eb.edge[p.nextB0];
    EdgeInfo outerAInfo{}, outerBInfo{};
    if (aNext.triangle != 0) e->GetEdgeInfo(aNext.triangle, aNext.side - 1, &outerAInfo);
    if (bNext.triangle != 0) e->GetEdgeInfo(bNext.triangle, bNext.side - 1, &outerBInfo);
    ea.edge[p.sideA0] = bNext;
    ea.edge[p.nextA0].SetNeighbor(b, p.nextB0 + 1, c_edgeRegular, 0);
    eb.edge[p.sideB0] = aNext;
    eb.edge[p.nextB0].SetNeighbor(a, p.nextA0 + 1, c_edgeRegular, 0);
    e->PutTriangleNodes(na, a);
    e->PutTriangleNodes(nb, b);
    e->PutTriangleEdges(a, &ea);
    e->PutTriangleEdges(b, &eb);
    if (e->m_trackModifiedArea)
      for (const DDpoint* q : {&p.p1, &p.p2, &p.pA, &p.pB}) e->TrackModifiedArea(Extent2D{q->x, q->y, q->x, q->y});
    if (aNext.triangle != 0)
      e->UpdateEdgeInfo(aNext.triangle, aNext.side - 1, b, p.sideB0 + 1,
                        TIN_ReducedEdgeAttribute(outerAInfo.attribute), outerAInfo.tagValue);
    if (bNext.triangle != 0)
      e->UpdateEdgeInfo(bNext.triangle, bNext.side - 1, a, p.sideA0 + 1,
                        TIN_ReducedEdgeAttribute(outerBInfo.attribute), outerBInfo.tagValue);
  }
}

// After the swap: the queued sides renamed, the cursors standing on the
// pair marked.
void FinishSwap(Tessaron* e, const Pair& p, SideQueue& q1, SideQueue* q2) {
  const TriangleSide fromA{p.a, p.nextA0 + 1}, toB{p.b, p.sideB0 + 1};
  const TriangleSide fromB{p.b, p.nextB0 + 1}, toA{p.a, p.sideA0 + 1};
  Rename(q1, fromA, toB, fromB, toA);
  if (q2 != nullptr) Rename(*q2, fromA, toB, fromB, toA);
  XYbox box = TIN_EmptyBox();
  for (const DDpoint* q : {&p.p1, &p.p2, &p.pA, &p.pB}) TIN_GrowBox(box, *q);
  TIN_MarkEditedCursors(e, nullptr, box, p.a, p.b);
}

// The step for side s of the queue's head, with s already taken off.
enum class Step { Next, CollectAgain, General };

Step SwapAway(Tessaron* e, BreaklineWork* w, SideQueue& queue, SideQueue& work, const TriangleSide& s) {
  const DDpoint S = w->from, R = w->to;
  Pair p;
  const Side kind = LoadPair(e, s.triangle, s.side, p);
  // A hull side: never convex, never crossing to a triangle; dropped.
  if (kind == Side::Hull) return Step::Next;
  if (kind != Side::Pair) return Step::General;
  const bool crossing = TIN_CrossesPiece(S, R, p.p1, p.p2);
  if (!Convex(p)) {
    // It waits behind the others, unless it is the only one left, or the
    // next one is itself again: then the piece must be collected afresh.
    if (!crossing || queue.Empty()) return Step::Next;
    if (queue.Front() == s) {
      queue.PopFront();
      return Step::CollectAgain;
    }
    queue.PushBack(s);
    return Step::Next;
  }
  // Collected twice and already swapped away.
  if (!crossing) return Step::Next;
  const TriangleEdgesRecord rb = e->m_tedg.GetElement(p.b);
  if (!Swappable(e, p, rb) || queue.Full() || work.Full()) return Step::General;
  WriteSwap(e, p, rb);
  FinishSwap(e, p, queue, &work);
  // The side now names the new diagonal, from pA to pB.
  const TriangleSide diagonal{p.a, p.nextA0 + 1};
  if (!TIN_CrossesPiece(S, R, p.pA, p.pB)) {
    work.PushBack(diagonal);
    ++w->count;
  } else {
    queue.PushBack(diagonal);
  }
  ++t_counts.swaps;
  return Step::Next;
}

}  // namespace

void TIN_SetLeanSwap(bool on) { g_leanSwap.store(on, std::memory_order_relaxed); }

bool TIN_LeanSwapEnabled() { return g_leanSwap.load(std::memory_order_relaxed); }

LeanSwapCounts TIN_LeanSwapCounts() { return t_counts; }

namespace {

// Sides the restoration loop takes before it leaves the rest to CheckEdges,
// whose own bound then counts afresh: far below that bound, far above what
// a piece needs.
constexpr long long c_restoreSteps = 4096;

// Side s taken from the top: kept, swapped (its four outer sides pushed),
// or left to CheckEdges with nothing written.
Step Restore(Tessaron* e, SideQueue& stack, const TriangleSide& s) {
  Pair p;
  const Side kind = LoadPair(e, s.triangle, s.side, p);
  if (kind == Side::Hull) return Step::Next;
  // A special side is exempt from the test when constrained.
  if (kind == Side::Special && e->m_triangulationMode != 0) return Step::Next;
  if (kind != Side::Pair) return Step::General;
  if (!TIN_IsSwapNeeded(p.p1, p.p2, p.pA, p.pB)) return Step::Next;
  // A non-convex pair cannot be swapped: its side stays.
  if (!Convex(p)) return Step::Next;
  const TriangleEdgesRecord rb = e->m_tedg.GetElement(p.b);
  if (!Swappable(e, p, rb) || stack.Count() + 4 > c_capacity) return Step::General;
  WriteSwap(e, p, rb);
  FinishSwap(e, p, stack, nullptr);
  // The four outer sides of the new pair, the last pushed taken first.
  stack.PushBack(TriangleSide{p.a, p.sideA0 + 1});
  stack.PushBack(TriangleSide{p.b, p.prevB0 + 1});
  stack.PushBack(TriangleSide{p.a, p.prevA0 + 1});
  stack.PushBack(TriangleSide{p.b, p.sideB0 + 1});
  ++t_counts.restorationSwaps;
  return Step::Next;
}

}  // namespace

void TIN_LeanRestoreAroundPiece(Tessaron* e) {
  if (!TIN_LeanSwapEnabled() || !e->m_lineSwapMode) return;
  if (e->m_delaunayCheck != nullptr && e->m_delaunayCheck != TIN_CheckDelaunay) return;
  if (e->m_edgeCursorHead == nullptr || !Takeable(e->m_edgeCursorHead)) return;
  SideQueue stack;
  Take(e, e->m_edgeCursorHead, e->m_edgeCursorTail, stack);
  try {
    for (long long n = 0; n < c_restoreSteps && !stack.Empty(); ++n) {
      const TriangleSide s = stack.Back();
      stack.PopBack();
      if (s.triangle < 1 || s.triangle > e->m_triangleCount || s.side < 1 || s.side > 3 ||
          Restore(e, stack, s) == Step::General) {
        stack.PushBack(s);
        ++t_counts.handOvers;
        break;
      }
    }
  } catch (...) {
    GiveBack(e, e->m_edgeCursorHead, e->m_edgeCursorTail, stack);
    throw;
  }
  GiveBack(e, e->m_edgeCursorHead, e->m_edgeCursorTail, stack);
}

LeanSwapResult TIN_LeanSwapAwayEdges(Tessaron* e) {
  BreaklineWork* w = e->m_breaklineWork;
  if (e->m_edgeCursorHead == nullptr) return LeanSwapResult::Done;
  if (!TIN_LeanSwapEnabled() || w == nullptr || !Takeable(e->m_edgeCursorHead) || !Takeable(w->head))
    return LeanSwapResult::HandOver;
  SideQueue queue, work;
  Take(e, e->m_edgeCursorHead, e->m_edgeCursorTail, queue);
  Take(e, w->head, w->tail, work);
  LeanSwapResult result = LeanSwapResult::Done;
  try {
    while (!queue.Empty()) {
      const TriangleSide s = queue.Front();
      if (s.triangle < 1 || s.triangle > e->m_triangleCount || s.side < 1 || s.side > 3) {
        result = LeanSwapResult::HandOver;
        break;
      }
      queue.PopFront();
      const Step step = SwapAway(e, w, queue, work, s);
      if (step == Step::General) {
        queue.PushFront(s);
        ++t_counts.handOvers;
        result = LeanSwapResult::HandOver;
        break;
      }
      if (step == Step::CollectAgain) {
        result = LeanSwapResult::CollectAgain;
        break;
      }
      if (++w->swapSteps >= c_maxSwapSteps) {
        result = LeanSwapResult::StepLimit;
        break;
      }
    }
  } catch (...) {
    GiveBack(e, e->m_edgeCursorHead, e->m_edgeCursorTail, queue);
    GiveBack(e, w->head, w->tail, work);
    throw;
  }
  GiveBack(e, e->m_edgeCursorHead, e->m_edgeCursorTail, queue);
  GiveBack(e, w->head, w->tail, work);
  return result;
}
