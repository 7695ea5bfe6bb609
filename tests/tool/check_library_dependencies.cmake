# The library needs the C and C++ run-time only (and the sanitizers' in a
# sanitized build): whatever the tool links
# (GDAL, PROJ, libpng) must not leak into libtessaron.so.
execute_process(COMMAND readelf -d ${LIBRARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[([^]\n]*)\\]" needed "${dynamic}")
foreach(line ${needed})
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" name "${line}")
  if(NOT name MATCHES "^(libstdc\\+\\+|libm|libgcc_s|libc|libasan|libubsan|ld-linux[-a-z0-9_]*)\\.so")
    message(FATAL_ERROR "${LIBRARY} needs ${name}; the library may need the C and C++ run-time only")
  endif()
endforeach()
message(STATUS "${LIBRARY} needs only the C and C++ run-time")
