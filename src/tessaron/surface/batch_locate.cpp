// The lean path of the batch call: a visibility walk over the raw records,
// several streams at a time, and the plain case of the linear value.
//
// Locating. Each stream walks from the triangle of its previous answer (or
// from the start grid's cell after a jump) towards the point, leaving each
// triangle through a side the point lies strictly beyond. The side tests
// are exact (filtered product differences, core/predicates.h), so the walk
// cannot be misled by rounding; it ends where no side has the point beyond
// it. A step limit, the hull, a damaged index or a record that is not at
// hand end the stream's walk for that point, which then goes to the full
// query: the lean walk never has to be right, only never wrong.
//
// Latency. A step depends on two loads in a row: the triangle's nodes and
// sides, then its nodes' coordinates. A stream therefore advances in three
// beats (request the triangle's records; read them and request the
// coordinates; read those and test the point), and the streams take their
// beats in turn, so each request has the other streams' work to hide it.
//
// The plain case. The single query ends its walk in the triangle holding
// the point and computes the weights there from the triangle alone; its
// value depends on nothing else unless a rule near a side or node, or of
// the data area, steps in. A point is plain when
//  - it lies inside the triangle by a margin far above the rounding of any
//    side test over the TIN's coordinates (so no other triangle can claim
//    it in the single query's walk), with every node inside the extent;
//  - the weights, computed as the single query computes them, are all
//    positive and clear of the side-hit rule for interpolation (smallest
//    weight above c_edgeHitWeightRST and, times twice the area, above the
//    engine's edge tolerance), which is evaluated here exactly as there;
//  - no node is within the snapping tolerance, nor coincident;
//  - the triangle has no outside-mask bit and all three nodes elevations;
//  - the value is not the nodata value (the single query would then try
//    its recovery across the sides).
// The default interpolator is then the plain weighted sum, which is what is
// computed here.
#include "tessaron/surface/batch_locate_internal.h"

#include <algorithm>
#include <cmath>

#include "tessaron/core/predicates.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/search/locator.h"
#include "tessaron/search/walk_arithmetic_internal.h"
#include "tessaron/surface/linear_interpolation.h"

namespace tessaron::internal {
namespace {

// Streams walked at once on one thread: enough requests in flight to cover
// a load from memory with the other streams' work.
constexpr int c_streams = 12;
// Steps one point may take before it goes to the full query, and steps
// after which the walk stops choosing its side greedily.
constexpr int c_maxSteps = 4096;
constexpr int c_greedySteps = 256;
// Depth inside the triangle, as a fraction of the TIN's coordinate scale,
// below which a point is not plain: some 2^9 times the rounding of the
// weights of any triangle at that scale.
constexpr int c_marginExponent = -40;

// A channel read the way the walk reads it: one bound test per access,
// nullptr for anything not at hand (out of bounds, not loaded).
template <typename T>
class RecordView {
 public:
  // The page addresses are copied: one load less on every access, and the
  // array's own table is not read again while the batch runs.
  explicit RecordView(TinArray<T>& a) {
    if (a.IsInitialised() && !a.NeedsLoad()) {
      const long long held = static_cast<long long>(a.GetPageCount()) << TinArray<T>::c_pageShift;
      m_limit = static_cast<unsigned>(std::min<long long>(a.GetCount(), held));
      m_pages.resize(static_cast<size_t>(a.GetPageCount()));
      for (int p = 0; p < a.GetPageCount(); ++p) m_pages[static_cast<size_t>(p)] = a.GetPage(p);
    }
  }
  const T* Peek(int i) const {
    const unsigned k = static_cast<unsigned>(i) - 1u;
    if (k >= m_limit) return nullptr;
    return &m_pages[k >> TinArray<T>::c_pageShift][k & TinArray<T>::c_pageMask];
  }

 private:
  std::vector<T*> m_pages;
  unsigned m_limit = 0;
};

struct Context {
  explicit Context(Tessaron* e)
      : engine(e), tnod(e->m_tnod), tedg(e->m_tedg), tnxy(e->m_tnxy), tnz(e->m_tnz), extent(e->m_extent) {
    nodata = e->m_nodataZ;
    zFactor = e->m_zFactor;
    tol2 = e->m_snapping.tol2;
    edgeTolerance = e->m_edgeTolerance;
    triangleCount = e->m_triangleCount;
    const double scale = std::max({std::fabs(extent.xmin), std::fabs(extent.xmax), std::fabs(extent.ymin),
                                   std::fabs(extent.ymax)}) +
                         (extent.xmax - extent.xmin) + (extent.ymax - extent.ymin);
    const double margin = std::ldexp(scale, c_marginExponent);
    margin2 = 4.0 * margin * margin;
  }
  Tessaron* engine;
  RecordView<TriNodes> tnod;
  RecordView<TriangleEdgesRecord> tedg;
  RecordView<DDpoint> tnxy;
  RecordView<float> tnz;
  XYbox extent;
  float nodata, zFactor;
  double tol2, edgeTolerance, margin2;
  int triangleCount;

  bool InExtent(double x, double y) const {
    return x >= extent.xmin && x <= extent.xmax && y >= extent.ymin && y <= extent.ymax;
  }
};

// A triangle as a stream holds it. What the plain case needs beyond the
// walk is filled in when a point is first found in it.
struct Triangle {
  int32_t t = 0;
  int32_t side[3];
  int32_t node[3];
  double x1, y1, x2, y2, x3, y3;
  int prepared = 0;  // 0: not yet, 1: may hold plain points, -1: holds none
  double d;
  DDvector cR, cT, cS;
  double z1, z2, z3;
  double far3, far1, far2;  // margin2 times the squared length of the side opposite node 1, 2, 3
};

// Fills in the plain case's data: the coefficients exactly as the walk's
// LoadTriangle forms them, the elevations as CompleteCursorZ reads them.
void Prepare(const Context& c, Triangle& k) {
  k.prepared = -1;
  if (!c.InExtent(k.x1, k.y1) || !c.InExtent(k.x2, k.y2) || !c.InExtent(k.x3, k.y3)) return;
  const double x1 = k.x1, y1 = k.y1, x2 = k.x2, y2 = k.y2, x3 = k.x3, y3 = k.y3;
  const double d = TIN_WalkDoubledArea(x1, y1, x2, y2, x3, y3);
  if (!(d > 0.0)) return;  // the walk would divide by 1: never plain
  if (c.engine->HasOutsideMask(k.t)) return;
  double z[3];
  for (int i = 0; i < 3; ++i) {
    const float* p = c.tnz.Peek(k.node[i]);
    if (p == nullptr) return;
    float v = *p;
    if (v != c.nodata && c.zFactor != 1.0f) v *= c.zFactor;
    if (v == c.nodata) return;
    z[i] = v;
  }
  k.d = d;
  TIN_WalkCoefficients(x1, y1, x2, y2, x3, y3, d, k.cR, k.cT, k.cS);
  k.z1 = z[0], k.z2 = z[1], k.z3 = z[2];
  k.far3 = c.margin2 * ((x2 - x3) * (x2 - x3) + (y2 - y3) * (y2 - y3));
  k.far1 = c.margin2 * ((x3 - x1) * (x3 - x1) + (y3 - y1) * (y3 - y1));
  k.far2 = c.margin2 * ((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
  k.prepared = 1;
}

// The single query's value at P in k when P is plain there; false when not.
bool PlainValue(const Context& c, Triangle& k, const DDpoint& P, float& value) {
  if (k.prepared == 0) Prepare(c, k);
  if (k.prepared < 0) return false;
  // The differences, weights and rules in the walk's own form and order.
  const double dx1 = P.x - k.x1, dy1 = P.y - k.y1;
  const double dx2 = P.x - k.x2, dy2 = P.y - k.y2;
  const double dx3 = P.x - k.x3, dy3 = P.y - k.y3;
  if (TIN_Coincident(dx1, dy1) || TIN_Coincident(dx2, dy2) || TIN_Coincident(dx3, dy3)) return false;
  const double r = TIN_WalkWeight(k.cR, dx3, dy3);
  const double t = TIN_WalkWeight(k.cT, dx3, dy3);
  const double s = TIN_WalkWeight(k.cS, dx2, dy2);
  const double w = std::min({r, s, t});
  if (!(w > c_edgeHitWeightRST && w * k.d > c.edgeTolerance)) return false;
  // Depth: a weight times twice the area is the distance to the opposite
  // side times the side's length.
  const double hr = r * k.d, ht = t * k.d, hs = s * k.d;
  if (!(hr * hr > k.far3 && ht * ht > k.far1 && hs * hs > k.far2)) return false;
  const double d1 = dx1 * dx1 + dy1 * dy1;
  const double d2 = dx2 * dx2 + dy2 * dy2;
  const double d3 = dx3 * dx3 + dy3 * dy3;
  if (!(d1 > c.tol2 && d2 > c.tol2 && d3 > c.tol2)) return false;
  // TIN_LinearInterpolation's sum, in its order.
  const float v = static_cast<float>(k.z3 * s + k.z1 * r + k.z2 * t);
  if (v == c.nodata) return false;
  value = v;
  return true;
}

// Exact sign of the weight of the node opposite the side (a, b) at P, in
// the clockwise triangle: positive on the triangle's side of the line. The
// plain determinant goes to `det` (twice the area of a, b, P) for choosing
// between sides; when rounding leaves the sign open it is decided exactly.
inline int WeightSign(double ax, double ay, double bx, double by, const DDpoint& P, double& det) {
  const double left = (ax - bx) * (P.y - by);
  const double right = (ay - by) * (P.x - bx);
  det = left - right;
  const double bound = c_productDifferenceBound * (std::fabs(left) + std::fabs(right));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  return TIN_ExactProductDifferenceSign(ax, bx, P.y, by, ay, by, P.x, bx);
}

enum Beat { RequestRecords, ReadRecords, ReadCoordinates, Walk, Done };

struct Stream {
  int64_t next = 0, end = 0;  // positions in the order still to answer
  uint32_t index = 0;         // the point being answered
  DDpoint p{};
  int32_t target = 0;  // the triangle being entered
  int32_t nodes[3] = {0, 0, 0};
  int32_t sides[3] = {0, 0, 0};
  int steps = 0;
  int turn = 0;  // which side a long walk tries first
  int32_t column = -2, row = -2;
  Beat beat = Done;
  Triangle tri;
};

class Streams {
 public:
  Streams(Tessaron* e, const TinStartGrid& grid, const DDpoint* points, const uint32_t* order, float* z,
          std::vector<uint32_t>& rest)
      : m_c(e), m_grid(grid), m_points(points), m_order(order), m_z(z), m_rest(rest) {}

  void Run(int64_t count) {
    Stream s[c_streams];
    const int n = static_cast<int>(std::clamp<int64_t>(count / 64, 1, c_streams));
    int live = 0;
    for (int i = 0; i < n; ++i) {
      s[i].next = count * i / n, s[i].end = count * (i + 1) / n;
      if (Take(s[i])) ++live;
    }
    while (live > 0) {
      for (int i = 0; i < n; ++i) {
        if (s[i].beat == Done) continue;
        if (!Step(s[i])) --live;
      }
    }
  }

 private:
  // Moves the stream to its next point; false when it has none left.
  bool Take(Stream& s) {
    for (;;) {
      if (s.next >= s.end) {
        s.beat = Done;
        return false;
      }
      const int64_t j = s.next++;
      if (j + 8 < s.end) {
        // The point read a few turns ahead, and its value's slot, which is
        // written as soon as the point is answered.
        const uint32_t ahead = m_order[j + 8];
        __builtin_prefetch(&m_points[ahead]);
        __builtin_prefetch(&m_z[ahead], 1);
      }
      s.index = m_order[j];
      s.p = m_points[s.index];
      s.steps = 0;
      // Beyond the extent no triangle can hold the point plainly.
      if (!m_c.InExtent(s.p.x, s.p.y)) {
        m_rest.push_back(s.index);
        continue;
      }
      int32_t start = 0;
      if (!m_grid.IsEmpty()) {
        int32_t column, row;
        m_grid.CellOf(s.p, column, row);
        if (std::abs(column - s.column) > 1 || std::abs(row - s.row) > 1)
          start = m_grid.triangles[static_cast<size_t>(column) * m_grid.rows + row];
        s.column = column, s.row = row;
      }
      if (s.tri.t == 0 && start == 0) start = 1;
      if (start != 0 && start != s.tri.t) {
        Request(s, start);
      } else {
        s.beat = Walk;
      }
      return true;
    }
  }

  void Request(Stream& s, int32_t t) {
    s.target = t;
    if (const TriNodes* p = m_c.tnod.Peek(t)) __builtin_prefetch(p);
    if (const TriangleEdgesRecord* p = m_c.tedg.Peek(t)) __builtin_prefetch(p);
    s.beat = ReadRecords;
  }

  // The point goes to the full query.
  bool GiveUp(Stream& s) {
    m_rest.push_back(s.index);
    return Take(s);
  }

  // One beat of the stream; false when the stream is done.
  bool Step(Stream& s) {
    switch (s.beat) {
      case ReadRecords: {
        const int32_t t = s.target;
        const TriNodes* n = t >= 1 && t <= m_c.triangleCount ? m_c.tnod.Peek(t) : nullptr;
        const TriangleEdgesRecord* e = n != nullptr ? m_c.tedg.Peek(t) : nullptr;
        if (e == nullptr) return GiveUp(s);
        for (int k = 0; k < 3; ++k) {
          s.nodes[k] = n->node[k], s.sides[k] = e->side[k];
          const DDpoint* p = m_c.tnxy.Peek(s.nodes[k]);
          if (p == nullptr) return GiveUp(s);
          __builtin_prefetch(p);
          // The elevations too: the point is most often found in the
          // triangle entered, and then they are read at once.
          if (const float* z = m_c.tnz.Peek(s.nodes[k])) __builtin_prefetch(z);
        }
        s.beat = ReadCoordinates;
        return true;
      }
      case ReadCoordinates: {
        Triangle& k = s.tri;
        k.t = s.target;
        for (int i = 0; i < 3; ++i) k.node[i] = s.nodes[i], k.side[i] = s.sides[i];
        const DDpoint& a = *m_c.tnxy.Peek(k.node[0]);
        const DDpoint& b = *m_c.tnxy.Peek(k.node[1]);
        const DDpoint& c = *m_c.tnxy.Peek(k.node[2]);
        k.x1 = a.x, k.y1 = a.y, k.x2 = b.x, k.y2 = b.y, k.x3 = c.x, k.y3 = c.y;
        k.prepared = 0;
        s.beat = Walk;
        [[fallthrough]];
      }
      case Walk:
        return WalkOn(s);
      default:
        return false;
    }
  }

  // Tests the stream's point in its triangle: answers it (and the points
  // after it that the triangle holds too) or takes one step.
  bool WalkOn(Stream& s) {
    for (;;) {
      Triangle& k = s.tri;
      const DDpoint& P = s.p;
      // Side 3 joins nodes 2 and 3 (weight r of node 1), side 1 nodes 3
      // and 1 (weight t of node 2), side 2 nodes 1 and 2 (weight s).
      double dr, dt, ds;
      const int sr = WeightSign(k.x2, k.y2, k.x3, k.y3, P, dr);
      const int st = WeightSign(k.x3, k.y3, k.x1, k.y1, P, dt);
      const int ss = WeightSign(k.x1, k.y1, k.x2, k.y2, P, ds);
      int leave = 0;
      if (sr < 0 || st < 0 || ss < 0) {
        if (s.steps < c_greedySteps) {
          // Beyond two sides: the one the point lies farther beyond (in
          // area terms), most often the shorter way.
          double best = 0.0;
          if (sr < 0) leave = 3, best = dr;
          if (st < 0 && (leave == 0 || dt < best)) leave = 1, best = dt;
          if (ss < 0 && (leave == 0 || ds < best)) leave = 2;
        } else {
          // A long walk may be circling (the greedy choice can, on a TIN
          // that is not Delaunay): the sides take turns instead.
          const int side[3] = {3, 1, 2};
          const int sign[3] = {sr, st, ss};
          for (int i = 0; i < 3 && leave == 0; ++i) {
            const int j = (i + s.turn) % 3;
            if (sign[j] < 0) leave = side[j];
          }
          s.turn = s.turn == 2 ? 0 : s.turn + 1;
        }
      }
      if (leave == 0) {
        float v;
        if (PlainValue(m_c, k, P, v)) {
          m_z[s.index] = v;
        } else {
          m_rest.push_back(s.index);
        }
        if (!Take(s)) return false;
        if (s.beat != Walk) return true;
        continue;
      }
      if (++s.steps > c_maxSteps) return GiveUp(s);
      const int32_t code = k.side[leave - 1];
      int32_t nb;
      if (code > 0) {
        nb = TIN_DecodeEdge(code).triangle;
      } else if (code == 0) {
        return GiveUp(s);  // beyond the hull
      } else {
        try {
          nb = m_c.engine->GetNeighborEdge(TriangleSide{k.t, leave}).triangle;
        } catch (...) {
          return GiveUp(s);  // a damaged edge record: the full query reports it
        }
      }
      if (nb < 1 || nb > m_c.triangleCount) return GiveUp(s);
      Request(s, nb);
      return true;
    }
  }

  Context m_c;
  const TinStartGrid& m_grid;
  const DDpoint* m_points;
  const uint32_t* m_order;
  float* m_z;
  std::vector<uint32_t>& m_rest;
};

}  // namespace

bool PlainLinearApplies(Tessaron* e) {
  const XYbox& x = e->m_extent;
  return e->m_interpolator == TIN_Linear && e->m_triangleCount >= 1 && std::isfinite(x.xmin) &&
         std::isfinite(x.xmax) && std::isfinite(x.ymin) && std::isfinite(x.ymax) && x.xmin <= x.xmax &&
         x.ymin <= x.ymax;
}

void AnswerPlainLinear(Tessaron* engine, const TinStartGrid& grid, const DDpoint* points, const uint32_t* order,
                       int64_t count, float* z, std::vector<uint32_t>& rest) {
  if (count <= 0) return;
  Streams(engine, grid, points, order, z, rest).Run(count);
}

}  // namespace tessaron::internal
