// tin interpolate: x y per line in, x y z per line out, read off the surface
// by linear interpolation (or the kind --method names). "nan" where the
// surface has no value: outside the hull, outside the data area, no
// elevation.
//
// For linear interpolation the points go to the library's batch query a
// million at a time, which orders them along a Hilbert curve (each walk
// starting next to the last one) and answers them on every core, with the
// values of one-by-one queries; the other kinds are read one point after
// another. The values are written back in input order.
#include <algorithm>
#include <cmath>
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

// Points per batch: the bar moves after each, and each is large enough for
// the batch query's ordering to pay and for every thread to have work.
constexpr std::size_t c_pointsPerBatch = 1 << 20;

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
    std::vector<DDpoint> at(input.points.size());
    for (std::size_t i = 0; i < at.size(); ++i) at[i] = {input.points[i].x, input.points[i].y};
    std::vector<float> zs;
    zs.reserve(at.size());
    {
      Progress bar("Interpolating", at.size(), ctx.quiet);
      for (std::size_t from = 0; from < at.size(); from += c_pointsPerBatch) {
        const std::size_t count = std::min(c_pointsPerBatch, at.size() - from);
        const std::vector<float> z = tin.InterpolateMany(std::span<const DDpoint>(at).subspan(from, count),
                                                         request.threads, request.method);
        zs.insert(zs.end(), z.begin(), z.end());
        bar.Update(from + count);
      }
    }
    std::string text;
    text.reserve(1 << 20);
    for (std::size_t i = 0; i < input.points.size(); ++i) {
      const PointXYZ& p = input.points[i];
      const float z = zs[i];
      text += JsonNumber(p.x);
      text += ' ';
      text += JsonNumber(p.y);
      text += ' ';
      text += std::isnan(z) ? std::string("nan") : FloatText(z);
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
