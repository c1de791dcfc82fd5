# One golden folder replayed by the application itself (offscreen, `--replay ... --summary`) and its
# summary compared with the folder's expected-summary.csv; a unified diff is printed on a mismatch.
# -DPROGRAM=teskaro -DFOLDER=tests/golden/<case> -DWORK=<a folder of the build tree, removed after>
#
# The window starts with an overlong lap (the only pit sign without pit lines) of 3 minutes, the
# model and the headless tool with 30: the check sets the model's value, so that both roads read
# the capture by the same rule and the same expected summary holds for both.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/data")
file(WRITE "${WORK}/data/teskaro.ini" "[SessionResults]\r\nMaxTrackTime=1800000\r\n")
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{XDG_RUNTIME_DIR} "${WORK}/runtime")
file(MAKE_DIRECTORY "${WORK}/runtime")
file(CHMOD "${WORK}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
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
file(REMOVE_RECURSE "${WORK}")
