list(APPEND TESSARON_SOURCES
  io/channel_file.cpp
  io/channel_file.h
  io/environment.cpp
  io/environment_record.cpp
  io/file_name_rules.h
  io/mask_file.cpp
  io/mask_file.h
  io/open.cpp
  io/save.cpp
  io/tag_values.cpp
  io/tin_directory.cpp
)
list(APPEND TESSARON_PUBLIC_HEADERS
  io/environment_record.h
  io/file_names.h
  io/tin_arguments.h
  io/tin_directory.h
  io/value_description.h
)
list(APPEND TESSARON_TEST_SOURCES
  io/environment_test.cpp
  io/tin_directory_test.cpp
  io/channel_file_test.cpp
  io/tag_values_test.cpp
  io/mask_file_test.cpp
  io/open_save_test.cpp
  io/bad_files_test.cpp
)
