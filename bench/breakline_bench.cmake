# Breaklines into a living TIN, both modes, with CGAL's constrained and
# conforming Delaunay triangulations side by side when it is installed.
tessaron_benchmark(breakline_bench breakline_bench.cpp allocation_counter.cpp)
tessaron_benchmark_cgal_if_found(breakline_bench)
set_target_properties(breakline_bench PROPERTIES SMOKE_FILTER "BM_BreaklinesTessaron/1/-?1/0/1/")
