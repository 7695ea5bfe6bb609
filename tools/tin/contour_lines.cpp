// The levels are traced in groups of consecutive levels, each group by a
// contour generator of its own on one of the threads (the generators only
// read the engine); the lines are copied out level by level and handed to
// the sink on the caller's thread in level order, a group's levels as soon as
// they are traced once the groups before it are done, so that writing keeps
// pace with the tracing rather than waiting for whole groups. The groups
// depend on the TIN and the levels alone, so the lines and their order are
// the same whatever the thread count (a group's first level starts its lines
// from other triangles than a level traced after its neighbour below, so
// the grouping shows in the output): they share out the triangles crossed,
// counted per level, rather than the levels, since the levels in the thick
// of the elevations cross many times more triangles than those near the
// ends. Before the tracing, one pass over the triangles on every thread
// sorts them into all the groups' trees at once.
#include "contour_lines.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "geojson_writer.h"
#include "parallel.h"
#include "progress.h"

namespace tin {

namespace {
// Levels are traced in about this many groups, whatever the thread count:
// a few per thread on a large machine, so that the threads finish together
// although the groups' costs differ. The shared sorting makes a group cost
// little beyond its tracing.
constexpr std::size_t c_groups = 32;
// Where each group of levels starts, and the level count after the last
// (at most c_groups + 1 entries; just 0 without levels): groups of
// consecutive levels crossing about as many triangles each, every group at
// least one level while levels last.
std::vector<std::size_t> LevelGroups(const std::vector<std::uint64_t>& work) {
  if (work.empty()) return {0};
  std::uint64_t total = 0;
  for (std::uint64_t w : work) total += w + 1;  // + 1: a level costs something even where it crosses nothing
  std::vector<std::size_t> start{0};
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < work.size(); ++i) {
    sum += work[i] + 1;
    const std::size_t groupsLeft = c_groups - start.size();
    const std::size_t levelsLeft = work.size() - (i + 1);
    if (levelsLeft > 0 && groupsLeft > 0 &&
        (sum * c_groups >= total * start.size() || levelsLeft <= groupsLeft))
      start.push_back(i + 1);
  }
  start.push_back(work.size());
  return start;
}
}  // namespace

tessaron::ContourLevels MakeContourLevels(std::optional<double> interval, double base,
                                          const std::vector<double>& levels) {
  if (!levels.empty()) return tessaron::ContourLevels::At(levels);
  return tessaron::ContourLevels::Every(interval.value_or(0.0), base);
}

double NiceInterval(double zmin, double zmax, int count) {
  const double range = zmax - zmin;
  if (!(range > 0.0) || !std::isfinite(range) || count < 1) return 0.0;
  const double raw = range / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (step * power >= raw) return step * power;
  return 10.0 * power;
}

std::vector<double> ContourLevelValues(tessaron::Tin& tin, const tessaron::ContourLevels& levels) {
  std::vector<double> values = levels.levels;
  // Beyond the generator's limit the C++ layer refuses the levels, naming
  // the TIN and the count: its error is the one to report.
  if (values.size() > static_cast<std::size_t>(TinContour::c_maxLevels)) tin.Contours(levels);
  if (!values.empty()) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
  }
  if (!(levels.interval > 0.0) || !std::isfinite(levels.interval)) return values;
  // The generator's own series, so that the levels are its to the bit.
  TinContour series(&tin.engine());
  double interval = levels.interval;
  series.SetEnvironment(TINCNT_Interval, &interval);
  values = series.SeriesLevels(levels.base);
  if (values.empty() && series.GetLevelsAsked() > TinContour::c_maxLevels) tin.Contours(levels);
  return values;
}

namespace {

using LineSink = std::function<void(double level, std::span<const GeoPosition> line)>;
using LinePreparer = std::function<std::string(double level, std::span<const GeoPosition> line)>;
using PreparedSink = std::function<void(std::string_view prepared)>;

// ForEachContour, or with `prepare` ForEachPreparedContour (then `sink` is
// not called).
ContourStats TraceContours(tessaron::Tin& tin, const tessaron::ContourLevels& levels,
                           const std::optional<std::array<double, 4>>& box, const LineSink& sink,
                           const LinePreparer& prepare, const PreparedSink& write, int threads, bool quiet) {
  struct Line {
    double level;
    std::size_t vertices;
    std::vector<GeoPosition> positions;  // without `prepare`
    std::string prepared;                // with it
  };
  std::optional<XYbox> area;
  if (box) area = XYbox{(*box)[0], (*box)[1], (*box)[2], (*box)[3]};
  const std::vector<double> values = ContourLevelValues(tin, levels);
  // The generators only read the engine once its channels are in memory.
  tin.engine().LoadSearchChannels();
  const int threadCount = ResolveThreads(threads);
  // The triangles are sorted into every group's tree at once, on all
  // threads, before the groups are traced.
  TinContourGroups sorted(&tin.engine(), values);
  const std::size_t parts = static_cast<std::size_t>(sorted.PartCount());
  auto noProgress = [](std::size_t) {};
  RunParallel(threadCount, parts, [&](std::size_t part) { sorted.Measure(static_cast<int32_t>(part)); }, noProgress);
  const std::vector<std::size_t> groupStart = LevelGroups(sorted.TrianglesPerLevel());
  sorted.Split(groupStart);
  RunParallel(threadCount, parts, [&](std::size_t part) { sorted.Sort(static_cast<int32_t>(part)); }, noProgress);
  const std::size_t groups = groupStart.size() - 1;

  ContourStats stats;
  std::mutex mutex;
  std::condition_variable traced;  // lines are ready, or the tracing has stopped
  // A group's lines, level by level as they are traced, so that the sink
  // takes a group on while it is still being traced rather than after.
  struct GroupLines {
    std::vector<std::vector<Line>> levels;  // traced, not yet handed on
    bool finished = false;
  };
  std::vector<GroupLines> ready(groups);
  std::size_t handed = 0;
  bool levelCounted = false;
  double lastLevel = 0.0;
  Progress bar("Contouring", values.size(), quiet);
  // Hands on the lines ready in order; true once every group is handed on,
  // false when the next lines are not traced yet.
  auto handOnReady = [&]() {
    for (;;) {
      std::vector<std::vector<Line>> taken;
      bool finished;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (handed == groups) return true;
        taken.swap(ready[handed].levels);
        finished = ready[handed].finished;
      }
      if (taken.empty() && !finished) return false;
      for (const std::vector<Line>& lines : taken)
        for (const Line& line : lines) {
          if (!levelCounted || line.level != lastLevel) {
            ++stats.levels;
            levelCounted = true;
            lastLevel = line.level;
          }
          ++stats.lines;
          stats.vertices += line.vertices;
          if (prepare) write(line.prepared);
          else sink(line.level, line.positions);
        }
      // Taken with the flag set: nothing of the group is left.
      if (finished) {
        ++handed;
        bar.Update(groupStart[handed]);
      }
    }
  };
  std::atomic<bool> abandoned{false};  // the sink failed: the tracing stops
  auto trace = [&](std::size_t group) {
    auto handOver = [&](std::vector<Line>& lines, bool finished) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!lines.empty()) ready[group].levels.push_back(std::move(lines));
        ready[group].finished = finished;
      }
      lines.clear();
      traced.notify_one();
    };
    std::vector<Line> lines;
    std::vector<GeoPosition> scratch;
    if (!abandoned)
      for (const tessaron::ContourLine& line : tin.Contours(sorted, group, area)) {
        if (!lines.empty() && line.level != lines.back().level) {
          if (abandoned) break;
          handOver(lines, false);
        }
        Line& copy = lines.emplace_back(Line{line.level, line.vertices.size(), {}, {}});
        std::vector<GeoPosition>& positions = prepare ? scratch : copy.positions;
        positions.resize(line.vertices.size());
        for (std::size_t i = 0; i < line.vertices.size(); ++i) positions[i] = {line.vertices[i].x, line.vertices[i].y};
        if (prepare) copy.prepared = prepare(line.level, positions);
      }
    handOver(lines, true);
  };
  if (threadCount <= 1) {
    RunParallel(1, groups, trace, [&](std::size_t) { handOnReady(); });
    handOnReady();
    return stats;
  }
  // The caller's thread only hands the lines on (the sink, a file being
  // written, is often as slow as the tracing): the tracing runs on threads
  // of its own, so that writing overlaps it instead of following it.
  std::exception_ptr failure;
  bool stopped = false;
  std::thread tracer([&] {
    try {
      RunParallel(threadCount, groups, trace, [](std::size_t) {});
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopped = true;
    }
    traced.notify_one();
  });
  try {
    while (!handOnReady()) {
      std::unique_lock<std::mutex> lock(mutex);
      auto pending = [&] { return handed < groups && (ready[handed].finished || !ready[handed].levels.empty()); };
      traced.wait(lock, [&] { return stopped || pending(); });
      if (stopped && !pending()) break;
    }
  } catch (...) {
    abandoned = true;
    tracer.join();
    throw;
  }
  tracer.join();
  if (failure) std::rethrow_exception(failure);
  handOnReady();
  return stats;
}

}  // namespace

ContourStats ForEachContour(tessaron::Tin& tin, const tessaron::ContourLevels& levels,
                            const std::optional<std::array<double, 4>>& box, const LineSink& sink, int threads,
                            bool quiet) {
  return TraceContours(tin, levels, box, sink, nullptr, nullptr, threads, quiet);
}

ContourStats ForEachPreparedContour(tessaron::Tin& tin, const tessaron::ContourLevels& levels,
                                    const std::optional<std::array<double, 4>>& box, const LinePreparer& prepare,
                                    const PreparedSink& write, int threads, bool quiet) {
  return TraceContours(tin, levels, box, nullptr, prepare, write, threads, quiet);
}

ContourStats WriteContourGeoJson(tessaron::Tin& tin, const tessaron::ContourLevels& levels,
                                 const std::optional<std::array<double, 4>>& box, std::ostream& out, int threads,
                                 bool quiet) {
  GeoJsonWriter json(out);
  const ContourStats stats = ForEachPreparedContour(
      tin, levels, box,
      [](double level, std::span<const GeoPosition> line) {
        const GeoProperty elevation("elevation", level);
        return GeoJsonWriter::LineStringText(line, GeoProperties(&elevation, 1));
      },
      [&](std::string_view text) { json.WriteFeatureText(text); }, threads, quiet);
  json.Finish();
  return stats;
}

}  // namespace tin
