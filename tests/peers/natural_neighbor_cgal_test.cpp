// Natural-neighbour interpolation side by side with CGAL's Sibson
// coordinates (natural_neighbor_coordinates_2) on the same points, the same
// float-rounded elevations and the same queries. Built only where CGAL is
// installed; CGAL is never a dependency of the library.
#include <gtest/gtest.h>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/natural_neighbor_coordinates_2.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/triangulation/bulk_build.h"

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<double, K>;
using Tds = CGAL::Triangulation_data_structure_2<Vb>;
using Delaunay = CGAL::Delaunay_triangulation_2<K, Tds>;

// With `clustered`, each point whose index is not a multiple of five is moved near one of the
// twelve centres with spread 25, and the others stay uniform. The centres are drawn in both cases.
std::vector<DDDpoint> Points(uint64_t seed, int n, bool clustered) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1000.0);
  std::normal_distribution<double> spread(0.0, 25.0);
  std::vector<DDpoint> centres;
  for (int i = 0; i < 12; ++i) centres.push_back({u(rng), u(rng)});
  std::vector<DDDpoint> pts;
  for (int i = 0; i < n; ++i) {
    double x = u(rng), y = u(rng);
    if (clustered && i % 5 != 0) {
      const DDpoint& c = centres[i % centres.size()];
      // Clamping puts strays exactly on the border: a draw of 1003.2 becomes 1000, so several
      // points may share one hull line.
      x = std::clamp(c.x + spread(rng), 0.0, 1000.0);
      y = std::clamp(c.y + spread(rng), 0.0, 1000.0);
    }
    pts.push_back({x, y, static_cast<float>(100.0 * std::sin(x / 90.0) * std::cos(y / 130.0) + 0.05 * x)});
  }
  return pts;
}

TEST(NaturalNeighborVersusCgal, SibsonValuesAgreeAtRandomQueries) {
  for (bool clustered : {false, true}) {
    SCOPED_TRACE(clustered ? "clustered" : "uniform");
    const std::vector<DDDpoint> pts = Points(clustered ? 2 : 1, 5000, clustered);
    Tessaron e;
    ASSERT_EQ(TIN_BuildFromPoints(&e, pts.data(), static_cast<int>(pts.size())), TinOk);
    // A merged point would leave the two triangulations with different nodes, and the values could
    // no longer be compared.
    ASSERT_EQ(e.GetMergedPointCount(), 0);
    Delaunay dt;
    for (const DDDpoint& p : pts) dt.insert(K::Point_2(p.x, p.y))->info() = p.z;

    // With the seeds used for the points, the queries would replay the same stream and, in the
    // uniform case, land on the nodes themselves.
    std::mt19937_64 rng(clustered ? 20 : 10);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    int compared = 0, statusDiffers = 0, worst = 0;
    double worstRelative = 0;
    Delaunay::Face_handle hint;
    std::vector<std::pair<Delaunay::Vertex_handle, double>> coords;
    for (int i = 0; i < 100000; ++i) {
      const double x = u(rng), y = u(rng);
      // The back inserter appends, so without this the previous query's neighbours would enter the
      // sum.
      coords.clear();
      const auto r = CGAL::natural_neighbors_2(dt, K::Point_2(x, y), std::back_inserter(coords), hint);
      double z = 0;
      const TinErr ours = e.GetNaturalNeighborZ(x, y, false, z);
      // When both refuse the query, neither counter moves; when just one does, `statusDiffers`
      // grows by one.
      if (!r.third || ours != TinOk) {
        // Only points within rounding of the hull may be judged apart.
        statusDiffers += r.third != (ours == TinOk);
        continue;
      }
      hint = dt.locate(K::Point_2(x, y), hint);
      double sum = 0;
      for (const auto& c : coords) sum += c.second * c.first->info();
      // CGAL's coordinates are not normalized; r.second is their total. Weights 2 and 6 on
      // elevations 10 and 20 give 140 / 8 = 17.5.
      const double theirs = sum / r.second;
      // The floor of 1 turns the measure into an absolute difference for elevations near zero,
      // where a quotient would blow up.
      const double relative = std::fabs(z - theirs) / std::max(1.0, std::fabs(theirs));
      if (relative > worstRelative) worstRelative = relative, worst = i;
      ++compared;
    }
    EXPECT_LE(worstRelative, 1e-9) << "query " << worst;
    EXPECT_LE(statusDiffers, 3);
    // If nearly every query were refused on both sides, the two checks above would still pass;
    // this one would not.
    EXPECT_GT(compared, 90000);
    std::printf("%s: %d compared, worst relative difference %.3g, %d judged apart at the hull\n",
                clustered ? "clustered" : "uniform", compared, worstRelative, statusDiffers);
  }
}

}  // namespace
