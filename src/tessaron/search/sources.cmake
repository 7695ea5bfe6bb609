list(APPEND TESSARON_SOURCES
  search/battery.cpp
  search/cursor_life_cycle.cpp
  search/fast_search.cpp
  search/locator.cpp
  search/locate.cpp
  search/locate_internal.h
  search/search_internal.h
  search/search_state.cpp
  search/search_type_scope_internal.h
  search/spatial_order.cpp
  search/spatial_order.h
  search/triangle_cursor.cpp
  search/walking_cursor.cpp
)
list(APPEND TESSARON_PUBLIC_HEADERS
  search/battery.h
  search/locator.h
  search/search_type.h
  search/triangle_cursor.h
  search/walking_cursor.h
)
list(APPEND TESSARON_TEST_SOURCES
  search/battery_test.cpp
  search/fast_search_test.cpp
  search/spatial_order_test.cpp
  search/walking_cursor_test.cpp
)
