# The application replays the Sebring capture offscreen and writes the spreadsheet export window by
# its object name (its fields as CSV and a picture) and an extra export window made by its maker
# ("Excel_0"), neither named by any file of src/shell.
# -DPROGRAM=teskaro -DLOG=<raw log> -DWORK=<a folder of the build tree, kept for a look>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/AppExportViews.cmake)
teskaro_replay_export_views(frmExcelInterface excel.csv frmExcelInterface excel.png Excel_0 excel0.png)
file(READ "${WORK}/excel.csv" csv)
string(FIND "${csv}" "Field,On,Cell,Sheet" titles)
string(FIND "${csv}" "Lap,1,A1,Select" lap)
if(NOT titles EQUAL 0 OR lap EQUAL -1)
  message(FATAL_ERROR "excel.csv does not list the live fields:\n${csv}")
endif()
