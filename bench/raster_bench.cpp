// Writing a 4000 x 4000 elevation grid (a smooth terrain with a nodata
// margin) as GeoTIFF, Cloud Optimized GeoTIFF and ASCII grid: what the
// format costs on top of sampling the surface.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "raster_writer.h"

namespace {

constexpr int c_size = 4000;

// Built on the first call and then shared by the three benchmarks; Write fetches it before its
// loop, so the sine and cosine work is never timed.
const std::vector<float>& Terrain() {
  static const std::vector<float> values = [] {
    std::vector<float> v(static_cast<std::size_t>(c_size) * c_size);
    for (int r = 0; r < c_size; ++r)
      for (int c = 0; c < c_size; ++c) {
        // A band 100 cells wide on each side becomes NaN, which leaves 3800 x 3800 of the 4000 x
        // 4000 cells, about 90 percent, with an elevation.
        const bool margin = r < 100 || c < 100 || r >= c_size - 100 || c >= c_size - 100;
        v[static_cast<std::size_t>(r) * c_size + c] =
            margin ? std::numeric_limits<float>::quiet_NaN()
                   : static_cast<float>(400.0 + 80.0 * std::sin(c * 0.004) * std::cos(r * 0.003) + 0.01 * c);
      }
    return v;
  }();
  return values;
}

void Write(benchmark::State& state, const char* extension, bool cog) {
  const std::vector<float>& values = Terrain();
  // The process id keeps two runs at the same time from writing to one file.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("raster_bench_" + std::to_string(::getpid()) + extension))
                               .string();
  const tin::RasterGeometry grid{c_size, c_size, 500000.0, 5304000.0, 1.0};
  const tin::Crs crs = tin::Crs::FromEpsg(25832);
  tin::RasterWriteOptions options;
  options.cog = cog;
  // Each pass writes to the same path, so the size read below is that of one grid, however many
  // iterations ran.
  for (auto _ : state) tin::WriteRaster(path, grid, values, crs, options);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * c_size * c_size);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
  // replace_extension changes prj in place and returns it. Removing a path that does not exist is
  // no error, so this line serves all three formats.
  std::filesystem::path prj = path;
  std::filesystem::remove(prj.replace_extension(".prj"));
}

void GeoTiff(benchmark::State& state) { Write(state, ".tif", false); }
void CloudOptimizedGeoTiff(benchmark::State& state) { Write(state, ".tif", true); }
void AsciiGrid(benchmark::State& state) { Write(state, ".asc", false); }

// Rates follow wall-clock time, which includes waits for the disk that CPU time would leave out.
BENCHMARK(GeoTiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CloudOptimizedGeoTiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AsciiGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
