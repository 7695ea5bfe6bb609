list(APPEND TESSARON_SOURCES
  search/fast_search.cpp
  search/search_state.cpp
  search/triangle_cursor.cpp
)
list(APPEND TESSARON_PUBLIC_HEADERS
  search/search_type.h
  search/triangle_cursor.h
)
list(APPEND TESSARON_TEST_SOURCES
  search/fast_search_test.cpp
)
