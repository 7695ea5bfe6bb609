tessaron_benchmark(products_bench products_bench.cpp)
set_target_properties(products_bench PROPERTIES SMOKE_FILTER "Contours|table:1|fromPoints:0")
