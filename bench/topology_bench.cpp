// The topology check beside the open it guards: a 1M-point TIN (random
// points, built in bulk, saved once) opened by the flat API with an
// automatic battery (which loads the node, triangle and edge channels and
// parks its cursors), then checked; and the C++ layer's open, which the
// tool uses, with the check inside it. The check's time as a fraction of
// the open's is the figure that matters.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <vector>

#include "tessaron/api/adjacency_api.h"
#include "tessaron/api/open_save_api.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/cxx/tin.h"

namespace {

namespace fs = std::filesystem;
constexpr int c_points = 1000000;

const fs::path& SavedTin() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tessaron-topology-bench-" + std::to_string(std::random_device{}()));
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> u(0.0, 10000.0);
    std::vector<DDDpoint> pts(c_points);
    for (DDDpoint& p : pts) p = {612000.0 + u(rng), 5800000.0 + u(rng), static_cast<float>(u(rng) * 0.01)};
    Tessaron built;
    if (built.BuildFromPoints(pts.data(), c_points) != TinOk) std::abort();
    TinFileNames* names = new TinFileNames;
    if (TIN_SaveTin(&built, d.wstring().c_str(), TinVersion90001, nullptr, 0, names) != TinOk) std::abort();
    delete names;
    return d;
  }();
  return dir;
}

Tessaron* OpenForQueries() {
  TinArg args[2];
  args[0].Init(TinArg_OpenMode, 1);
  args[1].Init(TinArg_BatterySize, -1);
  Tessaron* tin = nullptr;
  if (TIN_OpenTin(SavedTin().wstring().c_str(), args, 2, 0, &tin) != TinOk) std::abort();
  return tin;
}

void BM_OpenForQueries(benchmark::State& state) {
  for (auto _ : state) {
    Tessaron* tin = OpenForQueries();
    benchmark::DoNotOptimize(tin->m_battery);
    state.PauseTiming();
    TIN_CloseTin(tin);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenForQueries)->Unit(benchmark::kMillisecond);

void BM_CheckTopology(benchmark::State& state) {
  Tessaron* tin = OpenForQueries();
  if (TIN_CheckTopology(tin) != TinOk) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(TIN_CheckTopology(tin));
  state.SetItemsProcessed(state.iterations() * tin->m_triangleCount);
  TIN_CloseTin(tin);
}
BENCHMARK(BM_CheckTopology)->Unit(benchmark::kMillisecond);

void BM_TinOpenWithCheck(benchmark::State& state) {
  for (auto _ : state) {
    tessaron::Tin tin = tessaron::Tin::Open(SavedTin());
    benchmark::DoNotOptimize(&tin);
  }
}
BENCHMARK(BM_TinOpenWithCheck)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(SavedTin(), ec);
  return 0;
}
