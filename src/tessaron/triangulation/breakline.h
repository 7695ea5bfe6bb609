// Breaklines: straight lines the TIN must contain as chains of edges, each
// piece marked special (attribute 2, or 4 when the line breaks the surface)
// and carrying the line's tag.
//
// Tessaron::AddLineZ finds or inserts the two end nodes, then advances along
// the line piece by piece: the line cursor walks from the current node
// towards the far end, its step hooks stop the walk where the line meets an
// existing node, another special line or the hull (and, when conforming, at
// a densification point), a vertex is inserted there when needed, and the
// piece up to that stop is made an edge and marked.
//
// How a piece becomes an edge depends on the engine's m_triangulationMode:
//  - 0, conforming: extra vertices are put on the line until every piece is
//    a Delaunay edge; nothing is forced, and special edges stay subject to
//    the Delaunay check;
//  - anything else, constrained: the edges crossing a piece are swapped away
//    until the piece is an edge; special edges are exempt from the Delaunay
//    check, so the rest of the TIN is the constrained Delaunay triangulation.
//
// Limits, so that numerically hopeless input ends: 3001 moves per piece,
// 3001 pieces per line, 10,000,000 swap steps per piece.
//
// State: m_lineEditData keeps the bookkeeping of the last line (read it with
// GetLineEditData); m_breaklineWork exists only while a line is inserted.
// The line cursor carries no hooks once a line insertion has returned.
#pragma once

#include <cstdint>

#include "tessaron/core/geometry.h"

struct EdgeCursor_;

// Option bits of TinFeature::flags.
enum TinFeatureFlags : unsigned int {
  // The line's sides get attribute 4 (else 2); vertices on it take the
  // line's elevation rather than the crossed side's.
  TinFeatureBreaksSurface = 1,
  // New vertices take the surface's elevation at their place.
  TinFeatureZFromSurface = 2,
  // New vertices take the start elevation, and every existing node the line
  // stops at is rewritten with it.
  TinFeatureConstantZ = 8,
};

// The caller's description of one line.
struct TinFeature {
  int32_t featureCode = 0;  // the caller's own; line insertion never reads it
  int32_t tagValue = 0;     // written on both sides of every piece
  uint32_t flags = 0;       // TinFeatureFlags
  // In/out: 0 inserts the end point; -999 uses the node the point coincides
  // with, if any, else inserts it; > 0 names that existing node. On return
  // the node used.
  int32_t node1 = 0;
  int32_t node2 = 0;
};
static_assert(sizeof(TinFeature) == 20, "TinFeature is five 32-bit fields");

// Node given as "use the node at the point, if any" in TinFeature.
constexpr int32_t c_featureNodeAtPoint = -999;

// Bookkeeping of a line insertion; stays readable after it returned.
// Elevations are in output form.
struct LineEditData {
  bool atFirstEnd = false;   // the last crossing passes through the side's first end
  bool atSecondEnd = false;  // ... through its second end (conforming only)
  bool sideStop = false;     // the last walk stopped on a special or hull side
  bool nodeStop = false;     // it stopped at a node
  int32_t currentNode = 0;   // where the current piece starts
  int32_t targetNode = 0;    // what the current walk aims at
  int32_t hitNode = 0;       // where the last walk stopped: a node, 0 inside a triangle, -1 on a side
  DDDpoint start{};          // start of the current piece
  DDDpoint end{};            // the line's second point
  DDDpoint walkTarget{};
  DDDpoint stopPoint{};      // the last stop, with the elevation for a vertex there
  float startZ = 0.0f;
  float endZ = 0.0f;
  DDvector direction{};      // far point minus start of the current piece
  double dz = 0.0;           // far elevation minus startZ, or nodata
  DDvector directionCopy{};
  double param = 0.0;        // of the last stop or densification point along `direction`; 0 = none
  TinFeature* feature = nullptr;
};

// The line insertion's own list of edge cursors: the edges made while a
// piece is forced into the TIN, checked once it is in. Swaps retarget its
// cursors as they do the engine's queue.
struct BreaklineWork {
  EdgeCursor_* head = nullptr;
  EdgeCursor_* tail = nullptr;
  int count = 0;
  long swapSteps = 0;     // swap steps spent on the current piece
  DDpoint from{}, to{};   // the piece being forced in
  bool zChanged = false;  // a walk rewrote node elevations (constant Z)
  // Constrained: the first walk of a piece queues the sides it crosses, so
  // that a piece reached without a stop need not be walked again for them.
  bool collecting = false;
  bool collected = false;
};
