// CGAL as the peer of the query benchmarks (only where it is installed,
// TESSARON_BENCH_WITH_CGAL): the triangulation types with a float elevation
// per vertex, and the barycentric elevation in a located face.
#pragma once

#ifdef TESSARON_BENCH_WITH_CGAL
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_hierarchy_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/hilbert_sort.h>
#include <CGAL/spatial_sort.h>

namespace tessaron::bench::cgal {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vbi = CGAL::Triangulation_vertex_base_with_info_2<float, K>;
using Vbh = CGAL::Triangulation_hierarchy_vertex_base_2<Vbi>;
using TdsH = CGAL::Triangulation_data_structure_2<Vbh, CGAL::Triangulation_face_base_2<K>>;
using Hierarchy = CGAL::Triangulation_hierarchy_2<CGAL::Delaunay_triangulation_2<K, TdsH>>;
using Tds = CGAL::Triangulation_data_structure_2<Vbi, CGAL::Triangulation_face_base_2<K>>;
using Delaunay = CGAL::Delaunay_triangulation_2<K, Tds>;

// The linear elevation at p in face f (nodata for the infinite face).
template <typename T>
float BarycentricZ(const T& t, typename T::Face_handle f, const K::Point_2& p) {
  if (t.is_infinite(f)) return -3.4028235e38f;
  const K::Point_2& a = f->vertex(0)->point();
  const K::Point_2& b = f->vertex(1)->point();
  const K::Point_2& c = f->vertex(2)->point();
  const double d = (b.y() - c.y()) * (a.x() - c.x()) + (c.x() - b.x()) * (a.y() - c.y());
  const double wa = ((b.y() - c.y()) * (p.x() - c.x()) + (c.x() - b.x()) * (p.y() - c.y())) / d;
  const double wb = ((c.y() - a.y()) * (p.x() - c.x()) + (a.x() - c.x()) * (p.y() - c.y())) / d;
  const double wc = 1.0 - wa - wb;
  return static_cast<float>(wa * f->vertex(0)->info() + wb * f->vertex(1)->info() + wc * f->vertex(2)->info());
}

}  // namespace tessaron::bench::cgal
#endif
