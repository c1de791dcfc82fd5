# One golden folder replayed by the application itself (offscreen, `--replay ... --summary`) and its
# summary compared with the folder's expected-summary.csv; a unified diff is printed on a mismatch.
# With -DHEADLESS=teskaro-headless the headless tool replays it too, and both summaries must be the
# same bytes. No settings file is written: both programs start from the same defaults.
# -DPROGRAM=teskaro -DFOLDER=tests/golden/<case> -DWORK=<a folder of the build tree, removed after>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/data")
include("${CMAKE_CURRENT_LIST_DIR}/AppTestHome.cmake")
execute_process(
  COMMAND "${PROGRAM}" --data "${WORK}/data" --replay "${FOLDER}/input.log" --summary
  OUTPUT_FILE "${WORK}/actual-summary.csv"
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 600)
file(READ "${WORK}/actual-summary.csv" actual)
file(READ "${FOLDER}/expected-summary.csv" expected)
string(REPLACE "\r" "" actual "${actual}")
string(REPLACE "\r" "" expected "${expected}")
if(NOT status EQUAL 0 OR NOT actual STREQUAL expected)
  file(WRITE "${WORK}/actual.txt" "${actual}")
  file(WRITE "${WORK}/expected.txt" "${expected}")
  execute_process(COMMAND diff -u "${WORK}/expected.txt" "${WORK}/actual.txt" OUTPUT_VARIABLE difference)
  file(REMOVE_RECURSE "${WORK}")
  message(FATAL_ERROR "teskaro --replay ${FOLDER}/input.log exited with ${status}\n${errors}\n${difference}")
endif()
if(HEADLESS)
  file(MAKE_DIRECTORY "${WORK}/headless")
  execute_process(
    COMMAND "${HEADLESS}" --data "${WORK}/headless" --replay "${FOLDER}/input.log" --summary
    OUTPUT_FILE "${WORK}/headless-summary.csv"
    RESULT_VARIABLE headless_status
    TIMEOUT 600)
  file(READ "${WORK}/actual-summary.csv" window_bytes HEX)
  file(READ "${WORK}/headless-summary.csv" headless_bytes HEX)
  if(NOT headless_status EQUAL 0 OR NOT window_bytes STREQUAL headless_bytes)
    execute_process(COMMAND diff -u "${WORK}/actual-summary.csv" "${WORK}/headless-summary.csv"
                    OUTPUT_VARIABLE difference)
    file(REMOVE_RECURSE "${WORK}")
    message(FATAL_ERROR "teskaro and teskaro-headless differ on ${FOLDER}/input.log (${headless_status})\n${difference}")
  endif()
endif()
file(REMOVE_RECURSE "${WORK}")
