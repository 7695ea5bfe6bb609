// Internal header, not installed.
//
// Where an interpolation runs. TIN_Interpolate runs on the engine itself:
// its search hook, its search type (held at SearchForInterpolation), its
// line cursor and its one profile slot. A TinSurfaceQuery runs the same
// steps on cursors and a profile of its own and leaves the engine as it
// was. Both go through InterpolateAt, so they compute the same values.
#pragma once

#include "tessaron/core/tessaron.h"

namespace tessaron::internal {

class InterpolationSite {
 public:
  // Locates the point under SearchForInterpolation.
  virtual TinCursor* Locate(const DDpoint& point) = 0;
  // Called once the interpolator has read the located cursor.
  virtual void Located() {}
  // The elevation of the record where a two-point profile from `from` to
  // `to` crosses the first side, or nodata when the profile has no such
  // record or it has no elevation.
  virtual float Probe(const DDpoint& from, const DDpoint& to) = 0;

 protected:
  ~InterpolationSite() = default;
};

// The value of TIN_Interpolate (or, guaranteed, TIN_InterpolateGuaranteed)
// at the point, at the site.
float InterpolateAt(Tessaron* engine, InterpolationSite& site, const DDpoint& point, bool guaranteed);

}  // namespace tessaron::internal
