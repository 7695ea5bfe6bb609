list(APPEND TESSARON_SOURCES
  core/adjacency.cpp
  core/edge_statistics.cpp
  core/edit_error_log.cpp
  core/engine.cpp
  core/errors.cpp
  core/geometry.cpp
  core/node_records.cpp
  core/predicates.cpp
  core/topology_check.cpp
  core/triangle_records.cpp
)
list(APPEND TESSARON_PUBLIC_HEADERS
  core/adjacency.h
  core/edit_error_log.h
  core/errors.h
  core/geometry.h
  core/record_access.h
  core/profile_records.h
  core/records.h
  core/tessaron.h
)
list(APPEND TESSARON_TEST_SOURCES
  core/adjacency_test.cpp
  core/edit_error_log_test.cpp
  core/engine_test.cpp
  core/geometry_test.cpp
  core/predicates_test.cpp
  core/records_test.cpp
  core/topology_check_test.cpp
)
list(APPEND TESSARON_THREAD_TEST_SOURCES
  core/topology_check_thread_test.cpp
)
