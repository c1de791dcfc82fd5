# The application with the test window library replays the Sebring capture offscreen and writes two
# windows no file of src/shell names, neither made before the export: the road check window by its
# object name and a numbered graph window ("Graph_0"). Both must have heard the drains.
# -DPROGRAM=teskaro-roadcheck -DLOG=<raw log> -DWORK=<a folder of the build tree, kept for a look>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/data" "${WORK}/runtime")
file(CHMOD "${WORK}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{XDG_RUNTIME_DIR} "${WORK}/runtime")
execute_process(
  COMMAND "${PROGRAM}" --data "${WORK}/data" --replay "${LOG}" --replay-speed 1000
          --export-view frmRoadCheck "${WORK}/check.csv" --export-view Graph_0 "${WORK}/graph.csv"
          --export-view Graph_0 "${WORK}/graph.png"
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 600)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "teskaro-roadcheck --export-view exited with ${status}\n${errors}")
endif()
foreach(file check.csv graph.csv graph.png)
  if(NOT EXISTS "${WORK}/${file}")
    message(FATAL_ERROR "--export-view wrote no ${file}\n${errors}")
  endif()
endforeach()
file(READ "${WORK}/check.csv" check)
if(NOT check MATCHES "Drains,[1-9]" OR NOT check MATCHES "Cars,[1-9]")
  message(FATAL_ERROR "the road check window heard no drains:\n${check}")
endif()
