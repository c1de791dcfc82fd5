# The application replays the Sebring capture offscreen and writes the linear gap map, made by its
# object name through the track map library's registration: its CSV (car, gap on track, click
# zone), a picture and a PDF.
# -DPROGRAM=teskaro -DLOG=<raw log> -DWORK=<a folder of the build tree, kept for a look>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/AppExportViews.cmake)
teskaro_replay_export_views(frmLinearMap linear.csv frmLinearMap linear.png frmLinearMap linear.pdf)
file(STRINGS "${WORK}/linear.csv" lines)
list(LENGTH lines count)
list(GET lines 0 titles)
if(NOT titles STREQUAL "Car,TrackGap,Left,Top,Right,Bottom" OR count LESS 10)
  message(FATAL_ERROR "linear.csv is not the cars of the capture:\n${lines}")
endif()
file(READ "${WORK}/linear.png" png LIMIT 4 HEX)
file(READ "${WORK}/linear.pdf" pdf LIMIT 4 HEX)
if(NOT png STREQUAL "89504e47" OR NOT pdf STREQUAL "25504446")
  message(FATAL_ERROR "linear.png or linear.pdf is not a picture")
endif()
