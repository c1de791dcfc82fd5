# The application replays the Sebring capture offscreen and writes the lap chart graph as its Save
# CSV, a picture and its Print to PDF (`--export-view TfrmLapChartGraph FILE`). No car is chosen in a
# new run, so the CSV is its title row alone.
# -DPROGRAM=teskaro -DLOG=<raw log> -DWORK=<a folder of the build tree, kept for a look>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/AppExportViews.cmake)
teskaro_replay_export_views(TfrmLapChartGraph graph.csv TfrmLapChartGraph graph.png TfrmLapChartGraph graph.pdf)
file(READ "${WORK}/graph.csv" csv)
string(STRIP "${csv}" table)
if(NOT table STREQUAL "Lap")
  message(FATAL_ERROR "graph.csv is not the lap chart graph's table:\n${csv}")
endif()
file(READ "${WORK}/graph.pdf" pdf LIMIT 4 HEX)
if(NOT pdf STREQUAL "25504446")
  message(FATAL_ERROR "graph.pdf is no PDF")
endif()
