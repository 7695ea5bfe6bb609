list(APPEND TESSARON_SOURCES
  build/topology_maintenance.cpp
)
list(APPEND TESSARON_PUBLIC_HEADERS
)
list(APPEND TESSARON_TEST_SOURCES
  build/topology_maintenance_test.cpp
)
