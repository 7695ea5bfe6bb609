# General insertion into a living TIN, with CGAL's single-point insertion
# side by side when it is installed.
tessaron_benchmark(edit_bench edit_bench.cpp allocation_counter.cpp)
tessaron_benchmark_cgal_if_found(edit_bench)
set_target_properties(edit_bench PROPERTIES SMOKE_FILTER "BM_AddPointCoherent/battery:-1/sortedBase:0")
