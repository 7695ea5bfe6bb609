list(APPEND TESSARON_SOURCES
  api/adjacency_api.cpp
  api/build_api.cpp
  api/cursor_api.cpp
  api/default_hooks.cpp
  api/editing_api.cpp
  api/fast_search_api.cpp
  api/open_internal.h
  api/open_save_api.cpp
)
list(APPEND TESSARON_PUBLIC_HEADERS
  api/adjacency_api.h
  api/build_api.h
  api/cursor_api.h
  api/editing_api.h
  api/fast_search_api.h
  api/open_save_api.h
)
list(APPEND TESSARON_TEST_SOURCES

)
