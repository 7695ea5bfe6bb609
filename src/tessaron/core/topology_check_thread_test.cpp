// Built into tessaron_thread_tests, which CI also runs under
// ThreadSanitizer: the check's runs read one engine from several threads.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/core/topology_check_internal.h"

namespace {

std::string Outcome(Tessaron& e, int threads, int runTriangles) {
  const TinErr r = tessaron::internal::CheckTopology(e, threads, runTriangles);
  std::string s = std::to_string(r) + ":";
  if (r != TinOk)
    for (const wchar_t* w = e.GetErrorInfo()->GetDescription(); w != nullptr && *w != 0; ++w) s += static_cast<char>(*w);
  return s;
}

// One to four random damages at once, each keeping every index in range, on
// a TIN cut into many runs: the fault reported on many threads is the one a
// single pass in order meets first.
TEST(CheckTopologyThreads, ReportTheFaultOfOnePassInOrder) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1000.0);
  std::vector<DDDpoint> pts(3000);
  for (DDDpoint& p : pts) p = {u(rng), u(rng), static_cast<float>(u(rng))};
  Tessaron sound;
  ASSERT_EQ(sound.BuildFromPoints(pts.data(), static_cast<int>(pts.size())), TinOk);
  const int triangles = sound.m_triangleCount, nodes = sound.m_nodeCount;
  EXPECT_EQ(Outcome(sound, 8, 64), std::to_string(TinOk) + ":");

  std::uniform_int_distribution<int> anyTriangle(1, triangles), anyNode(1, nodes), kind(0, 4), side(0, 2);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    Tessaron e;
    ASSERT_EQ(e.BuildFromPoints(pts.data(), static_cast<int>(pts.size())), TinOk);
    for (int d = std::uniform_int_distribution<int>(1, 4)(rng); d > 0; --d) {
      const int t = anyTriangle(rng), k = side(rng);
      TriNodes n = e.m_tnod.GetElement(t);
      TriangleEdgesRecord s = e.m_tedg.GetElement(t);
      switch (kind(rng)) {
        case 0: std::swap(n.node[0], n.node[1]); break;       // turned the wrong way
        case 1: n.node[k] = anyNode(rng); break;               // a wrong but existing node
        case 2: s.side[k] = 0; break;                          // a side put on the hull
        case 3: s.side[k] = 3 * anyTriangle(rng) - side(rng); break;  // a wrong neighbour
        case 4: {
          const DDpoint far{2000.0, -500.0};
          e.PutNodeXY(anyNode(rng), &far);  // a node moved, its triangles overlapping
          break;
        }
      }
      e.m_tnod.PutElement(n, t);
      e.m_tedg.PutElement(s, t);
    }
    const std::string serial = Outcome(e, 1, INT_MAX);
    EXPECT_NE(serial, std::to_string(TinOk) + ":");
    EXPECT_EQ(Outcome(e, 8, 64), serial);
    EXPECT_EQ(Outcome(e, 3, 500), serial);
  }
}

}  // namespace
