list(APPEND TESSARON_SOURCES
  storage/bitmap.cpp
  storage/bitmap64.cpp
  storage/bitmap64_ext.cpp
  storage/byte_order.cpp
  storage/paged_array.cpp
  storage/path_codec.cpp
  storage/platform_file.cpp
  storage/static_bit_array.cpp
)
list(APPEND TESSARON_PUBLIC_HEADERS
  storage/bitmap.h
  storage/bitmap64.h
  storage/bitmap64_ext.h
  storage/fds_exception.h
  storage/paged_array.h
  storage/path_codec.h
  storage/simple_array.h
  storage/stack.h
  storage/static_bit_array.h
)
list(APPEND TESSARON_TEST_SOURCES
  storage/bitmap_test.cpp
  storage/paged_array_test.cpp
  storage/path_codec_test.cpp
)
