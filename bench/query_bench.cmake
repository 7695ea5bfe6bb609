# Point location and elevation queries; with CGAL found, its hierarchy locate
# on the same points and queries, side by side (never a dependency).
tessaron_benchmark(query_bench query_bench.cpp)
find_package(CGAL QUIET)
if(CGAL_FOUND)
  target_link_libraries(query_bench PRIVATE CGAL::CGAL)
  target_compile_definitions(query_bench PRIVATE TESSARON_BENCH_CGAL=1)
endif()
