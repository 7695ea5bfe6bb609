// Synthetic terrain. Everything is computed in unit coordinates (u, v) over
// the square. Transcendental functions are avoided on purpose: their last
// bit differs between C libraries, and the demo's output should not.
//   - hills: compact bumps h·(1 − d²/r²)³, smooth (C²) and zero beyond r;
//   - valley: a meandering line whose centre follows a sine-like wave made
//     of parabola halves; near it the relief is pulled down to a floor that
//     falls towards the west;
//   - texture: two octaves of value noise on a hashed lattice, blended with
//     smoothstep.
#include "synthetic_terrain.h"

#include <cmath>

namespace tin {

namespace {

struct Hill {
  double u, v, radius, height;
};

constexpr Hill c_hills[] = {
    {0.24, 0.74, 0.22, 820.0}, {0.70, 0.82, 0.17, 640.0}, {0.82, 0.28, 0.19, 560.0},
    {0.33, 0.22, 0.14, 380.0}, {0.56, 0.58, 0.10, 300.0}, {0.10, 0.38, 0.10, 240.0},
    {0.90, 0.60, 0.08, 200.0}, {0.48, 0.05, 0.11, 220.0}, {0.05, 0.92, 0.12, 420.0},
};

double Fraction(double t) { return t - std::floor(t); }

// Period 1, range [−1, 1], shaped like sin(2πt): two parabola halves.
double Wave(double t) {
  const double u = Fraction(t);
  return u < 0.5 ? 16.0 * u * (0.5 - u) : -16.0 * (u - 0.5) * (1.0 - u);
}

double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

double Lattice(std::uint64_t seed, std::int64_t i, std::int64_t j) {
  SplitMix64 hash(seed ^ (static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull) ^
                  (static_cast<std::uint64_t>(j) * 0xC2B2AE3D27D4EB4Full));
  return hash.NextDouble() * 2.0 - 1.0;
}

double ValueNoise(std::uint64_t seed, double u, double v) {
  const double fu = std::floor(u), fv = std::floor(v);
  const auto i = static_cast<std::int64_t>(fu);
  const auto j = static_cast<std::int64_t>(fv);
  const double su = Smooth(u - fu), sv = Smooth(v - fv);
  const double a = Lattice(seed, i, j), b = Lattice(seed, i + 1, j);
  const double c = Lattice(seed, i, j + 1), d = Lattice(seed, i + 1, j + 1);
  const double bottom = a + (b - a) * su;
  const double top = c + (d - c) * su;
  return bottom + (top - bottom) * sv;
}

}  // namespace

double SyntheticElevation(const SyntheticTerrainOptions& options, double x, double y) {
  const double u = (x - options.originX) / options.size;
  const double v = (y - options.originY) / options.size;

  double z = 110.0 + 90.0 * v;
  for (const Hill& hill : c_hills) {
    const double du = u - hill.u, dv = v - hill.v;
    const double q = (du * du + dv * dv) / (hill.radius * hill.radius);
    if (q < 1.0) {
      const double w = 1.0 - q;
      z += hill.height * w * w * w;
    }
  }
  z += 60.0 * ValueNoise(options.seed, u * 7.0, v * 7.0) +
       22.0 * ValueNoise(options.seed + 1, u * 19.0, v * 19.0) +
       7.0 * ValueNoise(options.seed + 2, u * 53.0, v * 53.0);

  // The valley: its centre winds about v = 0.48; its half-width is 0.08.
  const double centre = 0.48 + 0.11 * Wave(1.3 * u + 0.15) + 0.04 * Wave(3.7 * u);
  const double d = (v - centre) / 0.08;
  if (d * d < 1.0) {
    const double w = 1.0 - d * d;
    const double pull = w * w;
    const double floor = 35.0 + 45.0 * u;
    z = floor + (z - floor) * (1.0 - pull);
  }
  return z;
}

std::vector<InputLine> SyntheticBreaklines(const SyntheticTerrainOptions& options) {
  InputLine stream;
  stream.breaks = true;
  stream.tag = 1;
  stream.feature = 1;
  // From the west edge to the east edge, one vertex per 2% of the side.
  constexpr int c_streamVertices = 49;
  for (int i = 0; i < c_streamVertices; ++i) {
    const double u = 0.02 + 0.96 * i / (c_streamVertices - 1);
    const double v = 0.48 + 0.11 * Wave(1.3 * u + 0.15) + 0.04 * Wave(3.7 * u);
    stream.vertices.push_back(
        LineVertex{options.originX + u * options.size, options.originY + v * options.size, 35.0 + 45.0 * u});
  }
  InputLine road;
  road.tag = 2;
  road.feature = 2;
  const double nan = std::nan("");
  const double corners[4][2] = {{0.15, 0.12}, {0.38, 0.30}, {0.62, 0.66}, {0.90, 0.85}};
  for (const auto& c : corners)
    road.vertices.push_back(LineVertex{options.originX + c[0] * options.size, options.originY + c[1] * options.size, nan});
  return {stream, road};
}

std::vector<PointXYZ> GenerateSyntheticTerrain(const SyntheticTerrainOptions& options) {
  std::vector<PointXYZ> points;
  points.reserve(static_cast<std::size_t>(options.count));
  SplitMix64 random(options.seed);
  for (std::uint64_t k = 0; k < options.count; ++k) {
    const double x = options.originX + random.NextDouble() * options.size;
    const double y = options.originY + random.NextDouble() * options.size;
    const double jitter = (random.NextDouble() * 2.0 - 1.0) * options.jitter;
    points.push_back({x, y, static_cast<float>(SyntheticElevation(options, x, y) + jitter)});
  }
  return points;
}

}  // namespace tin
