// Internal header, not installed. Helpers shared by the editing code
// (edge cursors, swaps, general insertion).
#pragma once

#include <new>

#include "tessaron/core/adjacency.h"
#include "tessaron/core/geometry.h"

class Tessaron;
struct TinCursor;
struct EdgeCursor_;

// Doubly linked queues of cursors (edge and point cursors alike: `prev`
// towards the head, `next` towards the tail) and their free lists, which
// chain through `prev`.
template <typename T>
void TIN_LinkAtHead(T*& head, T*& tail, T* c) {
  c->prev = nullptr;
  c->next = head;
  if (head != nullptr) head->prev = c;
  head = c;
  if (tail == nullptr) tail = c;
}
template <typename T>
void TIN_LinkAtTail(T*& head, T*& tail, T* c) {
  c->next = nullptr;
  c->prev = tail;
  if (tail != nullptr) tail->next = c;
  tail = c;
  if (head == nullptr) head = c;
}
template <typename T>
void TIN_Unlink(T*& head, T*& tail, T* c) {
  if (c->prev != nullptr) c->prev->next = c->next;
  else if (head == c) head = c->next;
  if (c->next != nullptr) c->next->prev = c->prev;
  else if (tail == c) tail = c->prev;
  c->prev = c->next = nullptr;
}
// The first free cursor, or a new one (null when memory is exhausted).
template <typename T>
T* TIN_TakeFree(T*& freeList) {
  if (freeList == nullptr) return new (std::nothrow) T;
  T* c = freeList;
  freeList = c->prev;
  c->prev = c->next = nullptr;
  return c;
}
template <typename T>
void TIN_PutFree(T*& freeList, T* c) {
  if (c == nullptr) return;
  c->next = nullptr;
  c->prev = freeList;
  freeList = c;
}
// Deletes a list chained through `next` (a queue) or `prev` (a free list).
template <typename T>
void TIN_DeleteChain(T* c, bool viaPrev) {
  while (c != nullptr) {
    T* n = viaPrev ? c->prev : c->next;
    delete c;
    c = n;
  }
}

// The attribute a side keeps when it stops being a hull side or is moved by
// a swap: 2 when it has the bit of value 2, else 4 when it has that bit,
// else regular. The hull bit is dropped.
constexpr int TIN_ReducedEdgeAttribute(int attribute) {
  return (attribute & c_edgeSpecial) != 0 ? c_edgeSpecial
         : (attribute & c_edgeSurfaceBreak) != 0 ? c_edgeSurfaceBreak
                                                  : c_edgeRegular;
}

// 1-based side after k, and the one after that.
constexpr int TIN_SideAfterNext(int k) { return (k + 1) % 3 + 1; }

// After triangles t1 and t2 (0 for none) inside `box` were rewritten: the
// fast-search cursor is reset; without a battery the search and line
// cursors standing on them are marked invalid, with one the cursors of the
// cells the box covers (InvalidCursor). `located`, the cursor that
// found the edit's place, is always marked (null accepted).
void TIN_MarkEditedCursors(Tessaron* engine, TinCursor* located, const XYbox& box, int t1, int t2);

// The plane's value at a located cursor, in output form: the node's value on
// a node hit, the renormalised pair on a side hit, nodata when a node of the
// triangle has none. Plain arithmetic on the cursor: no search, no recovery.
float TIN_CursorPlaneValue(const TinCursor* c, float nodata);

// Grows a box by a point.
inline void TIN_GrowBox(XYbox& box, const DDpoint& p) {
  if (p.x < box.xmin) box.xmin = p.x;
  if (p.y < box.ymin) box.ymin = p.y;
  if (p.x > box.xmax) box.xmax = p.x;
  if (p.y > box.ymax) box.ymax = p.y;
}
inline XYbox TIN_EmptyBox() { return XYbox{1.7976931348623157e308, 1.7976931348623157e308, -1.7976931348623157e308, -1.7976931348623157e308}; }

// The two triangles of a side about to be swapped: a holds it as side
// sideA0 + 1, b as sideB0 + 1 (0-based positions of the side and the ones
// after it), with their nodes, a's side codes, and the side's ends p1 (a's
// node at the side) and p2, a's apex pA and b's apex pB.
struct TinSwapPair {
  int a = 0, b = 0;
  int sideA0 = 0, nextA0 = 0, prevA0 = 0;
  int sideB0 = 0, nextB0 = 0, prevB0 = 0;
  TriNodes na{}, nb{};
  TriangleEdgesRecord ra{};
  DDpoint p1{}, p2{}, pA{}, pB{};
};

// Writes the swap of a plain pair (no edge record on either triangle nor on
// the outer sides outerA, across a's side after the diagonal, and outerB,
// across b's) as raw neighbour codes, in the order and with the modified
// area the general swap writes. rb: b's side codes.
void TIN_WritePlainSwap(Tessaron* engine, const TinSwapPair& p, const TriangleEdgesRecord& rb,
                        const TriangleSide& outerA, const TriangleSide& outerB);

// After a swap of triangles a and b moved side fromA to toB and fromB to toA:
// renames the queued cursors that named a moved side and marks for
// reloading every cursor that touches a or b.
void TIN_RetargetEdgeCursors(EdgeCursor_* head, int a, int b, const TriangleSide& fromA, const TriangleSide& toB,
                             const TriangleSide& fromB, const TriangleSide& toA);

// The common case of CheckEdges without the cursor machinery (see
// lean_restoration.cpp). Takes over the engine's queue when every queued
// cursor is still unloaded and the Delaunay hook is the default one, and
// works it off while the sides it meets are plain; what it does not finish
// goes back onto the engine's queue, in order, for the general loop.
// `processed` counts the cursors taken, against `limit` as CheckEdges does.
// Returns 1 when a side was rejected (swapped), else 0.
int TIN_LeanCheckEdges(Tessaron* engine, unsigned char queue, long long limit, long long& processed);

// Off: CheckEdges always takes the general loop and the three-way split
// goes through the edge records. Internal, for the tests that compare both
// paths record by record (they also read, on this thread, how often the
// lean paths ran and handed over) and for the editing benchmark.
void TIN_SetLeanRestoration(bool on);
// Whether the lean paths are on (the three-way split reads it too).
bool TIN_LeanRestorationEnabled();
struct LeanRestorationCounts {
  long long swaps = 0;
  long long handOvers = 0;
  long long splits = 0;  // three-way splits written as raw codes
};
LeanRestorationCounts TIN_LeanRestorationCounts();
void TIN_CountLeanSplit();
