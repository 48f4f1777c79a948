# Runs `ENGINE RECORDING FEATURES -s` for the build (Tovik or Oreille). Both
# engines end a normal run with result code -1 (exit status 255), so success
# is that status and a reference file written. A cross build's engine runs
# under its EMULATOR (the words joined by '|').
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(
  COMMAND ${emulator} ${ENGINE} ${RECORDING} ${FEATURES} -s
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  INPUT_FILE /dev/null)
if(NOT status EQUAL 255 OR NOT EXISTS ${FEATURES})
  message(FATAL_ERROR "${ENGINE} -s failed for ${RECORDING} (status ${status}):\n${output}${errors}")
endif()
