# Bulk building and fast insertion. CGAL, when installed, is timed side by
# side; it is never a dependency of the library or its tests.
tessaron_benchmark(build_bench build_bench.cpp)
find_package(CGAL QUIET)
if(CGAL_FOUND)
  target_link_libraries(build_bench PRIVATE CGAL::CGAL)
  target_compile_definitions(build_bench PRIVATE TESSARON_BENCH_WITH_CGAL=1)
endif()
