// Building through the bulk builder (declared in tin_engine.h). Points
// without elevation become nodes whose triangles the builder puts outside
// the data area.
#include <limits>

#include "tin_engine.h"

namespace tin {

TinHandle BuildTin(const std::vector<PointXYZ>& points, const std::string& name, int* merged) {
  if (points.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw Error(name + ": too many points for one TIN (" + std::to_string(points.size()) + ")");
  if (points.size() < 3)
    throw Error(name + ": a TIN needs at least three points, " + std::to_string(points.size()) + " read");
  std::vector<DDDpoint> nodes(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) nodes[i] = {points[i].x, points[i].y, points[i].z};
  TinHandle engine = NewMemoryTin();
  const TinErr r = TIN_BuildFromPoints(engine.get(), nodes.data(), static_cast<int>(nodes.size()));
  if (r == TinInvalidArgument) {
    // The builder says which rule the points broke (too few distinct points,
    // all on one line, coordinates out of range); its texts are ASCII.
    std::string why = "the points do not span a surface";
    if (const wchar_t* d = engine->GetErrorInfo()->GetDescription()) {
      why.clear();
      for (const wchar_t* c = d; *c != 0; ++c) why.push_back(static_cast<char>(*c));
      if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z') why[0] = static_cast<char>(why[0] - 'A' + 'a');
    }
    throw Error(name + ": cannot build a TIN: " + why);
  }
  if (r < 0) throw Error(name + ": cannot build a TIN: " + DescribeResult(r, engine.get()));
  if (merged != nullptr) *merged = engine->GetMergedPointCount();
  return engine;
}

}  // namespace tin
