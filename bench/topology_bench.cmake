tessaron_benchmark(topology_bench topology_bench.cpp)
set_target_properties(topology_bench PROPERTIES SMOKE_FILTER "points:20000")
