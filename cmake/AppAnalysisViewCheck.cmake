# The application replays the Sebring capture offscreen and writes the best-lap, split and trap
# speed windows as CSV and the quick print of every box to PDF; the headless tool prints the same
# best laps. Car 66 has the fastest lap, 1:44.811 on lap 19.
# -DPROGRAM=teskaro -DHEADLESS=teskaro-headless -DLOG=<raw log> -DWORK=<a folder of the build tree>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/AppExportViews.cmake)
teskaro_replay_export_views(F4 f4.csv F1 f1.csv F2 f2.csv frmQuickPrint quickprint.pdf)
file(READ "${WORK}/f4.csv" f4)
if(NOT f4 MATCHES ",P,No,Class,Driver,BestTime,Delta," OR NOT f4 MATCHES ", 66,LMP1,[^,]*,1:44\\.811,,19,")
  message(FATAL_ERROR "f4.csv lacks car 66's best lap:\n${f4}")
endif()
file(READ "${WORK}/f1.csv" f1)
file(READ "${WORK}/f2.csv" f2)
if(NOT f1 MATCHES "^,Pos,Nr,Class,Driver,Theoretical," OR NOT f2 MATCHES "^,P,Nr,Class,Driver,Best Time")
  message(FATAL_ERROR "f1.csv or f2.csv has other titles:\n${f1}\n${f2}")
endif()
file(READ "${WORK}/quickprint.pdf" pdf LIMIT 4 HEX)
if(NOT pdf STREQUAL "25504446" OR NOT errors MATCHES "Reports Printed\\.")
  message(FATAL_ERROR "the quick print wrote no PDF\n${errors}")
endif()
execute_process(COMMAND "${HEADLESS}" --replay "${LOG}" --no-db --report bestlaps
                OUTPUT_VARIABLE report ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT report MATCHES ", 66,LMP1,[^,]*,1:44\\.811,,19,")
  message(FATAL_ERROR "teskaro-headless --report bestlaps gave (exit ${status}):\n${report}\n${errors}")
endif()
