// Reading a profile back (the records of surface/profile.h), and placing a
// profile vertex where the surface has values.
//
// The place of a record is pointA weightA + pointB weightB; its linear
// elevation is zA weightA + zB weightB, formed in double and rounded to
// float (nodata when a location with weight has none). Places come out as
// DDDpoint.
//
// Four readers share the engine's profile:
//  - TIN_GetNextProfileData hands out the first record's place and frees
//    the record;
//  - TIN_QueryNextProfileData hands out the place at the profile's iterator
//    and starts over after the last one;
//  - Tessaron::GetNextProfileData hands out the records themselves;
//  - Tessaron::QueryNextProfileData recomputes each place's elevation with
//    a chosen interpolation (natural neighbour or a conflation value of
//    surface/natural_neighbor.h), optionally thinning out plain crossings.
// The non-destructive readers share one iterator. The destructive reader
// moves that iterator past a record it frees, so the readers may be mixed.
// Editing the TIN does not change a profile already built.
#pragma once

#include "tessaron/core/geometry.h"
#include "tessaron/core/profile_records.h"
#include "tessaron/export.h"

class Tessaron;

// Removes the first record and writes its flags (segmentInside,
// pointInside, kind) and its place with the linear elevation; a null output
// is skipped. The number of records left, or -1 when the profile is empty
// (or there is none). The count keeps no sign afterwards.
TESSARON_API int TIN_GetNextProfileData(Tessaron* engine, int* segmentInside, int* pointInside, int* kind,
                                        DDDpoint* point);
// Writes the flags and place of the record at the iterator and moves it on:
// 1. When the iterator has run past the last record it is set back to the
// first, nothing is written, and the result is 0. -1 for an empty profile
// (or none).
TESSARON_API int TIN_QueryNextProfileData(Tessaron* engine, int* segmentInside, int* pointInside, int* kind,
                                          DDDpoint* point);
// Whether the thinning readers leave the record out: a plain crossing (of a
// regular or a non-breaking special edge, not a vertex on a side) between a
// previous and a next record whose places both lie in the data area.
TESSARON_API bool TIN_IsThinnableCrossing(const TinProfileData_* record);
