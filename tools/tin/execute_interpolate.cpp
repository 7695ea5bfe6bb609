// tin interpolate: x y per line in, x y z per line out, read off the surface
// by linear interpolation (or the kind --method names) through the search
// battery (sized automatically,
// so any order of queries walks only a short way). "nan" where the surface
// has no value: outside the hull, outside the data area, no elevation.
//
// The points are interpolated in Morton (Z-curve) order over the TIN's
// extent and written back in input order: each walk then starts next to
// the last one, which makes a million scattered queries on a TIN of two
// million nodes about four times faster than the input order, with the
// same values.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "cli.h"
#include "commands.h"
#include "geojson_writer.h"
#include "point_reader.h"
#include "progress.h"
#include "report.h"
#include "tin_engine.h"

namespace tin {

namespace {

// Spreads the low 16 bits of v to the even bits.
std::uint32_t SpreadBits(std::uint32_t v) {
  v &= 0xFFFF;
  v = (v | (v << 8)) & 0x00FF00FF;
  v = (v | (v << 4)) & 0x0F0F0F0F;
  v = (v | (v << 2)) & 0x33333333;
  v = (v | (v << 1)) & 0x55555555;
  return v;
}

// Indices of the points along the Z-curve of a 65536 x 65536 grid over the
// TIN's extent (points beyond it on the border cells).
std::vector<std::size_t> MortonOrder(const tessaron::Tin& tin, const std::vector<PointXYZ>& points) {
  const XYbox e = tin.Get<tessaron::key::Extent>();
  const double sx = e.xmax > e.xmin ? 65535.0 / (e.xmax - e.xmin) : 0.0;
  const double sy = e.ymax > e.ymin ? 65535.0 / (e.ymax - e.ymin) : 0.0;
  auto cell = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 65535.0)); };
  std::vector<std::pair<std::uint32_t, std::size_t>> keyed(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::uint32_t cx = cell((points[i].x - e.xmin) * sx), cy = cell((points[i].y - e.ymin) * sy);
    keyed[i] = {SpreadBits(cx) | (SpreadBits(cy) << 1), i};
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::size_t> order(points.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
  return order;
}

}  // namespace

int Execute(const InterpolateRequest& request, const Context& ctx) {
  return RunReported(ctx, request.dir, [&] {
    tessaron::Tin tin = OpenTinDirectory(request.dir, OpenPurpose::Query, request.zFactor);
    PointReadOptions options;
    options.dimensions = 2;
    options.xColumn = request.columns.x;
    options.yColumn = request.columns.y;
    const PointReadResult input = ReadPoints(request.points, options);

    std::unique_ptr<AtomicFile> file;
    if (!request.output.empty()) file = std::make_unique<AtomicFile>(request.output);
    std::ostream& out = file ? file->Stream() : ctx.out;
    const std::vector<std::size_t> order = MortonOrder(tin, input.points);
    std::vector<std::optional<float>> zs(input.points.size());
    {
      Progress bar("Interpolating", input.points.size(), ctx.quiet);
      std::uint64_t done = 0;
      for (std::size_t i : order) {
        const DDpoint at{input.points[i].x, input.points[i].y};
        zs[i] = tin.Interpolate(at, request.method);
        bar.Update(++done);
      }
    }
    std::string text;
    text.reserve(1 << 20);
    for (std::size_t i = 0; i < input.points.size(); ++i) {
      const PointXYZ& p = input.points[i];
      const std::optional<float>& z = zs[i];
      text += JsonNumber(p.x);
      text += ' ';
      text += JsonNumber(p.y);
      text += ' ';
      text += z ? FloatText(*z) : std::string("nan");
      text += '\n';
      if (text.size() > (1u << 20) - 128) {
        out << text;
        text.clear();
      }
    }
    out << text;
    if (file) file->Commit();
    return c_exitSuccess;
  });
}

}  // namespace tin
