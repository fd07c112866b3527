# Runs "TOOL dump INPUT" and fails unless its output equals the file GOLDEN.
execute_process(COMMAND ${TOOL} dump ${INPUT} OUTPUT_VARIABLE _dump RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "dump of ${INPUT} failed with ${_result}")
endif()
file(READ ${GOLDEN} _golden)
if(NOT _dump STREQUAL _golden)
  message(FATAL_ERROR "dump of ${INPUT} differs from ${GOLDEN}:\n${_dump}")
endif()
