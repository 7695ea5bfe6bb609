#include "tessaron/surface/profile_reading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/walking_cursor.h"
#include "tessaron/surface/profile.h"
#include "testing/fixtures.h"

namespace {

using tessaron::testing::BuildGrid;

std::vector<TinProfileData_*> Records(Tessaron& e) {
  std::vector<TinProfileData_*> out;
  for (TinProfileData_* d = e.m_profile->head; d != nullptr; d = d->next) out.push_back(d);
  return out;
}

void Profile(Tessaron& e, const std::vector<DDpoint>& vertices) {
  TIN_CreateProfile(&e);
  for (const DDpoint& v : vertices) TIN_AddProfilePoint(&e, &v);
}

// Three records: start, one crossing of the cell diagonal, end.
void ThreeRecords(Tessaron& e) {
  BuildGrid(e, 4);
  ASSERT_EQ(e.PrepareSearch(), TinOk);
  Profile(e, {{0.6, 0.2}, {0.2, 0.6}});
  ASSERT_EQ(e.m_profile->count, 3);
}

TEST(TIN_QueryNextProfileData, CountsAndStartsOver) {
  Tessaron e;
  BuildGrid(e, 4);
  ASSERT_EQ(e.PrepareSearch(), TinOk);
  int si, pi, kind;
  DDDpoint p;
  EXPECT_EQ(TIN_QueryNextProfileData(&e, &si, &pi, &kind, &p), -1);  // no profile
  TIN_CreateProfile(&e);
  EXPECT_EQ(TIN_QueryNextProfileData(&e, &si, &pi, &kind, &p), -1);  // empty
  TIN_DestroyProfile(&e);

  Tessaron f;
  ThreeRecords(f);
  std::vector<DDDpoint> places;
  for (int expected : {1, 1, 1}) {
    ASSERT_EQ(TIN_QueryNextProfileData(&f, &si, &pi, &kind, &p), expected);
    places.push_back(p);
  }
  p = DDDpoint{-1, -1, -1};
  EXPECT_EQ(TIN_QueryNextProfileData(&f, &si, &pi, &kind, &p), 0);
  EXPECT_EQ(p.x, -1.0);  // nothing written
  EXPECT_EQ(TIN_QueryNextProfileData(&f, &si, &pi, &kind, &p), 1);
  EXPECT_EQ(p.x, places[0].x);
  EXPECT_EQ(p.y, places[0].y);
  EXPECT_EQ(si, -1);
  EXPECT_NEAR(places[1].x, places[1].y, 1e-12);  // on the diagonal
  EXPECT_NEAR(places[1].z, 0.5 * places[1].x - 0.25 * places[1].y + 10.0, 1e-5);
}

TEST(TIN_GetNextProfileData, RemovesFromTheHeadAndKeepsTheIteratorValid) {
  Tessaron e;
  ThreeRecords(e);
  const std::vector<TinProfileData_*> r = Records(e);
  const DDDpoint third{r[2]->pointA.x, r[2]->pointA.y, r[2]->zA};
  int si, pi, kind;
  DDDpoint p;
  // The shared iterator on the first record: removing it moves the
  // iterator on instead of leaving it on freed memory.
  EXPECT_EQ(TIN_GetNextProfileData(&e, &si, &pi, &kind, &p), 2);
  EXPECT_EQ(e.m_profile->iterator, e.m_profile->head);
  EXPECT_EQ(TIN_QueryNextProfileData(&e, &si, &pi, &kind, &p), 1);  // record 2; iterator on 3
  EXPECT_EQ(TIN_GetNextProfileData(&e, &si, &pi, &kind, &p), 1);
  EXPECT_EQ(TIN_GetNextProfileData(&e, &si, &pi, &kind, &p), 0);
  EXPECT_EQ(p.x, third.x);
  EXPECT_EQ(p.z, third.z);
  EXPECT_EQ(e.m_profile->iterator, nullptr);
  EXPECT_EQ(e.m_profile->head, nullptr);
  EXPECT_EQ(e.m_profile->tail, nullptr);
  EXPECT_EQ(TIN_GetNextProfileData(&e, &si, &pi, &kind, &p), -1);
  EXPECT_EQ(TIN_QueryNextProfileData(&e, &si, &pi, &kind, &p), -1);
  // The emptied profile takes records again.
  const DDpoint v{1.5, 1.2};
  EXPECT_EQ(TIN_AddProfilePoint(&e, &v), 1);
  EXPECT_EQ(TIN_QueryNextProfileData(&e, &si, &pi, &kind, &p), 1);
  EXPECT_EQ(p.x, v.x);
}

TEST(QueryNextProfileData, ThinningAndInterpolationTypes) {
  // A 6 x 6 grid on a plane; the line x = 3 breaks the surface and the
  // cells right of x = 5 lie outside the data area.
  Tessaron e;
  BuildGrid(e, 6);
  const int breaking = c_edgeSurfaceBreak;
  for (int t = 1; t <= e.m_triangleCount; ++t) {
    DDpoint p[3];
    e.QueryTriangleXYs(t, p[0], p[1], p[2]);
    for (int k = 1; k <= 3; ++k)
      if (p[(k + 1) % 3].x == 3.0 && p[k - 1].x == 3.0) e.UpdateEdgeInfo(TIN_EdgeCode(t, k), &breaking, nullptr);
    if (p[0].x + p[1].x + p[2].x > 15.0) e.SetTriangleOutside(t, 1);
  }
  ASSERT_EQ(e.PrepareSearch(), TinOk);
  Profile(e, {{0.3, 0.2}, {5.7, 2.9}, {0.4, 5.5}});
  const std::vector<TinProfileData_*> r = Records(e);
  ASSERT_GT(r.size(), 20u);

  auto read = [&e](InterpolationType type, bool thin, bool ignoreOutside) {
    std::vector<DDDpoint> out;
    e.m_profile->iterator = e.m_profile->head;
    int si, pi;
    Tin_ProfilePointType kind;
    DDDpoint p;
    while (e.QueryNextProfileData(ignoreOutside, type, thin, si, pi, kind, p)) out.push_back(p);
    return out;
  };
  const std::vector<DDDpoint> linear = read(Linear, true, false);  // Linear never thins
  ASSERT_EQ(linear.size(), r.size());

  // Thinning keeps the ends, nodes, breaking crossings and every crossing
  // next to an outside place; it drops the others.
  const std::vector<DDDpoint> thinned = read(NaturalNeighbor, true, false);
  size_t j = 0, dropped = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const TinProfileData_* d = r[i];
    const bool keep = i == 0 || i + 1 == r.size() || (d->kind != OnEdge && d->kind != OnNonBreakingEdge) ||
                      d->edgeHitSide != 0 || r[i - 1]->pointInside == 0 || r[i + 1]->pointInside == 0;
    if (j < thinned.size() && thinned[j].x == linear[i].x && thinned[j].y == linear[i].y) {
      ++j;
    } else {
      EXPECT_FALSE(keep) << "record " << i << " of kind " << d->kind << " was dropped";
      ++dropped;
    }
  }
  EXPECT_EQ(j, thinned.size());
  EXPECT_GT(dropped, 5u);

  // Natural neighbours keep the linear values at nodes and breaking edges
  // exactly, reproduce the plane elsewhere, and give nodata outside.
  const std::vector<DDDpoint> natural = read(NaturalNeighbor, false, false);
  ASSERT_EQ(natural.size(), r.size());
  int outside = 0, breaks = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    SCOPED_TRACE(i);
    const TinProfileData_* d = r[i];
    if (d->kind == OnNode || d->kind == OnBreakingEdge) {
      breaks += d->kind == OnBreakingEdge;
      EXPECT_EQ(natural[i].z, linear[i].z);
    } else if (d->pointInside == 0) {
      ++outside;
      EXPECT_EQ(natural[i].z, e.GetNodataValue());
    } else {
      EXPECT_NEAR(natural[i].z, 0.5 * natural[i].x - 0.25 * natural[i].y + 10.0, 1e-5);
    }
  }
  EXPECT_GT(outside, 0);
  EXPECT_GT(breaks, 1);
  // The conflation values lie within the range of the nearby nodes.
  const std::vector<DDDpoint> lowest = read(Minimum, false, false);
  const std::vector<DDDpoint> highest = read(Maximum, false, false);
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i]->kind == OnNode || r[i]->kind == OnBreakingEdge || r[i]->pointInside == 0) continue;
    EXPECT_LE(lowest[i].z, linear[i].z + 1e-5f);
    EXPECT_GE(highest[i].z, linear[i].z - 1e-5f);
  }

  e.m_profile->iterator = nullptr;
  int si, pi;
  Tin_ProfilePointType kind;
  DDDpoint p;
  EXPECT_FALSE(e.QueryNextProfileData(false, NaturalNeighbor, false, si, pi, kind, p));
  EXPECT_EQ(e.GetNextProfileData(), nullptr);
  e.m_profile->iterator = e.m_profile->head;
  EXPECT_EQ(e.GetNextProfileData(), r[0]);
  EXPECT_EQ(e.GetNextProfileData(), r[1]);
  TIN_DestroyProfile(&e);
  EXPECT_FALSE(e.QueryNextProfileData(false, Linear, false, si, pi, kind, p));
  EXPECT_EQ(e.GetNextProfileData(), nullptr);
}

TEST(AdjustProfilePoint, MovesOntoTheNearestUsableSide) {
  Tessaron e;
  BuildGrid(e, 4);
  // Cell (1, 1): triangle A below its diagonal goes outside; the triangle
  // across its side 2 (the bottom of the cell) stays inside.
  const int cell = 1 * 4 + 1;
  const int lower = 2 * cell + 1;  // nodes (1,1) (2,2) (2,1)
  e.SetTriangleOutside(lower, 1);
  ASSERT_EQ(e.PrepareSearch(), TinOk);
  DDpoint adjusted;
  int32_t triangle = -1;
  struct Case {
    const char* name;
    DDpoint p;
    DDpoint want;
    int side;  // the side of `lower` whose neighbour is expected
  } cases[] = {
      {"near the right side", {1.9, 1.4}, {2.0, 1.4}, 3},
      {"near the bottom", {1.7, 1.1}, {1.7, 1.0}, 1},
      {"near the diagonal", {1.5, 1.45}, {1.475, 1.475}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TinCursor* cursor = e.m_searchHook(&e, &c.p);
    ASSERT_EQ(cursor->triangle, lower);
    ASSERT_TRUE(cursor->outsideDataArea);
    e.AdjustProfilePoint(cursor, c.p, true, adjusted, triangle);
    EdgeInfo across;
    e.GetEdgeInfo(lower, c.side - 1, &across);
    EXPECT_EQ(triangle, across.triangle);
    EXPECT_NEAR(adjusted.x, c.want.x, 1e-12);
    EXPECT_NEAR(adjusted.y, c.want.y, 1e-12);
  }
  // Without the data area the test is the elevations: around a node
  // without elevation every triangle is unusable, and a point in one of
  // them goes to the nearest side of a triangle whose nodes all have one.
  {
    Tessaron f;
    BuildGrid(f, 4);
    const int lost = 2 * 5 + 2 + 1;  // node (2, 2)
    f.PutNodeZ(lost, f.GetNodataValue());
    f.ExcludeZlessTriangles();
    ASSERT_EQ(f.PrepareSearch(), TinOk);
    // In the upper triangle of cell (2, 1), nearest its top side, but only
    // the triangle across its diagonal lacks the node (2, 2).
    const DDpoint p{2.1, 1.8};
    TinCursor* cursor = f.m_searchHook(&f, &p);
    ASSERT_TRUE(cursor->outsideDataArea);
    ASSERT_TRUE(f.IsZLessTriangle(cursor->triangle));
    f.AdjustProfilePoint(cursor, p, false, adjusted, triangle);
    ASSERT_NE(triangle, 0);
    EXPECT_FALSE(f.IsZLessTriangle(triangle));
    EXPECT_NEAR(adjusted.x, 2.45, 1e-12);  // the foot on the diagonal y = x - 1
    EXPECT_NEAR(adjusted.y, 1.45, 1e-12);
  }
  // Inside the data area nothing moves.
  const DDpoint inside{0.5, 0.2};
  e.AdjustProfilePoint(e.m_searchHook(&e, &inside), inside, true, adjusted, triangle);
  EXPECT_EQ(triangle, 0);
  EXPECT_EQ(adjusted.x, inside.x);
  EXPECT_EQ(adjusted.y, inside.y);
}

}  // namespace
