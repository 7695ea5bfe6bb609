# The host program compiles as it is, and not with a value of the wrong type
# for a setting (TESSARON_WRONG_SETTING): the failure must be the call of
# Set, not anything else.
set(flags -std=c++20 -fsyntax-only -I${SOURCE_DIR}/src -I${BINARY_DIR}/include)
execute_process(COMMAND ${CXX} ${flags} ${SOURCE} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the host program does not compile:\n${err}")
endif()
execute_process(COMMAND ${CXX} ${flags} -DTESSARON_WRONG_SETTING ${SOURCE} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "a double given to the float Z factor key compiled")
endif()
if(NOT err MATCHES "no matching (member )?function for call to .*Set")
  message(FATAL_ERROR "the program failed to compile for another reason:\n${err}")
endif()
