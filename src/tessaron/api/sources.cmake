list(APPEND TESSARON_SOURCES
  api/adjacency_api.cpp
  api/cursor_api.cpp
)
list(APPEND TESSARON_PUBLIC_HEADERS
  api/adjacency_api.h
  api/cursor_api.h
)
list(APPEND TESSARON_TEST_SOURCES
)
