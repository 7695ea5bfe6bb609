// tin thiessen: the Thiessen (Voronoi) polygon of every node, as GeoJSON,
// GeoPackage or any OGR format (vector_writer.h), in the TIN's CRS.
//
// Interior nodes: the library's generator walks the triangles around the
// node and returns their circumcentres, a closed ring, written as a Polygon.
//
// Hull nodes have no closed cell (it reaches to infinity). They are written
// as LineStrings, properties "hull": true: the circumcentres of every
// triangle around the node, ordered around it from one hull edge to the
// other. The library's walk for a hull node covers only the triangles
// clockwise of the one its search lands in, so the tool orders the whole
// fan itself: by the direction of each triangle's centroid from the node,
// cut at the widest gap (the outside of the hull, at least half a turn).
//
// Corners that coincide (co-circular nodes share a circumcentre) are written
// once; a cell left with fewer than three corners (two for a hull chain) is
// skipped and counted.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "crs.h"
#include "geojson_writer.h"
#include "progress.h"
#include "report.h"
#include "tin_engine.h"
#include "vector_writer.h"

namespace tin {

namespace {

GeoPosition Circumcentre(Tessaron& engine, int t) {
  DDpoint p1, p2, p3;
  engine.QueryTriangleXYs(t, p1, p2, p3);
  const double bx = p2.x - p1.x, by = p2.y - p1.y;
  const double ax = p3.x - p1.x, ay = p3.y - p1.y;
  const double d = ay * bx - ax * by;
  if (d == 0.0) return {p1.x, p1.y};
  const double f = 0.5 / d;
  const double b2 = bx * bx + by * by, a2 = ax * ax + ay * ay;
  return {p1.x + (b2 * ay - a2 * by) * f, p1.y + (a2 * bx - b2 * ax) * f};
}

void AddCorner(std::vector<GeoPosition>& ring, GeoPosition p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  if (!ring.empty() && ring.back().x == p.x && ring.back().y == p.y) return;
  ring.push_back(p);
}

// The fan of a hull node in order around it (see the file comment).
std::vector<GeoPosition> HullChain(Tessaron& engine, int node, const std::vector<int>& triangles) {
  DDpoint at;
  engine.GetNodeXY(node, &at);
  std::vector<std::pair<double, int>> byAngle;
  for (int t : triangles) {
    DDpoint p1, p2, p3;
    engine.QueryTriangleXYs(t, p1, p2, p3);
    const double cx = (p1.x + p2.x + p3.x) / 3.0 - at.x, cy = (p1.y + p2.y + p3.y) / 3.0 - at.y;
    byAngle.push_back({std::atan2(cy, cx), t});
  }
  std::sort(byAngle.begin(), byAngle.end());
  std::size_t cut = 0;
  double widest = -1.0;
  for (std::size_t i = 0; i < byAngle.size(); ++i) {
    const double next = i + 1 < byAngle.size() ? byAngle[i + 1].first : byAngle[0].first + 2.0 * std::numbers::pi;
    if (next - byAngle[i].first > widest) widest = next - byAngle[i].first, cut = (i + 1) % byAngle.size();
  }
  std::vector<GeoPosition> chain;
  for (std::size_t i = 0; i < byAngle.size(); ++i)
    AddCorner(chain, Circumcentre(engine, byAngle[(cut + i) % byAngle.size()].second));
  return chain;
}

}  // namespace

int Execute(const ThiessenRequest& request, const Context& ctx) {
  return RunReported(ctx, request.dir, [&] {
    Stopwatch clock;
    tessaron::Tin opened = OpenTinDirectory(request.dir, OpenPurpose::Query);
    Tessaron& tin = opened.engine();
    const TinSummary s = Summarize(opened);

    // Hull nodes, and the triangles around each.
    std::unordered_map<int, std::vector<int>> hullFans;
    for (int t = 1; t <= s.triangles; ++t) {
      TriNodes n;
      tin.GetTriangleNodes(t, &n);
      for (int k = 0; k < 3; ++k) {
        EdgeInfo info;
        tin.GetEdgeInfo(t, k, &info);
        if (info.triangle != 0) continue;
        hullFans[n.node[(k + 2) % 3]];
        hullFans[n.node[k]];
      }
    }
    for (int t = 1; t <= s.triangles; ++t) {
      TriNodes n;
      tin.GetTriangleNodes(t, &n);
      for (int node : n.node) {
        auto it = hullFans.find(node);
        if (it != hullFans.end()) it->second.push_back(t);
      }
    }

    const LayerSpec layer{"thiessen", GeometryKind::Any, false,
                          {{"node", FieldType::Integer}, {"elevation", FieldType::Real}, {"hull", FieldType::Integer}}};
    auto sink = OpenFeatureSink(request.output, layer, ReadTinCrs(request.dir), {request.format});
    TinThiessen thiessen(&tin);
    thiessen.PreCalcThsnNodes();
    std::size_t polygons = 0, chains = 0, skipped = 0;
    std::vector<std::vector<GeoPosition>> rings(1);
    Progress bar("Thiessen polygons", static_cast<std::uint64_t>(s.nodes), ctx.quiet);
    for (int node = 1; node <= s.nodes; ++node) {
      bar.Update(static_cast<std::uint64_t>(node));
      const float z = tin.GetNodeZ(node);
      const double elevation = z == tin.GetNodataValue() ? std::nan("") : static_cast<double>(z);
      std::vector<GeoPosition>& ring = rings[0];
      ring.clear();
      auto hull = hullFans.find(node);
      if (hull != hullFans.end()) {
        ring = HullChain(tin, node, hull->second);
        if (ring.size() < 2) {
          ++skipped;
          continue;
        }
        AtPlace(request.output,
                [&] { sink->WriteLineString(ring, {{"node", node}, {"elevation", elevation}, {"hull", true}}); });
        ++chains;
        continue;
      }
      for (DDpoint* v = thiessen.QueryFirstThiessenVertex(node); v != nullptr;
           v = thiessen.QueryNextThiessenVertex()) {
        AddCorner(ring, {v->x, v->y});
        if (thiessen.ThsnTerminated()) break;
      }
      const bool closed = thiessen.ThsnTerminated();
      if (ring.size() >= 2 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) ring.pop_back();
      if (!closed || ring.size() < 3) {
        ++skipped;
        continue;
      }
      AtPlace(request.output, [&] { sink->WritePolygon(rings, {{"node", node}, {"elevation", elevation}}); });
      ++polygons;
    }
    bar.Finish();
    thiessen.PostTINThsn();
    sink->Commit();
    ctx.out << "wrote " << request.output << ": " << polygons << " closed cells (Polygons), " << chains
            << " hull cells (LineStrings)";
    if (skipped) ctx.out << ", " << skipped << " degenerate cells skipped";
    ctx.out << " in " << FormatSeconds(clock.Seconds()) << "\n";
    return c_exitSuccess;
  });
}

}  // namespace tin
