list(APPEND TESSARON_SOURCES
  build/bulk_build.cpp
  build/delaunay_check.cpp
  build/fast_insertion.cpp
  build/topology_maintenance.cpp
)
list(APPEND TESSARON_PUBLIC_HEADERS
  build/bulk_build.h
  build/simple_edge_cursor.h
)
list(APPEND TESSARON_TEST_SOURCES
  build/bulk_build_test.cpp
  build/fast_insertion_test.cpp
  build/topology_maintenance_test.cpp
)
