list(APPEND TESSARON_SOURCES
  triangulation/breakline.cpp
  triangulation/bulk_build.cpp
  triangulation/delaunay_check.cpp
  triangulation/edge_cursor.cpp
  triangulation/fast_insertion.cpp
  triangulation/lean_restoration.cpp
  triangulation/lean_swap.cpp
  triangulation/parallel_build.cpp
  triangulation/point_examination.cpp
  triangulation/point_insertion.cpp
  triangulation/spatial_build.cpp
  triangulation/topology_maintenance.cpp
)
list(APPEND TESSARON_PUBLIC_HEADERS
  triangulation/breakline.h
  triangulation/bulk_build.h
  triangulation/edge_cursor.h
  triangulation/point_insertion.h
  triangulation/simple_edge_cursor.h
  triangulation/spatial_build.h
)
list(APPEND TESSARON_TEST_SOURCES
  triangulation/breakline_test.cpp
  triangulation/bulk_build_test.cpp
  triangulation/edge_cursor_test.cpp
  triangulation/fast_insertion_test.cpp
  triangulation/lean_restoration_test.cpp
  triangulation/lean_swap_test.cpp
  triangulation/parallel_build_test.cpp
  triangulation/point_examination_test.cpp
  triangulation/point_insertion_test.cpp
  triangulation/spatial_build_test.cpp
  triangulation/topology_maintenance_test.cpp
)
