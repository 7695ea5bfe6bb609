tessaron_benchmark(io_bench io_bench.cpp)
