# The application replays the Sebring capture offscreen and writes scoreboard 0 and clock 0, both made
# through the views library's numbered makers: the board lists the test session's 11 cars by position with
# car 66 first, the clock shows the time of day.
# -DPROGRAM=teskaro -DLOG=<raw log> -DWORK=<a folder of the build tree, kept for a look>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/AppExportViews.cmake)
teskaro_replay_export_views(F7_0 board.csv F7_0 board.png Clock_0 clock.csv Clock_0 clock.png)
file(STRINGS "${WORK}/board.csv" lines)
list(GET lines 0 titles)
list(GET lines 1 first)
list(GET lines 11 last)
if(NOT titles MATCHES "^P,Nr,Name," OR NOT first MATCHES "^1, 66," OR NOT last MATCHES "^11,")
  message(FATAL_ERROR "board.csv is not the capture's field by position:\n${lines}")
endif()
file(STRINGS "${WORK}/clock.csv" clock)
list(GET clock 1 shown)
if(NOT shown MATCHES "^\"Time Of Day: \\(StartTime:.*\",\"[0-9]+:[0-9][0-9]:[0-9][0-9]")
  message(FATAL_ERROR "clock.csv does not show the time of day:\n${clock}")
endif()
