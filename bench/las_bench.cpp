// LAS reading throughput: a file of point format 6 (the common 1.4 record)
// and one of format 1 (the common 1.2 record), read whole through the
// tool's reader into the points the builder takes. The file is written once
// and stays in the page cache, so the figure is the decoding rate, not the
// disk's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "bench_util.h"
#include "las_reader.h"
#include "las_test_writer.h"

namespace {

// The name holds only the process id and the format, so two calls with the same format share one
// path, whatever their version or point count; a caller must be done with its file before the next
// call.
std::string MakeFile(int versionMinor, int format, int points) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("las_bench_" + std::to_string(::getpid()) + "_" + std::to_string(format) + ".las"))
                               .string();
  tin::testing::LasTestFile file;
  file.versionMinor = versionMinor;
  file.pointFormat = format;
  file.offset[0] = 500000;
  file.offset[1] = 5400000;
  // Seeding by format gives the same coordinates on every call, so the filtered and unfiltered
  // format 6 runs read equal points at equal counts.
  std::mt19937_64 random(format);
  std::uniform_real_distribution<double> u(0.0, 1000.0);
  file.points.reserve(static_cast<std::size_t>(points));
  // Braces evaluate left to right, so x, y and z take successive draws; z stays between 200 and
  // 300. The fourth value cycles with i: 2, 3, 4, 5, then 2 again at i = 4.
  for (int i = 0; i < points; ++i)
    file.points.push_back({500000 + u(random), 5400000 + u(random), 200 + u(random) / 10, 2 + i % 4, 1, 1});
  tin::testing::WriteLasFile(path, tin::testing::EncodeLas(file));
  return path;
}

void ReadLas(benchmark::State& state, int versionMinor, int format) {
  const int points = static_cast<int>(state.range(0));
  const std::string path = MakeFile(versionMinor, format, points);
  const auto bytes = std::filesystem::file_size(path);
  // This untimed read checks the count first, so a short or overlong result ends the run before
  // any rate is reported.
  if (tin::ReadLasPoints(path).points.size() != static_cast<std::size_t>(points)) {
    state.SkipWithError("wrong point count");
    return;
  }
  for (auto _ : state) {
    // The result lives for one iteration, so the time includes allocating and freeing its points.
    auto result = tin::ReadLasPoints(path);
    benchmark::DoNotOptimize(result.points.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * points);
  state.counters["peak_rss_MB"] = tessaron::bench::PeakRssBytes() / 1e6;
  std::filesystem::remove(path);
}

void ReadFormat6(benchmark::State& state) { ReadLas(state, 4, 6); }
void ReadFormat1(benchmark::State& state) { ReadLas(state, 2, 1); }

void ReadFormat6Filtered(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const std::string path = MakeFile(4, 6, points);
  const auto bytes = std::filesystem::file_size(path);
  tin::LasReadOptions options;
  // Options are built before the loop to keep the class parsing out of the timing.
  options.classes = tin::ParseLasClasses("2");
  options.lastReturnOnly = true;
  for (auto _ : state) {
    auto result = tin::ReadLasPoints(path, options);
    benchmark::DoNotOptimize(result.points.data());
  }
  // Bytes count the whole file, including records the filter drops, which keeps the rate
  // comparable with ReadFormat6.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  std::filesystem::remove(path);
}

// The arguments are point counts: 65,536 and 4,194,304.
BENCHMARK(ReadFormat6)->Arg(1 << 16)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadFormat1)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadFormat6Filtered)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
