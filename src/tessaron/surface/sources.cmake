list(APPEND TESSARON_SOURCES
  surface/normals.cpp
)
list(APPEND TESSARON_PUBLIC_HEADERS
  surface/normals.h
)
list(APPEND TESSARON_TEST_SOURCES
  surface/normals_test.cpp
)
