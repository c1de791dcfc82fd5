# The application replays the Sebring capture offscreen and writes the spreadsheet export window by
# its object name (its fields as CSV and a picture) and an extra export window made by its maker
# ("Excel_0"), neither named by any file of src/shell.
# -DPROGRAM=teskaro -DLOG=<raw log> -DWORK=<a folder of the build tree, kept for a look>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/data" "${WORK}/runtime")
file(CHMOD "${WORK}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{XDG_RUNTIME_DIR} "${WORK}/runtime")
execute_process(
  COMMAND "${PROGRAM}" --data "${WORK}/data" --replay "${LOG}" --replay-speed 1000
          --export-view frmExcelInterface "${WORK}/excel.csv" --export-view frmExcelInterface "${WORK}/excel.png"
          --export-view Excel_0 "${WORK}/excel0.png"
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 600)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "teskaro --export-view exited with ${status}\n${errors}")
endif()
foreach(file excel.csv excel.png excel0.png)
  if(NOT EXISTS "${WORK}/${file}")
    message(FATAL_ERROR "--export-view wrote no ${file}\n${errors}")
  endif()
endforeach()
file(READ "${WORK}/excel.csv" csv)
string(FIND "${csv}" "Field,On,Cell,Sheet" titles)
string(FIND "${csv}" "Lap,1,A1,Select" lap)
if(NOT titles EQUAL 0 OR lap EQUAL -1)
  message(FATAL_ERROR "excel.csv does not list the live fields:\n${csv}")
endif()
