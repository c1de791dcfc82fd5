# The application replays the Sebring capture offscreen and writes the flag times window as its
# Save CSV, a picture and its Print to PDF (`--export-view frmFlagTimes FILE`); the check reads the
# CSV's titles and flag rows and that the picture and the PDF are there.
# -DPROGRAM=teskaro -DLOG=<raw log> -DWORK=<a folder of the build tree, kept for a look>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/AppExportViews.cmake)
teskaro_replay_export_views(frmFlagTimes flags.csv frmFlagTimes flags.png frmFlagTimes flags.pdf)
file(READ "${WORK}/flags.csv" csv)
string(FIND "${csv}" "IDX,SessionCode,TrackStatus,TOD,ElapsedTime,Leader," titles)
# The green came with the $F record of 07:59:59: the row carries that time of day.
string(FIND "${csv}" ",Green,07:59:59.000," green)
if(NOT titles EQUAL 0 OR green EQUAL -1)
  message(FATAL_ERROR "flags.csv is not the flag periods of the capture:\n${csv}")
endif()
file(READ "${WORK}/flags.pdf" pdf LIMIT 4 HEX)
if(NOT pdf STREQUAL "25504446")
  message(FATAL_ERROR "flags.pdf is no PDF")
endif()
