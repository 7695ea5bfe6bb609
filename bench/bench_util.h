// Helpers shared by the benchmark programs.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace tessaron::bench {

// Peak resident set size of the process so far, in bytes.
inline double PeakRssBytes() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) * 1024.0;
}

// Current resident set size, in bytes (from /proc/self/statm).
inline double CurrentRssBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long pages = 0, resident = 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<double>(resident) * 4096.0;
}

// FNV-1a over the bytes of values, chained: a digest of what a run wrote,
// for telling two versions' records apart. Values must have no padding.
class Fnv1a {
 public:
  template <typename T>
  void Add(const T& value) {
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i) m_hash = (m_hash ^ p[i]) * 0x100000001b3ull;
  }
  // A channel: its count, then every element.
  template <typename A>
  void AddArray(A& a) {
    Add(a.GetCount());
    for (int i = 1; i <= a.GetCount(); ++i) Add(a.GetElement(i));
  }
  // The low 52 bits, exact in a benchmark counter (a double).
  double Value52() const { return static_cast<double>(m_hash & ((1ull << 52) - 1)); }
  std::string Hex() const {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(m_hash));
    return text;
  }

 private:
  uint64_t m_hash = 0xcbf29ce484222325ull;
};

}  // namespace tessaron::bench
