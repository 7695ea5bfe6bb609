// tin profile: the section of the surface along a polyline, one CSV row per
// place the library's profile records (the vertices, every side crossed,
// every node passed). Stretches outside the hull have no records.
// segment_inside says whether the stretch ending at the row lies in the
// data area (empty on the first row); point_inside the same of the place,
// whose z is "nan" when it is outside. With --method the z of every place but
// the nodes and the crossings of surface-breaking edges (which keep the
// exact section) is read off the surface of that kind; --thin leaves out the
// plain crossings between two inside places.
//
// The distance is measured along the polyline, not from record to record: a
// gap outside the hull may span a vertex of the polyline, and the chord
// across it would be shorter than the way along the line.
//
// With --step the records give way to samples: the surface at every vertex
// and every multiple of the step along the line, read with the batch query.
#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "atomic_file.h"
#include "cli.h"
#include "commands.h"
#include "geojson_writer.h"
#include "report.h"
#include "tin_engine.h"

namespace tin {

namespace {

// A sampled profile beyond this many places is a mistake in --step.
constexpr double c_maxSamples = 1e8;

const char* KindName(Tin_ProfilePointType kind) {
  switch (kind) {
    case InTriangle: return "vertex";
    case OnEdge: return "edge";
    case OnNode: return "node";
    case OnBreakingEdge: return "breaking-edge";
    case OnNonBreakingEdge: return "special-edge";
  }
  return "unknown";
}

// Walks along the polyline with the records, which come in order along it.
class PolylineMeasure {
 public:
  PolylineMeasure(const std::vector<std::array<double, 2>>& vertices, double tolerance)
      : m_v(vertices), m_tolerance(tolerance) {}

  double DistanceTo(const DDpoint& p) {
    for (std::size_t j = m_segment; j + 1 < m_v.size(); ++j) {
      const double ax = m_v[j][0], ay = m_v[j][1];
      const double dx = m_v[j + 1][0] - ax, dy = m_v[j + 1][1] - ay;
      const double length2 = dx * dx + dy * dy;
      double t, length;
      if (std::isfinite(length2)) {
        t = length2 > 0.0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / length2 : 0.0;
        length = std::sqrt(length2);
      } else {
        // Vertices far out (1e300): the square overflows, the length not.
        length = std::hypot(dx, dy);
        t = ((p.x - ax) * (dx / length) + (p.y - ay) * (dy / length)) / length;
      }
      t = std::fmin(1.0, std::fmax(0.0, t));
      const double ex = ax + t * dx - p.x, ey = ay + t * dy - p.y;
      if (std::hypot(ex, ey) <= m_tolerance) {
        for (; m_segment < j; ++m_segment) m_start += Length(m_segment);
        return m_start + t * length;
      }
    }
    return m_start;  // not on the line (cannot happen for a sound profile)
  }

 private:
  double Length(std::size_t j) const {
    return std::hypot(m_v[j + 1][0] - m_v[j][0], m_v[j + 1][1] - m_v[j][1]);
  }
  const std::vector<std::array<double, 2>>& m_v;
  double m_tolerance;
  std::size_t m_segment = 0;
  double m_start = 0.0;  // distance to the start of m_segment
};

}  // namespace

std::size_t WriteProfileCsv(tessaron::Tin& tin, const std::vector<std::array<double, 2>>& vertices,
                            std::ostream& out, InterpolationType method, bool thin) {
  std::vector<DDpoint> line;
  for (const auto& v : vertices) line.push_back({v[0], v[1]});
  const std::vector<tessaron::ProfilePlace> places = tin.Profile(line, method, thin);
  const XYbox extent = tin.Get<tessaron::key::Extent>();
  double scale = 1.0;
  for (const auto& v : vertices) scale = std::fmax(scale, std::fmax(std::fabs(v[0]), std::fabs(v[1])));
  scale = std::fmax(scale, std::fmax(std::fabs(extent.xmax), std::fabs(extent.ymax)));
  PolylineMeasure measure(vertices, 1e-9 * scale);

  std::size_t rows = 0;
  out << "distance,x,y,z,kind,segment_inside,point_inside\n";
  for (const tessaron::ProfilePlace& r : places) {
    const DDpoint p = r.point;
    const double distance = measure.DistanceTo(p);
    out << (std::isfinite(distance) ? JsonNumber(distance) : std::string("nan")) << ',' << JsonNumber(p.x) << ',' << JsonNumber(p.y) << ','
        << (r.z ? FloatText(*r.z) : std::string("nan")) << ',' << KindName(r.kind) << ','
        << (!r.segmentInside ? "" : *r.segmentInside ? "1" : "0") << ',' << (r.pointInside ? 1 : 0) << '\n';
    ++rows;
  }
  return rows;
}

std::size_t WriteSampledProfileCsv(tessaron::Tin& tin, const std::vector<std::array<double, 2>>& vertices,
                                   double step, int threads, std::ostream& out, InterpolationType method) {
  // The places: every vertex, and every multiple of the step along the line
  // in between; the distance is the place's own, k * step, not a sum.
  double total = 0.0;
  for (std::size_t j = 0; j + 1 < vertices.size(); ++j)
    total += std::hypot(vertices[j + 1][0] - vertices[j][0], vertices[j + 1][1] - vertices[j][1]);
  if (!(total / step <= c_maxSamples))
    throw Error("--step " + FormatNumber(step) + " makes more than " + FormatNumber(c_maxSamples) + " samples");
  std::vector<double> distance;
  std::vector<DDpoint> places;
  double start = 0.0;  // distance at vertex j
  std::size_t k = 0;   // the next multiple of the step
  for (std::size_t j = 0; j + 1 < vertices.size(); ++j) {
    const double ax = vertices[j][0], ay = vertices[j][1];
    const double dx = vertices[j + 1][0] - ax, dy = vertices[j + 1][1] - ay;
    const double length = std::hypot(dx, dy);
    distance.push_back(start);
    places.push_back({ax, ay});
    while (static_cast<double>(k) * step <= start) ++k;
    for (; static_cast<double>(k) * step < start + length; ++k) {
      const double t = (static_cast<double>(k) * step - start) / length;
      distance.push_back(static_cast<double>(k) * step);
      places.push_back({ax + t * dx, ay + t * dy});
    }
    start += length;
  }
  distance.push_back(start);
  places.push_back({vertices.back()[0], vertices.back()[1]});
  const std::vector<float> z = tin.InterpolateMany(places, threads, method);
  out << "distance,x,y,z\n";
  for (std::size_t i = 0; i < places.size(); ++i)
    out << JsonNumber(distance[i]) << ',' << JsonNumber(places[i].x) << ',' << JsonNumber(places[i].y) << ','
        << (std::isnan(z[i]) ? std::string("nan") : FloatText(z[i])) << '\n';
  return places.size();
}

int Execute(const ProfileRequest& request, const Context& ctx) {
  return RunReported(ctx, request.dir, [&] {
    tessaron::Tin tin = OpenTinDirectory(request.dir, OpenPurpose::Query, request.zFactor);
    std::unique_ptr<AtomicFile> file;
    if (!request.output.empty()) file = std::make_unique<AtomicFile>(request.output);
    std::ostream& out = file ? file->Stream() : ctx.out;
    if (request.step) {
      AtPlace(request.dir, [&] { return WriteSampledProfileCsv(tin, request.vertices, *request.step, request.threads, out, request.method); });
    } else {
      WriteProfileCsv(tin, request.vertices, out, request.method, request.thin);
    }
    if (file) file->Commit();
    return c_exitSuccess;
  });
}

}  // namespace tin
