/*
 * Turns durations, sizes, rates and floats into short text in fixed stack buffers. The summary
 * formats round through snprintf, while the float functions use to_chars, whose shortest form
 * reads back as the same value. No state is shared.
 */
#include "report.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tin {

// The decimals are picked before rounding, so 9.996 still takes the two-decimal form and prints as
// "10.00 s".
std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, seconds < 1.0 ? "%.3f s" : (seconds < 10.0 ? "%.2f s" : "%.1f s"), seconds);
  return text;
}

std::string FormatBytes(std::uint64_t bytes) {
  char text[32];
  if (bytes < 1000) std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
  else if (bytes < 1000000) std::snprintf(text, sizeof text, "%.1f kB", bytes / 1e3);
  else if (bytes < 1000000000) std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  else std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
  return text;
}

std::string FormatRate(double count, double seconds, const std::string& unit) {
  // Written as a negation so that a NaN duration, like zero or a negative one, gives the dash
  // instead of a division.
  if (!(seconds > 0.0)) return "- " + unit + "/s";
  const double rate = count / seconds;
  char text[64];
  if (rate >= 1e6) std::snprintf(text, sizeof text, "%.2f M %s/s", rate / 1e6, unit.c_str());
  else if (rate >= 1e3) std::snprintf(text, sizeof text, "%.1f k %s/s", rate / 1e3, unit.c_str());
  else std::snprintf(text, sizeof text, "%.0f %s/s", rate, unit.c_str());
  return text;
}

std::string FormatNumber(double value, int digits) {
  if (!std::isfinite(value)) return "nan";
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

std::string FloatText(float value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

double FloatAsDecimal(float value) {
  if (!std::isfinite(value)) return value;
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  // from_chars leaves its target alone on failure, so the plainly widened float is the fallback.
  double result = value;
  std::from_chars(text, written.ptr, result);
  return result;
}

}  // namespace tin
