# Fails when a library source includes a header of a layer above its own.
#
# The layers, lowest first; folders of one rank do not include each other
# (they meet through the engine class). The engine header may name member
# types of every layer, so core/tessaron.h is the one file exempt. Unit tests
# (*_test.cpp) drive their subsystem through the public API, as a host does,
# and are exempt too.
#
#   cmake -DROOT=<dir holding src/tessaron> -P check_layers.cmake
set(layers storage:0 core:1 io:2 search:2 triangulation:3 surface:3 products:4 api:5 cxx:6)
foreach(entry ${layers})
  string(REPLACE ":" ";" pair ${entry})
  list(GET pair 0 name)
  list(GET pair 1 rank)
  set(rank_${name} ${rank})
endforeach()

if(NOT ROOT)
  message(FATAL_ERROR "ROOT not set")
endif()
file(GLOB_RECURSE sources RELATIVE ${ROOT}/src/tessaron
  ${ROOT}/src/tessaron/*.h ${ROOT}/src/tessaron/*.cpp)
set(faults 0)
foreach(source ${sources})
  if(source MATCHES "_test\\.cpp$" OR source STREQUAL "core/tessaron.h" OR NOT source MATCHES "/")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" folder ${source})
  if(NOT DEFINED rank_${folder})
    message(SEND_ERROR "${source}: folder ${folder}/ has no place in the layer order")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  file(STRINGS ${ROOT}/src/tessaron/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"tessaron/[^/\"]+/")
  foreach(line ${includes})
    string(REGEX REPLACE ".*\"tessaron/([^/\"]+)/.*" "\\1" target ${line})
    if(NOT DEFINED rank_${target})
      continue()
    endif()
    if(rank_${target} GREATER rank_${folder} OR (rank_${target} EQUAL rank_${folder} AND NOT target STREQUAL folder))
      string(STRIP "${line}" line)
      message(SEND_ERROR "${source}: ${line} reaches up from ${folder}/ to ${target}/")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) against the layer order")
endif()
