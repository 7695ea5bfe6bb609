list(APPEND TESSARON_SOURCES
  io/environment_record.cpp
)
list(APPEND TESSARON_PUBLIC_HEADERS
  io/environment_record.h
  io/file_names.h
  io/value_description.h
)
list(APPEND TESSARON_TEST_SOURCES
)
