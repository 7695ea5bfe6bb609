# Runs one benchmark program briefly (BENCH, with FILTER) and fails when it
# exits non-zero or a benchmark reports an error: each benchmark checks its
# result before timing, so a smoke run also catches a wrong answer.
execute_process(COMMAND ${BENCH} --benchmark_min_time=0.01 "--benchmark_filter=${FILTER}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT code EQUAL 0 OR out MATCHES "ERROR OCCURRED")
  message(FATAL_ERROR "${BENCH} failed (${code}):\n${err}")
endif()
