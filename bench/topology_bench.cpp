// The topology check beside the open it guards: a TIN of random points
// (1M for the figure, fewer for a smoke run), built in bulk and saved once,
// opened by the flat API with an automatic battery (which loads the node,
// triangle and edge channels and parks its cursors), then checked; and the
// C++ layer's open, which the tool uses, with the check inside it. The
// check's time as a fraction of the open's is the figure that matters.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "tessaron/api/adjacency_api.h"
#include "tessaron/api/open_save_api.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/cxx/tin.h"

namespace {

namespace fs = std::filesystem;

std::map<int, fs::path>& SavedTins() {
  static std::map<int, fs::path> tins;
  return tins;
}

const fs::path& SavedTin(int points) {
  auto found = SavedTins().find(points);
  if (found != SavedTins().end()) return found->second;
  const fs::path d = fs::temp_directory_path() / ("tessaron-topology-bench-" + std::to_string(points) + "-" +
                                                  std::to_string(std::random_device{}()));
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> u(0.0, 10000.0);
  std::vector<DDDpoint> pts(static_cast<size_t>(points));
  for (DDDpoint& p : pts) p = {612000.0 + u(rng), 5800000.0 + u(rng), static_cast<float>(u(rng) * 0.01)};
  Tessaron built;
  if (built.BuildFromPoints(pts.data(), points) != TinOk) std::abort();
  TinFileNames* names = new TinFileNames;
  if (TIN_SaveTin(&built, d.wstring().c_str(), TinVersion90001, nullptr, 0, names) != TinOk) std::abort();
  delete names;
  return SavedTins().emplace(points, d).first->second;
}

Tessaron* OpenForQueries(int points) {
  TinArg args[2];
  args[0].Init(TinArg_OpenMode, 1);
  args[1].Init(TinArg_BatterySize, -1);
  Tessaron* tin = nullptr;
  if (TIN_OpenTin(SavedTin(points).wstring().c_str(), args, 2, 0, &tin) != TinOk) std::abort();
  return tin;
}

void BM_OpenForQueries(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  SavedTin(points);
  for (auto _ : state) {
    Tessaron* tin = OpenForQueries(points);
    benchmark::DoNotOptimize(tin->m_battery);
    state.PauseTiming();
    TIN_CloseTin(tin);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenForQueries)->ArgName("points")->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_CheckTopology(benchmark::State& state) {
  Tessaron* tin = OpenForQueries(static_cast<int>(state.range(0)));
  if (TIN_CheckTopology(tin) != TinOk) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(TIN_CheckTopology(tin));
  state.SetItemsProcessed(state.iterations() * tin->m_triangleCount);
  TIN_CloseTin(tin);
}
BENCHMARK(BM_CheckTopology)->ArgName("points")->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_TinOpenWithCheck(benchmark::State& state) {
  const fs::path& dir = SavedTin(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tessaron::Tin tin = tessaron::Tin::Open(dir);
    benchmark::DoNotOptimize(&tin);
  }
}
BENCHMARK(BM_TinOpenWithCheck)->ArgName("points")->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  for (const auto& [points, dir] : SavedTins()) fs::remove_all(dir, ec);
  return 0;
}
