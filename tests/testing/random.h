// The random numbers of the tests: a 64-bit linear congruential generator
// (Knuth's MMIX constants) with a fixed, per-test seed, so that a failing
// case repeats on every machine and standard library (std::uniform_real_
// distribution is not specified to the bit).
#pragma once

#include <cstdint>

namespace tessaron::testing {

class TestRandom {
 public:
  explicit TestRandom(std::uint64_t seed) : m_state(seed) {}
  // Uniform in [0, 1), 53 random bits.
  double Next() {
    m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(m_state >> 11) / 9007199254740992.0;
  }
  // Uniform in [lo, hi).
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Next(); }
  // Uniform in 0 .. n-1.
  int Below(int n) { return static_cast<int>(Next() * n); }

 private:
  std::uint64_t m_state;
};

}  // namespace tessaron::testing
