// Built as a program of its own (tessaron_thread_tests) so that CI can run
// it under ThreadSanitizer without instrumenting the whole suite.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/products/contour.h"
#include "tessaron/surface/batch_interpolation.h"
#include "tessaron/surface/linear_interpolation.h"
#include "tessaron/surface/query.h"
#include "tessaron/triangulation/bulk_build.h"
#include "testing/contour_trace.h"

namespace {

constexpr float N = -3.4028235e38f;

// 20,000 random points over [0, 100]^2; every 40th without elevation.
void BuildFixture(Tessaron& e, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0.0, 100.0);
  std::vector<DDDpoint> pts(20000);
  for (size_t i = 0; i < pts.size(); ++i) {
    const double x = u(rng), y = u(rng);
    pts[i] = DDDpoint{x, y, i % 40 == 3 ? N : static_cast<float>(std::sin(x / 7.0) + y / 10.0)};
  }
  ASSERT_EQ(TIN_BuildFromPoints(&e, pts.data(), static_cast<int>(pts.size())), TinOk);
  e.m_batterySize = -1;
  e.PrepareSearch();
}

// Every line of the levels, flattened: level, vertex count, vertices.
std::vector<double> Contours(Tessaron& e, std::vector<double> levels, XYbox* box) {
  std::vector<double> out;
  TinContour c(&e);
  if (box != nullptr) {
    double interval = levels[1] - levels[0];
    c.SetEnvironment(TINCNT_Interval, &interval);
    if (!c.PreContouring(0, levels[0], box)) return out;
  } else if (!c.PreContouringElevList(static_cast<int>(levels.size()), levels.data())) {
    return out;
  }
  return tessaron::testing::TraceFlattened(c);
}

TEST(ConcurrentQueries, EightThreadsReadOneEngine) {
  // Every 40th point without elevation: the queries also run the recovery
  // with its probes, on each thread's own line cursor and profile.
  std::mt19937_64 rng(3);
  Tessaron e;
  BuildFixture(e, rng);

  std::uniform_real_distribution<double> w(-5.0, 105.0);
  std::vector<DDpoint> q(30000);
  for (DDpoint& p : q) p = DDpoint{w(rng), w(rng)};
  for (int k = 1; k <= e.m_nodeCount; k += 7) e.GetNodeXY(k, &q.emplace_back());
  std::vector<float> expected(q.size());
  for (size_t i = 0; i < q.size(); ++i) expected[i] = TIN_Interpolate(&e, &q[i]);

  // The channels are loaded before the threads start: they only read.
  e.LoadSearchChannels();
  constexpr int c_threads = 8;
  std::vector<size_t> wrong(c_threads, 0);
  std::vector<int> results(c_threads, TinOk);
  std::vector<std::thread> threads;
  for (int k = 0; k < c_threads; ++k) {
    threads.emplace_back([&, k] {
      if (k % 2 == 0) {
        // Batches of two threads each, over a different slice every time.
        std::vector<float> z(q.size());
        for (int round = 0; round < 2; ++round) {
          const size_t from = (k * 1000 + round * 7000) % 10000, count = q.size() - from;
          const TinErr r = TIN_InterpolateBatch(&e, q.data() + from, static_cast<int64_t>(count), z.data(), Linear, 2);
          if (r != TinOk) results[k] = r;
          for (size_t i = 0; i < count; ++i) wrong[k] += z[i] != expected[from + i];
        }
      } else {
        // A query object of the thread's own, in the input order.
        TinSurfaceQuery query(&e);
        for (size_t i = k; i < q.size(); i += 3) wrong[k] += query.Interpolate(q[i]) != expected[i];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < c_threads; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(results[k], TinOk);
    EXPECT_EQ(wrong[k], 0u);
  }
}

TEST(ConcurrentQueries, ABigBatchSortsAndAnswersOnEveryThread) {
  // Large enough for the curve's keys, its sort and the start grid to be
  // shared out too; two such batches run at once.
  std::mt19937_64 rng(5);
  Tessaron e;
  BuildFixture(e, rng);
  std::uniform_real_distribution<double> w(-5.0, 105.0);
  std::vector<DDpoint> q(300000);
  for (DDpoint& p : q) p = DDpoint{w(rng), w(rng)};
  std::vector<float> alone(q.size());
  ASSERT_EQ(TIN_InterpolateBatch(&e, q.data(), static_cast<int64_t>(q.size()), alone.data(), Linear, 1), TinOk);
  std::vector<float> z[2] = {std::vector<float>(q.size()), std::vector<float>(q.size())};
  TinErr results[2] = {TinOk, TinOk};
  std::vector<std::thread> threads;
  for (int k = 0; k < 2; ++k)
    threads.emplace_back([&, k] {
      results[k] = TIN_InterpolateBatch(&e, q.data(), static_cast<int64_t>(q.size()), z[k].data(), Linear, 4);
    });
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(results[k], TinOk);
    EXPECT_TRUE(z[k] == alone);
  }
}

TEST(ConcurrentQueries, ContourGeneratorsOnSeveralThreads) {
  // Each thread traces its own levels with a generator of its own, with
  // and without a box; the lines are those of the same levels traced alone.
  std::mt19937_64 rng(4);
  Tessaron e;
  BuildFixture(e, rng);
  e.LoadSearchChannels();
  XYbox box{20, 30, 80, 70};
  auto levelsOf = [](int k) {
    std::vector<double> levels;
    for (int i = 0; i < 6; ++i) levels.push_back(-0.5 + 0.25 * (4 * i + k));
    return levels;
  };
  std::vector<std::vector<double>> expected, got(8);
  for (int k = 0; k < 8; ++k) expected.push_back(Contours(e, levelsOf(k % 4), k < 4 ? nullptr : &box));
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k)
    threads.emplace_back([&, k] {
      XYbox own = box;
      got[k] = Contours(e, levelsOf(k % 4), k < 4 ? nullptr : &own);
    });
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(expected[k].size(), 100u);
    EXPECT_EQ(got[k], expected[k]);
  }
}

}  // namespace
