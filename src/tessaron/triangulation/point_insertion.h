// Pending points: points queued for insertion after the current one, one
// doubly linked list per engine. Tessaron::AddPointToCursor inserts them
// from the tail after every insertion that created a node; CheckPoints
// inserts them on demand. A swap that refuses to move a data-area border or
// a special side queues the point that splits it here.
//
// The queued elevation is in output form (multiplied by the Z factor); the
// insertion divides it back. Released cursors go to the engine's free list
// and are reused; the engine frees them (and any still queued) when it is
// destroyed.
#pragma once

#include "tessaron/core/geometry.h"

class Tessaron;

struct PointCursor_ {
  PointCursor_* prev = nullptr;  // towards the head; also the free list's link
  PointCursor_* next = nullptr;  // towards the tail
  DDDpoint point{};
  Tessaron* engine = nullptr;
};
