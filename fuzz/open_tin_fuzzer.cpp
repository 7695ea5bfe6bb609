// Fuzz target: a TIN directory made from the input, opened as the tool opens
// it for queries (automatic battery), checked with the topology check, and
// when sound queried: elevations, a profile, contours and a flow path; when
// not, walked a little anyway, as by a host that skips the check.
//
// Input layout (what pack_tin.py writes): records of one byte naming the
// file (its index in c_files, modulo the count), four bytes of length
// (little-endian) and that many bytes of content, cut at the input's end.
// The directory is rewritten for every input; files the input does not name
// do not exist.
#include <unistd.h>

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tessaron/tessaron.h"

namespace {

namespace fs = std::filesystem;

const char* const c_files[] = {"tdenv9.adf", "tnxy.adf",  "tnz.adf",   "tnod.adf",  "tedg.adf",
                               "thul.adf",   "tnodinfo.adf", "tmsk.adf", "tnval.adf", "tndsc.adf",
                               "teval.adf",  "tedsc.adf", "ttval.adf", "ttdsc.adf"};
constexpr size_t c_fileCount = sizeof c_files / sizeof c_files[0];

const fs::path& Directory() {
  static const fs::path dir = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return base / ("tessaron-fuzz-" + std::to_string(getpid())) / "tin";
  }();
  return dir;
}

void WriteDirectory(const uint8_t* data, size_t size) {
  std::error_code ec;
  fs::remove_all(Directory(), ec);
  fs::create_directories(Directory());
  size_t at = 0;
  while (at + 5 <= size) {
    const char* name = c_files[data[at] % c_fileCount];
    const uint32_t length = static_cast<uint32_t>(data[at + 1]) | static_cast<uint32_t>(data[at + 2]) << 8 |
                            static_cast<uint32_t>(data[at + 3]) << 16 | static_cast<uint32_t>(data[at + 4]) << 24;
    at += 5;
    const size_t n = length < size - at ? length : size - at;
    if (std::FILE* f = std::fopen((Directory() / name).c_str(), "wb")) {
      if (n > 0) std::fwrite(data + at, 1, n, f);
      std::fclose(f);
    }
    at += n;
  }
}

void Query(Tessaron* tin) {
  XYbox box{};
  tin->GetEnvironment(TinEnv_Extent, &box);
  const double w = box.xmax - box.xmin, h = box.ymax - box.ymin;
  // Elevations on a small grid over the extent and around it.
  for (int j = -1; j <= 5; ++j)
    for (int i = -1; i <= 5; ++i) {
      const DDpoint p{box.xmin + w * i / 4.0, box.ymin + h * j / 4.0};
      volatile float z = TIN_Interpolate(tin, &p);
      (void)z;
    }
  // A profile along the diagonal and back through the centre.
  if (TIN_CreateProfile(tin) >= 0) {
    const DDpoint vertices[] = {{box.xmin - 0.1 * w, box.ymin - 0.1 * h},
                                {box.xmax + 0.1 * w, box.ymax + 0.1 * h},
                                {box.xmin + 0.5 * w, box.ymin + 0.25 * h}};
    for (const DDpoint& v : vertices) TIN_AddProfilePoint(tin, &v);
    TIN_DestroyProfile(tin);
  }
  // Contours at ten levels over the elevation range.
  float range[2] = {0.0f, 0.0f};
  tin->GetEnvironment(TinEnv_ZRange, range);
  const double interval = (static_cast<double>(range[1]) - range[0]) / 10.0;
  if (interval > 0.0 && interval < 1e30) {
    TinContour contour(tin);
    double step = interval;
    contour.SetEnvironment(TINCNT_Interval, &step);
    if (contour.PreContouring(0, range[0], &box)) {
      int levels = 0;
      for (double level = contour.GetCurrentLevel(); level != FLT_MAX && levels < 12;
           level = contour.PrepareNextElevation(), ++levels)
        for (int32_t t = contour.FindStartTriangle(0); t != 0; t = contour.FindStartTriangle(1)) {
          const int n = contour.FollowContour(t, level);
          if (n > 0) {
            std::vector<DDpoint> v(static_cast<size_t>(n));
            contour.GetContourVertices(v.data(), nullptr);
          }
        }
      contour.PostContouring();
    }
  }
  // A flow path from the centre, bounded by the triangle count.
  DDDpoint start{box.xmin + 0.5 * w, box.ymin + 0.5 * h, 0.0f};
  int hit = 0;
  double param = 0.0;
  DDDpoint at{};
  TriangleSide side = TIN_FirstFlowEdge(tin, &start, &hit, &param, &at);
  for (int k = 0; k <= tin->m_triangleCount && side.triangle != 0; ++k)
    side = TIN_NextFlowEdge(tin, side, &hit, &param, &at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteDirectory(data, size);
  TinArg args[2];
  args[0].Init(TinArg_OpenMode, 1);
  args[1].Init(TinArg_BatterySize, -1);
  Tessaron* tin = nullptr;
  try {
    if (TIN_OpenTin(Directory().wstring().c_str(), args, 2, 0, &tin) == TinOk) {
      if (TIN_CheckTopology(tin) == TinOk) {
        Query(tin);
      } else {
        // A host that skips the check gets slow answers, never a hang or
        // a crash: a few walks over the damage.
        for (const DDpoint& p : {DDpoint{0.0, 0.0}, DDpoint{1e6, -1e6}, DDpoint{-3.5, 7.25}}) {
          volatile float z = TIN_Interpolate(tin, &p);
          (void)z;
        }
      }
    }
  } catch (TinFdsException) {
    // A refusal by the storage layer is a result, not a finding.
  }
  TIN_CloseTin(tin);
  return 0;
}
