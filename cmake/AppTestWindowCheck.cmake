# The application with the test window library replays the Sebring capture offscreen and writes two
# windows no file of src/shell names, neither made before the export: the road check window by its
# object name and a numbered graph window ("Graph_0"). Both must have heard the drains.
# -DPROGRAM=teskaro-roadcheck -DLOG=<raw log> -DWORK=<a folder of the build tree, kept for a look>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/AppExportViews.cmake)
teskaro_replay_export_views(frmRoadCheck check.csv Graph_0 graph.csv Graph_0 graph.png)
file(READ "${WORK}/check.csv" check)
if(NOT check MATCHES "Drains,[1-9]" OR NOT check MATCHES "Cars,[1-9]")
  message(FATAL_ERROR "the road check window heard no drains:\n${check}")
endif()
