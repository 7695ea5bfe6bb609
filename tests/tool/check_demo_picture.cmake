# Runs tin demo into WORK_DIR and checks that its picture shows the same
# pixels as the one committed as EXPECTED (COMPARE decodes both).
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${TIN} demo ${WORK_DIR} --quiet RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "tin demo failed (${code}):\n${err}\n${out}")
endif()
execute_process(COMMAND ${COMPARE} ${WORK_DIR}/terrain.png ${EXPECTED} RESULT_VARIABLE differ OUTPUT_VARIABLE how ERROR_VARIABLE how)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${WORK_DIR}/terrain.png differs from ${EXPECTED}: ${how}"
    "if the change is intended, copy it over (cp ${WORK_DIR}/terrain.png ${EXPECTED})")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
