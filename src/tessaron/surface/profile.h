// Profiles: the section of the surface along a polyline. Each vertex added
// walks the engine's line cursor from the previous vertex; every side
// crossed, every node passed and the vertices themselves become one record
// whose place and elevation are exact linear combinations of two locations:
// point = pointA weightA + pointB weightB, z = zA weightA + zB weightB.
//
// Stretches outside the hull are skipped; the profile goes on where the line
// enters the hull again. The engine holds one profile at a time (m_profile);
// while it is built the line cursor carries the profile step callback, and
// the TIN must not be edited. TIN_DestroyProfile takes the callback off the
// line cursor again.
#pragma once

#include <cstdint>

#include "tessaron/core/geometry.h"
#include "tessaron/export.h"

class Tessaron;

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

// An empty profile in the engine's slot (a profile still held is destroyed
// first). 0.
TESSARON_API int TIN_CreateProfile(Tessaron* engine);
// Appends a zero-filled record and returns it.
TESSARON_API TinProfileData_* TIN_CreateProfileSegment(Tessaron* engine);
// Adds the next vertex; returns the signed record count.
TESSARON_API int TIN_AddProfilePoint(Tessaron* engine, const DDpoint* vertex);
// For a stretch starting outside the hull: moves the line cursor to where it
// enters the hull and records the entry. 1 when it enters, 0 when not.
TESSARON_API int TIN_LineCrossesHull(Tessaron* engine, const DDpoint* from, const DDpoint* to);
// Frees the records and the profile and takes the profile callback off the
// line cursor. -1 without a profile, else 0.
TESSARON_API int TIN_DestroyProfile(Tessaron* engine);
// Elevation of a record: zA weightA + zB weightB rounded to float; nodata
// when a location with non-zero weight has none.
TESSARON_API float TIN_ProfileRecordZ(const Tessaron* engine, const TinProfileData_* record);
