// A host using only tessaron::Tin: build, save twice over the same path,
// reopen, interpolate, trace contours, and refuse a damaged TIN.
#include <tessaron/tessaron.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// The exit code is the verdict: 0 only when building, both saves and reopening work, the query and
// the contours yield something, and the damaged TIN is refused by an exception whose message names
// its directory. The optional argument is the parent directory of site.tin.
int main(int argc, char** argv) {
  const std::filesystem::path dir = std::filesystem::path(argc > 1 ? argv[1] : ".") / "site.tin";
  std::vector<DDDpoint> points;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) points.push_back({i * 10.0 + j % 3, j * 10.0, float(i + 2 * j)});
  try {
    tessaron::Tin built = tessaron::Tin::Build(points);
#ifdef TESSARON_WRONG_SETTING
    built.Set<tessaron::key::ZFactor>(2.0);  // a double where the key holds a float
#else
    built.Set<tessaron::key::ZFactor>(2.0f);
#endif
    built.Save(dir, tessaron::SaveMode::Replace);
    built.Save(dir, tessaron::SaveMode::Replace);
    tessaron::Tin tin = tessaron::Tin::Open(dir);
    const std::optional<float> z = tin.Interpolate({55.0, 55.0});
    std::size_t lines = 0;
    for (const tessaron::ContourLine& line : tin.Contours(tessaron::ContourLevels::Every(5.0)))
      lines += line.vertices.size() >= 2;
    std::printf("z %.3f, %zu contour lines\n", z.value_or(NAN), lines);
    if (!z || lines == 0) return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unexpected: %s\n", e.what());
    return 1;
  }
  // The temporary stream closes at the end of this statement, so the file is already overwritten
  // when Open reads it.
  std::ofstream(dir / "tnxy.adf", std::ios::trunc) << "damaged";
  try {
    tessaron::Tin::Open(dir);
  } catch (const std::exception& e) {
    std::printf("refused: %s\n", e.what());
    // A path found in the message makes the comparison false, hence exit code 0.
    return std::string(e.what()).find(dir.string()) == std::string::npos;
  }
  // Reached only when Open accepted the damaged TIN.
  return 1;
}
