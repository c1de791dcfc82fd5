# The application replays the Sebring capture offscreen and writes car 66's time card, the lap
# times window (F3) and car 45's stint report as CSV and as printed pages (PDF); pdftotext reads the
# pages back, title line and cells. Car 66 has 21 laps, the fastest 1:44.811 on lap 19; car 45 ten
# stints.
# -DPROGRAM=teskaro -DPDFTOTEXT=pdftotext -DLOG=<raw log> -DWORK=<a folder of the build tree>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/AppExportViews.cmake)
teskaro_replay_export_views(TimeCard/66 card66.csv TimeCard/66 card66.pdf F3 f3.csv F3 f3.pdf
                            frmStintReport/45 stints45.csv frmStintReport/45 stints45.pdf)

file(STRINGS "${WORK}/card66.csv" card REGEX "^\"?P\"?,|,\"? *66\"?,")
list(LENGTH card lines)
list(FILTER card INCLUDE REGEX ",\"? *66\"?,")
list(LENGTH card laps)
set(fastest ${card})
list(FILTER fastest INCLUDE REGEX ",19,104\\.811,")
list(LENGTH fastest found)
if(NOT laps EQUAL 21 OR NOT found EQUAL 1)
  file(READ "${WORK}/card66.csv" text)
  message(FATAL_ERROR "card66.csv has ${laps} lap rows of car 66 and ${found} lap 19 at 104.811:\n${text}")
endif()
file(STRINGS "${WORK}/stints45.csv" stints REGEX "^\"? *45\"?,")
list(LENGTH stints count)
if(NOT count EQUAL 10)
  file(READ "${WORK}/stints45.csv" text)
  message(FATAL_ERROR "stints45.csv has ${count} stints of car 45:\n${text}")
endif()

# The printed pages hold the title line and the cells.
foreach(page card66 f3 stints45)
  execute_process(COMMAND "${PDFTOTEXT}" -layout "${WORK}/${page}.pdf" "${WORK}/${page}.txt" RESULT_VARIABLE status
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pdftotext could not read ${page}.pdf:\n${errors}")
  endif()
  file(READ "${WORK}/${page}.txt" text)
  # The title may wrap: one blank for every run of white space.
  string(REGEX REPLACE "[ \t\r\n]+" " " text_${page} "${text}")
  if(NOT text_${page} MATCHES "Sebring International Raceway \\(Printed at:[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9:]+\\)")
    message(FATAL_ERROR "${page}.pdf has no printed-at title:\n${text_${page}}")
  endif()
endforeach()
if(NOT text_card66 MATCHES "Time Card 66 " OR NOT text_card66 MATCHES " 19 1:44\\.811 ")
  message(FATAL_ERROR "card66.pdf lacks the fastest lap's cell:\n${text_card66}")
endif()
if(NOT text_f3 MATCHES "1:44\\.81|104\\.81")
  message(FATAL_ERROR "f3.pdf lacks car 66's fastest lap:\n${text_f3}")
endif()
if(NOT text_stints45 MATCHES "Bergmeister")
  message(FATAL_ERROR "stints45.pdf lacks car 45's driver:\n${text_stints45}")
endif()
