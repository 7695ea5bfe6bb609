# Batch interpolation on several threads against one-by-one queries, with
# CGAL's hierarchy and its walk over Hilbert-sorted queries side by side
# when CGAL is installed.
tessaron_benchmark(batch_bench batch_bench.cpp)
tessaron_benchmark_cgal_if_found(batch_bench)
set_target_properties(batch_bench PROPERTIES SMOKE_FILTER "BM_Batch/raster:0/threads:1/|BM_BatchSpatialNodes/raster:1/threads:1/")
