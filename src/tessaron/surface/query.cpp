// Read-only queries: TIN_Interpolate's steps on the query's own locator,
// line cursor and profile.
//
// The steps are the engine's (InterpolateAt): locate, interpolate, and on
// the border of the data probe across the sides with two-point profiles.
// Where the engine's probes place the line cursor through its search hook,
// the query places it through its own locator; every walk runs under
// SearchForInterpolation given explicitly, so m_searchType is never written.
#include "tessaron/surface/query.h"

#include "tessaron/core/tessaron.h"
#include "tessaron/search/search_internal.h"
#include "tessaron/surface/interpolation_site_internal.h"
#include "tessaron/surface/profile.h"
#include "tessaron/surface/profile_internal.h"

using tessaron::internal::ProfileLineCursor;
using tessaron::internal::ProfileSite;

namespace tessaron::internal {

class QuerySite final : public InterpolationSite {
 public:
  explicit QuerySite(TinSurfaceQuery* q) : m_query(q) {}
  TinCursor* Locate(const DDpoint& p) override { return m_query->m_locator.Locate(p, SearchForInterpolation); }
  float Probe(const DDpoint& from, const DDpoint& to) override {
    TinSurfaceQuery* q = m_query;
    Tessaron* e = q->Engine();
    // The records go however the probe ends, exceptions included.
    struct Records {
      TinSurfaceQuery* q;
      ~Records() {
        for (TinProfileData_* d = q->m_profile.head; d != nullptr;) {
          TinProfileData_* next = d->next;
          delete d;
          d = next;
        }
        q->m_profile = TinProfile{};
        tessaron::internal::ClearProfileHooks(q->m_line);
      }
    } records{q};
    const ProfileSite site{e, q->m_line, &q->m_profile, SearchForInterpolation, tessaron::internal::ProfileLineStep,
                           Place, q};
    tessaron::internal::AddProfilePoint(site, from);
    const int count = tessaron::internal::AddProfilePoint(site, to);
    return count > 2 ? TIN_ProfileRecordZ(e, q->m_profile.head->next) : e->m_nodataZ;
  }

 private:
  static void Place(const ProfileSite& site, TinCursor* line) {
    auto* q = static_cast<TinSurfaceQuery*>(site.context);
    TIN_CopyLocation(line, q->m_locator.Locate(line->startPoint, site.type));
  }

  TinSurfaceQuery* m_query;
};

}  // namespace tessaron::internal

using tessaron::internal::QuerySite;

TinSurfaceQuery::TinSurfaceQuery(Tessaron* engine, const TinStartGrid* grid) : m_locator(engine, grid) {
  auto* line = new ProfileLineCursor;
  line->engine = engine;
  line->profile = &m_profile;
  m_line = line;
}

TinSurfaceQuery::~TinSurfaceQuery() { delete static_cast<ProfileLineCursor*>(m_line); }

float TinSurfaceQuery::Interpolate(const DDpoint& point) {
  QuerySite site(this);
  return tessaron::internal::InterpolateAt(Engine(), site, point, false);
}

float TinSurfaceQuery::InterpolateGuaranteed(const DDpoint& point) {
  QuerySite site(this);
  return tessaron::internal::InterpolateAt(Engine(), site, point, true);
}

float TinSurfaceQuery::Value(const DDpoint& point, InterpolationType kind) {
  if (kind == Linear) return Interpolate(point);
  return Engine()->m_nodataZ;
}
