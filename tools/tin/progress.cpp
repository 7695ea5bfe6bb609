// The bar is redrawn in place with '\r' and erased with spaces at the end.
// Update() may be called once per element: the number of calls between two
// looks at the clock doubles while looks come too early and halves when
// they come late, so frequent calls cost a comparison.
#include "progress.h"

#include <unistd.h>

#include <algorithm>

namespace tin {

namespace {
constexpr int c_barWidth = 30;
}

bool Progress::StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

Progress::Progress(std::string label, std::uint64_t total, bool quiet)
    : Progress(std::move(label), total, stderr, !quiet && StderrIsTerminal()) {}

Progress::Progress(std::string label, std::uint64_t total, std::FILE* stream, bool enabled)
    : m_label(std::move(label)), m_total(total), m_stream(stream), m_enabled(enabled) {
  m_lastDraw = std::chrono::steady_clock::now();
}

Progress::~Progress() { Finish(); }

void Progress::Update(std::uint64_t done) {
  if (!m_enabled) return;
  if (++m_calls < m_nextCheck) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - m_lastDraw < c_redrawInterval && m_drawn) {
    m_stride = std::min<std::uint64_t>(m_stride * 2, 4096);
    m_nextCheck = m_calls + m_stride;
    return;
  }
  m_lastDraw = now;
  m_stride = std::max<std::uint64_t>(m_stride / 2, 1);
  m_nextCheck = m_calls + m_stride;
  Draw(done);
}

void Progress::Draw(std::uint64_t done) {
  if (m_total > 0) {
    const double share = std::min(1.0, static_cast<double>(done) / static_cast<double>(m_total));
    const int filled = static_cast<int>(share * c_barWidth);
    std::fprintf(m_stream, "\r%s [%.*s%*s] %3d%%", m_label.c_str(), filled,
                 "##############################", c_barWidth - filled, "",
                 static_cast<int>(share * 100.0));
  } else {
    std::fprintf(m_stream, "\r%s %llu", m_label.c_str(), static_cast<unsigned long long>(done));
  }
  std::fflush(m_stream);
  m_drawn = true;
}

void Progress::Finish() {
  if (!m_enabled || !m_drawn) return;
  const int width = static_cast<int>(m_label.size()) + c_barWidth + 16;
  std::fprintf(m_stream, "\r%*s\r", width, "");
  std::fflush(m_stream);
  m_drawn = false;
}

}  // namespace tin
