# The tool's LAS reader (tools/tin), which needs none of the library.
if(TARGET tin_support)
  add_executable(las_bench las_bench.cpp)
  target_link_libraries(las_bench PRIVATE tin_support benchmark::benchmark)
  target_include_directories(las_bench PRIVATE ${PROJECT_SOURCE_DIR}/bench ${PROJECT_SOURCE_DIR}/tests/tool)
endif()
