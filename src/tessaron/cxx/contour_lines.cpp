// Contour lines as a range over the generator's protocol: prepare, then per
// level the start triangles, each traced into a line, then the next level.
// The generator's box only preselects the triangles that overlap it, so the
// lines are also cut at the box here to honour it exactly.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "tessaron/core/tessaron.h"
#include "tessaron/cxx/contour_lines_internal.h"
#include "tessaron/cxx/tin.h"
#include "tessaron/products/contour.h"

namespace tessaron {

namespace internal {

std::vector<std::vector<DDpoint>> ClipPolyline(std::span<const DDpoint> line, const XYbox& box) {
  std::vector<std::vector<DDpoint>> pieces;
  std::vector<DDpoint> current;
  auto flush = [&] {
    if (current.size() >= 2) pieces.push_back(std::move(current));
    current.clear();
  };
  for (std::size_t i = 1; i < line.size(); ++i) {
    const DDpoint a = line[i - 1], b = line[i];
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.xmin, box.xmax - a.x, a.y - box.ymin, box.ymax - a.y};
    bool inside = true;
    for (int k = 0; k < 4 && inside; ++k) {
      // Parallel to this side there is no crossing to divide for: a negative q is wholly outside,
      // while zero, on the side itself, counts as inside.
      if (p[k] == 0.0) {
        if (q[k] < 0.0) inside = false;
      } else {
        // With negative p the segment enters across this side and can only raise t0; with positive
        // p it leaves and can only lower t1. Once the two would pass each other, nothing of it is
        // inside.
        const double r = q[k] / p[k];
        if (p[k] < 0.0) {
          if (r > t1) inside = false;
          else if (r > t0) t0 = r;
        } else {
          if (r < t0) inside = false;
          else if (r < t1) t1 = r;
        }
      }
    }
    if (!inside) {
      flush();
      continue;
    }
    // An uncut end is copied, not computed, since a.x + 1.0 * dx may round away from b.x and Show
    // compares the end points exactly to tell a closed line.
    const DDpoint from = t0 == 0.0 ? a : DDpoint{a.x + t0 * dx, a.y + t0 * dy};
    const DDpoint to = t1 == 1.0 ? b : DDpoint{a.x + t1 * dx, a.y + t1 * dy};
    // A piece under way already ends at this segment's start, because a cut at t1 flushes it.
    if (current.empty()) current.push_back(from);
    current.push_back(to);
    if (t1 < 1.0) flush();  // left the box inside this segment
  }
  flush();
  return pieces;
}

}  // namespace internal

struct ContourRange::State {
  explicit State(Tessaron* engine) : contour(engine) {}

  TinContour contour;
  std::filesystem::path path;  // named in errors
  std::optional<XYbox> box;
  // Stays true until Begin accepts a preparation, so Finish makes no PostContouring call for a
  // refused one.
  bool done = true;
  bool firstOfLevel = true;
  double level = 0.0;
  std::vector<DDpoint> vertices;
  std::vector<std::vector<DDpoint>> pieces;
  std::size_t nextPiece = 0;
  // Its `vertices` only view the buffer above or one of `pieces`, so a line handed out holds until
  // the next step and no longer.
  ContourLine current{};

  // Reached from the end of the levels, a storage failure and the range's destructor; the flag
  // keeps these from repeating PostContouring.
  void Finish() {
    if (!done) contour.PostContouring();
    done = true;
  }

  // After a preparation: a refusal for the count is an error; any other
  // means no level lies within the surface.
  void Begin(int ready);

  void Show(std::span<const DDpoint> line) {
    current.level = level;
    current.vertices = line;
    current.closed = line.size() >= 3 && line.front().x == line.back().x && line.front().y == line.back().y;
  }

  // Moves `current` to the next line; false (and finished) after the last.
  bool Step() {
    try {
      return Advance();
    } catch (TinFdsException e) {
      Finish();
      // The iterator's comparison takes an empty span as the end, so a loop that catches the error
      // does not go on to a stale line.
      current.vertices = {};
      throw Error(path, DescribeStorageFailure(e));
    }
  }

  // Pieces left from the last clipped line go first, then the level's next start triangle, then
  // the next level. Each `continue` returns to that order, so a line clipped to nothing just leads
  // to the next triangle.
  bool Advance() {
    while (!done) {
      if (nextPiece < pieces.size()) {
        Show(pieces[nextPiece++]);
        return true;
      }
      // The argument 0 opens the search at a new level and 1 resumes it; a returned 0 means the
      // level is used up.
      const int32_t t = contour.FindStartTriangle(firstOfLevel ? 0 : 1);
      firstOfLevel = false;
      if (t == 0) {
        level = contour.PrepareNextElevation();
        firstOfLevel = true;
        if (level == FLT_MAX) Finish();
        continue;
      }
      const int n = contour.FollowContour(t, level);
      if (n < 2) continue;
      vertices.resize(static_cast<std::size_t>(n));
      contour.GetContourVertices(vertices.data(), nullptr);
      // A level that only touches the surface at a node (a pit or a peak
      // exactly at the level) traces to that node alone: no line.
      if (std::all_of(vertices.begin(), vertices.end(),
                      [&](const DDpoint& p) { return p.x == vertices[0].x && p.y == vertices[0].y; }))
        continue;
      if (box) {
        pieces = internal::ClipPolyline(vertices, *box);
        nextPiece = 0;
        continue;
      }
      Show(vertices);
      return true;
    }
    return false;
  }
};

ContourRange::ContourRange(std::unique_ptr<State> state) : m_state(std::move(state)) {}
ContourRange::ContourRange(ContourRange&&) noexcept = default;
ContourRange& ContourRange::operator=(ContourRange&&) noexcept = default;
ContourRange::~ContourRange() {
  if (m_state) m_state->Finish();
}

ContourRange::iterator ContourRange::begin() {
  // Steps only when no line is current, so a second begin() gives the line already reached instead
  // of skipping it.
  if (m_state && !m_state->done && m_state->current.vertices.empty()) m_state->Step();
  return iterator(this);
}

const ContourLine& ContourRange::iterator::operator*() const { return m_range->m_state->current; }

ContourRange::iterator& ContourRange::iterator::operator++() {
  if (!m_range->m_state->Step()) m_range->m_state->current.vertices = {};
  return *this;
}

bool ContourRange::iterator::operator==(std::default_sentinel_t) const {
  return m_range == nullptr || !m_range->m_state || m_range->m_state->current.vertices.empty();
}

namespace {

Error TooManyLevels(const std::filesystem::path& path, double count) {
  char text[96];
  std::snprintf(text, sizeof text, "too many contour levels: %.0f, at most %d", count, TinContour::c_maxLevels);
  return Error(path, text, TinInvalidArgument);
}

}  // namespace

// A refusal within the limit leaves `done` true, which makes an empty range. `done` must be
// cleared before the FLT_MAX test, or Finish would skip PostContouring.
void ContourRange::State::Begin(int ready) {
  if (!ready && contour.GetLevelsAsked() > TinContour::c_maxLevels) throw TooManyLevels(path, contour.GetLevelsAsked());
  if (ready) {
    done = false;
    level = contour.GetCurrentLevel();
    if (level == FLT_MAX) Finish();
  }
}

ContourRange Tin::Contours(const ContourLevels& levels, std::optional<XYbox> box) {
  auto state = std::make_unique<ContourRange::State>(m_engine.get());
  state->box = box;
  state->path = m_path;
  int ready = 0;
  try {
    // Checked before the size is narrowed to int. The Error thrown here is not a TinFdsException,
    // so it passes the handler below unchanged.
    if (levels.levels.size() > static_cast<size_t>(TinContour::c_maxLevels))
      throw TooManyLevels(m_path, static_cast<double>(levels.levels.size()));
    if (!levels.levels.empty()) {
      std::vector<double> list = levels.levels;
      std::sort(list.begin(), list.end());
      ready = state->contour.PreContouringElevList(static_cast<int>(list.size()), list.data());
    } else if (levels.interval > 0.0 && std::isfinite(levels.interval)) {
      double interval = levels.interval;
      state->contour.SetEnvironment(TINCNT_Interval, &interval);
      XYbox area = box.value_or(XYbox{});
      ready = state->contour.PreContouring(0.0, levels.base, box ? &area : nullptr);
    }
    state->Begin(ready);
  } catch (TinFdsException e) {
    throw Error(m_path, DescribeStorageFailure(e));
  }
  return ContourRange(std::move(state));
}

ContourRange Tin::Contours(const TinContourGroups& groups, std::size_t group, std::optional<XYbox> box) {
  // Engines are compared by address, so groups made for another TIN with equal contents are
  // refused too.
  if (groups.Engine() != m_engine.get())
    throw Error(m_path, "contour levels sorted for another TIN", TinInvalidArgument);
  auto state = std::make_unique<ContourRange::State>(m_engine.get());
  state->box = box;
  state->path = m_path;
  try {
    state->Begin(state->contour.PreContouringGroup(groups, group));
  } catch (TinFdsException e) {
    throw Error(m_path, DescribeStorageFailure(e));
  }
  return ContourRange(std::move(state));
}

ContourRange Tin::Contours() {
  return Contours(ContourLevels::Every(m_contourInterval, m_contourBase));
}

}  // namespace tessaron
