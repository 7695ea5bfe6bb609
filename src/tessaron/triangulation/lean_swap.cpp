// Forcing a line piece into the TIN, the common case without edge cursors.
//
// The general loop (Tessaron::S_SwapAwayEdges) takes the sides crossing the
// piece one by one from the head of the engine's queue: a side whose pair
// is convex is swapped and its new diagonal goes to the back of the queue
// while it still crosses, else to the line's work list; a side whose pair is
// not convex goes to the back to wait for its neighbours. In the usual case
// every swap is a plain one: both triangles on the same side of the outside
// mask, no edge record on either triangle nor on the two outer sides the
// swap rewrites. For that case a cursor per side, its two loading stages,
// the edge records decoded and encoded again and the two lists walked to
// retarget them reduce to two arrays of (triangle, side) pairs and direct
// reads and writes of the raw neighbour codes, which this loop does.
//
// Between two sides the general loop keeps no state but the ordered sides
// of its two lists (every cursor in them is unloaded: appended fresh, or
// marked for reloading by the swap that made or moved it) and the step
// count. So this loop takes both lists over as arrays, and a step here
// writes what the general step writes, in the same order: the same nodes,
// neighbour codes, modified area, outer sides, renamed queued sides and
// cursor invalidation (the line cursor's standing decides where the piece's
// marks are later stored, so invalidation must match exactly). A side it
// does not handle (an edge record or a border of the outside mask where it
// would swap, a record on the side itself, odd adjacency, an array about to
// fill) goes back with everything else onto the lists, at the head of the
// queue, and the caller takes one general step before calling again.
#include "tessaron/triangulation/lean_swap.h"

#include <atomic>
#include <cstdint>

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

// A first-in first-out queue of sides in a ring.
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
  TriangleSide& At(int i) { return m_side[(m_first + i) % c_capacity]; }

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
  for (int i = 0; i < q.Count(); ++i) {
    TriangleSide& s = q.At(i);
    if (s == fromA) s = toB;
    else if (s == fromB) s = toA;
  }
}

// The step for side s of the queue's head, with s already taken off.
enum class Step { Next, CollectAgain, General };

Step SwapAway(Tessaron* e, BreaklineWork* w, SideQueue& queue, SideQueue& work, const TriangleSide& s) {
  const DDpoint S = w->from, R = w->to;
  const int a = s.triangle, k = s.side;
  const TriangleEdgesRecord ra = e->m_tedg.GetElement(a);
  const int32_t v = ra.side[k - 1];
  // A hull side: never convex, never crossing to a triangle; dropped.
  if (v == 0) return Step::Next;
  if (v < 0) return Step::General;
  const TriangleSide across = TIN_DecodeEdge(v);
  const int b = across.triangle;
  if (b < 1 || b > e->m_triangleCount || across.side < 1 || across.side > 3) return Step::General;
  const int sideA0 = k - 1, nextA0 = k % 3, prevA0 = (k + 1) % 3;
  const int sideB0 = across.side - 1, nextB0 = across.side % 3;
  TriNodes na = e->m_tnod.GetElement(a);
  TriNodes nb = e->m_tnod.GetElement(b);
  const int apexA = na.node[nextA0], apexB = nb.node[nextB0];
  const DDpoint p1 = e->m_tnxy.GetElement(na.node[sideA0]);
  const DDpoint p2 = e->m_tnxy.GetElement(na.node[prevA0]);
  const DDpoint pA = e->m_tnxy.GetElement(apexA);
  const DDpoint pB = e->m_tnxy.GetElement(apexB);
  const bool convex = TIN_OrientationSign(pA, p1, pB) > 0 && TIN_OrientationSign(pA, pB, p2) > 0;
  const bool crossing = TIN_CrossesPiece(S, R, p1, p2);
  if (!convex) {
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

  // Plain: the same mask bit on both triangles, no edge record on any side
  // of either nor on the two outer sides the swap rewrites, outer triangles
  // distinct from the pair, and room for the new diagonal.
  if (e->HasOutsideMask(a) != e->HasOutsideMask(b)) return Step::General;
  const TriangleEdgesRecord rb = e->m_tedg.GetElement(b);
  if ((ra.side[0] | ra.side[1] | ra.side[2] | rb.side[0] | rb.side[1] | rb.side[2]) < 0) return Step::General;
  const TriangleSide outerA = TIN_DecodeEdge(ra.side[nextA0]);
  const TriangleSide outerB = TIN_DecodeEdge(rb.side[nextB0]);
  for (const TriangleSide& o : {outerA, outerB}) {
    if (o.triangle == 0) continue;
    if (o.triangle == a || o.triangle == b) return Step::General;
    if (e->m_tedg.GetElement(o.triangle).side[o.side - 1] < 0) return Step::General;
  }
  if (queue.Full() || work.Full()) return Step::General;

  na.node[sideA0] = apexB;
  nb.node[sideB0] = apexA;
  TriangleEdgesRecord ea = ra, eb = rb;
  ea.side[sideA0] = rb.side[nextB0];
  ea.side[nextA0] = TIN_EdgeCode(b, nextB0 + 1);
  eb.side[sideB0] = ra.side[nextA0];
  eb.side[nextB0] = TIN_EdgeCode(a, nextA0 + 1);
  e->PutTriangleNodes(na, a);
  e->PutTriangleNodes(nb, b);
  e->m_tedg.PutElement(ea, a);
  e->m_tedg.PutElement(eb, b);
  if (e->m_trackModifiedArea)
    for (const DDpoint* p : {&p1, &p2, &pA, &pB}) e->TrackModifiedArea(Extent2D{p->x, p->y, p->x, p->y});
  if (outerA.triangle != 0) e->m_tedg.GetElement(outerA.triangle).side[outerA.side - 1] = TIN_EdgeCode(b, sideB0 + 1);
  if (outerB.triangle != 0) e->m_tedg.GetElement(outerB.triangle).side[outerB.side - 1] = TIN_EdgeCode(a, sideA0 + 1);

  const TriangleSide fromA{a, nextA0 + 1}, toB{b, sideB0 + 1};
  const TriangleSide fromB{b, nextB0 + 1}, toA{a, sideA0 + 1};
  Rename(queue, fromA, toB, fromB, toA);
  Rename(work, fromA, toB, fromB, toA);
  XYbox box = TIN_EmptyBox();
  for (const DDpoint* p : {&p1, &p2, &pA, &pB}) TIN_GrowBox(box, *p);
  TIN_MarkEditedCursors(e, nullptr, box, a, b);

  // The side now names the new diagonal, from pA to pB.
  const TriangleSide diagonal{a, nextA0 + 1};
  if (!TIN_CrossesPiece(S, R, pA, pB)) {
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
