// The records of a profile: the section of the surface along a polyline
// (surface/profile.h builds them). The engine holds one profile at a time
// (m_profile) and owns it: Tessaron::ReleaseProfile frees it, and the engine
// does so itself when it is destroyed or its search state is made anew.
#pragma once

#include <cstdint>

#include "tessaron/core/geometry.h"

enum Tin_ProfilePointType : int {
  InTriangle = 0,         // a vertex inside a triangle
  OnEdge = 1,             // crossing of, or vertex on, a regular edge
  OnNode = 2,             // the line passes through, or a vertex lies on, a node
  OnBreakingEdge = 3,     // crossing of a special edge breaking the surface
  OnNonBreakingEdge = 4,  // crossing of a special edge without a break
};

struct TinProfileData_ {
  DDpoint pointA;
  float zA;  // Z factor applied; may be nodata
  DDpoint pointB;  // meaningless when weightB is 0
  float zB;
  double weightA;
  double weightB;
  uint8_t edgeHitSide;  // a start or end vertex on a side: that side
  int32_t triangle;     // triangle the record was made in
  int32_t segmentInside;  // the stretch ending here is in the data area; -1 for the first record
  int32_t pointInside;
  Tin_ProfilePointType kind;
  int32_t refTriangle;
  int32_t refIndex;  // side (crossings), node index (nodes), side or hull side (vertices)
  TinProfileData_* previous;
  TinProfileData_* next;
};

// The record list. |count| is the number of records; count is negative while
// the last vertex added lies outside the hull.
struct TinProfile {
  TinProfileData_* head;
  TinProfileData_* tail;
  TinProfileData_* iterator;  // the record the next non-destructive read returns
  int32_t count;
};
