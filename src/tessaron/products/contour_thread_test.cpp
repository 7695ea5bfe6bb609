// Built into tessaron_thread_tests, which CI runs under ThreadSanitizer:
// contour levels sorted into groups on several threads, then each group
// traced on a thread of its own, all over one engine.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/products/contour.h"
#include "tessaron/triangulation/bulk_build.h"
#include "testing/contour_trace.h"

namespace {

// Runs task(0) ... task(count - 1) on `threads` threads at once.
template <class Task>
void OnThreads(int threads, int count, Task task) {
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; ++k)
    pool.emplace_back([&] {
      // Each fetch of the shared counter hands out a different index, so no task runs twice. Every
      // thread stops at its first index of count or more.
      for (int i = next++; i < count; i = next++) task(i);
    });
  // Returning only after all joins lets the caller treat one call as a finished stage before
  // starting the next.
  for (std::thread& t : pool) t.join();
}

TEST(ConcurrentContours, GroupsSortedAndTracedOnSeveralThreads) {
  // 40,000 random points (more than one part of triangles), every 50th
  // without elevation.
  Tessaron e;
  // The fixed seed repeats the same points on every run.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0.0, 100.0);
  std::vector<DDDpoint> pts(40000);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const double x = u(rng), y = u(rng);
    pts[i] = DDDpoint{x, y, i % 50 == 7 ? e.GetNodataValue() : static_cast<float>(std::sin(x / 9.0) * 3.0 + y / 20.0)};
  }
  ASSERT_EQ(TIN_BuildFromPoints(&e, pts.data(), static_cast<int>(pts.size())), TinOk);
  e.PrepareSearch();
  std::vector<double> levels;
  for (int k = -40; k <= 90; ++k) levels.push_back(k * 0.1);
  std::vector<std::size_t> starts;
  // The 131 levels split at 0, 16, 32, 49, 65, 81, 98 and 114, so each group holds 16 or 17.
  for (std::size_t g = 0; g < 8; ++g) starts.push_back(g * levels.size() / 8);
  starts.push_back(levels.size());

  TinContourGroups groups(&e, levels);
  // With a single part, Measure and Sort would each run on one thread and test no concurrency.
  ASSERT_GT(groups.PartCount(), 1);
  OnThreads(4, groups.PartCount(), [&](int p) { groups.Measure(p); });
  ASSERT_TRUE(groups.Split(starts));
  OnThreads(4, groups.PartCount(), [&](int p) { groups.Sort(p); });

  const int count = static_cast<int>(groups.GroupCount());
  std::vector<std::vector<double>> got(static_cast<std::size_t>(count));
  // Each task has its own TinContour and writes only its own element of got, sized beforehand, so
  // no lock is needed.
  OnThreads(8, count, [&](int g) {
    TinContour c(&e);
    // A group that fails to prepare leaves its element empty, which the comparison below then
    // reports.
    if (c.PreContouringGroup(groups, static_cast<std::size_t>(g))) got[static_cast<std::size_t>(g)] = tessaron::testing::TraceFlattened(c);
  });
  for (int g = 0; g < count; ++g) {
    SCOPED_TRACE(g);
    // A copy, because PreContouringElevList sorts the array it is given in place.
    std::vector<double> own(levels.begin() + static_cast<std::ptrdiff_t>(starts[static_cast<std::size_t>(g)]),
                            levels.begin() + static_cast<std::ptrdiff_t>(starts[static_cast<std::size_t>(g) + 1]));
    TinContour alone(&e);
    ASSERT_EQ(alone.PreContouringElevList(static_cast<int>(own.size()), own.data()), 1);
    const std::vector<double> expected = tessaron::testing::TraceFlattened(alone);
    EXPECT_GT(expected.size(), 100u);
    EXPECT_EQ(got[static_cast<std::size_t>(g)], expected);
  }
}

}  // namespace
