list(APPEND TESSARON_SOURCES
  products/contour.cpp
  products/flow.cpp
  products/selection.cpp
  products/thiessen.cpp
)
list(APPEND TESSARON_PUBLIC_HEADERS
  products/contour.h
  products/flow.h
  products/selection.h
  products/thiessen.h
)
list(APPEND TESSARON_TEST_SOURCES
  products/contour_test.cpp
  products/flow_test.cpp
  products/selection_test.cpp
  products/test_surfaces.cpp
  products/thiessen_test.cpp
)
# Runs alone under ThreadSanitizer in CI (tests/CMakeLists.txt).
list(APPEND TESSARON_THREAD_TEST_SOURCES
  products/contour_thread_test.cpp
)
