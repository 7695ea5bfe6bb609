// Timing and the number formats of the tool's summaries.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tin {

class Stopwatch {
 public:
  Stopwatch() : m_start(std::chrono::steady_clock::now()) {}
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  }
  void Restart() { m_start = std::chrono::steady_clock::now(); }

 private:
  std::chrono::steady_clock::time_point m_start;
};

// "0.042 s", "1.25 s", "12.4 s".
std::string FormatSeconds(double seconds);
// "812 B", "12.3 MB" (powers of 1000).
std::string FormatBytes(std::uint64_t bytes);
// "3.1 M points/s", "950 k lines/s": count per second with its unit.
std::string FormatRate(double count, double seconds, const std::string& unit);
// A value with about `digits` significant digits, without exponent for
// everyday magnitudes ("1190.23", "0.5").
std::string FormatNumber(double value, int digits = 6);
// The shortest text that reads back as the same float ("null" when not
// finite): elevations are floats, and printing them as doubles shows digits
// they do not have.
std::string FloatText(float value);
// The double nearest to that shortest text (30.96 rather than the float's
// exact 30.960309982299805), for writers that take doubles.
double FloatAsDecimal(float value);

}  // namespace tin
