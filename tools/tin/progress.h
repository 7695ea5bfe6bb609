// A one-line progress bar on standard error, drawn only when standard error
// is a terminal and the user did not ask for quiet; otherwise every call is
// a cheap no-op, so callers need not test.
//
//   Progress bar("Reading", totalBytes, quiet);
//   bar.Update(done);   // throttled: redraws at most every c_redrawInterval
//   bar.Finish();       // erases the line (also done by the destructor)
//
// A total of 0 means unknown: the bar shows the count instead of a share.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tin {

class Progress {
 public:
  Progress(std::string label, std::uint64_t total, bool quiet);
  // For tests: draws onto stream when enabled, whatever it is.
  Progress(std::string label, std::uint64_t total, std::FILE* stream, bool enabled);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();

  bool Enabled() const { return m_enabled; }
  void Update(std::uint64_t done);
  void Finish();

  // isatty(stderr), for callers that want to tell the same.
  static bool StderrIsTerminal();

 private:
  void Draw(std::uint64_t done);

  static constexpr std::chrono::milliseconds c_redrawInterval{100};
  std::string m_label;
  std::uint64_t m_total;
  std::FILE* m_stream;
  bool m_enabled;
  bool m_drawn = false;
  std::chrono::steady_clock::time_point m_lastDraw;
  std::uint64_t m_nextCheck = 0;  // calls below this count skip the clock
  std::uint64_t m_calls = 0;
  std::uint64_t m_stride = 1;
};

}  // namespace tin
