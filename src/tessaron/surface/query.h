// TinSurfaceQuery: values read off the surface from a thread of one's own.
//
// TIN_Interpolate works through the engine's search hook, search type, line
// cursor and profile slot, so two calls on one engine must not overlap. A
// query object owns all of these instead: a locator (search/locator.h), a
// line cursor and a profile for the recovery at the border of the data. It
// returns the same values as TIN_Interpolate, to the bit, and writes nothing
// in the engine, so that several threads may read one engine at once, each
// with a query object of its own.
//
// What a read-only query needs (the caller's to keep; see search/locator.h):
//  1. the channels loaded before other threads read: the first query object
//     made on an engine loads them (Tessaron::LoadSearchChannels), so make
//     it before the threads start;
//  2. no edit, save, Z factor or tolerance change, PrepareSearch or close
//     while any query runs: the library does not lock, and such a call on
//     another thread is a data race;
//  3. the engine's interpolator hook safe to call from several threads with
//     different cursors (the default TIN_Linear is);
//  4. one thread at a time per query object; the engine outlives it.
#pragma once

#include "tessaron/core/profile_records.h"
#include "tessaron/export.h"
#include "tessaron/search/locator.h"
#include "tessaron/surface/interpolation_type.h"

class Tessaron;
namespace tessaron::internal {
class QuerySite;
}

class TESSARON_API TinSurfaceQuery {
 public:
  // The start grid, when given, is not owned and must outlive the query.
  explicit TinSurfaceQuery(Tessaron* engine, const TinStartGrid* grid = nullptr);
  ~TinSurfaceQuery();
  TinSurfaceQuery(const TinSurfaceQuery&) = delete;
  TinSurfaceQuery& operator=(const TinSurfaceQuery&) = delete;

  // What TIN_Interpolate returns at the point.
  float Interpolate(const DDpoint& point);
  // What TIN_InterpolateGuaranteed returns at the point.
  float InterpolateGuaranteed(const DDpoint& point);
  // The value of the kind at the point, nodata where there is none. Linear
  // is Interpolate; the other kinds are not offered yet and give nodata.
  float Value(const DDpoint& point, InterpolationType kind);
  // Whether Value computes the kind.
  static bool Offers(InterpolationType kind) { return kind == Linear; }

  Tessaron* Engine() const { return m_locator.Engine(); }

 private:
  friend class tessaron::internal::QuerySite;

  TinLocator m_locator;
  TinCursor* m_line;  // a line cursor that carries m_profile
  TinProfile m_profile{};
};
