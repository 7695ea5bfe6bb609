# Lists the dynamic symbols LIBRARY defines, demangled and sorted, one
# "TYPE NAME" per line, and compares the list with EXPECTED (or, with
# UPDATE=ON, writes it there). Instantiations of the standard library's
# templates are left out: which of them a compiler emits as weak symbols
# depends on its inlining, not on our API.
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE raw RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}: ${err}")
endif()
string(REPLACE "\n" ";" lines "${raw}")
set(mangled "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
    set(type ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    # std:: in the Itanium mangling: St, or the abbreviations Sa Sb Ss Si So Sd.
    if(name MATCHES "^_Z(T[ISVT]|GV|Th|Tv|N[KVr]*)?S[tabsiod]")
      continue()
    endif()
    string(APPEND mangled "${type} ${name}\n")
  endif()
endforeach()
set(work ${WORK_DIR}/exported_symbols.mangled)
file(WRITE ${work} "${mangled}")
execute_process(COMMAND c++filt INPUT_FILE ${work} OUTPUT_VARIABLE demangled RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "c++filt failed")
endif()
string(REGEX REPLACE "\n$" "" demangled "${demangled}")
string(REPLACE ";" "\\;" demangled "${demangled}")
string(REPLACE "\n" ";" symbols "${demangled}")
# Local statics and helpers of inlined standard-library code (digit tables,
# string formatting) surface under names of their own.
list(FILTER symbols EXCLUDE REGEX "^[A-Za-z] ((typeinfo|typeinfo name|vtable|VTT|guard variable) for )?(std::|__gnu_cxx::)")
list(SORT symbols)
list(JOIN symbols "\n" actual)
string(REPLACE "\\;" ";" actual "${actual}")
string(APPEND actual "\n")

if(UPDATE)
  file(WRITE ${EXPECTED} "${actual}")
  message(STATUS "wrote ${EXPECTED}")
  return()
endif()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  set(got ${WORK_DIR}/exported_symbols.actual.txt)
  file(WRITE ${got} "${actual}")
  execute_process(COMMAND diff -u ${EXPECTED} ${got})
  message(FATAL_ERROR "the library's exported symbols differ from ${EXPECTED} (diff above). "
    "If the change to the public API is intended: cmake --build <build> --target update_exported_symbols")
endif()
