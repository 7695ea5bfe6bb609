// Linear interpolation at a located cursor, and the recovery of a value on
// the border of the data.
//
// TIN_LinearInterpolation is branch-only arithmetic on what the cursor
// carries: node elevations are widened to double, products and sums formed
// in double and rounded once to float. On a side hit the opposite node's
// weight is 0 and the other two are renormalised by their sum.
//
// Recovery runs only when the interpolator returns nodata: a point within a
// tiny distance d of the extent whose missing nodes all have weight ~0 lies
// on a node or a side of the data; the value then comes from the triangle
// across a side, reached by a two-point profile from the point outwards
// (one probe per side). The search type is held at SearchForInterpolation
// for the duration and restored on every path, exceptions included.
#include "tessaron/surface/linear_interpolation.h"

#include <cmath>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/walking_cursor.h"
#include "tessaron/surface/interpolation_site_internal.h"
#include "tessaron/surface/located_elevation_internal.h"
#include "tessaron/surface/profile.h"

namespace {

// Defaults and scales of the recovery.
constexpr double c_defaultInterpolationTolerance = 1e-10;
constexpr double c_extentMarginFactor = 5e-8;  // d = this times the smaller extent dimension

// Restores the search type, and empties the profile slot the probes use,
// however the operation ends.
class SearchScope {
 public:
  explicit SearchScope(Tessaron* e) : m_engine(e), m_saved(e->m_searchType) { e->m_searchType = SearchForInterpolation; }
  ~SearchScope() {
    if (m_ownsProfile && m_engine->m_profile != nullptr) TIN_DestroyProfile(m_engine);
    m_engine->m_searchType = m_saved;
  }
  SearchScope(const SearchScope&) = delete;
  SearchScope& operator=(const SearchScope&) = delete;
  void Restore() { m_engine->m_searchType = m_saved; }
  void Enter() { m_engine->m_searchType = SearchForInterpolation; }
  void OwnProfile(bool own) { m_ownsProfile = own; }

 private:
  Tessaron* m_engine;
  TinSearchType m_saved;
  bool m_ownsProfile = false;
};

// The valid-node test: the value from the nodes that carry elevations when
// every missing node's weight is at most tau; nodata otherwise, and when no
// node is missing.
float ValidNodeValue(const TinCursor* c, float nodata, double tau) {
  const double w[3] = {c->r, c->t, c->s};
  int missing = 0;
  for (int k = 0; k < 3; ++k) {
    if (c->nodeZ[k] != nodata) continue;
    if (w[k] > tau) return nodata;
    ++missing;
  }
  if (missing == 0 || missing == 3) return nodata;
  const double z1 = c->nodeZ[0], z2 = c->nodeZ[1], z3 = c->nodeZ[2];
  if (missing == 2) {
    for (int k = 0; k < 3; ++k)
      if (c->nodeZ[k] != nodata) return c->nodeZ[k];
  }
  if (c->nodeZ[0] == nodata) return static_cast<float>(z2 * c->t + z3 * c->s);
  if (c->nodeZ[1] == nodata) return static_cast<float>(z1 * c->r + z3 * c->s);
  return static_cast<float>(z1 * c->r + z2 * c->t);
}

// The engine as the site: its search hook under SearchForInterpolation,
// its line cursor and its one profile slot.
class EngineSite final : public tessaron::internal::InterpolationSite {
 public:
  explicit EngineSite(Tessaron* e) : m_engine(e), m_scope(e) {}
  TinCursor* Locate(const DDpoint& p) override { return m_engine->m_searchHook(m_engine, &p); }
  void Located() override { m_scope.Restore(); }
  float Probe(const DDpoint& from, const DDpoint& to) override {
    Tessaron* e = m_engine;
    m_scope.Enter();
    m_scope.OwnProfile(true);
    TIN_CreateProfile(e);
    TIN_AddProfilePoint(e, &from);
    const int count = TIN_AddProfilePoint(e, &to);
    const float value = count > 2 ? TIN_ProfileRecordZ(e, e->m_profile->head->next) : e->m_nodataZ;
    TIN_DestroyProfile(e);
    return value;
  }

 private:
  Tessaron* m_engine;
  SearchScope m_scope;
};

}  // namespace

float TIN_LinearInterpolation(TinCursor* c) {
  const float N = c->engine->m_nodataZ;
  const double z1 = c->nodeZ[0], z2 = c->nodeZ[1], z3 = c->nodeZ[2];
  const double r = c->r, s = c->s, t = c->t;
  float z;
  if (c->hasNodataZ) {
    z = N;
  } else if (c->nodeHit != 0) {
    z = c->nodeHit >= 1 && c->nodeHit <= 3 ? c->nodeZ[c->nodeHit - 1] : N;
  } else if (c->edgeHit != 0) {
    switch (c->edgeHit) {
      case 1: z = static_cast<float>((z1 * r + z3 * s) / (r + s)); break;
      case 2: z = static_cast<float>((z1 * r + z2 * t) / (r + t)); break;
      case 3: z = static_cast<float>((z3 * s + z2 * t) / (s + t)); break;
      default: z = N; break;
    }
  } else {
    z = static_cast<float>(z3 * s + z1 * r + z2 * t);
  }
  c->z = z;
  return z;
}

float TIN_Linear(TinCursor* c) {
  if (c->outsideDataArea) return c->engine->m_nodataZ;
  return TIN_LinearInterpolation(c);
}

namespace tessaron::internal {

float LocatedLinearZ(Tessaron* engine, const LocatedPoint& located) {
  if (!HasSurfaceAt(engine, located)) return engine->GetNodataValue();
  return TIN_LinearInterpolation(located.cursor);
}

float InterpolateLocated(Tessaron* engine, const LocatedPoint& located) {
  if (engine->m_interpolator != nullptr && located.cursor != nullptr) return engine->m_interpolator(located.cursor);
  return LocatedLinearZ(engine, located);
}

float InterpolateAt(Tessaron* e, InterpolationSite& site, const DDpoint& point, bool guaranteed) {
  const float N = e->m_nodataZ;
  const DDpoint* p = &point;
  TinCursor* c = site.Locate(point);
  if (!guaranteed && c->loopGuardHit) {
    const bool ok = c->nodeHit != 0 ||
                    (c->edgeHit != 0 && c->nodeZ[0] != N && c->nodeZ[1] != N && c->nodeZ[2] != N);
    return ok ? e->m_interpolator(c) : N;
  }
  float z = e->m_interpolator(c);
  site.Located();
  if (c->outsideDataArea) z = N;
  if (z != N) return z;

  const XYbox& x = e->m_extent;
  const double d = std::fmin(x.xmax - x.xmin, x.ymax - x.ymin) * c_extentMarginFactor;
  // Written so that a NaN d (or an inverted extent) fails the test.
  if (!(x.xmin - p->x <= d && p->x - x.xmax <= d && x.ymin - p->y <= d && p->y - x.ymax <= d)) return N;

  const float v = ValidNodeValue(c, N, e->m_interpolationTolerance);
  if (guaranteed && v != N) return v;
  if (!guaranteed && v == N) return N;
  // On a node that carries an elevation and touches the data area the value
  // is that elevation, whichever of the triangles around the node the walk
  // ended in: a probe from a node crosses no side and finds nothing, so an
  // incomplete triangle would otherwise turn a measured node into nodata or
  // not depending on where the search cursor stood before.
  if (!guaranteed && c->nodeHit >= 1 && c->nodeHit <= 3 && !c->outsideDataArea) return c->nodeZ[c->nodeHit - 1];

  // Edge probes across sides 2, 3, 1 (node 1->2, 2->3, 3->1), outwards.
  const DDpoint corner[3] = {c->nodeXY[0], c->nodeXY[1], c->nodeXY[2]};
  const int from[3] = {0, 1, 2}, to[3] = {1, 2, 0};
  for (int i = 0; i < 3; ++i) {
    const DDpoint& a = corner[from[i]];
    const DDpoint& b = corner[to[i]];
    double vx = a.y - b.y, vy = b.x - a.x;
    const double len = std::sqrt(vx * vx + vy * vy);
    if (!(len > 0.0)) continue;
    vx *= d / len, vy *= d / len;
    const DDpoint q{p->x + vx, p->y + vy};
    const float value = site.Probe(*p, q);
    if (value != N) return value;
  }
  return N;
}

}  // namespace tessaron::internal

float TIN_Interpolate(Tessaron* engine, const DDpoint* point) {
  EngineSite site(engine);
  return tessaron::internal::InterpolateAt(engine, site, *point, false);
}

float TIN_InterpolateGuaranteed(Tessaron* engine, const DDpoint* point) {
  EngineSite site(engine);
  return tessaron::internal::InterpolateAt(engine, site, *point, true);
}

double Tessaron::SetInterpolationTolerance(double tolerance) {
  const double previous = m_interpolationTolerance;
  m_interpolationTolerance = tolerance;
  return previous;
}

double Tessaron::SetDefaultInterpolationTolerance() { return SetInterpolationTolerance(c_defaultInterpolationTolerance); }

bool Tessaron::AdjustH(double& a, double& b) {
  const double E = m_snapping.tol2x100;
  auto within = [E](double v) { return v >= 0.0 && v <= E; };
  if (within(a)) {
    if (b >= a) {
      a = -1.0;
      return true;
    }
    if (b >= 0.0) {
      b = -1.0;
      return true;
    }
    return false;
  }
  if (within(b)) {
    b = -1.0;
    return true;
  }
  return false;
}
