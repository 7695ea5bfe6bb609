#include "tessaron/surface/profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "tessaron/api/cursor_api.h"
#include "tessaron/core/tessaron.h"
#include "testing/fixtures.h"

namespace {

using tessaron::testing::BuildGrid;
using tessaron::testing::BuildSixAroundNode;
using tessaron::testing::BuildTwoTriangles;

std::vector<TinProfileData_*> Records(Tessaron& e) {
  std::vector<TinProfileData_*> out;
  for (TinProfileData_* d = e.m_profile->head; d != nullptr; d = d->next) out.push_back(d);
  return out;
}

DDpoint Place(const TinProfileData_* d) {
  return DDpoint{d->pointA.x * d->weightA + d->pointB.x * d->weightB,
                 d->pointA.y * d->weightA + d->pointB.y * d->weightB};
}

int Profile(Tessaron& e, const std::vector<DDpoint>& vertices) {
  TIN_CreateProfile(&e);
  int count = 0;
  for (const DDpoint& v : vertices) count = TIN_AddProfilePoint(&e, &v);
  return count;
}

// z = 0.5 x - 0.25 y + 10 on the grid.
double Plane(const DDpoint& p) { return 0.5 * p.x - 0.25 * p.y + 10.0; }

TEST(TIN_AddProfilePoint, InsideOneTriangle) {
  Tessaron e;
  BuildGrid(e, 4);
  e.PrepareSearch();
  EXPECT_EQ(Profile(e, {{0.6, 0.2}, {0.8, 0.3}}), 2);
  const auto r = Records(e);
  ASSERT_EQ(r.size(), 2u);
  for (const TinProfileData_* d : r) {
    EXPECT_EQ(d->kind, InTriangle);
    EXPECT_EQ(d->weightA, 1.0);
    EXPECT_NEAR(d->zA, Plane(d->pointA), 4e-6);
    EXPECT_EQ(d->pointInside, 1);
  }
  EXPECT_EQ(r[0]->segmentInside, -1);
  EXPECT_EQ(r[1]->segmentInside, 1);
  EXPECT_EQ(r[0]->triangle, r[1]->triangle);
  EXPECT_EQ(TIN_DestroyProfile(&e), 0);
  EXPECT_EQ(TIN_DestroyProfile(&e), -1);
}

TEST(TIN_AddProfilePoint, CrossingsWeighToOne) {
  Tessaron e;
  BuildGrid(e, 8);
  e.PrepareSearch();
  // One crossing first.
  EXPECT_EQ(Profile(e, {{0.6, 0.2}, {0.2, 0.6}}), 3);
  auto r = Records(e);
  EXPECT_EQ(r[1]->kind, OnEdge);
  EXPECT_DOUBLE_EQ(r[1]->weightA + r[1]->weightB, 1.0);
  EXPECT_NEAR(Place(r[1]).x, Place(r[1]).y, 1e-12);  // on the diagonal x = y
  TIN_DestroyProfile(&e);

  // A polyline across many triangles.
  const int count = Profile(e, {{0.3, 0.7}, {7.6, 2.35}, {1.15, 7.9}, {6.5, 6.05}});
  r = Records(e);
  EXPECT_EQ(count, static_cast<int>(r.size()));
  EXPECT_GT(count, 30);
  int vertices = 0;
  for (const TinProfileData_* d : r) {
    const DDpoint p = Place(d);
    EXPECT_NEAR(TIN_ProfileRecordZ(&e, d), Plane(p), 4e-6);
    if (d->kind == OnEdge) {
      EXPECT_NEAR(d->weightA + d->weightB, 1.0, 1e-12);
      EXPECT_GE(d->weightA, 0.0);
      EXPECT_GE(d->weightB, 0.0);
    } else if (d->kind == InTriangle) {
      ++vertices;
    }
    EXPECT_EQ(d->pointInside, 1);
  }
  EXPECT_EQ(vertices, 4);
  // Consecutive records advance along the line (no record is repeated).
  for (size_t i = 1; i < r.size(); ++i) {
    const DDpoint a = Place(r[i - 1]), b = Place(r[i]);
    EXPECT_GT(std::hypot(a.x - b.x, a.y - b.y), 1e-9) << i;
  }
  TIN_DestroyProfile(&e);
}

TEST(TIN_AddProfilePoint, OneRecordPerNodePassed) {
  {
    Tessaron e;
    BuildSixAroundNode(e);
    e.PrepareSearch();
    const double a = 210.0 * M_PI / 180.0;
    Profile(e, {{0.5 * std::cos(a), 0.5 * std::sin(a)}, {-0.5 * std::cos(a), -0.5 * std::sin(a)}});
    int nodes = 0;
    for (const TinProfileData_* d : Records(e)) {
      if (d->kind != OnNode) continue;
      ++nodes;
      EXPECT_EQ(d->refIndex, 1);
    }
    EXPECT_EQ(nodes, 1);
    TIN_DestroyProfile(&e);
  }
  // Along the grid diagonal: through four nodes, along the edges.
  Tessaron e;
  BuildGrid(e, 5);
  e.PrepareSearch();
  Profile(e, {{0.25, 0.25}, {4.75, 4.75}});
  std::set<int> seen;
  int nodes = 0;
  for (const TinProfileData_* d : Records(e)) {
    if (d->kind != OnNode) continue;
    ++nodes;
    seen.insert(d->refIndex);
    EXPECT_EQ(d->pointA.x, d->pointA.y);
    EXPECT_NEAR(d->zA, Plane(d->pointA), 4e-6);
  }
  EXPECT_EQ(nodes, 4);
  EXPECT_EQ(seen.size(), 4u);
}

TEST(TIN_AddProfilePoint, OutsideTheHull) {
  Tessaron e;
  BuildTwoTriangles(e);  // z = x + 2y on the unit square
  e.PrepareSearch();
  // First vertex outside: -1; then inside: an entry record on the hull.
  TIN_CreateProfile(&e);
  const DDpoint out{-1, 0.25}, in{0.5, 0.2};
  EXPECT_EQ(TIN_AddProfilePoint(&e, &out), -1);
  EXPECT_EQ(Records(e)[0]->pointInside, 0);
  const int count = TIN_AddProfilePoint(&e, &in);
  EXPECT_GT(count, 2);
  auto r = Records(e);
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r[1]->segmentInside, 0);
  EXPECT_EQ(r[1]->pointInside, 1);
  EXPECT_EQ(r[1]->kind, OnEdge);
  EXPECT_NEAR(Place(r[1]).x, 0.0, 1e-12);
  EXPECT_NEAR(Place(r[1]).y, 0.25 - 0.05 / 1.5, 1e-12);
  EXPECT_NEAR(TIN_ProfileRecordZ(&e, r.back()), 0.5 + 0.4, 1e-6);
  TIN_DestroyProfile(&e);

  // Both outside, missing the TIN: one record, flags 0.
  EXPECT_EQ(Profile(e, {{-1, -1}, {-2, 3}}), -2);
  r = Records(e);
  EXPECT_EQ(r[1]->segmentInside, 0);
  EXPECT_EQ(r[1]->pointInside, 0);
  EXPECT_EQ(r[1]->kind, InTriangle);
  EXPECT_EQ(r[1]->pointA.x, -2.0);
  TIN_DestroyProfile(&e);

  // Starting inside and leaving: records up to the hull, count negative.
  const int leaving = Profile(e, {{0.5, 0.2}, {3, 0.7}});
  EXPECT_LT(leaving, -2);
  bool border = false;
  for (const TinProfileData_* d : Records(e))
    if (d->kind == OnEdge && std::fabs(Place(d).x - 1.0) < 1e-12) border = true;
  EXPECT_TRUE(border);
  TIN_DestroyProfile(&e);

  // Both outside, crossing the TIN: the entry is found along the hull.
  const int across = Profile(e, {{-1, 0.5}, {2, 0.5}});
  EXPECT_LT(across, 0);
  r = Records(e);
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r[1]->segmentInside, 0);
  EXPECT_NEAR(Place(r[1]).x, 0.0, 1e-12);
  EXPECT_NEAR(Place(r[1]).y, 0.5, 1e-12);
  EXPECT_NEAR(TIN_ProfileRecordZ(&e, r[1]), 1.0, 1e-6);
  TIN_DestroyProfile(&e);
}

TEST(TIN_LineCrossesHull, MissesAndEntries) {
  Tessaron e;
  BuildTwoTriangles(e);
  e.PrepareSearch();
  TIN_CreateProfile(&e);
  struct Case {
    DDpoint from, to;
    int result;
  } cases[] = {
      {{-1, 0.5}, {2, 0.5}, 1},     {{-1, -1}, {-2, 3}, 0},      {{-1, 2}, {2, 2}, 0},
      {{0.5, -1}, {0.5, 3}, 1},     {{-1, -0.5}, {1.5, 2}, 1}, {{-1, -0.5}, {0.5, 2.5}, 0}, {{-1, -1}, {2, 2}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.from.x * 10 + k.from.y);
    EXPECT_EQ(TIN_LineCrossesHull(&e, &k.from, &k.to), k.result);
  }
  TIN_DestroyProfile(&e);
}

TEST(TIN_DestroyProfile, LeavesNoWayToTheProfile) {
  Tessaron e;
  BuildGrid(e, 3);
  e.PrepareSearch();
  Profile(e, {{0.2, 0.1}, {2.5, 2.2}});
  EXPECT_NE(e.m_lineCursor->diveStep, nullptr);
  TIN_DestroyProfile(&e);
  EXPECT_EQ(e.m_lineCursor->diveStep, nullptr);
  EXPECT_EQ(e.m_profile, nullptr);
  // A later line walk reaches nothing freed (ASan).
  const DDpoint a{0.1, 0.1}, b{2.9, 1.3};
  TIN_FollowLine(&e, &a, &b);
  // A profile still held when a new one is made is freed, not leaked.
  Profile(e, {{0.2, 0.1}, {2.5, 2.2}});
  TIN_CreateProfile(&e);
  EXPECT_EQ(e.m_profile->count, 0);
  TIN_DestroyProfile(&e);
  // The engine frees a profile left open.
  Profile(e, {{0.2, 0.1}, {2.5, 2.2}});
}

}  // namespace

namespace {

// Lines that enter or leave the grid through a hull corner, and lines from
// vertices so far out that the walk's products would overflow: every place
// is recorded once, a corner as its node, and the hull crossings are kept.
TEST(TIN_AddProfilePoint, HullCornersAndFarVertices) {
  struct Case {
    const char* name;
    std::vector<DDpoint> vertices;
    std::vector<DDpoint> expected;  // places that must be among the records, in order
  };
  const Case cases[] = {
      {"in through a corner", {{-1, -1}, {2, 2}}, {{0, 0}, {1, 1}, {2, 2}}},
      {"out through a corner", {{2, 2}, {5, 5}}, {{2, 2}, {3, 3}, {4, 4}}},
      {"across, corner to corner", {{-3, -3}, {7, 7}}, {{0, 0}, {2, 2}, {4, 4}}},
      {"from -1e300 to 1e300", {{-1e300, -1e300}, {1e300, 1e300}}, {{0, 0}, {2, 2}, {4, 4}}},
      {"along y = 2 from afar", {{-1e300, 2}, {1e300, 2}}, {{0, 2}, {2, 2}, {4, 2}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tessaron e;
    BuildGrid(e, 4);
    e.PrepareSearch();
    Profile(e, k.vertices);
    const auto r = Records(e);
    size_t next = 0;
    for (size_t i = 0; i < r.size(); ++i) {
      const DDpoint p = Place(r[i]);
      if (i > 0) {
        const DDpoint q = Place(r[i - 1]);
        EXPECT_FALSE(p.x == q.x && p.y == q.y) << "record " << i << " repeats (" << p.x << ", " << p.y << ")";
      }
      if (next < k.expected.size() && p.x == k.expected[next].x && p.y == k.expected[next].y) {
        // Grid nodes: recorded as nodes, with their elevation.
        EXPECT_EQ(r[i]->kind, OnNode) << i;
        EXPECT_NEAR(TIN_ProfileRecordZ(&e, r[i]), Plane(p), 4e-6);
        ++next;
      }
    }
    EXPECT_EQ(next, k.expected.size());
    TIN_DestroyProfile(&e);
  }
}

}  // namespace
