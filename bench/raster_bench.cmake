# The tool's raster writer (tools/tin, through GDAL).
if(TARGET tin_gis)
  tessaron_benchmark(raster_bench raster_bench.cpp)
  target_link_libraries(raster_bench PRIVATE tin_gis)
  set_target_properties(raster_bench PROPERTIES SMOKE_FILTER "^GeoTiff")
endif()
