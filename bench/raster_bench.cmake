# The tool's raster writer (tools/tin, through GDAL).
if(TARGET tin_gis)
  add_executable(raster_bench raster_bench.cpp)
  target_link_libraries(raster_bench PRIVATE tin_gis benchmark::benchmark)
  target_include_directories(raster_bench PRIVATE ${PROJECT_SOURCE_DIR}/bench)
endif()
