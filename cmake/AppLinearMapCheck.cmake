# The application replays the Sebring capture offscreen and writes the linear gap map, made by its
# object name through the track map library's registration: its CSV (car, gap on track, click
# zone), a picture and a PDF.
# -DPROGRAM=teskaro -DLOG=<raw log> -DWORK=<a folder of the build tree, kept for a look>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/data" "${WORK}/runtime")
file(CHMOD "${WORK}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{XDG_RUNTIME_DIR} "${WORK}/runtime")
execute_process(
  COMMAND "${PROGRAM}" --data "${WORK}/data" --replay "${LOG}" --replay-speed 1000
          --export-view frmLinearMap "${WORK}/linear.csv" --export-view frmLinearMap "${WORK}/linear.png"
          --export-view frmLinearMap "${WORK}/linear.pdf"
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 600)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "teskaro --export-view frmLinearMap exited with ${status}\n${errors}")
endif()
foreach(file linear.csv linear.png linear.pdf)
  if(NOT EXISTS "${WORK}/${file}")
    message(FATAL_ERROR "--export-view wrote no ${file}\n${errors}")
  endif()
endforeach()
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
