// The deterministic synthetic terrain of `tin demo`.
//
// Points are scattered uniformly over a square by a splitmix64 generator
// with a fixed seed; their elevation comes from a handful of hills, a
// winding valley across the square, a smooth value-noise texture and a
// little per-point jitter. The elevation function uses only +, −, ×, ÷,
// sqrt and floor (all correctly rounded in IEEE arithmetic), so the same
// options give bit-identical points on every platform.
#pragma once

#include <cstdint>
#include <vector>

#include "line_reader.h"
#include "point_reader.h"

namespace tin {

// splitmix64 (Steele, Lea, Flood 2014): tiny, fast, and its output depends
// only on integer arithmetic.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : m_state(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1), 53 random bits.
  double NextDouble() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

 private:
  std::uint64_t m_state;
};

struct SyntheticTerrainOptions {
  std::uint64_t count = 300000;
  double originX = 0.0;  // south-west corner
  double originY = 0.0;
  double size = 10000.0;  // side of the square, in ground units
  std::uint64_t seed = 0x5445535341524F4Eull;
  // Amplitude of the per-point jitter; 0 gives a surface that Elevation()
  // reproduces exactly (for tests).
  double jitter = 0.25;
};

// The noise-free surface at (x, y), in the same units as size: about 0 to
// 1200 over the default square, with the valley floor between 35 and 80.
double SyntheticElevation(const SyntheticTerrainOptions& options, double x, double y);

std::vector<PointXYZ> GenerateSyntheticTerrain(const SyntheticTerrainOptions& options = {});

// Breaklines of the terrain: the stream along the valley's centre line,
// at the valley floor's elevation (a breaking line, tag 1), and a road
// across the square without elevations, so that it lies on the surface
// (tag 2). Both come from the same arithmetic as the surface.
std::vector<InputLine> SyntheticBreaklines(const SyntheticTerrainOptions& options = {});

}  // namespace tin
