# The application replays the Sebring capture offscreen and writes scoreboard 0 and clock 0, both made
# through the views library's numbered makers: the board lists the capture's 24 cars by position with
# car 66 first, the clock shows the time of day.
# -DPROGRAM=teskaro -DLOG=<raw log> -DWORK=<a folder of the build tree, kept for a look>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/data" "${WORK}/runtime")
file(CHMOD "${WORK}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{XDG_RUNTIME_DIR} "${WORK}/runtime")
execute_process(
  COMMAND "${PROGRAM}" --data "${WORK}/data" --replay "${LOG}" --replay-speed 1000
          --export-view F7_0 "${WORK}/board.csv" --export-view F7_0 "${WORK}/board.png"
          --export-view Clock_0 "${WORK}/clock.csv" --export-view Clock_0 "${WORK}/clock.png"
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 600)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "teskaro --export-view F7_0 / Clock_0 exited with ${status}\n${errors}")
endif()
foreach(file board.csv board.png clock.csv clock.png)
  if(NOT EXISTS "${WORK}/${file}")
    message(FATAL_ERROR "--export-view wrote no ${file}\n${errors}")
  endif()
endforeach()
file(STRINGS "${WORK}/board.csv" lines)
list(GET lines 0 titles)
list(GET lines 1 first)
list(GET lines 24 last)
if(NOT titles MATCHES "^P,Nr,Name," OR NOT first MATCHES "^1, 66," OR NOT last MATCHES "^24,")
  message(FATAL_ERROR "board.csv is not the capture's field by position:\n${lines}")
endif()
file(STRINGS "${WORK}/clock.csv" clock)
list(GET clock 1 shown)
if(NOT shown MATCHES "^\"Time Of Day: \\(StartTime:.*\",\"[0-9]+:[0-9][0-9]:[0-9][0-9]")
  message(FATAL_ERROR "clock.csv does not show the time of day:\n${clock}")
endif()
