# Bulk building and fast insertion, with CGAL's range insertion side by side
# when it is installed.
tessaron_benchmark(build_bench build_bench.cpp)
set_target_properties(build_bench PROPERTIES SMOKE_FILTER "/100000/")
tessaron_benchmark_cgal_if_found(build_bench)
