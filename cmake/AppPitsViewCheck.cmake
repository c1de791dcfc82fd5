# The application replays the Sebring capture offscreen and writes the pit stop analysis of every car
# as its Save CSV and car 92's as printed pages (PDF). Car 92's first three stops spent 254.796,
# 182.249 and 239.437 s between the feed's pit-in and pit-out crossings; pdftotext reads the title
# and the same times back.
# -DPROGRAM=teskaro -DPDFTOTEXT=pdftotext -DLOG=<raw log> -DWORK=<a folder of the build tree>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/AppExportViews.cmake)
teskaro_replay_export_views(frmPitStopAnalysis/all stops.csv frmPitStopAnalysis/92 stops92.pdf)

file(STRINGS "${WORK}/stops.csv" lines)
list(GET lines 0 titles)
if(NOT titles MATCHES "^P,Car,Class,Driver,Stop,Lap,BaseLap,InLap,PitLane,OutLap,Total,Average,TimeLost,")
  message(FATAL_ERROR "stops.csv has other titles: ${titles}")
endif()
set(stops92 ${lines})
list(FILTER stops92 INCLUDE REGEX "^[0-9]*,92,")
list(LENGTH lines count)
foreach(pit 254.796 182.249 239.437)
  set(found ${stops92})
  list(FILTER found INCLUDE REGEX ",${pit},")
  list(LENGTH found n)
  if(NOT n EQUAL 1 OR count LESS 40)
    file(READ "${WORK}/stops.csv" text)
    message(FATAL_ERROR "stops.csv (${count} lines) has ${n} stops of car 92 at ${pit} s:\n${text}")
  endif()
endforeach()

execute_process(COMMAND "${PDFTOTEXT}" -layout "${WORK}/stops92.pdf" "${WORK}/stops92.txt" RESULT_VARIABLE status
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pdftotext could not read stops92.pdf:\n${errors}")
endif()
file(READ "${WORK}/stops92.txt" text)
string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
if(NOT text MATCHES "Pit Stops .*Sebring International Raceway \\(Printed at:[0-9-]+ [0-9:]+\\)"
   OR NOT text MATCHES "4:14\\.796" OR NOT text MATCHES "3:02\\.249" OR NOT text MATCHES "3:59\\.437")
  message(FATAL_ERROR "stops92.pdf lacks its title or car 92's pit-lane times:\n${text}")
endif()
