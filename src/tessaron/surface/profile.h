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

#include "tessaron/core/geometry.h"
#include "tessaron/core/profile_records.h"
#include "tessaron/export.h"

class Tessaron;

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
