# The tool's LAS reader (tools/tin), which needs none of the library.
if(TARGET tin_support)
  tessaron_benchmark(las_bench las_bench.cpp)
  target_link_libraries(las_bench PRIVATE tin_support)
  target_include_directories(las_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/tool)
  set_target_properties(las_bench PROPERTIES SMOKE_FILTER "ReadFormat6/65536")
endif()
