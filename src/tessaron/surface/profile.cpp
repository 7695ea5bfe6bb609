// Profiles: records made during the walk of the line cursor, one callback per
// step, so that a profile costs one walk over the crossed triangles.
//
// The sign of the record count says whether the last vertex lies outside the
// hull and decides how the next vertex is joined: inside -> walk on; outside
// -> locate the new vertex and walk back towards the previous one to find the
// hull crossing (or, both outside, search along the hull for where the
// stretch enters it). Node elevations come from the cursor and are read from
// the channel only when the cursor marks them stale (zDirty).
//
// A destroyed profile is unreachable: TIN_DestroyProfile takes the step
// callback off the line cursor, and the callback does nothing when the
// engine holds no profile.
#include "tessaron/surface/profile.h"

#include <algorithm>
#include <cmath>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/search_internal.h"
#include "tessaron/search/walking_cursor.h"
#include "tessaron/surface/linear_interpolation.h"
#include "tessaron/surface/profile_internal.h"

namespace {

inline double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Kind of side k of the cursor's triangle (the mapping of attributes 1, 2,
// 4 to 1, 4, 3), stored in crossedEdgeKind.
int SideKind(TinCursor* c, int k) {
  EdgeInfo e;
  c->engine->GetEdgeInfo(c->triangle, k - 1, &e);
  c->crossedEdgeKind = TIN_CrossedEdgeKind(e, c->crossedEdgeKind);
  return c->crossedEdgeKind;
}

// Node k's elevation, read again when the cursor's are stale.
float NodeZ(TinCursor* c, int k) {
  if (c->zDirty) c->nodeZ[k - 1] = c->engine->GetNodeZ(c->nodes[k - 1]);
  return c->nodeZ[k - 1];
}

// A record on side k between its two nodes, with the weights of the place
// (r for node 1, s for node 3, t for node 2).
void FillSide(TinCursor* c, TinProfileData_* d, int k, double r, double s, double t) {
  int a, b;
  double wa, wb;
  if (k == 3) a = 3, b = 2, wa = s, wb = t;
  else if (k == 2) a = 2, b = 1, wa = t, wb = r;
  else a = 1, b = 3, wa = r, wb = s;
  d->pointA = c->nodeXY[a - 1];
  d->zA = NodeZ(c, a);
  d->pointB = c->nodeXY[b - 1];
  d->zB = NodeZ(c, b);
  d->weightA = wa;
  d->weightB = wb;
}

// The first record's elevation: as TIN_LinearInterpolation, except that
// inside a triangle a node without elevation is ignored when its weight is
// exactly 0.
float StartElevation(TinCursor* c) {
  if (c->nodeHit != 0 || c->edgeHit != 0) return TIN_LinearInterpolation(c);
  const float N = c->engine->m_nodataZ;
  const double z1 = c->nodeZ[0], z2 = c->nodeZ[1], z3 = c->nodeZ[2];
  const bool h1 = c->nodeZ[0] != N, h2 = c->nodeZ[1] != N, h3 = c->nodeZ[2] != N;
  float z;
  if (h1 && h2 && h3) z = static_cast<float>(z3 * c->s + z1 * c->r + z2 * c->t);
  else if ((!h1 && c->r != 0.0) || (!h2 && c->t != 0.0) || (!h3 && c->s != 0.0)) z = N;
  else if (h1 && h2) z = static_cast<float>(z1 * c->r + z2 * c->t);
  else if (h1 && h3) z = static_cast<float>(z1 * c->r + z3 * c->s);
  else if (h2 && h3) z = static_cast<float>(z3 * c->s + z2 * c->t);
  else z = N;
  c->z = z;
  return z;
}

using tessaron::internal::AppendProfileRecord;

// A crossing of side k that lies exactly on one of the side's nodes is that
// node (a line through a hull corner): recorded as such, so that the node
// record the walk makes beside it is not a second, zero-length row.
void MakeNodeRecordIfAtEnd(TinCursor* c, TinProfileData_* d, int k) {
  if (d->weightA != 0.0 && d->weightB != 0.0) return;
  const int a = k == 3 ? 3 : (k == 2 ? 2 : 1), b = k == 3 ? 2 : (k == 2 ? 1 : 3);
  const int at = d->weightB == 0.0 ? a : b;
  d->pointA = c->nodeXY[at - 1];
  d->zA = NodeZ(c, at);
  d->weightA = 1.0;
  d->weightB = 0.0;
  d->kind = OnNode;
  d->refIndex = c->nodes[at - 1];
}

// Appends `record` unless it is the node the last record already stands on.
TinProfileData_* AppendUnlessSameNode(TinProfile* prof, const TinProfileData_& record) {
  const TinProfileData_* last = prof->tail;
  if (record.kind == OnNode && last != nullptr && last->kind == OnNode && last->refIndex == record.refIndex)
    return nullptr;
  TinProfileData_* d = AppendProfileRecord(prof);
  TinProfileData_* const previous = d->previous;
  *d = record;
  d->previous = previous;
  d->next = nullptr;
  return d;
}

// A stretch is walked only within reach of the TIN: the extent grown by a
// million times its size on every side. Farther out (a vertex at 1e300) the
// walk's side products would overflow and lose the hull crossing; what is
// cut off lies far outside the hull. The cut is made on the line in
// implicit form, cross(p, u) = c with u the unit direction: a point of the
// stretch near the TIN is found without subtracting the far ends (in which
// a nearby coordinate would vanish). Ends within reach are kept exactly.
// Cuts [a, b] in place; false when the stretch misses the box. Ends that
// are not finite are left to the walk.
bool ClipToReach(const Tessaron* e, DDpoint& a, DDpoint& b) {
  constexpr double c_reach = 1e6;
  const XYbox& x = e->m_extent;
  const double grow = c_reach * std::fmax(std::fmax(x.xmax - x.xmin, x.ymax - x.ymin), 1.0);
  const double lo[2] = {x.xmin - grow, x.ymin - grow}, hi[2] = {x.xmax + grow, x.ymax + grow};
  for (double v : {a.x, a.y, b.x, b.y, lo[0], lo[1], hi[0], hi[1]})
    if (!std::isfinite(v)) return true;
  auto within = [&](const DDpoint& p) { return lo[0] <= p.x && p.x <= hi[0] && lo[1] <= p.y && p.y <= hi[1]; };
  const bool aIn = within(a), bIn = within(b);
  if (aIn && bIn) return true;
  const double hx = 0.5 * b.x - 0.5 * a.x, hy = 0.5 * b.y - 0.5 * a.y;
  const double length = std::hypot(hx, hy);
  if (length == 0.0) return false;  // one point, beyond reach
  const double ux = hx / length, uy = hy / length;
  const double c = a.x * uy - a.y * ux;  // p = c (uy, -ux) + t (ux, uy)
  double t0 = a.x * ux + a.y * uy, t1 = b.x * ux + b.y * uy;
  const double base[2] = {c * uy, -c * ux}, dir[2] = {ux, uy};
  for (int k = 0; k < 2; ++k) {
    if (dir[k] == 0.0) {
      if (base[k] < lo[k] || base[k] > hi[k]) return false;
      continue;
    }
    double tlo = (lo[k] - base[k]) / dir[k], thi = (hi[k] - base[k]) / dir[k];
    if (tlo > thi) std::swap(tlo, thi);
    t0 = std::fmax(t0, tlo);
    t1 = std::fmin(t1, thi);
  }
  if (t0 > t1) return false;
  if (!aIn) a = DDpoint{base[0] + t0 * ux, base[1] + t0 * uy};
  if (!bIn) b = DDpoint{base[0] + t1 * ux, base[1] + t1 * uy};
  return true;
}

// The walk to `to`, the vertex V cut to reach (or V itself): a cut walk's
// last record stands where the walk ended, outside the hull, and becomes
// the vertex's record.
void WalkToVertex(const tessaron::internal::ProfileSite& site, const DDpoint& to, const DDpoint& V) {
  site.engine->MoveCursor(site.line, &to, site.type);
  if (to.x == V.x && to.y == V.y) return;
  TinProfileData_* last = site.profile->tail;
  if (last != nullptr && last->weightA == 1.0 && last->weightB == 0.0 && last->pointA.x == to.x &&
      last->pointA.y == to.y) {
    last->pointA = V;
    last->zA = site.engine->m_nodataZ;
  }
}

int StepInto(TinProfile* prof, TinCursor* c, int* status, double r, double s, double t, int startNode,
             int endNode) {
  Tessaron* e = c->engine;
  if (prof == nullptr) return 1;
  const int st = *status;
  if (st < -3 || st > 0) return 1;
  c->triangleOutside = e->HasOutsideMask(c->triangle);

  if (endNode != 0) {
    const int node = c->nodes[endNode - 1];
    const TinProfileData_* last = prof->tail;
    if (last != nullptr && last->kind == OnNode && last->refIndex == node) return 1;
    TinProfileData_* d = AppendProfileRecord(prof);
    d->pointA = c->nodeXY[endNode - 1];
    d->zA = NodeZ(c, endNode);
    d->weightA = 1.0;
    d->kind = OnNode;
    d->triangle = d->refTriangle = c->triangle;
    d->refIndex = node;
    // During a crossing the cursor's data-area state is the walk's start
    // state; decide for the node itself.
    const bool outside = st == 0 ? c->outsideDataArea : c->triangleOutside && !c->engine->NodeInside(c, endNode);
    d->pointInside = outside ? 0 : 1;
    d->segmentInside = c->triangleOutside ? 0 : 1;
    if (c->triangleOutside && startNode != 0 && startNode != endNode) {
      // The walk ran along the side joining the two nodes.
      const int side = TIN_PreviousSide(endNode) == startNode ? endNode : startNode;
      EdgeInfo info;
      e->GetEdgeInfo(c->triangle, side - 1, &info);
      d->segmentInside = info.triangle != 0 && !e->HasOutsideMask(info.triangle) ? 1 : 0;
    }
    return 1;
  }

  if (st < 0) {
    const int k = -st;
    if (c->triangleOutside && (c->nextTriangle == 0 || e->HasOutsideMask(c->nextTriangle))) return 1;
    TinProfileData_ crossing{};
    FillSide(c, &crossing, k, r, s, t);
    crossing.kind = static_cast<Tin_ProfilePointType>(c->crossedEdgeKind);
    crossing.refIndex = k;
    MakeNodeRecordIfAtEnd(c, &crossing, k);
    // Leaving through a hull corner: the node's record is already made.
    TinProfileData_* d = AppendUnlessSameNode(prof, crossing);
    if (d == nullptr) return 1;
    d->triangle = d->refTriangle = c->triangle;
    d->segmentInside = c->triangleOutside ? 0 : 1;
    d->pointInside = 1;
    return 1;
  }

  if (c->zDirty) e->CompleteCursorZ(c);
  if (c->outsideDataArea && !c->triangleOutside) {
    const int side = r < c->tolR ? 3 : (s < c->tolS ? 2 : 1);
    TinProfileData_ exit{};
    FillSide(c, &exit, side, r, s, t);
    exit.kind = static_cast<Tin_ProfilePointType>(c->crossedEdgeKind);
    exit.refIndex = side;
    MakeNodeRecordIfAtEnd(c, &exit, side);
    if (TinProfileData_* d = AppendUnlessSameNode(prof, exit); d != nullptr) {
      d->segmentInside = d->pointInside = 1;
      d->triangle = d->refTriangle = c->triangle;
    }
    TinProfileData_* p = AppendProfileRecord(prof);
    p->pointA = c->point;
    p->zA = TIN_LinearInterpolation(c);
    p->weightA = 1.0;
    p->triangle = c->triangle;
    return 1;
  }
  TinProfileData_* d = AppendProfileRecord(prof);
  d->pointA = c->point;
  d->zA = TIN_LinearInterpolation(c);
  d->weightA = 1.0;
  d->triangle = d->refTriangle = c->triangle;
  d->segmentInside = d->pointInside = c->outsideDataArea ? 0 : 1;
  if (c->edgeHit != 0) {
    d->kind = static_cast<Tin_ProfilePointType>(SideKind(c, c->edgeHit));
    d->refIndex = c->edgeHit;
    d->edgeHitSide = static_cast<uint8_t>(c->edgeHit);
  } else {
    d->kind = InTriangle;
    d->refIndex = c->exitSide;
  }
  return 1;
}

int ProfileStep(TinCursor* c, int* status, double r, double s, double t, int startNode, int endNode) {
  return StepInto(c->engine->m_profile, c, status, r, s, t, startNode, endNode);
}

void InstallStep(const tessaron::internal::ProfileSite& site) {
  site.line->diveStart = nullptr;
  site.line->diveStep = site.step;
  site.line->diveEnd = nullptr;
}

void ClearHooks(TinCursor* c) {
  c->diveStart = nullptr;
  c->diveStep = nullptr;
  c->diveEnd = nullptr;
}

// Walk weights of a point on side k at weights wa (node k-1) and wb (node k).
void PutOnSide(TinCursor* c, int k, double wa, double wb) {
  double w[3] = {0.0, 0.0, 0.0};
  w[TIN_PreviousSide(k) - 1] = wa;
  w[k - 1] = wb;
  c->r0 = w[0], c->t0 = w[1], c->s0 = w[2];
}

}  // namespace

int TIN_CreateProfile(Tessaron* engine) {
  if (engine->m_profile != nullptr) TIN_DestroyProfile(engine);
  engine->m_profile = new TinProfile{};
  return 0;
}

namespace tessaron::internal {

TinProfileData_* AppendProfileRecord(TinProfile* p) {
  TinProfileData_* d = new TinProfileData_{};
  d->previous = p->tail;
  if (p->tail != nullptr) p->tail->next = d;
  else p->head = p->iterator = d;
  p->tail = d;
  p->count = p->count < 0 ? p->count - 1 : p->count + 1;
  return d;
}

int ProfileLineStep(TinCursor* c, int* status, double r, double s, double t, int startNode, int endNode) {
  return StepInto(static_cast<ProfileLineCursor*>(c)->profile, c, status, r, s, t, startNode, endNode);
}

void ClearProfileHooks(TinCursor* line) { ClearHooks(line); }

int AddProfilePoint(const ProfileSite& site, const DDpoint& vertex) {
  Tessaron* engine = site.engine;
  TinProfile* prof = site.profile;
  TinCursor* c = site.line;
  const DDpoint V = vertex;

  if (prof->count == 0) {
    DDpoint a = V, b = V;
    if (!ClipToReach(engine, a, b)) {
      // Beyond reach: outside the hull, without locating it.
      TinProfileData_* d = AppendProfileRecord(prof);
      d->pointA = V;
      d->zA = engine->m_nodataZ;
      d->weightA = 1.0;
      d->segmentInside = -1;
      d->kind = InTriangle;
      c->startPoint = V;
      prof->count = -1;
      return prof->count;
    }
    c->startPoint = V;
    site.place(site, c);
    TinProfileData_* d = AppendProfileRecord(prof);
    d->triangle = c->triangle;
    d->pointA = V;
    d->zA = StartElevation(c);
    d->weightA = 1.0;
    d->segmentInside = -1;
    d->pointInside = c->outsideDataArea ? 0 : 1;
    if (c->edgeHit != 0) {
      d->kind = static_cast<Tin_ProfilePointType>(SideKind(c, c->edgeHit));
      d->refTriangle = c->triangle;
      d->refIndex = c->edgeHit;
      d->edgeHitSide = static_cast<uint8_t>(c->edgeHit);
    } else if (c->nodeHit != 0) {
      d->kind = OnNode;
      d->refTriangle = c->triangle;
      d->refIndex = c->nodes[c->nodeHit - 1];
    } else {
      d->kind = InTriangle;
    }
    if (c->exitSide != 0) {
      prof->count = -1;
      d->refTriangle = c->triangle;
      d->refIndex = c->exitSide;
    } else {
      InstallStep(site);
    }
    return prof->count;
  }

  if (prof->count > 0) {
    InstallStep(site);
    DDpoint from = c->startPoint, to = V;
    ClipToReach(engine, from, to);
    WalkToVertex(site, to, V);
    c->startPoint = V;
    if (c->exitSide != 0) prof->count = -prof->count;
    return prof->count;
  }

  // From outside the hull: the stretch is walked only within reach.
  DDpoint P = c->startPoint, W = V;
  const bool reaches = ClipToReach(engine, P, W);
  c->startPoint = W;
  site.place(site, c);
  if (reaches && c->exitSide == 0) {
    ClearHooks(c);
    engine->MoveCursor(c, &P, site.type);
    c->startPoint = P;
    prof->count = -prof->count;
    if (c->exitSide != 0 && !c->triangleOutside) {
      const int k = c->exitSide;
      if (c->zDirty) engine->CompleteCursorZ(c);
      TinProfileData_* d = AppendProfileRecord(prof);
      FillSide(c, d, k, c->r0, c->s0, c->t0);
      d->triangle = d->refTriangle = c->triangle;
      d->segmentInside = 0;
      d->pointInside = 1;
      d->kind = static_cast<Tin_ProfilePointType>(c->crossedEdgeKind);
      d->refIndex = k;
      MakeNodeRecordIfAtEnd(c, d, k);
    }
    InstallStep(site);
    WalkToVertex(site, W, V);
  } else if (reaches && LineCrossesHull(site, P, W) != 0) {
    InstallStep(site);
    WalkToVertex(site, W, V);
  } else {
    TinProfileData_* d = AppendProfileRecord(prof);
    d->pointA = V;
    d->zA = W.x == V.x && W.y == V.y ? TIN_LinearInterpolation(c) : engine->m_nodataZ;
    d->weightA = 1.0;
    d->triangle = d->refTriangle = c->triangle;
    d->refIndex = c->exitSide;
  }
  c->startPoint = V;
  return prof->count;
}

int LineCrossesHull(const ProfileSite& site, const DDpoint& from, const DDpoint& to) {
  Tessaron* engine = site.engine;
  TinProfile* prof = site.profile;
  TinCursor* c = site.line;
  DDpoint F = from, T = to;
  if (!ClipToReach(engine, F, T)) return 0;
  c->startPoint = F;
  c->point = T;
  site.place(site, c);
  int k = c->exitSide;
  if (k < 1 || k > 3) return 0;
  TriangleSide side{c->triangle, k};
  auto ends = [engine](const TriangleSide& s, DDpoint& a, DDpoint& b) {
    const TriNodes& n = engine->m_tnod.GetElement(s.triangle);
    a = engine->m_tnxy.GetElement(n.node[TIN_PreviousSide(s.side) - 1]);
    b = engine->m_tnxy.GetElement(n.node[s.side - 1]);
  };
  DDpoint A, B;
  ends(side, A, B);
  auto inner = [&T](const DDpoint& a, const DDpoint& b) { return Cross(b.x - a.x, b.y - a.y, T.x - a.x, T.y - a.y) < 0.0; };
  if (!inner(A, B)) return 0;
  const double ddx = T.x - F.x, ddy = T.y - F.y;
  auto sigma = [&](const DDpoint& X) { return Cross(X.x - F.x, X.y - F.y, ddx, ddy); };
  bool followed = false;
  // A convex hull has at most as many sides as 3 x triangles; the bound
  // keeps broken adjacency from looping.
  const long limit = 3L * engine->m_triangleCount + 3;
  if (sigma(A) < 0.0) {
    followed = true;
    for (long n = 0;; ++n) {
      side = engine->NextCCWHullEdge(side);
      if (side.triangle == 0 || n > limit) return 0;
      ends(side, A, B);
      if (!inner(A, B)) return 0;
      if (sigma(A) >= 0.0) break;
    }
  } else if (-sigma(B) < 0.0) {
    followed = true;
    for (long n = 0;; ++n) {
      side = engine->NextCWHullEdge(side);
      if (side.triangle == 0 || n > limit) return 0;
      ends(side, A, B);
      if (!inner(A, B)) return 0;
      if (-sigma(B) >= 0.0) break;
    }
  }
  const double sa = sigma(A), sb = sigma(B);
  const double wA = -sb / (sa - sb), wB = sa / (sa - sb);
  if (followed) {
    c->startPoint = DDpoint{A.x * wA + B.x * wB, A.y * wA + B.y * wB};
    c->point = F;
    site.place(site, c);
    c->startPoint = F;
    c->point = T;
  }
  k = side.side;
  if (c->triangle != side.triangle) {
    // The located triangle may be another one around a hull node: stand in
    // the hull edge's own triangle, whose weights the entry is expressed in.
    c->nextTriangle = side.triangle;
    c->r0 = c->s0 = c->t0 = 1.0 / 3.0;
    c->entrySide = 0;
    c->nodeHit = 0;
    ClearHooks(c);
    const TriNodes& n = engine->m_tnod.GetElement(side.triangle);
    const DDpoint& o = engine->m_tnxy.GetElement(n.node[k == 3 ? 0 : (k == 1 ? 1 : 2)]);  // opposite node
    const DDpoint centroid{(A.x + B.x + o.x) / 3.0, (A.y + B.y + o.y) / 3.0};
    engine->MoveCursor(c, &centroid, site.type);
  }
  c->exitSide = k;
  c->outsideDataArea = true;
  if (c->zDirty) engine->CompleteCursorZ(c);
  c->triangleOutside = engine->HasOutsideMask(c->triangle);
  const int na = TIN_PreviousSide(k), nb = k;
  if (wB == 0.0 || wA == 0.0) {
    const int pos = wB == 0.0 ? na : nb;
    PutOnSide(c, k, pos == na ? 1.0 : 0.0, pos == nb ? 1.0 : 0.0);
    c->nodeHit = pos;
    c->entrySide = 0;
    if (c->engine->NodeInside(c, pos)) {
      TinProfileData_* d = AppendProfileRecord(prof);
      d->pointA = c->nodeXY[pos - 1];
      d->zA = c->nodeZ[pos - 1];
      d->weightA = 1.0;
      d->segmentInside = 0;
      d->pointInside = 1;
      d->kind = OnNode;
      d->triangle = d->refTriangle = c->triangle;
      d->refIndex = c->nodes[pos - 1];
    }
    return 1;
  }
  PutOnSide(c, k, wA, wB);
  c->nodeHit = 0;
  c->entrySide = k;
  if (!c->triangleOutside) {
    TinProfileData_* d = AppendProfileRecord(prof);
    d->pointA = c->nodeXY[na - 1];
    d->zA = c->nodeZ[na - 1];
    d->pointB = c->nodeXY[nb - 1];
    d->zB = c->nodeZ[nb - 1];
    d->weightA = wA;
    d->weightB = wB;
    d->segmentInside = 0;
    d->pointInside = 1;
    d->kind = static_cast<Tin_ProfilePointType>(SideKind(c, k));
    d->triangle = d->refTriangle = c->triangle;
    d->refIndex = k;
  }
  return 1;
}

}  // namespace tessaron::internal

namespace {

void PlaceByHook(const tessaron::internal::ProfileSite& site, TinCursor* line) { site.engine->SetLineCursor(line); }

// The engine's own profile: its slot, its line cursor, its search hook and
// search type.
tessaron::internal::ProfileSite EngineSite(Tessaron* engine) {
  return tessaron::internal::ProfileSite{engine, engine->m_lineCursor, engine->m_profile, engine->m_searchType,
                                         ProfileStep, PlaceByHook, nullptr};
}

}  // namespace

TinProfileData_* TIN_CreateProfileSegment(Tessaron* engine) { return AppendProfileRecord(engine->m_profile); }

int TIN_AddProfilePoint(Tessaron* engine, const DDpoint* vertex) {
  if (engine->m_profile == nullptr) TIN_CreateProfile(engine);
  return tessaron::internal::AddProfilePoint(EngineSite(engine), *vertex);
}

int TIN_LineCrossesHull(Tessaron* engine, const DDpoint* from, const DDpoint* to) {
  return tessaron::internal::LineCrossesHull(EngineSite(engine), *from, *to);
}

int TIN_DestroyProfile(Tessaron* engine) {
  if (engine->m_profile == nullptr) return -1;
  engine->ReleaseProfile();
  if (TinCursor* line = engine->m_lineCursor; line != nullptr && line->diveStep == ProfileStep) ClearHooks(line);
  return 0;
}

float TIN_ProfileRecordZ(const Tessaron* engine, const TinProfileData_* d) {
  const float N = engine->m_nodataZ;
  if ((d->weightA != 0.0 && d->zA == N) || (d->weightB != 0.0 && d->zB == N)) return N;
  double z = 0.0;
  if (d->weightA != 0.0) z += static_cast<double>(d->zA) * d->weightA;
  if (d->weightB != 0.0) z += static_cast<double>(d->zB) * d->weightB;
  return static_cast<float>(z);
}

