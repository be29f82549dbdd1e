# Runs the installed pelorin-keys with no terminal: it must start, print its
# greeting, say that it needs a terminal and exit with status 1.
execute_process(COMMAND ${PROGRAM} INPUT_FILE /dev/null
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT out MATCHES "Press any keys" OR NOT err MATCHES "not run in terminal mode")
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}:\n${out}${err}")
endif()
