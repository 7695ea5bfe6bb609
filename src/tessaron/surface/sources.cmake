list(APPEND TESSARON_SOURCES
  surface/batch_interpolation.cpp
  surface/batch_locate.cpp
  surface/batch_locate_internal.h
  surface/interpolation_site_internal.h
  surface/linear_interpolation.cpp
  surface/natural_neighbor.cpp
  surface/located_elevation_internal.h
  surface/normals.cpp
  surface/profile.cpp
  surface/profile_internal.h
  surface/profile_reading.cpp
  surface/query.cpp
  surface/triangle_walker.cpp
)
list(APPEND TESSARON_PUBLIC_HEADERS
  surface/batch_interpolation.h
  surface/interpolation_type.h
  surface/linear_interpolation.h
  surface/natural_neighbor.h
  surface/normals.h
  surface/profile.h
  surface/profile_reading.h
  surface/query.h
  surface/triangle_walker.h
)
list(APPEND TESSARON_TEST_SOURCES
  surface/batch_interpolation_test.cpp
  surface/linear_interpolation_test.cpp
  surface/natural_neighbor_test.cpp
  surface/normals_test.cpp
  surface/profile_test.cpp
  surface/profile_reading_test.cpp
  surface/triangle_walker_test.cpp
)
# Runs alone under ThreadSanitizer in CI (tests/CMakeLists.txt).
list(APPEND TESSARON_THREAD_TEST_SOURCES
  surface/concurrent_query_test.cpp
)
