list(APPEND TESSARON_SOURCES
  cxx/contour_lines.cpp
  cxx/contour_lines_internal.h
  cxx/directory_replace.cpp
  cxx/directory_replace_internal.h
  cxx/error.cpp
  cxx/tin.cpp
  cxx/tin_checks.cpp
  cxx/tin_checks_internal.h
)
list(APPEND TESSARON_PUBLIC_HEADERS
  cxx/error.h
  cxx/tin.h
)
list(APPEND TESSARON_TEST_SOURCES
  cxx/directory_replace_test.cpp
  cxx/tin_test.cpp
)
