# Point location and elevation queries, with CGAL's hierarchy locate on the
# same points and queries side by side when it is installed.
tessaron_benchmark(query_bench query_bench.cpp)
set_target_properties(query_bench PROPERTIES SMOKE_FILTER "battery:1|BM_Profile")
tessaron_benchmark_cgal_if_found(query_bench)
