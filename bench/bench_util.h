// Helpers shared by the benchmark programs.
#pragma once

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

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

}  // namespace tessaron::bench
