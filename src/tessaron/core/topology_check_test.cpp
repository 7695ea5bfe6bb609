/*
 * Builds random TINs, damages their stored records in place and expects the topology check to
 * answer TinInconsistent with a fitting message, while undamaged TINs pass. Each damage case pairs
 * a function that edits a freshly built TIN with a piece of text the error description must
 * contain. The last test checks one damaged TIN under three divisions of the work and requires the
 * same description from each.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tessaron/api/adjacency_api.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/core/topology_check_internal.h"
#include "testing/fixtures.h"

namespace {

// The same count, seed and offsets give the same points, so triangle numbers taken from one build
// hold for the next. A failed ASSERT_EQ leaves only this helper; the calling test goes on.
void BuildRandom(Tessaron& e, double x0, double y0, int count, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1000.0);
  std::vector<DDDpoint> pts;
  for (int i = 0; i < count; ++i) pts.push_back({x0 + u(rng), y0 + u(rng), float(u(rng))});
  ASSERT_EQ(e.BuildFromPoints(pts.data(), count), TinOk);
}

// The cast keeps only what fits a char, enough for the check's ASCII messages; a null description
// gives an empty string.
std::string LastError(Tessaron& e) {
  const wchar_t* w = e.GetErrorInfo()->GetDescription();
  std::string s;
  for (; w != nullptr && *w != 0; ++w) s += static_cast<char>(*w);
  return s;
}

TEST(CheckTopology, SoundTinsPass) {
  // At 5.8e6 products of raw coordinates would lose digits to rounding; the check takes its areas
  // relative to node 1.
  for (double offset : {0.0, 5.8e6}) {
    SCOPED_TRACE(offset);
    Tessaron e;
    BuildRandom(e, offset, offset, 3000, 3);
    EXPECT_EQ(TIN_CheckTopology(&e), TinOk) << LastError(e);
  }
  Tessaron grid;
  tessaron::testing::BuildGrid(grid, 6);
  EXPECT_EQ(grid.CheckTopology(), TinOk) << LastError(grid);
  Tessaron empty;
  EXPECT_EQ(empty.CheckTopology(), TinOk);
  EXPECT_EQ(TIN_CheckTopology(nullptr), TinNullArgument);
}

// Each damage keeps every index in range, so only the check can see it.
TEST(CheckTopology, DamageInRangeIsFound) {
  struct Case {
    const char* name;
    std::function<void(Tessaron&)> damage;
    const char* fault;
  };
  const Case cases[] = {
      {"a triangle naming a wrong but existing node",
       [](Tessaron& e) {
         TriNodes n = e.m_tnod.GetElement(100);
         n.node[1] ^= 1 << 3;
         e.m_tnod.PutElement(n, 100);
       },
       ""},
      {"every triangle record equal",
       [](Tessaron& e) {
         // The edge codes still point back, but two copies of one triple run through a shared side
         // in the same direction, where neighbours must run through it in opposite ones.
         const TriNodes n = e.m_tnod.GetElement(1);
         for (int t = 2; t <= e.m_triangleCount; ++t) e.m_tnod.PutElement(n, t);
       },
       "share"},
      {"edge channel zeroed: every side on the hull",
       [](Tessaron& e) {
         for (int t = 1; t <= e.m_triangleCount; ++t) e.m_tedg.PutElement(TriangleEdgesRecord{{0, 0, 0}}, t);
       },
       "hull"},
      {"edge records all 0xFF",
       [](Tessaron& e) {
         EdgeRecord r;
         std::memset(&r, 0xFF, sizeof r);
         // Record 1 must exist, or the sides set to -1 below would be reported as naming no edge
         // record instead of a bad neighbour.
         e.m_teval.PutElement(r, 1);
         for (int t = 1; t <= e.m_triangleCount; ++t) {
           TriangleEdgesRecord s = e.m_tedg.GetElement(t);
           for (int32_t& v : s.side)
             if (v != 0) v = -1;
           e.m_tedg.PutElement(s, t);
         }
       },
       "neighbour"},
      {"a neighbour that does not point back",
       [](Tessaron& e) {
         TriangleEdgesRecord s = e.m_tedg.GetElement(7);
         for (int32_t& v : s.side)
           if (v > 0) {
             // Codes 1 and 2 are sides 1 and 2 of triangle 1, so the value changes whatever it
             // was. A lower old neighbour finds the mismatch itself; a higher one only counts a
             // side pointing down, and the totals of pairs and down sides then differ.
             v = v == 1 ? 2 : 1;
             break;
           }
         e.m_tedg.PutElement(s, 7);
       },
       "point back"},
      {"a second layer of the same triangles",
       [](Tessaron& e) {
         const int n = e.m_triangleCount;
         for (int t = 1; t <= n; ++t) {
           e.m_tnod.PutElement(e.m_tnod.GetElement(t), n + t);
           TriangleEdgesRecord s = e.m_tedg.GetElement(t);
           // A code is 3 * (triangle - 1) + side, so adding 3n keeps the side and moves n
           // triangles on: with n = 10, code 4 (triangle 2, side 1) becomes 34 (triangle 12, side
           // 1). Hull sides stay 0, so each hull node gets a second one leaving it.
           for (int32_t& v : s.side)
             if (v > 0) v += 3 * n;
           e.m_tedg.PutElement(s, n + t);
         }
         e.m_triangleCount = 2 * n;
       },
       "hull sides leave"},
      {"a node that is not a number",
       [](Tessaron& e) {
         const DDpoint p{std::numeric_limits<double>::quiet_NaN(), 0.0};
         e.PutNodeXY(5, &p);
       },
       "finite number"},
      {"an extent reaching to -1e300", [](Tessaron& e) { e.m_extent.xmin = -1e300; }, "extent"},
      {"a triangle turned the wrong way",
       [](Tessaron& e) {
         // The swap also reverses the triangle's sides, so a lower neighbour may report the
         // unshared side before triangle 50 is reached.
         TriNodes n = e.m_tnod.GetElement(50);
         std::swap(n.node[0], n.node[1]);
         e.m_tnod.PutElement(n, 50);
       },
       ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tessaron e;
    BuildRandom(e, 0.0, 0.0, 500, 7);
    k.damage(e);
    EXPECT_EQ(e.CheckTopology(), TinInconsistent);
    EXPECT_NE(LastError(e).find(k.fault), std::string::npos) << LastError(e);
  }
}

// A TIN of several runs, checked on every thread as an open checks it,
// against one pass in order: faults in two runs, the later run's met on a
// thread of its own first; a hull side in an early run clashing with one in
// a later run; damage at the last triangle.
TEST(CheckTopology, LargeTinReportsTheFirstFaultInOrder) {
  Tessaron sound;
  BuildRandom(sound, 0.0, 0.0, 80000, 5);
  const int triangles = sound.m_triangleCount;
  ASSERT_GT(triangles, 2 * tessaron::internal::c_topologyRunTriangles);
  EXPECT_EQ(sound.CheckTopology(), TinOk) << LastError(sound);
  // With runs of 65536, early is triangle 65543, the seventh of the second run.
  const int late = triangles - 10, early = tessaron::internal::c_topologyRunTriangles + 7;
  // Side 1 of triangle t names an edge record that does not exist: found at
  // t, or at the lower neighbour that reads it back, in the same words.
  auto unrecorded = [](Tessaron& e, int t) {
    TriangleEdgesRecord s = e.m_tedg.GetElement(t);
    s.side[0] = -(e.m_teval.GetCount() + 1);
    e.m_tedg.PutElement(s, t);
  };
  struct Case {
    const char* name;
    std::function<void(Tessaron&)> damage;
    std::string fault;
  };
  const Case cases[] = {
      {"two runs damaged", [&](Tessaron& e) { unrecorded(e, late), unrecorded(e, early); },
       "side 1 of triangle " + std::to_string(early) + " names no edge record"},
      {"edge channel zeroed, a fault late",
       [&](Tessaron& e) {
         for (int t = 1; t <= e.m_triangleCount; ++t) e.m_tedg.PutElement(TriangleEdgesRecord{{0, 0, 0}}, t);
         // The clash of hull sides comes from earlier triangles, so it must win over this fault.
         unrecorded(e, late);
       },
       "two hull sides leave node"},
      {"the last triangle", [&](Tessaron& e) { unrecorded(e, triangles); },
       "side 1 of triangle " + std::to_string(triangles) + " names no edge record"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tessaron e;
    BuildRandom(e, 0.0, 0.0, 80000, 5);
    k.damage(e);
    // INT_MAX puts all triangles in one run, the plain pass in order that serves as reference.
    ASSERT_EQ(tessaron::internal::CheckTopology(e, 1, INT_MAX), TinInconsistent);
    const std::string serial = LastError(e);
    EXPECT_NE(serial.find(k.fault), std::string::npos) << serial;
    EXPECT_EQ(e.CheckTopology(), TinInconsistent);
    EXPECT_EQ(LastError(e), serial);
    // Runs of 1000 move the run boundaries, so the message must not depend on the cut either.
    EXPECT_EQ(tessaron::internal::CheckTopology(e, 7, 1000), TinInconsistent);
    EXPECT_EQ(LastError(e), serial);
  }
}

}  // namespace
