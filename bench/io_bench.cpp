// Persistence: saving a 1M-point TIN and opening it again with the first
// full access of every channel, against plainly copying the same bytes (one
// read and one write of each file) in the same run. The ratio of the two is
// the figure that matters: the channel code's overhead over the disk.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "bench_util.h"
#include "jittered_grid.h"
#include "tessaron/api/open_save_api.h"
#include "tessaron/core/tessaron.h"

namespace {

namespace fs = std::filesystem;
constexpr int c_gridCells = 999;  // (999 + 1)^2 = 1,000,000 nodes, 1,996,002 triangles

fs::path Scratch() {
  static const fs::path root = [] {
    fs::path p = fs::temp_directory_path() / ("tessaron-io-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(p);
    return p;
  }();
  return root;
}

Tessaron& BigTin() {
  static Tessaron* tin = [] {
    auto* e = new Tessaron();
    tessaron::bench::BuildJitteredGrid(*e, c_gridCells + 1, 5, 0.2,
                                       [](double x, double y) { return 100.0 + 0.3 * x - 0.2 * y; });
    // Outside triangles and node tags, so that the mask and tag files are written too.
    for (int t = 1; t <= e->m_triangleCount; t += 997) e->SetTriangleOutside(t, 1);
    for (int k = 1; k <= e->m_nodeCount; k += 13) e->PutTagValue(TinElementNode, k, k % 7);
    e->UpdateValueDescription(TinElementNode);
    return e;
  }();
  return *tin;
}

double SaveAndReopen(const fs::path& dir) {
  fs::remove_all(dir);
  const auto start = std::chrono::steady_clock::now();
  TinFileNames* names = new TinFileNames;
  if (TIN_SaveTin(&BigTin(), dir.wstring().c_str(), TinVersion90001, nullptr, 0, names) != TinOk) std::abort();
  delete names;
  Tessaron* tin = nullptr;
  if (TIN_OpenTin(dir.wstring().c_str(), nullptr, 0, 0, &tin) != TinOk) std::abort();
  // The first access of each channel loads its whole file.
  double sum = tin->GetNodeZ(tin->m_nodeCount);
  DDpoint p;
  tin->GetNodeXY(tin->m_nodeCount, &p);
  TriNodes n;
  tin->GetTriangleNodes(tin->m_triangleCount, &n);
  TriNeighbor nb[3];
  tin->GetRegularTriangleEdges(tin->m_triangleCount, nb);
  int v = 0, hull = 0;
  tin->GetTagValue(TinElementNode, 1, &v);
  sum += p.x + n.node[0] + nb[0].triangle + v + tin->GetNodeEditInfo(1) + tin->GetValueDescription(TinElementNode, 1).count;
  if (tin->m_thul.GetCount() > 0) tin->GetHullIndex(1, &hull);
  benchmark::DoNotOptimize(sum + hull);
  const auto end = std::chrono::steady_clock::now();
  TIN_CloseTin(tin);
  return std::chrono::duration<double>(end - start).count();
}

// One read and one write of each file of `from` into `to`.
double PlainCopy(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  const auto start = std::chrono::steady_clock::now();
  for (const auto& entry : fs::directory_iterator(from)) {
    std::FILE* in = std::fopen(entry.path().c_str(), "rb");
    const size_t size = static_cast<size_t>(fs::file_size(entry.path()));
    std::vector<char> buffer(size);
    if (in == nullptr || std::fread(buffer.data(), 1, size, in) != size) std::abort();
    std::fclose(in);
    std::FILE* out = std::fopen((to / entry.path().filename()).c_str(), "wb");
    if (out == nullptr || std::fwrite(buffer.data(), 1, size, out) != size) std::abort();
    std::fclose(out);
  }
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - start).count();
}

void BM_SaveAndReopen1M(benchmark::State& state) {
  BigTin();
  for (auto _ : state) state.SetIterationTime(SaveAndReopen(Scratch() / "tin"));
  state.SetItemsProcessed(state.iterations() * BigTin().m_nodeCount);
  state.counters["peak_rss_MB"] = tessaron::bench::PeakRssBytes() / 1e6;
}
BENCHMARK(BM_SaveAndReopen1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlainCopy1M(benchmark::State& state) {
  if (!fs::exists(Scratch() / "tin")) SaveAndReopen(Scratch() / "tin");
  uintmax_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(Scratch() / "tin")) bytes += fs::file_size(entry.path());
  for (auto _ : state) state.SetIterationTime(PlainCopy(Scratch() / "tin", Scratch() / "copy"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PlainCopy1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Both in each iteration, alternating, so that the ratio compares like with like.
void BM_SaveReopenOverCopyRatio(benchmark::State& state) {
  BigTin();
  double save = 0, copy = 0;
  for (auto _ : state) {
    save += SaveAndReopen(Scratch() / "tin");
    copy += PlainCopy(Scratch() / "tin", Scratch() / "copy");
  }
  state.counters["save_reopen_ms"] = 1e3 * save / state.iterations();
  state.counters["plain_copy_ms"] = 1e3 * copy / state.iterations();
  state.counters["ratio"] = save / copy;
}
BENCHMARK(BM_SaveReopenOverCopyRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(Scratch(), ec);
  return 0;
}
