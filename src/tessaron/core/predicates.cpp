// Exact evaluation of the orientation and in-circle signs with floating-point
// expansions (Shewchuk's arithmetic): TwoSum/TwoProduct give a result and its
// exact rounding error, and expansions are summed and scaled without loss, so
// the sign of the last (largest) component is the sign of the true value. The
// -ffp-contract=off build keeps the error-free transformations exact; no
// step may be fused or reordered.
//
// These paths run only when a plain evaluation is within its rounding bound
// (on-line targets, co-circular cells of an exact grid). Gridded data meet
// them on most swap tests, so the common case, exact coordinate differences
// (always so for nearby points), has a short path of exact products; the
// general one favours simplicity over speed: fixed stack buffers and
// quadratic expansion sums.
#include "tessaron/core/predicates.h"

#include <cmath>

namespace {

constexpr double c_splitter = 134217729.0;  // 2^27 + 1, splits a double into two 26-bit halves

inline void TwoSum(double a, double b, double& x, double& y) {
  x = a + b;
  const double bv = x - a;
  const double av = x - bv;
  y = (a - av) + (b - bv);
}

inline void TwoDiff(double a, double b, double& x, double& y) {
  x = a - b;
  const double bv = a - x;
  const double av = x + bv;
  y = (a - av) + (bv - b);
}

inline void Split(double a, double& hi, double& lo) {
  const double c = c_splitter * a;
  const double big = c - a;
  hi = c - big;
  lo = a - hi;
}

inline void TwoProduct(double a, double b, double& x, double& y) {
  x = a * b;
  double ah, al, bh, bl;
  Split(a, ah, al);
  Split(b, bh, bl);
  const double e1 = x - ah * bh;
  const double e2 = e1 - al * bh;
  const double e3 = e2 - ah * bl;
  y = al * bl - e3;
}

// An expansion: components in increasing magnitude, zeros removed.
template <int N>
struct Expansion {
  double v[N];
  int n = 0;
};

inline void FastTwoSum(double a, double b, double& x, double& y) {
  x = a + b;
  const double bv = x - a;
  y = b - bv;
}

// h = e + f, merging by magnitude (fast expansion sum with zero
// elimination); both inputs must be expansions as produced here.
template <int N, int M, int K>
void Sum(const Expansion<M>& e, const Expansion<K>& f, Expansion<N>& h) {
  static_assert(N >= M + K);
  if (e.n == 0 || f.n == 0) {
    const double* src = e.n == 0 ? f.v : e.v;
    h.n = e.n == 0 ? f.n : e.n;
    for (int i = 0; i < h.n; ++i) h.v[i] = src[i];
    return;
  }
  int ei = 0, fi = 0;
  double en = e.v[0], fn = f.v[0];
  auto nextE = [&] { en = ++ei < e.n ? e.v[ei] : 0.0; };
  auto nextF = [&] { fn = ++fi < f.n ? f.v[fi] : 0.0; };
  double q, qn, hh;
  h.n = 0;
  if ((fn > en) == (fn > -en)) {
    q = en;
    nextE();
  } else {
    q = fn;
    nextF();
  }
  if (ei < e.n && fi < f.n) {
    if ((fn > en) == (fn > -en)) {
      FastTwoSum(en, q, qn, hh);
      nextE();
    } else {
      FastTwoSum(fn, q, qn, hh);
      nextF();
    }
    q = qn;
    if (hh != 0.0) h.v[h.n++] = hh;
    while (ei < e.n && fi < f.n) {
      if ((fn > en) == (fn > -en)) {
        TwoSum(q, en, qn, hh);
        nextE();
      } else {
        TwoSum(q, fn, qn, hh);
        nextF();
      }
      q = qn;
      if (hh != 0.0) h.v[h.n++] = hh;
    }
  }
  while (ei < e.n) {
    TwoSum(q, en, qn, hh);
    nextE();
    q = qn;
    if (hh != 0.0) h.v[h.n++] = hh;
  }
  while (fi < f.n) {
    TwoSum(q, fn, qn, hh);
    nextF();
    q = qn;
    if (hh != 0.0) h.v[h.n++] = hh;
  }
  if (q != 0.0 || h.n == 0) h.v[h.n++] = q;
}

// h = e * b (scale-expansion with zero elimination).
template <int N, int M>
void Scale(const Expansion<M>& e, double b, Expansion<N>& h) {
  static_assert(N >= 2 * M);
  h.n = 0;
  if (e.n == 0) return;
  double q, hh;
  TwoProduct(e.v[0], b, q, hh);
  if (hh != 0.0) h.v[h.n++] = hh;
  for (int i = 1; i < e.n; ++i) {
    double p1, p0, sum;
    TwoProduct(e.v[i], b, p1, p0);
    TwoSum(q, p0, sum, hh);
    if (hh != 0.0) h.v[h.n++] = hh;
    TwoSum(p1, sum, q, hh);
    if (hh != 0.0) h.v[h.n++] = hh;
  }
  if (q != 0.0 || h.n == 0) h.v[h.n++] = q;
}

// Sum into a buffer of the accumulator's own capacity (the caller checks
// that the lengths fit).
template <int N, int K>
void SumInto(const Expansion<N>& e, const Expansion<K>& f, Expansion<N>& h) {
  Expansion<N + K> wide;
  Sum(e, f, wide);
  h.n = wide.n;
  for (int i = 0; i < wide.n; ++i) h.v[i] = wide.v[i];
}

// h = e * f, one scaled copy of e per component of f, summed.
template <int N, int M, int K>
void Product(const Expansion<M>& e, const Expansion<K>& f, Expansion<N>& h) {
  static_assert(N >= 2 * M * K);
  Expansion<N> acc, next;
  acc.n = 0;
  for (int i = 0; i < f.n; ++i) {
    Expansion<2 * M> term;
    Scale(e, f.v[i], term);
    if (acc.n + term.n > N) break;  // cannot happen: the static bound holds
    SumInto(acc, term, next);
    acc = next;
  }
  h = acc;
}

template <int N>
void Negate(Expansion<N>& e) {
  for (int i = 0; i < e.n; ++i) e.v[i] = -e.v[i];
}

template <int N>
int Sign(const Expansion<N>& e) {
  if (e.n == 0) return 0;
  const double top = e.v[e.n - 1];
  return top > 0.0 ? 1 : (top < 0.0 ? -1 : 0);
}

// The expansion of hi + lo, where lo is the rounding error of hi.
Expansion<2> Pair(double hi, double lo) {
  Expansion<2> e;
  e.n = 0;
  if (lo != 0.0) e.v[e.n++] = lo;
  if (hi != 0.0 || e.n == 0) e.v[e.n++] = hi;
  return e;
}

Expansion<2> Difference(double a, double b) {
  Expansion<2> e;
  double x, y;
  TwoDiff(a, b, x, y);
  e.n = 0;
  if (y != 0.0) e.v[e.n++] = y;
  if (x != 0.0 || e.n == 0) e.v[e.n++] = x;
  return e;
}

}  // namespace

int TIN_ExactProductDifferenceSign(double a1, double a2, double b1, double b2, double c1, double c2, double d1,
                                   double d2) {
  double ax, ay, bx, by, cx, cy, dx, dy;
  TwoDiff(a1, a2, ax, ay);
  TwoDiff(b1, b2, bx, by);
  TwoDiff(c1, c2, cx, cy);
  TwoDiff(d1, d2, dx, dy);
  if (ay == 0.0 && by == 0.0 && cy == 0.0 && dy == 0.0) {
    // The differences are exact (neighbouring points, by Sterbenz): two
    // exact products and one four-component sum decide.
    double p, pe, q, qe;
    TwoProduct(ax, bx, p, pe);
    TwoProduct(cx, dx, q, qe);
    Expansion<4> det;
    Sum(Pair(p, pe), Pair(-q, -qe), det);
    return Sign(det);
  }
  Expansion<8> left, right;
  Product(Difference(a1, a2), Difference(b1, b2), left);
  Product(Difference(c1, c2), Difference(d1, d2), right);
  Negate(right);
  Expansion<16> det;
  Sum(left, right, det);
  return Sign(det);
}

namespace {

// The in-circle determinant over exact differences: every product of two is
// an exact pair, so the whole is three short expansions scaled twice each.
// On lattices the pairs have no error part and every expansion stays one or
// two components long.
int InCircleSignOfExactDifferences(double adx, double ady, double bdx, double bdy, double cdx, double cdy) {
  // Integer differences below 2^12 (grids in whole units): every product
  // and sum below is an integer below 2^53, so plain doubles are exact.
  auto small = [](double d) {
    constexpr double c_round = 0x1.8p52;  // adding and taking it away rounds to an integer
    return std::fabs(d) < 4096.0 && (d + c_round) - c_round == d;
  };
  if (small(adx) && small(ady) && small(bdx) && small(bdy) && small(cdx) && small(cdy)) {
    const double det = (adx * adx + ady * ady) * (bdx * cdy - bdy * cdx) +
                       (bdx * bdx + bdy * bdy) * (cdx * ady - cdy * adx) +
                       (cdx * cdx + cdy * cdy) * (adx * bdy - ady * bdx);
    return det > 0.0 ? 1 : (det < 0.0 ? -1 : 0);
  }
  auto cross = [](double ux, double uy, double vx, double vy) {
    double p, pe, q, qe;
    TwoProduct(ux, vy, p, pe);
    TwoProduct(uy, vx, q, qe);
    Expansion<4> r;
    Sum(Pair(p, pe), Pair(-q, -qe), r);
    return r;
  };
  // (x^2 + y^2) * k as x * (x * k) + y * (y * k).
  auto lifted = [](const Expansion<4>& k, double x, double y) {
    Expansion<8> kx, ky;
    Expansion<16> kxx, kyy;
    Scale(k, x, kx);
    Scale(kx, x, kxx);
    Scale(k, y, ky);
    Scale(ky, y, kyy);
    Expansion<32> r;
    Sum(kxx, kyy, r);
    return r;
  };
  const Expansion<32> pa = lifted(cross(bdx, bdy, cdx, cdy), adx, ady);
  const Expansion<32> pb = lifted(cross(cdx, cdy, adx, ady), bdx, bdy);
  const Expansion<32> pc = lifted(cross(adx, ady, bdx, bdy), cdx, cdy);
  Expansion<64> pab;
  Sum(pa, pb, pab);
  Expansion<96> det;
  Sum(pab, pc, det);
  return Sign(det);
}

}  // namespace

int TIN_ExactInCircleSign(const DDpoint& a, const DDpoint& b, const DDpoint& c, const DDpoint& d) {
  {
    double adx, ady, bdx, bdy, cdx, cdy, e0, e1, e2, e3, e4, e5;
    TwoDiff(a.x, d.x, adx, e0);
    TwoDiff(a.y, d.y, ady, e1);
    TwoDiff(b.x, d.x, bdx, e2);
    TwoDiff(b.y, d.y, bdy, e3);
    TwoDiff(c.x, d.x, cdx, e4);
    TwoDiff(c.y, d.y, cdy, e5);
    if (e0 == 0.0 && e1 == 0.0 && e2 == 0.0 && e3 == 0.0 && e4 == 0.0 && e5 == 0.0)
      return InCircleSignOfExactDifferences(adx, ady, bdx, bdy, cdx, cdy);
  }
  const Expansion<2> adx = Difference(a.x, d.x), ady = Difference(a.y, d.y);
  const Expansion<2> bdx = Difference(b.x, d.x), bdy = Difference(b.y, d.y);
  const Expansion<2> cdx = Difference(c.x, d.x), cdy = Difference(c.y, d.y);

  // lift(u) = ux^2 + uy^2; cross(u, v) = ux*vy - uy*vx.
  auto lift = [](const Expansion<2>& x, const Expansion<2>& y) {
    Expansion<8> xx, yy;
    Product(x, x, xx);
    Product(y, y, yy);
    Expansion<16> r;
    Sum(xx, yy, r);
    return r;
  };
  auto cross = [](const Expansion<2>& ux, const Expansion<2>& uy, const Expansion<2>& vx, const Expansion<2>& vy) {
    Expansion<8> p, q;
    Product(ux, vy, p);
    Product(uy, vx, q);
    Negate(q);
    Expansion<16> r;
    Sum(p, q, r);
    return r;
  };
  const Expansion<16> alift = lift(adx, ady), blift = lift(bdx, bdy), clift = lift(cdx, cdy);
  const Expansion<16> bc = cross(bdx, bdy, cdx, cdy);
  const Expansion<16> ca = cross(cdx, cdy, adx, ady);
  const Expansion<16> ab = cross(adx, ady, bdx, bdy);
  Expansion<512> pa, pb, pc;
  Expansion<1024> pab;
  Expansion<1536> det;
  Product(alift, bc, pa);
  Product(blift, ca, pb);
  Product(clift, ab, pc);
  Sum(pa, pb, pab);
  Sum(pab, pc, det);
  return Sign(det);
}
