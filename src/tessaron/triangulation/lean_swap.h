// Internal header, not installed. The common case of forcing a line piece
// into the TIN (Tessaron::S_SwapAwayEdges) without the cursor machinery; see
// lean_swap.cpp.
#pragma once

#include "tessaron/core/geometry.h"
#include "tessaron/core/predicates.h"

class Tessaron;

// Swap steps one piece may take before it is given up as numerically
// hopeless.
constexpr long c_maxSwapSteps = 10000000;

// Whether the side from a to b crosses the piece from s to r: its ends
// strictly on opposite sides of the piece's line, by the exact sign. An end
// of the piece lies on that line (every diagonal the last swaps make has
// one), and the sign could never decide it, so it counts as on the line.
inline int TIN_SideOfPiece(const DDpoint& s, const DDpoint& r, const DDpoint& q) {
  if ((q.x == s.x && q.y == s.y) || (q.x == r.x && q.y == r.y)) return 0;
  return TIN_OrientationSign(s, r, q);
}
inline bool TIN_CrossesPiece(const DDpoint& s, const DDpoint& r, const DDpoint& a, const DDpoint& b) {
  const int oa = TIN_SideOfPiece(s, r, a);
  return oa != 0 && oa * TIN_SideOfPiece(s, r, b) < 0;
}

// What the lean loop leaves its caller to do.
enum class LeanSwapResult {
  Done,          // the engine's queue is empty: the piece is an edge
  CollectAgain,  // a side twice in a row could not be swapped
  StepLimit,     // the piece's swap steps reached c_maxSwapSteps
  HandOver,      // the side at the head of the engine's queue needs the general step
};

// Works off the engine's queue of sides crossing the piece of the line
// work record (from `from` to `to`) while every swap it meets is an
// interior one (no border of the outside mask to move first), writing
// exactly what the general loop writes, step for step. On every
// return the engine's queue and the work list hold, in order, the sides
// the general loop would hold at that point, as unloaded cursors.
LeanSwapResult TIN_LeanSwapAwayEdges(Tessaron* engine);

// The Delaunay restoration that closes a constrained piece (CheckEdges with
// the line-swap flag set), as far as it is common: taken from the top of
// the engine's queue, special sides kept, the sides that fail the test
// swapped as the general loop swaps them, with their records. What it
// leaves (a border of the outside mask, odd adjacency, a stack about to
// fill, its own bound on steps) stays queued, in order, for CheckEdges. Runs only with the engine's default Delaunay
// test and unloaded cursors.
void TIN_LeanRestoreAroundPiece(Tessaron* engine);

// Off: every step goes through the general loop. Internal, for the tests
// that compare both paths record by record (they also read, on this
// thread, how often the lean loop swapped and handed over) and for the
// breakline benchmark.
void TIN_SetLeanSwap(bool on);
bool TIN_LeanSwapEnabled();
struct LeanSwapCounts {
  long long swaps = 0;             // forcing a piece in
  long long restorationSwaps = 0;  // restoring the Delaunay property around it
  long long handOvers = 0;
};
LeanSwapCounts TIN_LeanSwapCounts();
