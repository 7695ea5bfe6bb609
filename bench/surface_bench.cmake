# Natural-neighbour queries and line walking, with CGAL's Sibson
# interpolation side by side when it is installed.
tessaron_benchmark(surface_bench surface_bench.cpp)
tessaron_benchmark_cgal_if_found(surface_bench)
set_target_properties(surface_bench PROPERTIES SMOKE_FILTER "NaturalNeighborCoherent|TriangleWalker")
