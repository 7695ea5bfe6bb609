// tin export: the TIN's own elements as a vector layer in its CRS: the
// triangles as 3D polygons (with slope and aspect) or the nodes as 3D
// points. Triangles outside the data area or without elevations at their
// corners are left out (and counted); so are nodes without elevation.
#include <cmath>
#include <ostream>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "crs.h"
#include "rasterize_tin.h"
#include "report.h"
#include "tin_engine.h"
#include "vector_writer.h"

namespace tin {

int Execute(const ExportRequest& request, const Context& ctx) {
  return RunReported(ctx, request.dir, [&] {
    Stopwatch clock;
    VectorDriverFor(request.output, {request.format});  // a bad format fails before the work
    tessaron::Tin tin = OpenTinDirectory(request.dir, OpenPurpose::Describe);
    Tessaron* engine = &tin.engine();
    const Crs crs = ReadTinCrs(request.dir);
    const TinSummary s = Summarize(tin);
    const float nodata = engine->GetNodataValue();
    std::size_t written = 0, skipped = 0;
    if (request.triangles) {
      const LayerSpec layer{"triangles", GeometryKind::Polygon, true,
                            {{"triangle", FieldType::Integer}, {"slope", FieldType::Real}, {"aspect", FieldType::Real}}};
      auto sink = OpenFeatureSink(request.output, layer, crs, {request.format});
      std::vector<std::vector<GeoPosition3>> rings(1, std::vector<GeoPosition3>(3));
      for (int t = 1; t <= s.triangles; ++t) {
        float z[3];
        if (engine->HasOutsideMask(t) || engine->GetTriangleNodeZs(t, &z[0], &z[1], &z[2]) < 0 || z[0] == nodata ||
            z[1] == nodata || z[2] == nodata) {
          ++skipped;
          continue;
        }
        DDpoint p[3];
        engine->QueryTriangleXYs(t, p[0], p[1], p[2]);
        // Stored clockwise; GIS rings run counter-clockwise.
        for (int k = 0; k < 3; ++k) rings[0][static_cast<std::size_t>(k)] = {p[2 - k].x, p[2 - k].y, z[2 - k]};
        const auto [sx, sy] = HorizontalScale(crs, (p[0].y + p[1].y + p[2].y) / 3.0);
        const SlopeAspect sa = SlopeAndAspect(engine->GetTriangleNormal(t), sx, sy);
        const GeoProperty properties[] = {{"triangle", t}, {"slope", sa.slope}, {"aspect", sa.aspect}};
        AtPlace(request.output, [&] { sink->WritePolygon(std::span<const std::vector<GeoPosition3>>(rings), properties); });
        ++written;
      }
      sink->Commit();
    } else {
      const LayerSpec layer{"nodes", GeometryKind::Point, true, {{"node", FieldType::Integer}}};
      auto sink = OpenFeatureSink(request.output, layer, crs, {request.format});
      for (int n = 1; n <= s.nodes; ++n) {
        DDDpoint p;
        engine->GetNodeXYZ(n, &p);
        const float z = engine->GetNodeZ(n);
        if (z == nodata) {
          ++skipped;
          continue;
        }
        const GeoProperty properties[] = {{"node", n}};
        AtPlace(request.output, [&] { sink->WritePoint({p.x, p.y, static_cast<double>(z)}, properties); });
        ++written;
      }
      sink->Commit();
    }
    ctx.out << "wrote " << request.output << ": " << written << (request.triangles ? " triangles" : " nodes");
    if (skipped) ctx.out << " (" << skipped << " without elevation or outside the data area left out)";
    ctx.out << " in " << FormatSeconds(clock.Seconds()) << "\n";
    return c_exitSuccess;
  });
}

}  // namespace tin
