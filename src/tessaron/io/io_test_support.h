// Internal header, not installed: helpers of the persistence tests (a
// unique temporary directory, raw file bytes, a small tagged TIN).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "testing/fixtures.h"
#include "testing/tin_validator.h"
#include "tessaron/core/tessaron.h"

namespace tessaron::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the scope.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> serial{0};
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() /
             ("tessaron-io-" + std::to_string(rd()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(m_path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }
  // A path inside the directory (not created).
  std::wstring Sub(const std::string& name) const { return (m_path / name).wstring(); }
  std::string File(const std::string& dir, const std::string& name) const { return (m_path / dir / name).string(); }

 private:
  std::filesystem::path m_path;
};

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline int32_t BigEndianAt(const std::vector<unsigned char>& b, size_t at) {
  return static_cast<int32_t>((uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
                              b[at + 3]);
}

// An n x n grid whose interior nodes are jittered (fixed seed), with tags on
// some nodes, triangles and edges, descriptions of all three kinds, and a
// few triangles outside the data area (the data counts follow the mask).
inline void BuildTaggedTin(Tessaron& engine, int n = 12, unsigned seed = 7) {
  BuildGrid(engine, n);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  for (int j = 1; j < n; ++j)
    for (int i = 1; i < n; ++i) {
      const int node = j * (n + 1) + i + 1;
      DDpoint p;
      engine.GetNodeXY(node, &p);
      p.x += jitter(rng);
      p.y += jitter(rng);
      engine.PutNodeXY(node, &p);
    }
  for (int k = 1; k <= engine.m_nodeCount; k += 7) engine.PutTagValue(TinElementNode, k, k % 5 - 2);
  for (int t = 1; t <= engine.m_triangleCount; t += 5) engine.PutTagValue(TinElementTriangle, t, 100 + t % 3);
  // Interior edges: side 1 of every 9th triangle when it has a neighbour.
  for (int t = 2; t <= engine.m_triangleCount; t += 9) {
    EdgeInfo e;
    engine.GetEdgeInfo(t, 0, &e);
    if (e.triangle != 0) engine.PutTagValue(TinElementEdge, TIN_EdgeCode(t, 1), 40 + t % 4);
  }
  const int special = c_edgeSurfaceBreak;
  engine.UpdateEdgeInfo(TIN_EdgeCode(3, 2), &special, nullptr);
  for (int t : {1, 2, 33}) engine.SetTriangleOutside(t, 1);
  const DataAreaCounts data = CountDataArea(engine);
  engine.m_dataNodeCount = data.nodes;
  engine.m_dataTriangleCount = data.triangles;
  for (Tin_ElementType k : {TinElementNode, TinElementEdge, TinElementTriangle}) engine.UpdateValueDescription(k);
}

}  // namespace tessaron::testing
