// Built as a program of its own (tessaron_thread_tests) so that CI can run
// it under ThreadSanitizer without instrumenting the whole suite.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/surface/batch_interpolation.h"
#include "tessaron/surface/linear_interpolation.h"
#include "tessaron/surface/query.h"
#include "tessaron/triangulation/bulk_build.h"

namespace {

constexpr float N = -3.4028235e38f;

TEST(ConcurrentQueries, EightThreadsReadOneEngine) {
  // Every 40th point without elevation: the queries also run the recovery
  // with its probes, on each thread's own line cursor and profile.
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0.0, 100.0);
  std::vector<DDDpoint> pts(20000);
  for (size_t i = 0; i < pts.size(); ++i) {
    const double x = u(rng), y = u(rng);
    pts[i] = DDDpoint{x, y, i % 40 == 3 ? N : static_cast<float>(std::sin(x / 7.0) + y / 10.0)};
  }
  Tessaron e;
  ASSERT_EQ(TIN_BuildFromPoints(&e, pts.data(), static_cast<int>(pts.size())), TinOk);
  e.m_batterySize = -1;
  e.PrepareSearch();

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

}  // namespace
