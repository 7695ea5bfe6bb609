// Internal header, not installed.
//
// Spatial order for batches of points: their indices sorted along a Hilbert
// curve, so that successive points lie close together and a walk from one
// to the next is short and touches memory already in the cache.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "tessaron/core/geometry.h"

namespace tessaron::internal {

// Position of cell (x, y), both below 2^16, along the Hilbert curve of order
// 16.
uint32_t HilbertKey16(uint32_t x, uint32_t y);

// Sorts key << 32 | index pairs by key, on up to `threads` threads;
// stable, so equal keys keep the order of their indices. REQUIRES: every
// key below 2^keyBits.
// A vector whose elements are left uninitialised by resizing: the arrays
// below are written in full by the threads, which then also take the page
// faults of their own parts, rather than the caller's thread zeroing
// everything first.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
using KeyVector = std::vector<uint64_t, UninitialisedAllocator<uint64_t>>;

void SortByKey(KeyVector& keyed, int threads = 1, int keyBits = 32);

// Runs body(from, to) over [0, count) cut into at most `threads` contiguous
// parts of at least `minPart` items, the first on the caller's thread.
// REQUIRES: body does not throw.
void ForEachPart(uint32_t count, int threads, void (*body)(void* context, uint32_t from, uint32_t to),
                 void* context, uint32_t minPart = 1 << 16);

// The indices of the points with finite coordinates, ordered along the
// Hilbert curve over `box` (points outside it take the nearest cell of its
// border). Points with a NaN or infinite coordinate are left out. The keys
// are computed, and sorted, on up to `threads` threads. With `curveOrder`
// below 16 the curve is that coarse (its cells 2^(16 - curveOrder) times
// wider), and points within a cell keep their input order: a cheaper sort
// where a few points per cell are order enough. REQUIRES: count < 2^32,
// 1 <= curveOrder <= 16.
template <typename Point>
std::vector<uint32_t> HilbertOrder(const Point* points, uint32_t count, const XYbox& box, int threads = 1,
                                   int curveOrder = 16) {
  struct Keys {
    const Point* points;
    const XYbox* box;
    double sx, sy;
    uint64_t* keyed;
    int drop;  // key bits below the curve's order
    uint32_t lastKey;
  };
  constexpr double c_cells = 65535.0;
  const int drop = 32 - 2 * curveOrder;
  const uint32_t lastKey = 0xFFFFFFFFu >> drop;
  const double w = box.xmax - box.xmin, h = box.ymax - box.ymin;
  KeyVector keyed(count);
  Keys k{points, &box, w > 0.0 ? c_cells / w : 0.0, h > 0.0 ? c_cells / h : 0.0, keyed.data(), drop, lastKey};
  ForEachPart(count, threads, [](void* context, uint32_t from, uint32_t to) {
    const Keys& k = *static_cast<const Keys*>(context);
    // Clamped in double before the conversion: converting a value outside
    // uint32_t's range is undefined (NaN fails both tests and gives 0).
    auto cell = [](double v) { return static_cast<uint32_t>(v > 0.0 ? (v < c_cells ? v : c_cells) : 0.0); };
    for (uint32_t i = from; i < to; ++i) {
      const double x = k.points[i].x, y = k.points[i].y;
      // A point that is no place sorts last, with the curve's last cell.
      const uint32_t key = std::isfinite(x) && std::isfinite(y)
                               ? HilbertKey16(cell((x - k.box->xmin) * k.sx), cell((y - k.box->ymin) * k.sy)) >> k.drop
                               : k.lastKey;
      k.keyed[i] = static_cast<uint64_t>(key) << 32 | i;
    }
  }, &k);
  SortByKey(keyed, threads, 2 * curveOrder);
  // Only the last cell's points need a second look.
  auto last = keyed.end();
  while (last != keyed.begin() && *(last - 1) >> 32 == lastKey) --last;
  keyed.erase(std::remove_if(last, keyed.end(),
                             [points](uint64_t v) {
                               const Point& p = points[static_cast<uint32_t>(v)];
                               return !std::isfinite(p.x) || !std::isfinite(p.y);
                             }),
              keyed.end());
  std::vector<uint32_t> order(keyed.size());
  struct Copy {
    const uint64_t* keyed;
    uint32_t* order;
  } copy{keyed.data(), order.data()};
  ForEachPart(static_cast<uint32_t>(order.size()), threads, [](void* context, uint32_t from, uint32_t to) {
    const Copy& c = *static_cast<const Copy*>(context);
    for (uint32_t j = from; j < to; ++j) c.order[j] = static_cast<uint32_t>(c.keyed[j]);
  }, &copy);
  return order;
}

}  // namespace tessaron::internal
