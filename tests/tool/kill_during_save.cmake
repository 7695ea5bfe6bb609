# tin build over an existing TIN, killed (SIGKILL, injected by strace) at
# each rename(2) and renameat2(2) of the save in turn: every rename of a
# channel file into the temporary directory and the switch itself. After
# each kill the path must hold a complete TIN, the old one or the new one,
# and the kill after the last rename must have left the new one.
execute_process(COMMAND ${STRACE} -qq -e trace=none true RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
  message("strace cannot trace here: skipped")
  return()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(old "")
foreach(i RANGE 0 3)
  foreach(j RANGE 0 3)
    math(EXPR z "${i} + ${j}")
    string(APPEND old "${i} ${j}.5 ${z}\n")
  endforeach()
endforeach()
set(new "${old}9 9 9\n9 0 1\n")
file(WRITE ${WORK_DIR}/old.xyz "${old}")
file(WRITE ${WORK_DIR}/new.xyz "${new}")

function(nodes_at result)
  execute_process(COMMAND ${TIN} info ${WORK_DIR}/site --json RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${label}: no complete TIN at the path: ${err}")
  endif()
  string(JSON n GET "${out}" nodes)
  set(${result} ${n} PARENT_SCOPE)
endfunction()

# Kills the nth call of `syscall` (on entry: the call does not happen) in a
# build of the new TIN over the old one; `extra` are more strace options.
# Sets `ran_out` when the build ended before that call, and `nodes` to what
# the path holds afterwards (after the next open's recovery). With `refuse`,
# renameat2 fails with EINVAL, as on file systems without the exchange.
function(kill_build syscall n refuse)
  set(extra "")
  if(refuse)
    set(extra -e inject=renameat2:error=EINVAL)
  endif()
  execute_process(COMMAND ${TIN} build ${WORK_DIR}/old.xyz -o ${WORK_DIR}/site -q OUTPUT_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building the old TIN failed")
  endif()
  execute_process(COMMAND ${STRACE} -f -o /dev/null -e trace=rename,renameat2 ${extra}
      -e inject=${syscall}:signal=KILL:when=${n} ${TIN} build ${WORK_DIR}/new.xyz -o ${WORK_DIR}/site -q
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  set(label "killed at ${syscall} ${n} (exchange refused: ${refuse})")
  nodes_at(count)
  if(rc EQUAL 0 AND NOT count EQUAL 18)
    message(FATAL_ERROR "${label}: a save that ran to its end left ${count} nodes")
  endif()
  if(NOT count EQUAL 16 AND NOT count EQUAL 18)
    message(FATAL_ERROR "${label}: ${count} nodes at the path")
  endif()
  file(GLOB leftovers ${WORK_DIR}/.site.*)
  if(leftovers)
    message(FATAL_ERROR "${label}: the next open left ${leftovers}")
  endif()
  set(ran_out FALSE PARENT_SCOPE)
  if(rc EQUAL 0)
    set(ran_out TRUE PARENT_SCOPE)
  endif()
  set(nodes ${count} PARENT_SCOPE)
endfunction()

# Every rename(2), with the exchange of names and without it (the file
# system refusing renameat2 with EINVAL, as some do): the channel files'
# renames in the temporary directory, then, without the exchange, the old
# TIN moved aside and the new one moved in.
foreach(refuse FALSE TRUE)
  set(last "")
  foreach(n RANGE 1 40)
    kill_build(rename ${n} ${refuse})
    if(ran_out)
      break()
    endif()
    set(last ${nodes})
  endforeach()
  if(NOT ran_out)
    message(FATAL_ERROR "the save did not end within 40 renames")
  endif()
  # Killed before a rename happens, the old TIN is still the one in place
  # (the last rename of the fallback puts the new one there).
  if(NOT last EQUAL 16)
    message(FATAL_ERROR "killed at the last rename (exchange refused: ${refuse}): ${last} nodes, expected 16")
  endif()
endforeach()
# The exchange itself.
kill_build(renameat2 1 FALSE)
if(ran_out OR NOT nodes EQUAL 16)
  message(FATAL_ERROR "killed at the exchange: ${nodes} nodes, expected the old 16")
endif()
