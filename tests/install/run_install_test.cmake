# Installs the built library into a scratch prefix, then configures, builds
# and runs a host project against it: once with find_package(Tessaron), once
# with pkg-config.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/host -B ${WORK_DIR}/host
    -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the host project failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/host RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the host project failed")
endif()
execute_process(COMMAND ${WORK_DIR}/host/host_find_package RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the host program (find_package) failed")
endif()
execute_process(COMMAND ${WORK_DIR}/host/host_tin ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
message(STATUS "${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the tessaron::Tin host program failed")
endif()

# pkg-config: compile the same program by hand with the flags it gives.
find_program(PKG_CONFIG pkg-config)
find_program(CXX_COMPILER NAMES c++ g++)
if(PKG_CONFIG AND CXX_COMPILER)
  file(GLOB pcdirs ${prefix}/lib*/pkgconfig ${prefix}/lib/*/pkgconfig)
  list(JOIN pcdirs ":" pcpath)
  set(ENV{PKG_CONFIG_PATH} ${pcpath})
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs tessaron
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know tessaron")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  execute_process(COMMAND ${CXX_COMPILER} ${SOURCE_DIR}/tests/install/host/host.cpp ${flags}
      -o ${WORK_DIR}/host_pkg_config RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building with pkg-config flags failed")
  endif()
  file(GLOB libdirs ${prefix}/lib ${prefix}/lib64 ${prefix}/lib/*)
  list(JOIN libdirs ":" ldpath)
  set(ENV{LD_LIBRARY_PATH} ${ldpath})
  execute_process(COMMAND ${WORK_DIR}/host_pkg_config RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the host program (pkg-config) failed")
  endif()
endif()
