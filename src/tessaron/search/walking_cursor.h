// TinCursor: the general-purpose locator. It remembers a triangle and a
// position inside it as barycentric weights, and Tessaron::MoveCursor moves it
// to a new point by following the straight segment from that position,
// crossing one side at a time.
//
// Weights: r belongs to node 1, t to node 2, s to node 3 (note the order).
// Side 1 is the line t = 0, side 2 s = 0, side 3 r = 0 (numbering in
// core/adjacency.h); a negative weight means the point lies beyond that side.
//
// After a walk the cursor stands at the located point: `r0`/`s0`/`t0` hold its
// weights and `entrySide` the side it lies on, so the next walk starts there.
//
// Invalidation: a cursor caches its triangle's nodes, coordinates and
// elevations. It must be marked `invalid` when that triangle is rewritten
// (Tessaron::InvalidCursor), when the Z factor changes (every cursor of the engine)
// and when its triangle leaves its validity window (battery cells); an
// invalid cursor reloads the triangle with the same index on its next walk.
// The engine must outlive every cursor made from it.
#pragma once

#include <cstdint>

#include "tessaron/core/geometry.h"
#include "tessaron/export.h"

class Tessaron;
struct TinCursor;

// Called at the start and at the end of every walk.
using TinDiveHook = int (*)(TinCursor* cursor);
// Called after every step with the step's status (-k: leaving through side k;
// 0: located), the weights of the place reached (nodes 1, 3, 2), the node the
// step began at and the node it ended at (positions 1..3, 0 for none). A value
// >= 0 stored into *status ends the walk there.
using TinDiveStepHook = int (*)(TinCursor* cursor, int* status, double r, double s, double t, int startNode,
                                int endNode);

// Kinds of the last side crossed or hit (crossedEdgeKind).
constexpr int c_crossedRegular = 1;        // hull or regular edge
constexpr int c_crossedBreaking = 3;       // special edge breaking the surface (attribute 4)
constexpr int c_crossedNonBreaking = 4;    // special edge, surface continuous (attribute 2)

// Triangle values with a meaning of their own.
constexpr int32_t c_cursorNeverLoaded = -9;
constexpr int32_t c_cursorReloadPending = -99;

struct TinCursor {
  Tessaron* engine = nullptr;
  // Validity window: the cursor becomes invalid when its triangle has a node
  // outside it (battery cells).
  double windowMinX = -1e38;
  double windowMinY = -1e38;
  double windowMaxX = 1e38;
  double windowMaxY = 1e38;
  DDpoint nodeXY[3] = {};
  DDvector coefS = {};
  DDvector coefR = {};
  DDvector coefT = {};
  DDpoint startPoint = {};  // start of the line being followed
  DDpoint point = {};       // last point moved to; a node's coordinates after a node snap
  double r = 0.0, s = 0.0, t = 0.0;  // weights of `point`
  double r0 = 1.0 / 3.0, s0 = 1.0 / 3.0, t0 = 1.0 / 3.0;  // walk position in `triangle`
  double tolR = 1e-8, tolS = 1e-8, tolT = 1e-8;  // weight tolerances
  double doubleArea = 0.0;  // twice the area; 1.0 for a degenerate or reversed triangle
  TinDiveHook diveStart = nullptr;
  TinDiveStepHook diveStep = nullptr;
  TinDiveHook diveEnd = nullptr;
  float nodeZ[3] = {0.0f, 0.0f, 0.0f};  // output form (Z factor applied)
  float z = 0.0f;                        // last interpolated elevation
  int32_t previousTriangle = 0;
  int32_t triangle = c_cursorNeverLoaded;
  int32_t nodes[3] = {0, 0, 0};
  int32_t nextTriangle = 1;  // 0: stay
  int32_t exitSide = 0;      // hull side the walk left through
  int32_t nodeHit = 0;       // position 1..3 of the node the point coincides with
  int32_t edgeHit = 0;       // side 1..3 the point lies on
  int32_t entrySide = 0;     // side the walk position lies on
  int32_t crossedEdgeKind = 0;
  bool invalid = false;
  bool triangleOutside = false;
  bool outsideDataArea = false;
  bool zDirty = false;  // `nodeZ` not read yet for the triangle loaded last
  bool hasNodataZ = false;
  bool loopGuardHit = false;  // the last walk stopped at the step limit
  double dx[3] = {0.0, 0.0, 0.0};  // point minus node 1, 2, 3, from the last step
  double dy[3] = {0.0, 0.0, 0.0};
};
