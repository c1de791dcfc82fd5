# The application replays the Sebring capture offscreen and writes the flag times window as its
# Save CSV, a picture and its Print to PDF (`--export-view frmFlagTimes FILE`); the check reads the
# CSV's titles and flag rows and that the picture and the PDF are there.
# -DPROGRAM=teskaro -DLOG=<raw log> -DWORK=<a folder of the build tree, kept for a look>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/data")
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{XDG_RUNTIME_DIR} "${WORK}/runtime")
file(MAKE_DIRECTORY "${WORK}/runtime")
file(CHMOD "${WORK}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(
  COMMAND "${PROGRAM}" --data "${WORK}/data" --replay "${LOG}" --replay-speed 1000
          --export-view frmFlagTimes "${WORK}/flags.csv" --export-view frmFlagTimes "${WORK}/flags.png"
          --export-view frmFlagTimes "${WORK}/flags.pdf"
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 600)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "teskaro --replay ${LOG} --export-view exited with ${status}\n${errors}")
endif()
foreach(file flags.csv flags.png flags.pdf)
  if(NOT EXISTS "${WORK}/${file}")
    message(FATAL_ERROR "--export-view wrote no ${file}\n${errors}")
  endif()
endforeach()
file(READ "${WORK}/flags.csv" csv)
string(FIND "${csv}" "IDX,SessionCode,TrackStatus,TOD,ElapsedTime,Leader," titles)
string(FIND "${csv}" ",Green,07:59:58.445," green)
if(NOT titles EQUAL 0 OR green EQUAL -1)
  message(FATAL_ERROR "flags.csv is not the flag periods of the capture:\n${csv}")
endif()
file(READ "${WORK}/flags.pdf" pdf LIMIT 4 HEX)
if(NOT pdf STREQUAL "25504446")
  message(FATAL_ERROR "flags.pdf is no PDF")
endif()
