/*
 * Checks the radix sort and the Hilbert ordering against plain reference results built with the
 * standard library. Inputs come from fixed seeds, and each result must match its reference exactly
 * for every thread count tried, so a change in how work is split must not alter the order.
 */
#include "tessaron/search/spatial_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using tessaron::internal::HilbertKey16;
using tessaron::internal::HilbertOrder;
using tessaron::internal::SortByKey;

TEST(SortByKey, MatchesAStableSortOnAnyThreadCount) {
  // Keys with many repeats, so that stability shows; sizes on both sides
  // of the comparison-sort threshold and of a part per thread.
  std::mt19937_64 rng(31);
  for (int keyBits : {32, 22, 7}) {
    for (uint32_t count : {1000u, 70000u, 600001u}) {
      std::vector<uint64_t> keyed(count);
      std::uniform_int_distribution<uint64_t> key(0, (uint64_t{1} << keyBits) - 1);
      const uint64_t spread = count / 50 + 1;
      // Keeps the largest key, (spread - 1) * step, below 2^keyBits as SortByKey requires. With 7
      // bits and 70000 keys, spread is 1401 and step 128 / 1401 = 0, so all keys are equal and the
      // input order must survive.
      const uint64_t step = (uint64_t{1} << keyBits) / spread;
      for (uint32_t i = 0; i < count; ++i) keyed[i] = (key(rng) % spread * step) << 32 | i;
      std::vector<uint64_t> expected = keyed;
      std::stable_sort(expected.begin(), expected.end(), [](uint64_t a, uint64_t b) { return a >> 32 < b >> 32; });
      for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << keyBits << " bits, " << count << " keys, " << threads << " threads");
        tessaron::internal::KeyVector sorted(keyed.begin(), keyed.end());
        SortByKey(sorted, threads, keyBits);
        EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), expected.begin(), expected.end()));
      }
    }
  }
}

TEST(HilbertOrder, CoarseCurvesKeepTheInputOrderWithinACell) {
  std::mt19937_64 rng(32);
  std::uniform_real_distribution<double> u(-10.0, 110.0);
  std::vector<DDpoint> points(300000);
  for (DDpoint& p : points) p = DDpoint{u(rng), u(rng)};
  // Non-finite points get the curve's last key, so they sort among real points of that cell and
  // must be removed without disturbing those.
  points[17] = DDpoint{std::nan(""), 1.0};
  points[299999] = DDpoint{INFINITY, 1.0};
  const XYbox box{0.0, 0.0, 100.0, 100.0};
  for (int order : {16, 11, 4}) {
    SCOPED_TRACE(order);
    // The expected order: the curve's key of the cell (clamped to the box),
    // then the input index.
    std::vector<std::pair<uint32_t, uint32_t>> keyed;
    for (uint32_t i = 0; i < points.size(); ++i) {
      const DDpoint& p = points[i];
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      // Scales by the same factor as HilbertOrder, so rounding picks the same cell; the box starts
      // at 0, so no origin is subtracted.
      auto cell = [](double v) { return static_cast<uint32_t>(std::clamp(v * (65535.0 / 100.0), 0.0, 65535.0)); };
      // Order 4 drops 24 bits, leaving 256 cells.
      keyed.emplace_back(HilbertKey16(cell(p.x), cell(p.y)) >> (32 - 2 * order), i);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<uint32_t> expected;
    for (const auto& k : keyed) expected.push_back(k.second);
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(HilbertOrder(points.data(), static_cast<uint32_t>(points.size()), box, threads, order), expected);
    }
  }
}

}  // namespace
