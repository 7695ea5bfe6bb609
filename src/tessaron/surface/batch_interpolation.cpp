// The batch query: order, split, run.
//
// 1. Points with a non-finite coordinate get nodata at once; the others are
//    ordered along a Hilbert curve over their bounding box (clamped to the
//    TIN's extent, so that a few far points do not squeeze the rest into a
//    handful of curve cells), unless they come in an order that is coherent
//    already (Coherent).
// 2. A grid of start triangles over the same box, about one cell per
//    c_pointsPerCell points, is parked once on the caller's thread; it
//    serves the first point of every run and every jump along the curve.
// 3. The ordered points are cut into one contiguous run per thread; each
//    thread answers its run and writes each value to the point's own slot
//    of z, so no two threads write the same element. For the linear kind
//    under the default interpolator the lean path (batch_locate.cpp)
//    answers the plain points first; the rest, and every point of other
//    kinds, go through a TinSurfaceQuery of the thread's own.
// The values do not depend on the order or the split: each is what the
// single query computes for its point.
#include "tessaron/core/task_runner_internal.h"
#include "tessaron/surface/batch_interpolation.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/locator.h"
#include "tessaron/search/spatial_order.h"
#include "tessaron/surface/batch_locate_internal.h"
#include "tessaron/surface/query.h"

namespace {

// A thread is worth starting for this many queries at least.
constexpr int64_t c_pointsPerThread = 4096;
// Start grid: one cell per this many points, and at most one per this many
// triangles (a denser grid costs more to park than it saves).
constexpr int64_t c_pointsPerCell = 256;
constexpr int64_t c_trianglesPerCell = 8;
constexpr int64_t c_maxGridCells = 1 << 20;
// Coherent input: steps longer than c_coherentStep spacings count as that
// long, and a mean step of c_coherentMean spacings keeps the input order.
constexpr double c_coherentStep = 8.0;
constexpr double c_coherentMean = 2.5;
// Points gathered, and values scattered, at a time.
constexpr int c_block = 512;
// One call handles at most this many points; larger batches are cut into
// pieces of this size (the spatial order indexes with 32 bits).
constexpr int64_t c_maxPiece = int64_t{1} << 30;

// Parts that work over the points is cut into (the passes over all of
// them, the runs of the ordered ones): one per thread, each at least
// c_pointsPerThread long.
int PassParts(int64_t count, int threads) {
  return static_cast<int>(std::clamp<int64_t>(count / c_pointsPerThread, 1, threads));
}

// The bounding box of the finite points, clamped to the TIN's extent with
// a margin of a twentieth on every side. The non-finite points get nodata
// on the way.
XYbox QueryBox(const Tessaron* e, const DDpoint* points, int64_t count, float* z, int threads) {
  const int parts = PassParts(count, threads);
  std::vector<XYbox> part(static_cast<size_t>(parts), XYbox{INFINITY, INFINITY, -INFINITY, -INFINITY});
  const float nodata = e->m_nodataZ;
  tessaron::internal::RunTasks(parts, parts, [&](int k) {
    XYbox b = part[static_cast<size_t>(k)];
    for (int64_t i = count * k / parts, to = count * (k + 1) / parts; i < to; ++i) {
      const DDpoint& p = points[i];
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        z[i] = nodata;
        continue;
      }
      b.xmin = std::min(b.xmin, p.x), b.xmax = std::max(b.xmax, p.x);
      b.ymin = std::min(b.ymin, p.y), b.ymax = std::max(b.ymax, p.y);
    }
    part[static_cast<size_t>(k)] = b;
  });
  XYbox b = part[0];
  for (const XYbox& q : part) {
    b.xmin = std::min(b.xmin, q.xmin), b.xmax = std::max(b.xmax, q.xmax);
    b.ymin = std::min(b.ymin, q.ymin), b.ymax = std::max(b.ymax, q.ymax);
  }
  const XYbox& x = e->m_extent;
  const double mx = 0.05 * (x.xmax - x.xmin), my = 0.05 * (x.ymax - x.ymin);
  if (mx >= 0.0 && my >= 0.0) {
    b.xmin = std::max(b.xmin, x.xmin - mx), b.xmax = std::min(b.xmax, x.xmax + mx);
    b.ymin = std::max(b.ymin, x.ymin - my), b.ymax = std::min(b.ymax, x.ymax + my);
  }
  return b;
}

// Whether the points as given are as good an order as the curve's: their
// mean step is within c_coherentStep of the spacing of as many points
// spread evenly over the box (a raster row by row, a profile, points read
// from a sorted file). Sorting those would cost more than it saves. Only
// a choice of order: the values do not depend on it, so the parts' sums
// may round differently from one sum.
bool Coherent(const DDpoint* points, int64_t count, const XYbox& box, int threads) {
  const double area = (box.xmax - box.xmin) * (box.ymax - box.ymin);
  if (count < 2 || !(area > 0.0)) return false;
  const double spacing = std::sqrt(area / static_cast<double>(count));
  const int parts = PassParts(count - 1, threads);
  std::vector<double> path(static_cast<size_t>(parts), 0.0);
  tessaron::internal::RunTasks(parts, parts, [&](int k) {
    double sum = 0.0;
    for (int64_t i = 1 + (count - 1) * k / parts, to = 1 + (count - 1) * (k + 1) / parts; i < to; ++i) {
      const double dx = points[i].x - points[i - 1].x, dy = points[i].y - points[i - 1].y;
      // NaN steps (points that are no place) count as long.
      const double d = std::fabs(dx) + std::fabs(dy);
      sum += d <= spacing * c_coherentStep ? d : spacing * c_coherentStep;
    }
    path[static_cast<size_t>(k)] = sum;
  });
  double total = 0.0;
  for (const double d : path) total += d;
  return total <= spacing * c_coherentMean * static_cast<double>(count - 1);
}

void RunPiece(Tessaron* e, const DDpoint* points, int64_t count, float* z, InterpolationType kind, int threads) {
  const XYbox box = QueryBox(e, points, count, z, threads);
  std::vector<uint32_t> order;
  if (Coherent(points, count, box, threads)) {
    // The finite points in their own order: each part counts its own,
    // then writes them from its place.
    const int parts = PassParts(count, threads);
    std::vector<int64_t> place(static_cast<size_t>(parts) + 1, 0);
    auto finite = [points](int64_t i) { return std::isfinite(points[i].x) && std::isfinite(points[i].y); };
    tessaron::internal::RunTasks(parts, parts, [&](int k) {
      int64_t n = 0;
      for (int64_t i = count * k / parts, to = count * (k + 1) / parts; i < to; ++i) n += finite(i) ? 1 : 0;
      place[static_cast<size_t>(k) + 1] = n;
    });
    for (int k = 0; k < parts; ++k) place[static_cast<size_t>(k) + 1] += place[static_cast<size_t>(k)];
    order.resize(static_cast<size_t>(place[static_cast<size_t>(parts)]));
    tessaron::internal::RunTasks(parts, parts, [&](int k) {
      uint32_t* out = order.data() + place[static_cast<size_t>(k)];
      for (int64_t i = count * k / parts, to = count * (k + 1) / parts; i < to; ++i)
        if (finite(i)) *out++ = static_cast<uint32_t>(i);
    });
  } else {
    // A curve with some four times as many cells as points: finer orders
    // only sort points that are neighbours anyway.
    const int fine = static_cast<int>(std::ceil(std::log2(static_cast<double>(count)) / 2)) + 1;
    const int curveOrder = std::clamp(fine, 8, 16);
    order = tessaron::internal::HilbertOrder(points, static_cast<uint32_t>(count), box, threads, curveOrder);
  }
  const int64_t n = static_cast<int64_t>(order.size());
  if (n == 0) return;

  const bool lean = kind == Linear && tessaron::internal::PlainLinearApplies(e);
  const int64_t cells = std::min({n / c_pointsPerCell, e->m_triangleCount / c_trianglesPerCell, c_maxGridCells});
  const TinStartGrid grid = TIN_BuildStartGrid(e, box, static_cast<int>(cells), threads);
  const int runs = PassParts(n, threads);

  auto answer = [&](int run) {
    const int64_t from = n * run / runs, to = n * (run + 1) / runs;
    TinSurfaceQuery q(e, &grid);
    if (lean) {
      // The plain points first, on the lean path; the rest, a small share
      // on most TINs, one by one with the full query.
      std::vector<uint32_t> rest;
      tessaron::internal::AnswerPlainLinear(e, grid, points, order.data() + from, to - from, z, rest);
      for (const uint32_t i : rest) z[i] = q.Value(points[i], kind);
      return;
    }
    // The points are read, and the values written, in curve order, which
    // is random order in memory: gathered and scattered in passes of their
    // own, a block at a time, where the loads overlap, rather than one
    // under every walk.
    DDpoint at[c_block];
    float value[c_block];
    for (int64_t b = from; b < to; b += c_block) {
      const int m = static_cast<int>(std::min<int64_t>(c_block, to - b));
      for (int j = 0; j < m; ++j) at[j] = points[order[b + j]];
      for (int j = 0; j < m; ++j) value[j] = q.Value(at[j], kind);
      for (int j = 0; j < m; ++j) z[order[b + j]] = value[j];
    }
  };
  if (runs == 1) {
    answer(0);
    return;
  }
  tessaron::internal::RunTasks(runs, runs, answer);
}

}  // namespace

int TIN_HardwareThreads() { return tessaron::internal::ThreadCountFor(0); }

TinErr Tessaron::InterpolateBatch(const DDpoint* points, int64_t count, float* z, InterpolationType kind,
                                  int threads) {
  if (count < 0 || threads < 0) return TinInvalidArgument;
  if (count > 0 && (points == nullptr || z == nullptr)) return TinNullArgument;
  if (!TinSurfaceQuery::Offers(kind)) return TinNotSupported;
  LoadSearchChannels();
  const int t = threads == 0 ? TIN_HardwareThreads() : threads;
  for (int64_t done = 0; done < count; done += c_maxPiece)
    RunPiece(this, points + done, std::min(c_maxPiece, count - done), z + done, kind, t);
  return TinOk;
}

TinErr TIN_InterpolateBatch(Tessaron* engine, const DDpoint* points, int64_t count, float* z,
                            InterpolationType kind, int threads) {
  if (engine == nullptr) return TinNullArgument;
  return engine->InterpolateBatch(points, count, z, kind, threads);
}
